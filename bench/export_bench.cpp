// How long exporting the dictionary of a large comment file takes, and how much memory it needs:
// 1,000 tables of 20 columns written as HTML, RTF, PDF, Markdown and Word by zorlin-cli, each beside the
// floor for the same data, sqlite3 printing the same join as HTML. Every job runs five times and
// its fastest run counts, so that a busy machine disturbs the ratios less; wall and CPU time are
// both shown. Figures come from one run of this program; nothing is asserted.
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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// 1,000 tables of 20 columns each: 1,000 TableInfo rows and 20,000 FieldInfo rows.
constexpr int kTables = 1000;
constexpr int kColumns = 20;

// Creates the comment file, then fills it through a separate QSQLITE connection of its own.
void fill(const QString& path)
{
    TDM dm;
    TDbInfo info;
    if (CreateCommentFile(dm, path, QStringLiteral("基准测试库"), info) != TFileOpResult::Ok)
        throw ZorlinError(QStringLiteral("cannot create ") + path);
    const QString conn = NewConnectionName("bench");
    {
        // The inner block ends every QSqlDatabase copy before removeDatabase, as Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(path);
        if (!db.open())
            throw ZorlinError(db.lastError().text());
        // All 21,000 inserts run in one transaction, committed once.
        db.transaction();
        QSqlQuery t(db), f(db);
        t.prepare(QStringLiteral("insert into TableInfo (TableName, TableComment) values (?, ?)"));
        // FieldSize is the literal '', so the ten '?' placeholders take the ten values bound
        // below, in this order.
        f.prepare(QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, "
                                 "WriteNull, DefValue, FieldComment, DATA_TYPE) values (?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kTables; ++i) {
            // e.g. i = 7 gives "table_0007".
            const QString table = QStringLiteral("table_%1").arg(i, 4, 10, QLatin1Char('0'));
            t.addBindValue(table);
            t.addBindValue(QStringLiteral("第%1张表的说明，记录业务数据").arg(i));
            t.exec();
            for (int c = 0; c < kColumns; ++c) {
                f.addBindValue(table);
                f.addBindValue(c + 1);
                f.addBindValue(QStringLiteral("column_%1").arg(c));
                // The first column is the int key (marked PK and identity, not null); the other
                // columns are nullable varchar(64) with default ''.
                f.addBindValue(c == 0 ? QStringLiteral("int(11)") : QStringLiteral("varchar(64)"));
                f.addBindValue(c == 0 ? QStringLiteral("√") : QString());
                f.addBindValue(c == 0 ? QStringLiteral("√") : QString());
                f.addBindValue(c == 0 ? QStringLiteral("not null") : QStringLiteral("null"));
                f.addBindValue(c == 0 ? QString() : QStringLiteral("''"));
                // The remark holds '<', '&' and '>', so each export has characters to escape.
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

constexpr int kRepeats = 5;

// Keeps the lowest wall time and the lowest CPU time separately, possibly from different runs, and
// the highest peak memory; the first failing run is returned as it is.
Measure fastestOf(const QStringList& argv, const QString& outPath)
{
    Measure best;
    for (int i = 0; i < kRepeats; ++i) {
        const Measure m = runMeasured(argv, {}, outPath);
        if (m.exitCode != 0)
            return m;
        if (i == 0 || m.seconds < best.seconds)
            best.seconds = m.seconds;
        if (i == 0 || m.cpuSeconds < best.cpuSeconds)
            best.cpuSeconds = m.cpuSeconds;
        // best.peakMiB starts at 0, so the first run's value always wins.
        best.peakMiB = std::max(best.peakMiB, m.peakMiB);
        best.exitCode = m.exitCode;
    }
    return best;
}

// e.g. fixed(1.23456, 9) gives "    1.235".
QString fixed(double v, int width, int decimals = 3) { return QString::number(v, 'f', decimals).rightJustified(width); }
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // The directory and every output in it are removed when main returns.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.zlnx"));
    fill(file);
    // Another build's zorlin-cli may stand in, to compare before and after a change on one machine.
    const QString cli = qEnvironmentVariableIsEmpty("ZORLIN_BENCH_CLI") ? QStringLiteral(ZORLIN_CLI_PATH) : qEnvironmentVariable("ZORLIN_BENCH_CLI");
    out << "export of " << kTables << " tables x " << kColumns << " columns (" << QFileInfo(file).size() / 1024
        << " KiB comment file) by " << cli << ", fastest of " << kRepeats << " runs each\n";

    // Rows come in insertion order, the same rows the exporters read.
    const QString join = QStringLiteral(
        "select t.TableName, t.TableComment, f.FieldName, f.FieldType, f.IsPK, f.IsIdent, f.WriteNull, f.DefValue, "
        "f.FieldComment from TableInfo t join FieldInfo f on f.TableName = t.TableName order by t.TableID, f.FieldID");
    const QString floorOut = dir.filePath(QStringLiteral("floor.html"));
    // The floor's HTML goes to floorOut, so its size can be printed beside the exports.
    const Measure floor = fastestOf({QStringLiteral("sqlite3"), QStringLiteral("-html"), file, join}, floorOut);
    out << "floor  sqlite3 -html of the join: " << QString::number(floor.seconds, 'f', 3) << " s wall, "
        << QString::number(floor.cpuSeconds, 'f', 3) << " s CPU, peak " << mib(floor.peakMiB) << " MiB, "
        << QFileInfo(floorOut).size() / 1024 << " KiB\n\n";
    out << "format   wall s  x floor    CPU s  x floor   goal   peak MiB  x floor   output KiB\n";
    // The goal is the wall-time ratio to the floor that a format should stay under; 0 prints "-".
    const std::pair<const char*, double> formats[] = {{"html", 2}, {"rtf", 3}, {"pdf", 8}, {"md", 0}, {"docx", 3}};
    for (const auto& [format, goal] : formats) {
        const QString target = dir.filePath(QStringLiteral("bench.") + QLatin1String(format));
        // The CLI's stdout and stderr go to cli.out, overwritten on every run; the export itself
        // goes to target.
        const Measure m = fastestOf({cli, QStringLiteral("export"), file, QStringLiteral("--format"),
                                     QLatin1String(format), QStringLiteral("--output"), target},
                                    dir.filePath(QStringLiteral("cli.out")));
        // A failing format is reported and the remaining formats still run.
        if (m.exitCode != 0) {
            out << format << ": zorlin-cli failed with exit code " << m.exitCode << '\n';
            continue;
        }
        // Column widths follow the header line above; every ratio divides by the floor's figure of
        // the same kind.
        out << QString::fromLatin1(format).leftJustified(6) << fixed(m.seconds, 9) << fixed(m.seconds / floor.seconds, 9, 1)
            << fixed(m.cpuSeconds, 9) << fixed(m.cpuSeconds / floor.cpuSeconds, 9, 1) << (goal > 0 ? QStringLiteral("<= %1x").arg(goal) : QStringLiteral("-")).rightJustified(8)
            << fixed(m.peakMiB, 11, 1) << fixed(m.peakMiB / floor.peakMiB, 9, 1) << QString::number(QFileInfo(target).size() / 1024).rightJustified(13)
            << '\n';
    }
    // Exits 0 even when some formats failed.
    return 0;
}
