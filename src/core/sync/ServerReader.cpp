#include "sync/ServerReader.h"

#include "store/CommentFileDb.h"
#include "store/SqlKit.h"
#include "sync/ServerBreaker.h"
#include "text/StringPool.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// Views come too, told apart by their type; the type, engine and collation cost the server nothing
// more (ROW_FORMAT and CREATE_OPTIONS would make it open every table, and are not asked).
const QString kTableListSql = QStringLiteral(
    "select TABLE_NAME,TABLE_COMMENT,TABLE_TYPE,ENGINE,TABLE_COLLATION from information_schema.tables  where table_schema = "
    ":DbName ");
// The column statement for a whole schema: the same columns, with the table's name in front.
const QString kSchemaFieldListSql = QStringLiteral(
    "select TABLE_NAME, Ordinal_Position FieldOrderNum,COLUMN_NAME FieldName, Extra IsIdent,  COLUMN_Key IsPK, "
    "COLUMN_Type FieldType,Is_NULLABLE WriteNull,COLUMN_Default DefValue,Column_Comment FieldComment,DATA_TYPE, "
    "GENERATION_EXPRESSION, CHARACTER_SET_NAME, COLLATION_NAME "
    "from information_schema.columns where table_schema =:DbName");

QString text(const QSqlQuery& q, int column) { return q.value(column).toString(); }
} // namespace

TServerReader::TServerReader() : m_mysqlConn(NewConnectionName("zorlin_mysql")) {}

TServerReader::~TServerReader()
{
    closeMySql();
    if (QSqlDatabase::contains(m_mysqlConn))
        QSqlDatabase::removeDatabase(m_mysqlConn);
}

void TServerReader::closeMySql()
{
    if (m_breaker)
        m_breaker->Detach();
    if (QSqlDatabase::contains(m_mysqlConn))
        QSqlDatabase::database(m_mysqlConn, false).close();
}

QSqlDatabase TServerReader::db() const { return QSqlDatabase::database(m_mysqlConn, false); }

bool TServerReader::ConnectMySQL(const TDBConnectConfig& config, int readTimeoutSeconds)
{
    try {
        QSqlDatabase mysql = QSqlDatabase::contains(m_mysqlConn) ? QSqlDatabase::database(m_mysqlConn, false)
                                                                 : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_mysqlConn);
        if (!mysql.isValid()) {
            m_lastError = QStringLiteral("QMYSQL driver not available");
            return false;
        }
        if (mysql.isOpen())
            closeMySql();
        mysql.setHostName(config.Server.isEmpty() ? QStringLiteral("localhost") : config.Server);
        mysql.setPort(config.Port == 0 ? 3306 : config.Port);
        mysql.setDatabaseName(config.DBName);
        mysql.setUserName(config.UserName);
        mysql.setPassword(config.Pass);
        // Without a read time-out a server (or a proxy in front of it) that stops answering after
        // the login would keep the run waiting for good; writes get the same bound.
        mysql.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%2;MYSQL_OPT_READ_TIMEOUT=%1;"
                                               "MYSQL_OPT_WRITE_TIMEOUT=%1")
                                    .arg(readTimeoutSeconds)
                                    .arg(config.ConnectTimeout));
        if (m_breaker)
            m_breaker->BeginOpen(mysql.driver());
        const bool opened = mysql.open();
        if (m_breaker)
            m_breaker->EndOpen(mysql.driver(), opened);
        if (!opened) {
            m_lastError = SqlErrorReason(mysql.lastError());
            return false;
        }
        // The driver ignores a failure of its own first statements, so a server that stops
        // answering right after the login would count as connected; one answer proves it is not.
        try {
            QSqlQuery q(mysql);
            SqlExec(q, QStringLiteral("select version()"));
            if (!SqlNext(q))
                throw ZorlinError(QStringLiteral("select version() returned no row"));
            m_serverVersion = text(q, 0);
        } catch (const ZorlinError& e) {
            m_lastError = e.reason();
            closeMySql();
            return false;
        }
        m_lastError.clear();
        return true;
    } catch (...) {
        m_lastError = QStringLiteral("unexpected error while connecting");
        return false;
    }
}

QString TServerReader::ServerVersion()
{
    if (!db().isOpen())
        throw ZorlinError(QStringLiteral("not connected"));
    return m_serverVersion;
}

QList<TMySqlTableRow> TServerReader::OpenTableList(const QString& dbName)
{
    QSqlQuery q(db());
    SqlExec(q, kTableListSql, {{QStringLiteral(":DbName"), dbName}});
    QList<TMySqlTableRow> rows;
    while (SqlNext(q))
        rows << TMySqlTableRow{text(q, 0), text(q, 1), text(q, 2), text(q, 3), text(q, 4)};
    return rows;
}

QHash<QString, QList<TMySqlFieldRow>> TServerReader::OpenSchemaFieldLists(const QString& dbName)
{
    QSqlQuery q(db());
    SqlExec(q, kSchemaFieldListSql, {{QStringLiteral(":DbName"), dbName}});
    QHash<QString, QList<TMySqlFieldRow>> tables;
    TStringPool pool;
    QString lastTable;
    QList<TMySqlFieldRow>* rows = nullptr;
    while (SqlNext(q)) {
        const QString table = text(q, 0);
        if (!rows || table != lastTable) {
            // A finished table's list gives back what its growth reserved.
            if (rows)
                rows->squeeze();
            lastTable = table;
            rows = &tables[table];
        }
        TMySqlFieldRow r;
        r.FieldOrderNum = q.value(1).toLongLong();
        r.FieldName = pool.Once(text(q, 2));
        r.IsIdent = pool.Once(text(q, 3));
        r.IsPK = pool.Once(text(q, 4));
        r.FieldType = pool.Once(text(q, 5));
        r.WriteNull = pool.Once(text(q, 6));
        const QVariant def = q.value(7);
        r.DefValue = def.isNull() ? def : QVariant(pool.Once(def.toString()));
        r.FieldComment = pool.Once(text(q, 8));
        r.DATA_TYPE = pool.Once(text(q, 9));
        r.GenerationExpression = pool.Once(text(q, 10));
        r.Charset = pool.Once(text(q, 11));
        r.Collation = pool.Once(text(q, 12));
        rows->append(std::move(r));
    }
    if (rows)
        rows->squeeze();
    return tables;
}

