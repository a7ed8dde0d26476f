// How long writing remarks back takes: 1,000 tables of 20 columns on a private MariaDB, every
// column and table remark changed in the comment file, written back by `zorlin-cli writeback
// --apply` (reading the server, one ALTER TABLE per table, then the synchronisation that logs the
// comments). Printed beside the same statements sent by the mariadb client to a second database
// of the same schema, and beside making the script alone. Figures come from one run; nothing is
// asserted. ZORLIN_BENCH_WRITEBACK_TABLES chooses the number of tables; ZORLIN_BENCH_CLI another
// zorlin-cli to measure.
#include "BenchSupport.h"
#include "text/ZorlinError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
constexpr int kColumns = 20;

// Columns of the forms a write-back must restate: defaults, ON UPDATE, generated, invisible,
// character sets; Chinese comments everywhere.
QString schemaSql(const QString& database, int tables)
{
    QString sql = QStringLiteral("DROP DATABASE IF EXISTS %1;\nCREATE DATABASE %1 CHARACTER SET utf8mb4;\nUSE %1;\n").arg(database);
    for (int t = 1; t <= tables; ++t) {
        QStringList cols{QStringLiteral("id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '编号'")};
        for (int c = 2; c <= kColumns; ++c) {
            switch (c % 6) {
            case 0: cols << QStringLiteral("c%1 VARCHAR(64) NOT NULL DEFAULT '' COMMENT '第%1列：名称'").arg(c); break;
            case 1: cols << QStringLiteral("c%1 DECIMAL(12,2) NOT NULL DEFAULT 0.00 COMMENT '第%1列：金额'").arg(c); break;
            case 2: cols << QStringLiteral("c%1 INT NULL COMMENT '第%1列：数量'").arg(c); break;
            case 3: cols << QStringLiteral("c%1 TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP "
                                           "COMMENT '第%1列：时间'").arg(c); break;
            case 4: cols << QStringLiteral("c%1 INT AS (c2 * 2) VIRTUAL COMMENT '第%1列：计算'").arg(c); break;
            default: cols << QStringLiteral("c%1 VARCHAR(32) CHARACTER SET latin1 INVISIBLE DEFAULT 'x' COMMENT '第%1列'").arg(c); break;
            }
        }
        cols << QStringLiteral("PRIMARY KEY (id)");
        sql += QStringLiteral("CREATE TABLE %1 (%2) COMMENT '第%3张表';\n").arg(benchTableName(t), cols.join(u','), QString::number(t));
    }
    return sql;
}

int run()
{
    QTextStream out(stdout);
    QTemporaryDir dir;
    const int tables = qEnvironmentVariableIsSet("ZORLIN_BENCH_WRITEBACK_TABLES")
                           ? qEnvironmentVariableIntValue("ZORLIN_BENCH_WRITEBACK_TABLES")
                           : 1000;
    const QString cli = qEnvironmentVariableIsEmpty("ZORLIN_BENCH_CLI") ? QStringLiteral(ZORLIN_CLI_PATH)
                                                                       : qEnvironmentVariable("ZORLIN_BENCH_CLI");
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    out << "writing back the remarks of " << tables << " tables x " << kColumns << " columns with " << cli << "\n" << Qt::flush;
    PrivateMariaDb server(path("mariadb"));
    // Two databases of the same schema: one for zorlin-cli, one for the client's run of the same script.
    const QString zorlinDb = QStringLiteral("bench_wb_a");
    const QString clientDb = QStringLiteral("bench_wb_b");
    writeFile(path("schema.sql"), schemaSql(zorlinDb, tables) + schemaSql(clientDb, tables));
    if (runMeasured(server.client(), path("schema.sql"), path("schema.log"), server.passwordEnv()).exitCode != 0)
        throw ZorlinError(QStringLiteral("creating the schema failed; see ") + path("schema.log"));

    const QString file = path("bench.zlnx");
    const QStringList connection{QStringLiteral("--host"), server.value("MARIADB_HOST"), QStringLiteral("--port"),
                                 server.value("MARIADB_PORT"), QStringLiteral("--database"), zorlinDb, QStringLiteral("--user"),
                                 server.value("MARIADB_USER"), QStringLiteral("--password-env"), QStringLiteral("ZORLIN_BENCH_PASSWORD")};
    if (runMeasured({cli, QStringLiteral("new"), file}).exitCode != 0 ||
        runMeasured(QStringList{cli, QStringLiteral("sync"), file} + connection, {}, path("sync.log"), server.passwordEnv()).exitCode != 0)
        throw ZorlinError(QStringLiteral("preparing the comment file failed; see ") + path("sync.log"));
    // Every remark changed, as a team's documentation round would.
    writeFile(path("remarks.sql"), QStringLiteral("update FieldInfo set FieldComment = FieldComment || '（已核对）';\n"
                                                  "update TableInfo set TableComment = TableComment || '（已核对）';\n"));
    if (runMeasured({QStringLiteral("sqlite3"), file}, path("remarks.sql")).exitCode != 0)
        throw ZorlinError(QStringLiteral("changing the remarks failed"));

    const QStringList writeback = QStringList{cli, QStringLiteral("writeback"), file} + connection;
    const Measure script = runMeasured(writeback + QStringList{QStringLiteral("--output"), path("script.sql")}, {},
                                       path("script.log"), server.passwordEnv());
    const Measure applied = runMeasured(writeback + QStringList{QStringLiteral("--output"), path("applied.sql"), QStringLiteral("--apply")},
                                        {}, path("apply.log"), server.passwordEnv());
    if (script.exitCode != 0 || applied.exitCode != 0)
        throw ZorlinError(QStringLiteral("zorlin-cli writeback failed; see ") + path("apply.log"));

    // The same statements for the client, aimed at the second database.
    QFile f(path("script.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw ZorlinError(QStringLiteral("cannot read the script"));
    QString sql = QString::fromUtf8(f.readAll());
    const int statements = int(sql.count(QLatin1String("ALTER TABLE `")));
    sql.replace(QStringLiteral("`%1`.").arg(zorlinDb), QStringLiteral("`%1`.").arg(clientDb));
    writeFile(path("client.sql"), sql);
    const Measure client = runMeasured(server.client(), path("client.sql"), path("client.log"), server.passwordEnv());
    if (client.exitCode != 0)
        throw ZorlinError(QStringLiteral("the mariadb client failed; see ") + path("client.log"));

    out << statements << " ALTER TABLE statements, " << tables * kColumns << " column comments\n";
    out << "run                                     time s   cpu s   x client\n";
    const auto row = [&](const char* name, const Measure& m) {
        out << QString::fromLatin1(name).leftJustified(38) << secs(m.seconds).rightJustified(8)
            << secs(m.cpuSeconds).rightJustified(8) << ratio(m.seconds, client.seconds).rightJustified(11) << '\n';
    };
    row("mariadb client, the same statements", client);
    row("zorlin-cli writeback (script only)", script);
    row("zorlin-cli writeback --apply", applied);
    out << "(--apply reads the server, runs the statements one by one, then synchronises the file)\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const ZorlinError& e) {
        QTextStream(stderr) << "bench_writeback: " << e.text() << '\n';
        return 1;
    }
}
