#include "sync/DmForThread.h"
#include "store/SqlKit.h"
#include "text/Text.h"

#include "store/CommentFileDb.h"
#include "sync/ServerBreaker.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace {
const QString kTableListSql = QStringLiteral(
    "select TABLE_NAME,TABLE_COMMENT from information_schema.tables  where table_schema = :DbName  and TABLE_TYPE<>'VIEW' ");
const QString kFieldListSql = QStringLiteral(
    "select Ordinal_Position FieldOrderNum,COLUMN_NAME FieldName, Extra IsIdent,  COLUMN_Key IsPK, COLUMN_Type FieldType,"
    "Is_NULLABLE WriteNull,COLUMN_Default DefValue,Column_Comment FieldComment,DATA_TYPE  \r\n"
    " from information_schema.columns where table_schema =:DbName\r\n"
    "and table_name =:Tab_Name");

// The column statement for a whole schema: the same columns, with the table's name in front.
const QString kSchemaFieldListSql = QStringLiteral(
    "select TABLE_NAME, Ordinal_Position FieldOrderNum,COLUMN_NAME FieldName, Extra IsIdent,  COLUMN_Key IsPK, "
    "COLUMN_Type FieldType,Is_NULLABLE WriteNull,COLUMN_Default DefValue,Column_Comment FieldComment,DATA_TYPE "
    "from information_schema.columns where table_schema =:DbName");

const QString kSelectDbInfo = QStringLiteral("select * from DbInfo ");
const QString kSelectTableInfo = QStringLiteral("select * from TableInfo where TableName= :TableName");
// A table's column rows are read once when its first column is merged; FieldInfo carries no
// index, so a lookup per column would scan the whole table once per column of the schema.
const QString kSelectTableFields = QStringLiteral("select FieldID, FieldName from FieldInfo where TableName=:TableName");

// The first row's value of `column`, or nothing when the lookup found no row. The statement is
// finished before returning, so no read lock outlives the lookup.
std::optional<QVariant> lookup(QSqlQuery& q, const QString& column)
{
    SqlExec(q);
    std::optional<QVariant> v;
    if (SqlNext(q))
        v = q.value(column);
    q.finish();
    return v;
}

QString text(const QSqlQuery& q, int column) { return q.value(column).toString(); }

// Every text the run writes is cut to its column's limit, and an empty one is stored as '' rather
// than NULL (Qt binds a null QString as NULL): readers of the file compare against ''.
QString cut(const QString& s, int maxBytes)
{
    const QString t = TruncateToBytes(s, maxBytes);
    return t.isNull() ? QString::fromLatin1("", 0) : t;
}

// Column types are kept as the server reports them: an ENUM or SET with a few values, or a
// DECIMAL with unsigned zerofill, passes 50 bytes easily, and a cut type is no type any more.
// The declared width of the file's column is not enforced by SQLite.
QString whole(const QString& s) { return s.isNull() ? QString::fromLatin1("", 0) : s; }
} // namespace

// The comment-file statements, prepared once per run: a large schema costs one lookup and one
// write per column, so preparing them anew each time would dominate.
struct TDmForThread::Statements {
    explicit Statements(const QSqlDatabase& sqlite)
        : selectDbInfo(sqlite), insertDbInfo(sqlite), updateDbInfo(sqlite), selectTable(sqlite), insertTable(sqlite),
          updateTable(sqlite), selectTableFields(sqlite), insertField(sqlite), updateField(sqlite)
    {
        SqlPrepare(selectDbInfo, kSelectDbInfo);
        SqlPrepare(insertDbInfo, QStringLiteral("insert into DbInfo (FormDB, DBComment) values (:FormDB, :DBComment)"));
        // The first row in the file's order is the one every reader takes.
        SqlPrepare(updateDbInfo, QStringLiteral("update DbInfo set FormDB=:FormDB where rowid=(select rowid from DbInfo limit 1)"));
        SqlPrepare(selectTable, kSelectTableInfo);
        SqlPrepare(insertTable, QStringLiteral("insert into TableInfo (TableName, TableComment) values (:TableName, :TableComment)"));
        SqlPrepare(updateTable, QStringLiteral("update TableInfo set TableComment=:TableComment where TableID=:TableID"));
        SqlPrepare(selectTableFields, kSelectTableFields);
        SqlPrepare(insertField, QStringLiteral(
            "insert into FieldInfo (FieldOrderNum, TableName, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, "
            "FieldComment, DefValue, DATA_TYPE) values (:FieldOrderNum, :TableName, :FieldName, :FieldType, :FieldSize, "
            ":IsPK, :IsIdent, :WriteNull, :FieldComment, :DefValue, :DATA_TYPE)"));
        SqlPrepare(updateField, QStringLiteral(
            "update FieldInfo set FieldOrderNum=:FieldOrderNum, FieldType=:FieldType, FieldSize=:FieldSize, IsPK=:IsPK, "
            "IsIdent=:IsIdent, WriteNull=:WriteNull, DefValue=:DefValue, DATA_TYPE=:DATA_TYPE where FieldID=:FieldID"));
    }
    QSqlQuery selectDbInfo, insertDbInfo, updateDbInfo;
    QSqlQuery selectTable, insertTable, updateTable;
    QSqlQuery selectTableFields, insertField, updateField;
};

TDmForThread::TDmForThread() : m_mysqlConn(NewConnectionName("zorlin_mysql")), m_fileConn(NewConnectionName("zorlin_sync")) {}

TDmForThread::~TDmForThread()
{
    closeCommentFile();
    closeMySql();
    if (QSqlDatabase::contains(m_mysqlConn))
        QSqlDatabase::removeDatabase(m_mysqlConn);
    if (QSqlDatabase::contains(m_fileConn))
        QSqlDatabase::removeDatabase(m_fileConn);
}

void TDmForThread::closeMySql()
{
    if (m_breaker)
        m_breaker->Detach();
    if (QSqlDatabase::contains(m_mysqlConn))
        QSqlDatabase::database(m_mysqlConn, false).close();
}

QSqlDatabase TDmForThread::db() const { return QSqlDatabase::database(m_mysqlConn, false); }
QSqlDatabase TDmForThread::commentDb() const { return QSqlDatabase::database(m_fileConn, false); }

bool TDmForThread::ConnectMySQL(const TDBConnectConfig& config, int readTimeoutSeconds)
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
        mysql.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=%1;"
                                               "MYSQL_OPT_WRITE_TIMEOUT=%1").arg(readTimeoutSeconds));
        if (m_breaker)
            m_breaker->BeginOpen(mysql.driver());
        const bool opened = mysql.open();
        if (m_breaker)
            m_breaker->EndOpen(mysql.driver(), opened);
        if (!opened) {
            m_lastError = mysql.lastError().text();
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
            m_lastError = e.text();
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

QString TDmForThread::ServerVersion()
{
    if (!db().isOpen())
        throw ZorlinError(QStringLiteral("not connected"));
    return m_serverVersion;
}

QList<TMySqlTableRow> TDmForThread::OpenTableList(const QString& dbName)
{
    QSqlQuery q(db());
    SqlExec(q, kTableListSql, {{QStringLiteral(":DbName"), dbName}});
    QList<TMySqlTableRow> rows;
    while (SqlNext(q))
        rows << TMySqlTableRow{text(q, 0), text(q, 1)};
    return rows;
}

QList<TMySqlFieldRow> TDmForThread::OpenFieldList(const QString& dbName, const QString& tableName)
{
    QSqlQuery q(db());
    SqlExec(q, kFieldListSql, {{QStringLiteral(":DbName"), dbName}, {QStringLiteral(":Tab_Name"), tableName}});
    QList<TMySqlFieldRow> rows;
    while (SqlNext(q)) {
        TMySqlFieldRow r;
        r.FieldOrderNum = q.value(0).toLongLong();
        r.FieldName = text(q, 1);
        r.IsIdent = text(q, 2);
        r.IsPK = text(q, 3);
        r.FieldType = text(q, 4);
        r.WriteNull = text(q, 5);
        r.DefValue = q.value(6);
        r.FieldComment = text(q, 7);
        r.DATA_TYPE = text(q, 8);
        rows << r;
    }
    return rows;
}

QHash<QString, QList<TMySqlFieldRow>> TDmForThread::OpenSchemaFieldLists(const QString& dbName)
{
    QSqlQuery q(db());
    SqlExec(q, kSchemaFieldListSql, {{QStringLiteral(":DbName"), dbName}});
    QHash<QString, QList<TMySqlFieldRow>> tables;
    QSet<QString> seen;
    const auto once = [&seen](const QString& s) {
        const auto it = seen.constFind(s);
        if (it != seen.cend())
            return *it;
        seen.insert(s);
        return s;
    };
    QString lastTable;
    QList<TMySqlFieldRow>* rows = nullptr;
    while (SqlNext(q)) {
        const QString table = text(q, 0);
        if (!rows || table != lastTable) {
            lastTable = table;
            rows = &tables[table];
        }
        TMySqlFieldRow r;
        r.FieldOrderNum = q.value(1).toLongLong();
        r.FieldName = once(text(q, 2));
        r.IsIdent = once(text(q, 3));
        r.IsPK = once(text(q, 4));
        r.FieldType = once(text(q, 5));
        r.WriteNull = once(text(q, 6));
        const QVariant def = q.value(7);
        r.DefValue = def.isNull() ? def : QVariant(once(def.toString()));
        r.FieldComment = once(text(q, 8));
        r.DATA_TYPE = once(text(q, 9));
        rows->append(std::move(r));
    }
    return tables;
}

bool TDmForThread::ConnectCommentFile(const QString& path)
{
    closeCommentFile();
    // The window's store creates a missing file on purpose; here a missing file means the one the
    // user opened is gone, and an empty new file in its place would only hide that.
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || !fi.isFile()) {
        m_lastFileError = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (!OpenCommentFileConnection(m_fileConn, path)) {
        m_lastFileError = commentDb().lastError().text();
        return false;
    }
    m_lastFileError.clear();
    return true;
}

void TDmForThread::closeCommentFile()
{
    m_stmts.reset();
    forgetTableFields();
    if (!QSqlDatabase::contains(m_fileConn))
        return;
    QSqlDatabase sqlite = commentDb();
    m_transaction.reset();
    sqlite.close();
}

bool TDmForThread::CheckCommentTables()
{
    QSqlDatabase sqlite = commentDb();
    const QStringList names = ListCommentFileTables(sqlite);
    for (const char* name : {"DbInfo", "TableInfo", "FieldInfo"})
        if (!names.contains(QLatin1String(name), Qt::CaseInsensitive))
            return false;
    return true;
}

TDmForThread::Statements& TDmForThread::statements()
{
    if (!m_stmts)
        m_stmts = std::make_unique<Statements>(commentDb());
    return *m_stmts;
}

void TDmForThread::SaveDbInfo(const TDbInfo& info)
{
    Statements& s = statements();
    const bool exists = lookup(s.selectDbInfo, QStringLiteral("FormDB")).has_value();
    if (!exists) {
        s.insertDbInfo.bindValue(QStringLiteral(":FormDB"), cut(info.FormDB, 500));
        s.insertDbInfo.bindValue(QStringLiteral(":DBComment"), cut(info.DBComment, 500));
        SqlExec(s.insertDbInfo);
    } else {
        // The database remark is the user's; only the name follows the server.
        s.updateDbInfo.bindValue(QStringLiteral(":FormDB"), cut(info.FormDB, 500));
        SqlExec(s.updateDbInfo);
    }
}

void TDmForThread::SaveTableInfo(const TTableInfo& info)
{
    Statements& s = statements();
    // Looked up by the name as stored, so that a re-run finds the row it wrote.
    const QString name = cut(info.TableName, 500);
    std::optional<QVariant> id;
    if (m_indexLoaded) {
        const auto it = m_tableIds.constFind(name);
        if (it != m_tableIds.cend())
            id = QVariant(*it);
    } else {
        s.selectTable.bindValue(QStringLiteral(":TableName"), name);
        id = lookup(s.selectTable, QStringLiteral("TableID"));
    }
    const QString comment = cut(info.TableComment, 500);
    if (id) {
        // The server's table comment wins, also when it is empty.
        s.updateTable.bindValue(QStringLiteral(":TableComment"), comment);
        s.updateTable.bindValue(QStringLiteral(":TableID"), *id);
        SqlExec(s.updateTable);
        // A row another writer removed meanwhile is written anew.
        if (!m_indexLoaded || s.updateTable.numRowsAffected() > 0)
            return;
    }
    s.insertTable.bindValue(QStringLiteral(":TableName"), name);
    s.insertTable.bindValue(QStringLiteral(":TableComment"), comment);
    SqlExec(s.insertTable);
    if (m_indexLoaded)
        m_tableIds.insert(name, s.insertTable.lastInsertId().toLongLong());
}

void TDmForThread::SaveFieldInfo(const TFieldInfo& info)
{
    Statements& s = statements();
    // FieldInfo keeps table and column names cut to 50 bytes; looking a column up by the full name
    // would never find a long-named column again and append it anew on every run.
    const QString table = cut(info.TableName, 50);
    const QString field = cut(info.FieldName, 50);
    std::optional<QVariant> id = fieldId(table, field);
    if (id && m_indexLoaded) {
        writeField(s.updateField, info, *id, table, field);
        if (s.updateField.numRowsAffected() > 0)
            return;
        // Removed by another writer meanwhile: written anew.
        id.reset();
    }
    writeField(id ? s.updateField : s.insertField, info, id ? *id : QVariant(), table, field);
}

void TDmForThread::writeField(QSqlQuery& w, const TFieldInfo& info, const QVariant& id, const QString& table,
                              const QString& field)
{
    const bool update = id.isValid();
    w.bindValue(QStringLiteral(":FieldOrderNum"), info.FieldOrderNum);
    w.bindValue(QStringLiteral(":FieldType"), whole(info.FieldType));
    w.bindValue(QStringLiteral(":FieldSize"), cut(info.FieldSize, 50));
    w.bindValue(QStringLiteral(":IsPK"), cut(info.IsPK, 10));
    w.bindValue(QStringLiteral(":IsIdent"), cut(info.IsIdent, 10));
    w.bindValue(QStringLiteral(":WriteNull"), cut(info.WriteNull, 10));
    w.bindValue(QStringLiteral(":DefValue"), cut(info.DefValue, 500));
    w.bindValue(QStringLiteral(":DATA_TYPE"), whole(info.DATA_TYPE));
    if (update) {
        // The column remark stays the user's.
        w.bindValue(QStringLiteral(":FieldID"), id);
    } else {
        w.bindValue(QStringLiteral(":TableName"), table);
        w.bindValue(QStringLiteral(":FieldName"), field);
        w.bindValue(QStringLiteral(":FieldComment"), cut(info.FieldComment, 500));
    }
    SqlExec(w);
    if (update)
        return;
    if (m_indexLoaded)
        m_fieldIds[table].insert(field, w.lastInsertId().toLongLong());
    else
        m_tableFieldIds.insert(field, w.lastInsertId());
}

std::optional<QVariant> TDmForThread::fieldId(const QString& table, const QString& field)
{
    if (m_indexLoaded) {
        const auto t = m_fieldIds.constFind(table);
        if (t == m_fieldIds.cend())
            return std::nullopt;
        const auto f = t->constFind(field);
        if (f == t->cend())
            return std::nullopt;
        return QVariant(*f);
    }
    if (!m_tableFieldsLoaded || m_tableFieldsName != table) {
        Statements& s = statements();
        m_tableFieldIds.clear();
        s.selectTableFields.bindValue(QStringLiteral(":TableName"), table);
        SqlExec(s.selectTableFields);
        // Rows come in the file's order; the first row of a name is the one a lookup would take.
        while (SqlNext(s.selectTableFields))
            if (!m_tableFieldIds.contains(s.selectTableFields.value(1).toString()))
                m_tableFieldIds.insert(s.selectTableFields.value(1).toString(), s.selectTableFields.value(0));
        s.selectTableFields.finish();
        m_tableFieldsName = table;
        m_tableFieldsLoaded = true;
    }
    const auto it = m_tableFieldIds.constFind(field);
    if (it == m_tableFieldIds.cend())
        return std::nullopt;
    return *it;
}

void TDmForThread::forgetTableFields()
{
    m_tableFieldIds.clear();
    m_tableFieldsName.clear();
    m_tableFieldsLoaded = false;
}

void TDmForThread::LoadCommentIndex()
{
    QSqlDatabase sqlite = commentDb();
    m_tableIds.clear();
    m_fieldIds.clear();
    QSqlQuery q(sqlite);
    // In the file's row order, so that the first row of a name is the one a lookup would find.
    SqlExec(q, QStringLiteral("select TableID, TableName from TableInfo order by rowid"));
    while (SqlNext(q)) {
        const QString name = q.value(1).toString();
        if (!m_tableIds.contains(name))
            m_tableIds.insert(name, q.value(0).toLongLong());
    }
    SqlExec(q, QStringLiteral("select FieldID, TableName, FieldName from FieldInfo order by rowid"));
    QString lastTable;
    QHash<QString, qint64>* fields = nullptr;
    while (SqlNext(q)) {
        const QString table = q.value(1).toString();
        if (!fields || table != lastTable) {
            lastTable = table;
            fields = &m_fieldIds[table];
        }
        const QString name = q.value(2).toString();
        if (!fields->contains(name))
            fields->insert(name, q.value(0).toLongLong());
    }
    q.finish();
    m_indexLoaded = true;
}

void TDmForThread::BeginTableWrites()
{
    QSqlQuery q(commentDb());
    SqlExec(q, QStringLiteral("SAVEPOINT table_writes"));
}

void TDmForThread::EndTableWrites()
{
    QSqlQuery q(commentDb());
    SqlExec(q, QStringLiteral("RELEASE table_writes"));
}

void TDmForThread::UndoTableWrites()
{
    QSqlQuery q(commentDb());
    SqlExec(q, QStringLiteral("ROLLBACK TO table_writes"));
    SqlExec(q, QStringLiteral("RELEASE table_writes"));
}

void TDmForThread::BeginCommentTransaction()
{
    // Without the index the rows are read again inside every transaction: they may have changed
    // in between.
    forgetTableFields();
    // The write lock is taken at the start: a deferred transaction reads first and, when another
    // writer (the window, zorlin-cli remark) got in meanwhile, fails at its first write with
    // "database is locked" without waiting, as SQLite cannot wait there without a deadlock.
    // Taken up front, the busy timeout applies and the run simply waits its turn.
    m_transaction.emplace(commentDb(), TSqlTransaction::TMode::Immediate);
}

void TDmForThread::RollbackCommentTransaction()
{
    forgetTableFields();
    if (m_transaction)
        m_transaction->Rollback();
    m_transaction.reset();
}

void TDmForThread::CommitCommentTransaction()
{
    if (m_transaction)
        m_transaction->Commit();
    m_transaction.reset();
}
