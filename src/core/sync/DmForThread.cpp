#include "sync/DmForThread.h"
#include "store/SqlKit.h"
#include "text/StringPool.h"
#include "text/Text.h"

#include "store/CommentFileDb.h"
#include "store/FileLimits.h"
#include "sync/NameIndex.h"
#include "sync/ServerBreaker.h"
#include "store/RawStatement.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

namespace {
// Views come too, told apart by their type; the type, engine and collation cost the server nothing
// more (ROW_FORMAT and CREATE_OPTIONS would make it open every table, and are not asked).
const QString kTableListSql = QStringLiteral(
    "select TABLE_NAME,TABLE_COMMENT,TABLE_TYPE,ENGINE,TABLE_COLLATION from information_schema.tables  where table_schema = "
    ":DbName ");
const QString kFieldListSql = QStringLiteral(
    "select Ordinal_Position FieldOrderNum,COLUMN_NAME FieldName, Extra IsIdent,  COLUMN_Key IsPK, COLUMN_Type FieldType,"
    "Is_NULLABLE WriteNull,COLUMN_Default DefValue,Column_Comment FieldComment,DATA_TYPE  \r\n"
    " from information_schema.columns where table_schema =:DbName\r\n"
    "and table_name =:Tab_Name");

// The column statement for a whole schema: the same columns, with the table's name in front.
const QString kSchemaFieldListSql = QStringLiteral(
    "select TABLE_NAME, Ordinal_Position FieldOrderNum,COLUMN_NAME FieldName, Extra IsIdent,  COLUMN_Key IsPK, "
    "COLUMN_Type FieldType,Is_NULLABLE WriteNull,COLUMN_Default DefValue,Column_Comment FieldComment,DATA_TYPE, "
    "GENERATION_EXPRESSION, CHARACTER_SET_NAME, COLLATION_NAME "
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

// An empty text is stored as '' rather than NULL (Qt binds a null QString as NULL): readers of the
// file compare against ''.
QString whole(const QString& s) { return s.isNull() ? QString::fromLatin1("", 0) : s; }

// The texts of the program's own making are cut to their column's limit; what the server says
// (names, types, comments) is stored whole, see store/FileLimits.h.
QString cut(const QString& s, int maxBytes) { return whole(TruncateToBytes(s, maxBytes)); }

// A name that may be the cut an older version stored of a longer one: only a name longer than the
// cut can have been cut, and no character takes more than two bytes per UTF-16 unit.
bool mayBeCut(const QString& name) { return name.size() * 2 > FileLimit::OldFieldInfoName; }
QString oldCut(const QString& name) { return TruncateToBytes(name, FileLimit::OldFieldInfoName); }

// Of `names`, the whole name each stored cut stands for: a stored name that is no name of `names`
// itself and is the cut of exactly one of them. `stored` lists the stored names.
QHash<QString, QString> healedNames(const QStringList& names, const QStringList& stored)
{
    QHash<QString, QString> byCut;  // cut → whole; an empty whole marks a cut shared by two names
    QSet<QString> exact;
    for (const QString& n : names) {
        exact.insert(n);
        if (!mayBeCut(n))
            continue;
        const QString c = oldCut(n);
        if (c == n)
            continue;
        const auto it = byCut.find(c);
        if (it == byCut.end())
            byCut.insert(c, n);
        else if (*it != n)
            it->clear();
    }
    QHash<QString, QString> renames;
    if (byCut.isEmpty())
        return renames;
    for (const QString& s : stored) {
        const auto it = byCut.constFind(s);
        if (it != byCut.cend() && !it->isEmpty() && !exact.contains(s))
            renames.insert(s, *it);
    }
    return renames;
}
} // namespace

// The comment-file statements, prepared once per run: a large schema costs one lookup and one
// write per column, so preparing them anew each time would dominate.
struct TDmForThread::Statements {
    explicit Statements(const QSqlDatabase& sqlite)
        : selectDbInfo(sqlite), insertDbInfo(sqlite), updateDbInfo(sqlite), selectTable(sqlite), selectTableFields(sqlite),
          insertTable(sqlite, "insert into TableInfo (TableName, TableComment) values (?, ?)"),
          // The remark is replaced only while it still is what the server said last time. A row is
          // written by its id and name: after another writer removed it, SQLite may have given its
          // id to a row of another table.
          updateTable(sqlite, "update TableInfo set TableComment=? where TableID=? and TableName=? and "
                              "coalesce(TableComment, '') in (?, ?)"),
          tableExists(sqlite, "select 1 from TableInfo where TableID=? and TableName=?"),
          insertField(sqlite, "insert into FieldInfo (FieldOrderNum, FieldType, FieldSize, IsPK, IsIdent, WriteNull, DefValue, "
                              "DATA_TYPE, TableName, FieldName, FieldComment) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          updateField(sqlite, "update FieldInfo set FieldOrderNum=?, FieldType=?, FieldSize=?, IsPK=?, IsIdent=?, WriteNull=?, "
                              "DefValue=?, DATA_TYPE=? where FieldID=? and TableName=? and FieldName=?"),
          savepoint(sqlite, "SAVEPOINT table_writes"), release(sqlite, "RELEASE table_writes"),
          rollbackTo(sqlite, "ROLLBACK TO table_writes")
    {
        SqlPrepare(selectDbInfo, kSelectDbInfo);
        SqlPrepare(insertDbInfo, QStringLiteral("insert into DbInfo (FormDB, DBComment) values (:FormDB, :DBComment)"));
        // The first row in the file's order is the one every reader takes.
        SqlPrepare(updateDbInfo, QStringLiteral("update DbInfo set FormDB=:FormDB where rowid=(select rowid from DbInfo limit 1)"));
        SqlPrepare(selectTable, kSelectTableInfo);
        SqlPrepare(selectTableFields, kSelectTableFields);
    }
    QSqlQuery selectDbInfo, insertDbInfo, updateDbInfo;
    QSqlQuery selectTable, selectTableFields;
    // The writes of a row per table and per column go to SQLite directly.
    TRawStatement insertTable, updateTable, tableExists, insertField, updateField;
    TRawStatement savepoint, release, rollbackTo;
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
        rows << TMySqlTableRow{text(q, 0), text(q, 1), text(q, 2), text(q, 3), text(q, 4)};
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
        m_lastFileError = SqlErrorReason(commentDb().lastError());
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
        s.insertDbInfo.bindValue(QStringLiteral(":FormDB"), cut(info.FormDB, FileLimit::DbName));
        s.insertDbInfo.bindValue(QStringLiteral(":DBComment"), cut(info.DBComment, FileLimit::DbRemark));
        SqlExec(s.insertDbInfo);
    } else {
        // The database remark is the user's; only the name follows the server.
        s.updateDbInfo.bindValue(QStringLiteral(":FormDB"), cut(info.FormDB, FileLimit::DbName));
        SqlExec(s.updateDbInfo);
    }
}

void TDmForThread::SaveTableInfo(const TTableInfo& info, const std::optional<QString>& lastServerComment)
{
    Statements& s = statements();
    const QString name = whole(info.TableName);
    const QString comment = whole(info.TableComment);
    // The remark of a known table is the user's as soon as it differs from what the server said
    // last time; without a record of that (a file from before the change log) only an empty remark
    // is the server's to fill.
    const QString serverRemark = whole(lastServerComment.value_or(QString()));
    // An older version stored the server's comment cut; that cut is the server's text too.
    const QString oldCut = whole(TruncateToBytes(comment, FileLimit::OldComment));
    std::optional<qint64> id;
    FileTable* known = nullptr;
    if (m_indexLoaded) {
        const auto it = m_fileTables.find(name);
        if (it != m_fileTables.end()) {
            known = &*it;
            const QString stored = whole(known->comment);
            if (m_indexTrusted && ((stored != serverRemark && stored != oldCut) || (!known->comment.isNull() && stored == comment)))
                return;
            id = known->id;
        }
    } else {
        s.selectTable.bindValue(QStringLiteral(":TableName"), name);
        if (const std::optional<QVariant> v = lookup(s.selectTable, QStringLiteral("TableID")))
            id = v->toLongLong();
    }
    if (id) {
        s.updateTable.Bind(0, comment);
        s.updateTable.Bind(1, *id);
        s.updateTable.Bind(2, name);
        s.updateTable.Bind(3, serverRemark);
        s.updateTable.Bind(4, oldCut);
        s.updateTable.Exec();
        if (s.updateTable.Changes() > 0) {
            if (known)
                known->comment = comment;
            return;
        }
        // Unchanged: the remark is the user's, or another writer removed the row meanwhile, and
        // then it is written anew.
        s.tableExists.Bind(0, *id);
        s.tableExists.Bind(1, name);
        const bool exists = s.tableExists.Next();
        while (s.tableExists.Next()) {
        }
        if (exists)
            return;
    }
    s.insertTable.Bind(0, name);
    s.insertTable.Bind(1, comment);
    s.insertTable.Exec();
    if (m_indexLoaded)
        m_fileTables.insert(name, {s.insertTable.LastInsertId(), comment});
}

QList<TFileColumn>& TDmForThread::indexedColumns(const QString& table)
{
    if (!m_columns || m_columnsName != table) {
        m_columnsName = table;
        m_columns = &m_fileColumns[table];
        m_columnIndex.emplace(*m_columns);
    }
    return *m_columns;
}

void TDmForThread::SaveFieldInfo(const TFieldInfo& info)
{
    Statements& s = statements();
    const QString table = whole(info.TableName);
    TFileColumn now = writtenColumn(info);
    const QString comment = whole(info.FieldComment);
    if (!m_indexLoaded) {
        const std::optional<qint64> id = fieldId(table, now.name);
        writeField(id ? s.updateField : s.insertField, now, id, table, comment);
        return;
    }
    QList<TFileColumn>& columns = indexedColumns(table);
    const qsizetype at = m_columnIndex->Find(now.name);
    if (at >= 0) {
        TFileColumn& was = columns[at];
        // The texts written are never NULL, so a NULL in the file is always written over.
        const auto same = [](const QString& stored, const QString& written) { return !stored.isNull() && stored == written; };
        if (m_indexTrusted && was.order == now.order && same(was.type, now.type) && same(was.size, now.size) &&
            same(was.pk, now.pk) && same(was.ident, now.ident) && same(was.writeNull, now.writeNull) &&
            same(was.def, now.def) && same(was.dataType, now.dataType))
            return;
        writeField(s.updateField, now, was.id, table, comment);
        if (s.updateField.Changes() > 0) {
            now.id = was.id;
            was = std::move(now);
            return;
        }
        // Removed by another writer meanwhile: written anew.
    }
    writeField(s.insertField, now, std::nullopt, table, comment);
    now.id = s.insertField.LastInsertId();
    if (at >= 0)
        columns[at] = std::move(now);  // the row written anew takes the removed one's place
    else
        columns.append(std::move(now));
}

TFileColumn TDmForThread::writtenColumn(const TFieldInfo& info)
{
    TFileColumn c;
    c.name = whole(info.FieldName);
    c.order = info.FieldOrderNum;
    c.type = whole(info.FieldType);
    c.size = cut(info.FieldSize, FileLimit::FieldSize);
    c.pk = cut(info.IsPK, FileLimit::Mark);
    c.ident = cut(info.IsIdent, FileLimit::Mark);
    c.writeNull = cut(info.WriteNull, FileLimit::Mark);
    c.def = cut(info.DefValue, FileLimit::Default);
    c.dataType = whole(info.DATA_TYPE);
    return c;
}

void TDmForThread::writeField(TRawStatement& w, const TFileColumn& c, std::optional<qint64> id, const QString& table,
                              const QString& comment)
{
    int i = 0;
    w.Bind(i++, c.order.value_or(0));
    for (const QString* value : {&c.type, &c.size, &c.pk, &c.ident, &c.writeNull, &c.def, &c.dataType})
        w.Bind(i++, *value);
    if (id) {
        // The column remark stays the user's.
        w.Bind(i++, *id);
        w.Bind(i++, table);
        w.Bind(i++, c.name);
    } else {
        w.Bind(i++, table);
        w.Bind(i++, c.name);
        w.Bind(i++, comment);
    }
    w.Exec();
    if (!id && !m_indexLoaded)
        m_tableFieldIds.insert(c.name, w.LastInsertId());
}

std::optional<qint64> TDmForThread::fieldId(const QString& table, const QString& field)
{
    if (!m_tableFieldsLoaded || m_tableFieldsName != table) {
        Statements& s = statements();
        m_tableFieldIds.clear();
        s.selectTableFields.bindValue(QStringLiteral(":TableName"), table);
        SqlExec(s.selectTableFields);
        // Rows come in the file's order; the first row of a name is the one a lookup would take.
        while (SqlNext(s.selectTableFields))
            if (!m_tableFieldIds.contains(s.selectTableFields.value(1).toString()))
                m_tableFieldIds.insert(s.selectTableFields.value(1).toString(), s.selectTableFields.value(0).toLongLong());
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
    m_fileTables.clear();
    m_fileColumns.clear();
    m_columns = nullptr;
    m_columnsName.clear();
    m_columnIndex.reset();
    // Types, key and null marks, defaults and common names repeat across a schema.
    TStringPool pool;
    // In the file's row order, so that the first row of a name is the one a lookup would find.
    TRawStatement tables(sqlite, "select TableID, TableName, TableComment from TableInfo order by rowid");
    while (tables.Next()) {
        const QString name = tables.Text(1);
        if (!m_fileTables.contains(name))
            m_fileTables.insert(name, {tables.Integer(0), tables.Text(2)});
    }
    TRawStatement q(sqlite, "select FieldID, TableName, FieldName, FieldOrderNum, FieldType, FieldSize, IsPK, IsIdent, "
                            "WriteNull, DefValue, DATA_TYPE from FieldInfo order by rowid");
    // Rows come grouped by table as the runs wrote them: the table's list is looked up only when
    // the table changes, and trimmed when it is complete.
    QByteArray lastTable;
    QList<TFileColumn>* columns = nullptr;
    while (q.Next()) {
        if (!columns || q.Utf8(1) != lastTable) {
            if (columns)
                columns->squeeze();
            lastTable = q.Utf8(1).toByteArray();
            columns = &m_fileColumns[q.Text(1)];
        }
        TFileColumn c;
        c.id = q.Integer(0);
        c.name = q.Text(2, pool);
        if (q.IsInteger(3))
            c.order = q.Integer(3);
        c.type = q.Text(4, pool);
        c.size = q.Text(5, pool);
        c.pk = q.Text(6, pool);
        c.ident = q.Text(7, pool);
        c.writeNull = q.Text(8, pool);
        c.def = q.Text(9, pool);
        c.dataType = q.Text(10, pool);
        columns->append(std::move(c));
    }
    if (columns)
        columns->squeeze();
    m_indexLoaded = true;
    m_indexTrusted = true;
}

TNameHeal TDmForThread::HealCutNames(const QList<TMySqlTableRow>& tables,
                                     const QHash<QString, QList<TMySqlFieldRow>>& columns, bool write)
{
    TNameHeal heal;
    QStringList tableNames;
    tableNames.reserve(tables.size());
    for (const TMySqlTableRow& t : tables)
        tableNames << t.TABLE_NAME;
    heal.tables = healedNames(tableNames, m_fileColumns.keys());
    for (auto it = heal.tables.cbegin(); it != heal.tables.cend(); ++it)
        m_fileColumns[it.value()].append(m_fileColumns.take(it.key()));
    for (const QString& table : std::as_const(tableNames)) {
        const auto server = columns.constFind(table);
        const auto stored = m_fileColumns.find(table);
        if (server == columns.cend() || stored == m_fileColumns.end())
            continue;
        if (std::none_of(server->cbegin(), server->cend(), [](const TMySqlFieldRow& r) { return mayBeCut(r.FieldName); }))
            continue;
        QStringList serverNames, storedNames;
        for (const TMySqlFieldRow& r : *server)
            serverNames << r.FieldName;
        for (const TFileColumn& c : std::as_const(*stored))
            storedNames << c.name;
        const QHash<QString, QString> renames = healedNames(serverNames, storedNames);
        if (renames.isEmpty())
            continue;
        for (TFileColumn& c : *stored)
            c.name = renames.value(c.name, c.name);
        heal.columns.insert(table, renames);
    }
    m_columns = nullptr;
    m_columnsName.clear();
    m_columnIndex.reset();
    if (!write || heal.isEmpty())
        return heal;
    QSqlDatabase sqlite = commentDb();
    TRawStatement renameTable(sqlite, "update FieldInfo set TableName=? where TableName=?");
    for (auto it = heal.tables.cbegin(); it != heal.tables.cend(); ++it) {
        renameTable.Bind(0, it.value());
        renameTable.Bind(1, it.key());
        renameTable.Exec();
    }
    TRawStatement renameColumn(sqlite, "update FieldInfo set FieldName=? where TableName=? and FieldName=?");
    for (auto t = heal.columns.cbegin(); t != heal.columns.cend(); ++t) {
        for (auto it = t->cbegin(); it != t->cend(); ++it) {
            renameColumn.Bind(0, it.value());
            renameColumn.Bind(1, t.key());
            renameColumn.Bind(2, it.key());
            renameColumn.Exec();
        }
    }
    return heal;
}

void TDmForThread::BeginTableWrites() { statements().savepoint.Exec(); }

void TDmForThread::EndTableWrites() { statements().release.Exec(); }

void TDmForThread::UndoTableWrites()
{
    Statements& s = statements();
    s.rollbackTo.Exec();
    s.release.Exec();
    // The index took in the undone writes: from here on every row is written as without it.
    m_indexTrusted = false;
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
    // Another connection's commit since the last transaction of this run changes the number; the
    // run's own commits do not.
    const qint64 version = dataVersion();
    if (m_indexLoaded && version != m_dataVersion)
        m_indexTrusted = false;
    m_dataVersion = version;
}

qint64 TDmForThread::dataVersion()
{
    QSqlQuery q(commentDb());
    SqlExec(q, QStringLiteral("pragma data_version"));
    const qint64 version = SqlNext(q) ? q.value(0).toLongLong() : -1;
    q.finish();
    return version;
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
