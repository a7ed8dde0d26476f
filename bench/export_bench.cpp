// How long exporting the dictionary of a large comment file takes, and how much memory it needs:
// 1,000 tables of 20 columns written as HTML, RTF, PDF and Markdown by zorlin-cli, each beside the floor for
// the same data, sqlite3 printing the same join as HTML. Figures come from one run; nothing is
// asserted.
#include "text/ZorlinError.h"
#include "store/Records.h"
#include "store/CommentFileDb.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int kTables = 1000;
constexpr int kColumns = 20;

void fill(const QString& path)
{
    TDM dm;
    TDbInfo info;
    if (CreateCommentFile(dm, path, QStringLiteral("基准测试库"), info) != TFileOpResult::Ok)
        throw ZorlinError(QStringLiteral("cannot create ") + path);
    const QString conn = NewConnectionName("bench");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(path);
        if (!db.open())
            throw ZorlinError(db.lastError().text());
        db.transaction();
        QSqlQuery t(db), f(db);
        t.prepare(QStringLiteral("insert into TableInfo (TableName, TableComment) values (?, ?)"));
        f.prepare(QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, "
                                 "WriteNull, DefValue, FieldComment, DATA_TYPE) values (?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kTables; ++i) {
            const QString table = QStringLiteral("table_%1").arg(i, 4, 10, QLatin1Char('0'));
            t.addBindValue(table);
            t.addBindValue(QStringLiteral("第%1张表的说明，记录业务数据").arg(i));
            t.exec();
            for (int c = 0; c < kColumns; ++c) {
                f.addBindValue(table);
                f.addBindValue(c + 1);
                f.addBindValue(QStringLiteral("column_%1").arg(c));
                f.addBindValue(c == 0 ? QStringLiteral("int(11)") : QStringLiteral("varchar(64)"));
                f.addBindValue(c == 0 ? QStringLiteral("√") : QString());
                f.addBindValue(c == 0 ? QStringLiteral("√") : QString());
                f.addBindValue(c == 0 ? QStringLiteral("not null") : QStringLiteral("null"));
                f.addBindValue(c == 0 ? QString() : QStringLiteral("''"));
                f.addBindValue(QStringLiteral("第%1列：字段的中文说明 <b>&</b>").arg(c));
                f.addBindValue(c == 0 ? QStringLiteral("int") : QStringLiteral("varchar"));
                f.exec();
            }
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

QString mib(double v) { return QString::number(v, 'f', 1); }
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.zlnx"));
    fill(file);
    out << "export of " << kTables << " tables x " << kColumns << " columns (" << QFileInfo(file).size() / 1024
        << " KiB comment file), one run each\n";

    const QString join = QStringLiteral(
        "select t.TableName, t.TableComment, f.FieldName, f.FieldType, f.IsPK, f.IsIdent, f.WriteNull, f.DefValue, "
        "f.FieldComment from TableInfo t join FieldInfo f on f.TableName = t.TableName order by t.TableID, f.FieldID");
    const QString floorOut = dir.filePath(QStringLiteral("floor.html"));
    const Measure floor = runMeasured({QStringLiteral("sqlite3"), QStringLiteral("-html"), file, join}, {}, floorOut);
    out << "floor  sqlite3 -html of the join: " << QString::number(floor.seconds, 'f', 3) << " s, peak " << mib(floor.peakMiB)
        << " MiB, " << QFileInfo(floorOut).size() / 1024 << " KiB\n\n";
    out << "format      time s   x floor   peak MiB   x floor   output KiB\n";
    for (const char* format : {"html", "rtf", "pdf", "md"}) {
        const QString target = dir.filePath(QStringLiteral("bench.") + QLatin1String(format));
        const Measure m = runMeasured({QStringLiteral(ZORLIN_CLI_PATH), QStringLiteral("export"), file, QStringLiteral("--format"),
                                       QLatin1String(format), QStringLiteral("--output"), target},
                                      {}, dir.filePath(QStringLiteral("cli.out")));
        if (m.exitCode != 0) {
            out << format << ": zorlin-cli failed with exit code " << m.exitCode << '\n';
            continue;
        }
        out << QString::fromLatin1(format).leftJustified(10) << QString::number(m.seconds, 'f', 3).rightJustified(8)
            << QString::number(m.seconds / floor.seconds, 'f', 1).rightJustified(10) << mib(m.peakMiB).rightJustified(11)
            << QString::number(m.peakMiB / floor.peakMiB, 'f', 1).rightJustified(10)
            << QString::number(QFileInfo(target).size() / 1024).rightJustified(13) << '\n';
    }
    return 0;
}
