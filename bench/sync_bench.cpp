// How long synchronising a large schema takes, and how much memory it needs: 1,000 and 10,000
// tables of 20 columns on a private MariaDB, synchronised into a new comment file by zorlin-cli
// (first sync) and again into the same file (re-sync). Each is printed beside two floors: the
// same table and column statements through the mariadb client plus the same rows inserted through
// the sqlite3 client with one transaction per table (the work done table by table), and the one
// information_schema.columns query of the whole schema through the mariadb client (what reading
// the schema costs at least). Figures come from one run; nothing is asserted.
// ZORLIN_BENCH_CLI names another zorlin-cli to measure (to compare two builds);
// ZORLIN_BENCH_SYNC_SIZES (e.g. "1000") chooses the schema sizes.
#include "text/ZorlinError.h"
#include "store/CommentFileDb.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int kColumns = 20;

// A shop-like schema: a key, texts with and without defaults, numbers, times, a nullable text,
// a unique and an ordinary index, Chinese comments everywhere.
QString schemaSql(const QString& database, int tables)
{
    QString sql = QStringLiteral("DROP DATABASE IF EXISTS %1;\nCREATE DATABASE %1 CHARACTER SET utf8mb4;\nUSE %1;\n").arg(database);
    for (int t = 1; t <= tables; ++t) {
        QStringList cols{QStringLiteral("id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '编号'")};
        for (int c = 2; c <= kColumns; ++c) {
            switch (c % 5) {
            case 0: cols << QStringLiteral("c%1 VARCHAR(64) NOT NULL DEFAULT '' COMMENT '第%1列：名称或说明'").arg(c); break;
            case 1: cols << QStringLiteral("c%1 DECIMAL(12,2) NOT NULL DEFAULT 0.00 COMMENT '第%1列：金额（元）'").arg(c); break;
            case 2: cols << QStringLiteral("c%1 INT NULL COMMENT '第%1列：数量'").arg(c); break;
            case 3: cols << QStringLiteral("c%1 DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP COMMENT '第%1列：时间'").arg(c); break;
            default: cols << QStringLiteral("c%1 TEXT NULL COMMENT '第%1列：备注'").arg(c); break;
            }
        }
        cols << QStringLiteral("PRIMARY KEY (id)") << QStringLiteral("UNIQUE KEY uk_c5 (c5)") << QStringLiteral("KEY ix_c2 (c2)");
        sql += QStringLiteral("CREATE TABLE %1 (%2) COMMENT '第%3张业务表';\n").arg(benchTableName(t), cols.join(u','), QString::number(t));
    }
    return sql;
}

// The statements the run sends to the server, with their values in place of the parameters.
QString serverStatementsSql(const QString& database, int tables)
{
    QString sql = QStringLiteral("select TABLE_NAME,TABLE_COMMENT from information_schema.tables  where table_schema = '%1'  "
                                 "and TABLE_TYPE<>'VIEW' ;\nselect version();\n")
                      .arg(database);
    for (int t = 1; t <= tables; ++t)
        sql += QStringLiteral("select Ordinal_Position FieldOrderNum,COLUMN_NAME FieldName, Extra IsIdent,  COLUMN_Key IsPK, "
                              "COLUMN_Type FieldType,Is_NULLABLE WriteNull,COLUMN_Default DefValue,Column_Comment FieldComment,"
                              "DATA_TYPE   from information_schema.columns where table_schema ='%1' and table_name ='%2';\n")
                   .arg(database, benchTableName(t));
    return sql;
}

// The one query that reads every column of the schema.
QString oneQuerySql(const QString& database)
{
    return QStringLiteral("select TABLE_NAME, Ordinal_Position FieldOrderNum,COLUMN_NAME FieldName, Extra IsIdent,  COLUMN_Key IsPK, "
                          "COLUMN_Type FieldType,Is_NULLABLE WriteNull,COLUMN_Default DefValue,Column_Comment FieldComment,DATA_TYPE "
                          "from information_schema.columns where table_schema ='%1';\n").arg(database);
}

QString literal(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toString();
    return u'\'' + v.toString().replace(u'\'', QLatin1String("''")) + u'\'';
}

// The rows a sync wrote, read back from its file, as inserts with one transaction per table.
QString fileRowsSql(const QString& file)
{
    const QString conn = NewConnectionName("bench_read");
    QString sql;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(file);
        if (!db.open())
            throw ZorlinError(db.lastError().text());
        QMap<QString, QStringList> fields;
        QSqlQuery f(db);
        f.exec(QStringLiteral("select TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, "
                              "FieldComment, DefValue, DATA_TYPE from FieldInfo order by FieldID"));
        while (f.next()) {
            QStringList values;
            for (int i = 0; i < 11; ++i)
                values << literal(f.value(i));
            fields[f.value(0).toString()] << QStringLiteral("INSERT INTO FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, "
                                                            "FieldSize, IsPK, IsIdent, WriteNull, FieldComment, DefValue, DATA_TYPE) "
                                                            "VALUES (%1);\n").arg(values.join(u','));
        }
        QSqlQuery t(db);
        t.exec(QStringLiteral("select TableName, TableComment from TableInfo order by TableID"));
        while (t.next()) {
            sql += QStringLiteral("BEGIN;\nINSERT INTO TableInfo (TableName, TableComment) VALUES (%1, %2);\n")
                       .arg(literal(t.value(0)), literal(t.value(1)));
            sql += fields.value(t.value(0).toString()).join(QString());
            sql += QStringLiteral("COMMIT;\n");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return sql;
}

QString mib(double v) { return QString::number(v, 'f', 1); }

struct SizeResult {
    int tables = 0;
    Measure first, again, mysqlFloor, sqliteFloor, oneQuery;
    double floor() const { return mysqlFloor.seconds + sqliteFloor.seconds; }
    qint64 fileKiB = 0;
};

SizeResult measureSize(QTextStream& out, const PrivateMariaDb& server, const QString& cli, const QString& dir, int tables)
{
    const auto path = [&](const QString& name) { return QDir(dir).filePath(QStringLiteral("%1_%2").arg(tables).arg(name)); };
    const QString database = QStringLiteral("bench_shop_%1").arg(tables);
    SizeResult r;
    r.tables = tables;
    writeFile(path(QStringLiteral("schema.sql")), schemaSql(database, tables));
    const Measure schema = runMeasured(server.client(), path(QStringLiteral("schema.sql")), path(QStringLiteral("schema.log")),
                                       server.passwordEnv());
    if (schema.exitCode != 0)
        throw ZorlinError(QStringLiteral("creating the schema failed; see ") + path(QStringLiteral("schema.log")));
    out << tables << " tables created through the mariadb client in " << secs(schema.seconds) << " s\n" << Qt::flush;

    const QString file = path(QStringLiteral("bench.zlnx"));
    if (runMeasured({cli, QStringLiteral("new"), file}).exitCode != 0)
        throw ZorlinError(QStringLiteral("zorlin-cli new failed"));
    const QStringList sync{cli, QStringLiteral("sync"), file, QStringLiteral("--host"), server.value("MARIADB_HOST"),
                           QStringLiteral("--port"), server.value("MARIADB_PORT"), QStringLiteral("--database"), database,
                           QStringLiteral("--user"), server.value("MARIADB_USER"), QStringLiteral("--password-env"),
                           QStringLiteral("ZORLIN_BENCH_PASSWORD")};
    r.first = runMeasured(sync, {}, path(QStringLiteral("first.log")), server.passwordEnv());
    r.again = runMeasured(sync, {}, path(QStringLiteral("again.log")), server.passwordEnv());
    if (r.first.exitCode != 0 || r.again.exitCode != 0)
        throw ZorlinError(QStringLiteral("zorlin-cli sync failed; see ") + path(QStringLiteral("first.log")));
    r.fileKiB = QFileInfo(file).size() / 1024;

    // The floors: the server's side and the file's side of the same work, each by its own client,
    // and the single query that hands over the whole schema.
    writeFile(path(QStringLiteral("statements.sql")), serverStatementsSql(database, tables));
    r.mysqlFloor = runMeasured(server.client(), path(QStringLiteral("statements.sql")), {}, server.passwordEnv());
    writeFile(path(QStringLiteral("rows.sql")), fileRowsSql(file));
    const QString floorFile = path(QStringLiteral("floor.zlnx"));
    runMeasured({cli, QStringLiteral("new"), floorFile});
    r.sqliteFloor = runMeasured({QStringLiteral("sqlite3"), floorFile}, path(QStringLiteral("rows.sql")));
    writeFile(path(QStringLiteral("one.sql")), oneQuerySql(database));
    r.oneQuery = runMeasured(server.client(), path(QStringLiteral("one.sql")), {}, server.passwordEnv());
    if (r.mysqlFloor.exitCode != 0 || r.sqliteFloor.exitCode != 0 || r.oneQuery.exitCode != 0)
        throw ZorlinError(QStringLiteral("a floor client failed"));
    return r;
}

int run()
{
    QTextStream out(stdout);
    QTemporaryDir dir;
    QList<int> sizes{1000, 10000};
    if (qEnvironmentVariableIsSet("ZORLIN_BENCH_SYNC_SIZES")) {
        sizes.clear();
        for (const QString& n : qEnvironmentVariable("ZORLIN_BENCH_SYNC_SIZES").split(u',', Qt::SkipEmptyParts))
            sizes << n.trimmed().toInt();
    }
    const QString cli = qEnvironmentVariableIsEmpty("ZORLIN_BENCH_CLI") ? QStringLiteral(ZORLIN_CLI_PATH)
                                                                       : qEnvironmentVariable("ZORLIN_BENCH_CLI");
    out << "synchronisation of " << kColumns << "-column tables by " << cli << ", one run each\n" << Qt::flush;
    PrivateMariaDb server(dir.filePath(QStringLiteral("mariadb")));
    QList<SizeResult> results;
    for (int tables : std::as_const(sizes))
        results << measureSize(out, server, cli, dir.path(), tables);

    for (const SizeResult& r : std::as_const(results)) {
        out << "\n" << r.tables << " tables x " << kColumns << " columns (comment file " << r.fileKiB << " KiB)\n";
        out << "floor A, the same statements: mariadb client " << secs(r.mysqlFloor.seconds) << " s + sqlite3 client "
            << secs(r.sqliteFloor.seconds) << " s = " << secs(r.floor()) << " s\n";
        out << "floor B, one information_schema.columns query through the mariadb client: " << secs(r.oneQuery.seconds)
            << " s\n";
        out << "run          time s   x floor A   x floor B   peak MiB   goal\n";
        const std::pair<const char*, const Measure*> rows[] = {{"first sync", &r.first}, {"re-sync", &r.again}};
        for (const auto& [name, m] : rows)
            out << QString::fromLatin1(name).leftJustified(10) << secs(m->seconds).rightJustified(9)
                << ratio(m->seconds, r.floor()).rightJustified(12) << ratio(m->seconds, r.oneQuery.seconds).rightJustified(12)
                << mib(m->peakMiB).rightJustified(11)
                << (m == &r.first ? "   <= 1.0x A and <= 8x B" : "   <= 5x B") << '\n';
    }
    if (results.size() > 1) {
        const SizeResult& small = results.constFirst();
        const SizeResult& large = results.constLast();
        out << "\n" << large.tables << " vs " << small.tables << " tables (" << large.tables / small.tables
            << "x the work): first sync " << ratio(large.first.seconds, small.first.seconds) << ", re-sync "
            << ratio(large.again.seconds, small.again.seconds) << ", one-query floor "
            << ratio(large.oneQuery.seconds, small.oneQuery.seconds) << '\n';
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const ZorlinError& e) {
        QTextStream(stderr) << "bench_sync: " << e.text() << '\n';
        return 1;
    }
}
