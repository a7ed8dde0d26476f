// Opening a large comment file in the main window (attach, schema check, the table list filled)
// and one table click (its columns, remark and class text), each beside the floor: the same
// statements through the sqlite3 command-line client. Each is done three times in one run and the
// fastest counts, on both sides, so that a busy machine disturbs the ratios less; figures and
// ratios are printed, nothing is asserted.
//   bench_open [--tables N] [--columns-per-table M]      (offscreen unless a display is given)
#include "shell/MsgBox.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "BenchSupport.h"
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <sys/resource.h>

namespace {
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

constexpr int kRepeats = 3;

void makeFile(const QString& file, int tables, int columnsPerTable)
{
    TDM dm;
    TDbInfo info;
    if (CreateCommentFile(dm, file, QStringLiteral("基准测试"), info) != TFileOpResult::Ok)
        qFatal("cannot create %s", qPrintable(file));
    const QString sql = QStringLiteral(
        "begin;"
        "with recursive t(i) as (select 1 union all select i + 1 from t where i < %1) "
        "insert into TableInfo (TableName, TableComment) select printf('t%06d', i), '第' || i || '号表的备注' from t;"
        "with recursive t(i) as (select 1 union all select i + 1 from t where i < %1), "
        "c(j) as (select 1 union all select j + 1 from c where j < %2) "
        "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, "
        "DefValue, FieldComment, DATA_TYPE) "
        "select printf('t%06d', i), j, printf('col%03d', j), 'varchar(50)', '', case j when 1 then '√' else '' end, "
        "case j when 1 then '√' else '' end, case j when 1 then 'not null' else 'null' end, '', "
        "'第' || j || '列的注释', 'varchar' from t, c order by i, j;"
        "commit;")
                            .arg(tables)
                            .arg(columnsPerTable);
    if (sqlite3Ms(file, sql) < 0)
        qFatal("cannot fill %s", qPrintable(file));
}

QString argValue(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

void line(const char* what, double ms, double floorMs)
{
    std::printf("  %-12s %9.1f ms   sqlite3 floor %8.1f ms   ratio %6.1f\n", what, ms, floorMs,
                floorMs > 0 ? ms / floorMs : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    // The window keeps its layout file in the program folder: keep it out of the build tree.
    qputenv("ZORLIN_APP_DIR", QFile::encodeName(work.path()));
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int tables = argValue(args, QStringLiteral("--tables"), QStringLiteral("10000")).toInt();
    const int perTable = argValue(args, QStringLiteral("--columns-per-table"), QStringLiteral("20")).toInt();
    const QString file = QDir(work.path()).filePath(QStringLiteral("bench.zlnx"));
    // Any message box would wait for a user; report it instead.
    SetMsgBoxHook([](TMsgKind, const QString& text, TDefaultButton) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return mrNo;
    });

    QElapsedTimer made;
    made.start();
    makeFile(file, tables, perTable);
    std::printf("comment file: %d tables, %d columns, %.1f MB, made in %.1f s\n", tables, tables * perTable,
                double(QFileInfo(file).size()) / 1e6, double(made.elapsed()) / 1000.0);
    const QString middle = QStringLiteral("t%1").arg(tables / 2, 6, 10, QLatin1Char('0'));

    // The floors first, so both sides read a file the system has cached.
    double openFloor = -1, clickFloor = -1;
    for (int i = 0; i < kRepeats; ++i) {
        openFloor = fastest(openFloor, sqlite3Ms(file, QStringLiteral("select name from sqlite_master where type='table';"
                                                                      "select rowid, * from DbInfo ;"
                                                                      "select * from TableInfo order by TableName;")));
        clickFloor = fastest(clickFloor, sqlite3Ms(file, QStringLiteral("select * from FieldInfo where TableName='%1' order by "
                                                                        "FieldOrderNum;select rowid, * from TableInfo where "
                                                                        "TableName='%1' ;")
                                                             .arg(middle)));
    }

    const double before = peakMegabytes();
    // Each open in a window of its own, as the program opens a file once after it starts; the
    // last window stays for the click.
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TMainForm> shown;
    QElapsedTimer t;
    double openMs = -1, coverageMs = -1;
    QLabel* coverage = nullptr;
    for (int i = 0; i < kRepeats; ++i) {
        shown.reset();
        dm = std::make_unique<TDM>();
        shown = std::make_unique<TMainForm>(*dm);
        shown->SetCommandLineArgs({});
        shown->resize(1280, 800);
        shown->show();
        QCoreApplication::processEvents();
        t.start();
        shown->OpenCommentFile(file);
        QCoreApplication::processEvents();
        openMs = fastest(openMs, double(t.nsecsElapsed()) / 1e6);
        // The remark coverage is counted on a thread of its own after the list is shown; wait for
        // it so that the next open and the click are measured alone, and say when it arrived.
        coverage = shown->findChild<QLabel*>(QStringLiteral("lblCoverage"));
        while (coverage->text().contains(QStringLiteral("统计中")))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        coverageMs = fastest(coverageMs, double(t.nsecsElapsed()) / 1e6);
    }
    TMainForm& form = *shown;

    auto* list = form.findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
    QTreeWidgetItem* node = list->topLevelItem(0)->child(tables / 2 - 1);
    if (!node || node->text(0) != middle)
        qFatal("table %s is not listed where expected", qPrintable(middle));
    double clickMs = -1;
    for (int i = 0; i < kRepeats; ++i) {
        // Another table in between, so that each click loads the table anew.
        list->setCurrentItem(list->topLevelItem(0)->child(0));
        form.tlistTableClick();
        QCoreApplication::processEvents();
        list->setCurrentItem(node);
        t.restart();
        form.tlistTableClick();
        QCoreApplication::processEvents();
        clickMs = fastest(clickMs, double(t.nsecsElapsed()) / 1e6);
    }
    if (form.SelectedTable() != middle)
        qFatal("the click did not load %s", qPrintable(middle));

    std::printf("main window (fastest of %d):\n", kRepeats);
    line("open", openMs, openFloor);
    line("table click", clickMs, clickFloor);
    std::printf("  coverage     %9.1f ms after the open began, counted beside the shown list: %s\n", coverageMs,
                qPrintable(coverage->text()));
    std::printf("  peak memory  %9.1f MB (%.1f MB before the window)\n", peakMegabytes(), before);
    return 0;
}
