// How long synchronising a large schema takes, and how much memory it needs: 1,000 tables of 20
// columns on a private MariaDB, synchronised into a new comment file by zorlin-cli (first sync)
// and again into the same file (re-sync). Each is printed beside the floor for the same work:
// the same table and column statements through the mariadb client, plus the same rows inserted
// through the sqlite3 client with one transaction per table. Figures come from one run; nothing
// is asserted.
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
constexpr int kTables = 1000;
constexpr int kColumns = 20;
const QString kDatabase = QStringLiteral("bench_shop");

void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
        throw ZorlinError(QStringLiteral("cannot write ") + path);
}

QString tableName(int t) { return QStringLiteral("t%1").arg(t, 4, 10, QLatin1Char('0')); }

// The private server of this run, stopped when this object goes, also after an error.
class PrivateMariaDb {
public:
    explicit PrivateMariaDb(const QString& dir) : m_dir(dir)
    {
        const Measure m = runMeasured({script(), QStringLiteral("start"), m_dir}, {}, m_dir + QStringLiteral(".log"),
                                      {QStringLiteral("ZORLIN_MARIADB_OWNER_PID=%1").arg(getpid())});
        QFile env(QDir(m_dir).filePath(QStringLiteral("env")));
        if (m.exitCode != 0 || !env.open(QIODevice::ReadOnly))
            throw ZorlinError(QStringLiteral("the private MariaDB did not start; see %1.log").arg(m_dir));
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }
    ~PrivateMariaDb() { runMeasured({script(), QStringLiteral("stop"), m_dir}); }
    PrivateMariaDb(const PrivateMariaDb&) = delete;
    PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

    QString value(const char* key) const { return m_env.value(QLatin1String(key)); }
    // The mariadb client, logged in, reading statements from stdin.
    QStringList client() const
    {
        return {QStringLiteral("mariadb"), QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8mb4"),
                QStringLiteral("--batch"), QStringLiteral("--host=") + value("MARIADB_HOST"),
                QStringLiteral("--port=") + value("MARIADB_PORT"), QStringLiteral("--user=") + value("MARIADB_USER")};
    }
    QStringList passwordEnv() const { return {QStringLiteral("MYSQL_PWD=") + value("MARIADB_PASSWORD"),
                                              QStringLiteral("ZORLIN_BENCH_PASSWORD=") + value("MARIADB_PASSWORD")}; }

private:
    static QString script() { return QStringLiteral(ZORLIN_SOURCE_DIR "/tests/support/mariadb-server.sh"); }
    QString m_dir;
    QMap<QString, QString> m_env;
};

// A shop-like schema: a key, texts with and without defaults, numbers, times, a nullable text,
// a unique and an ordinary index, Chinese comments everywhere.
QString schemaSql()
{
    QString sql = QStringLiteral("DROP DATABASE IF EXISTS %1;\nCREATE DATABASE %1 CHARACTER SET utf8mb4;\nUSE %1;\n").arg(kDatabase);
    for (int t = 1; t <= kTables; ++t) {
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
        sql += QStringLiteral("CREATE TABLE %1 (%2) COMMENT '第%3张业务表';\n").arg(tableName(t), cols.join(u','), QString::number(t));
    }
    return sql;
}

// The statements the run sends to the server, with their values in place of the parameters.
QString serverStatementsSql()
{
    QString sql = QStringLiteral("select TABLE_NAME,TABLE_COMMENT from information_schema.tables  where table_schema = '%1'  "
                                 "and TABLE_TYPE<>'VIEW' ;\nselect version();\n")
                      .arg(kDatabase);
    for (int t = 1; t <= kTables; ++t)
        sql += QStringLiteral("select Ordinal_Position FieldOrderNum,COLUMN_NAME FieldName, Extra IsIdent,  COLUMN_Key IsPK, "
                              "COLUMN_Type FieldType,Is_NULLABLE WriteNull,COLUMN_Default DefValue,Column_Comment FieldComment,"
                              "DATA_TYPE   from information_schema.columns where table_schema ='%1' and table_name ='%2';\n")
                   .arg(kDatabase, tableName(t));
    return sql;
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

QString secs(double s) { return QString::number(s, 'f', 2); }
QString mib(double v) { return QString::number(v, 'f', 1); }

int run()
{
    QTextStream out(stdout);
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    out << "synchronisation of " << kTables << " tables x " << kColumns << " columns, one run each\n" << Qt::flush;

    PrivateMariaDb server(path("mariadb"));
    writeFile(path("schema.sql"), schemaSql());
    const Measure schema = runMeasured(server.client(), path("schema.sql"), path("schema.log"), server.passwordEnv());
    if (schema.exitCode != 0)
        throw ZorlinError(QStringLiteral("creating the schema failed; see ") + path("schema.log"));
    out << "schema created through the mariadb client in " << secs(schema.seconds) << " s\n\n" << Qt::flush;

    const QString cli = QStringLiteral(ZORLIN_CLI_PATH);
    const QString file = path("bench.zlnx");
    if (runMeasured({cli, QStringLiteral("new"), file}).exitCode != 0)
        throw ZorlinError(QStringLiteral("zorlin-cli new failed"));
    const QStringList sync{cli,
                           QStringLiteral("sync"),
                           file,
                           QStringLiteral("--host"),
                           server.value("MARIADB_HOST"),
                           QStringLiteral("--port"),
                           server.value("MARIADB_PORT"),
                           QStringLiteral("--database"),
                           kDatabase,
                           QStringLiteral("--user"),
                           server.value("MARIADB_USER"),
                           QStringLiteral("--password-env"),
                           QStringLiteral("ZORLIN_BENCH_PASSWORD")};
    const Measure first = runMeasured(sync, {}, path("first.log"), server.passwordEnv());
    const Measure again = runMeasured(sync, {}, path("again.log"), server.passwordEnv());
    if (first.exitCode != 0 || again.exitCode != 0)
        throw ZorlinError(QStringLiteral("zorlin-cli sync failed; see ") + path("first.log"));

    // The floor: the server's side and the file's side of the same work, each by its own client.
    writeFile(path("statements.sql"), serverStatementsSql());
    const Measure mysqlFloor = runMeasured(server.client(), path("statements.sql"), {}, server.passwordEnv());
    writeFile(path("rows.sql"), fileRowsSql(file));
    const QString floorFile = path("floor.zlnx");
    runMeasured({cli, QStringLiteral("new"), floorFile});
    const Measure sqliteFloor = runMeasured({QStringLiteral("sqlite3"), floorFile}, path("rows.sql"));
    if (mysqlFloor.exitCode != 0 || sqliteFloor.exitCode != 0)
        throw ZorlinError(QStringLiteral("a floor client failed"));
    const double floor = mysqlFloor.seconds + sqliteFloor.seconds;

    out << "floor: mariadb client " << secs(mysqlFloor.seconds) << " s (peak " << mib(mysqlFloor.peakMiB)
        << " MiB) + sqlite3 client " << secs(sqliteFloor.seconds) << " s (peak " << mib(sqliteFloor.peakMiB) << " MiB) = "
        << secs(floor) << " s\n\n";
    out << "run          time s   x floor   peak MiB\n";
    for (const auto& [name, m] : {std::pair{"first sync", first}, std::pair{"re-sync", again}})
        out << QString::fromLatin1(name).leftJustified(10) << secs(m.seconds).rightJustified(9)
            << QString::number(m.seconds / floor, 'f', 1).rightJustified(10) << mib(m.peakMiB).rightJustified(11) << '\n';
    out << "\ncomment file: " << QFileInfo(file).size() / 1024 << " KiB\n";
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
