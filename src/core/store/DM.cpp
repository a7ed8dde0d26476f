#include "store/DM.h"
#include "text/Text.h"

#include "store/CommentFileDb.h"
#include "store/SqlKit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
const QString kSelectDbInfo = QStringLiteral("select rowid, * from DbInfo ");
const QString kSelectTableInfo = QStringLiteral("select rowid, * from TableInfo where TableName=:TableName ");
} // namespace

TDM::TDM() : m_conn(NewConnectionName("zorlin_dm"))
{
    m_fieldQuery.SetConnectionName(m_conn);
}

TDM::~TDM()
{
    m_fieldQuery.Close();
    if (QSqlDatabase::contains(m_conn)) {
        QSqlDatabase::database(m_conn, false).close();
        QSqlDatabase::removeDatabase(m_conn);
    }
}

QSqlDatabase TDM::Database() const { return QSqlDatabase::database(m_conn, false); }

void TDM::CloseFile()
{
    m_fieldQuery.Close();
    m_path.clear();
    if (QSqlDatabase::contains(m_conn))
        QSqlDatabase::database(m_conn, false).close();
}

bool TDM::ConnectFile(const QString& path)
{
    CloseFile();
    m_lastError.clear();
    if (!OpenCommentFileConnection(m_conn, path)) {
        m_lastError = Database().lastError().text();
        return false;
    }
    m_path = path;
    return true;
}

bool TDM::EnsureSchema()
{
    QSqlDatabase db = Database();
    const QStringList existing = ListCommentFileTables(db);
    const std::pair<const char*, const char*> tables[] = {
        {"DbInfo", kDbInfoCreateSql}, {"TableInfo", kTableInfoCreateSql}, {"FieldInfo", kFieldInfoCreateSql}};
    for (const auto& [name, sql] : tables) {
        if (existing.contains(QLatin1String(name), Qt::CaseInsensitive))
            continue;
        // A table that cannot be created is reported by the result; nothing of it stays behind.
        try {
            TSqlTransaction transaction(db);
            QSqlQuery q(db);
            SqlExec(q, QString::fromLatin1(sql));
            q.finish();
            transaction.Commit();
        } catch (const ZorlinError& e) {
            m_lastError = e.text();
            return false;
        }
    }
    return true;
}

void TDM::ReadDbInfo(TDbInfo& info)
{
    info.FormDB.clear();
    info.DBComment.clear();
    QSqlQuery q(Database());
    SqlExec(q, kSelectDbInfo);
    if (q.next()) {
        info.FormDB = q.value(QStringLiteral("FormDB")).toString();
        info.DBComment = q.value(QStringLiteral("DBComment")).toString();
    }
}

void TDM::WriteDbInfo(const TDbInfo& info)
{
    QSqlQuery q(Database());
    SqlExec(q, kSelectDbInfo);
    const bool exists = q.next();
    const QVariant rowid = exists ? q.value(0) : QVariant();
    q.finish();
    const QString formDb = TruncateToBytes(info.FormDB, 500);
    const QString comment = TruncateToBytes(info.DBComment, 500);
    if (exists)
        SqlExec(q, QStringLiteral("update DbInfo set FormDB=:FormDB, DBComment=:DBComment where rowid=:rid"),
            {{QStringLiteral(":FormDB"), formDb}, {QStringLiteral(":DBComment"), comment}, {QStringLiteral(":rid"), rowid}});
    else
        SqlExec(q, QStringLiteral("insert into DbInfo (FormDB, DBComment) values (:FormDB, :DBComment)"),
            {{QStringLiteral(":FormDB"), formDb}, {QStringLiteral(":DBComment"), comment}});
}

void TDM::ReadTableInfo(const QString& name, TTableInfo& info)
{
    info.TableName.clear();
    info.TableComment.clear();
    QSqlQuery q(Database());
    SqlExec(q, kSelectTableInfo, {{QStringLiteral(":TableName"), name}});
    if (q.next()) {
        info.TableName = q.value(QStringLiteral("TableName")).toString();
        info.TableComment = q.value(QStringLiteral("TableComment")).toString();
    }
}

void TDM::WriteTableRemark(const TTableInfo& info)
{
    QSqlQuery q(Database());
    SqlExec(q, kSelectTableInfo, {{QStringLiteral(":TableName"), info.TableName}});
    const bool exists = q.next();
    const QVariant rowid = exists ? q.value(0) : QVariant();
    q.finish();
    const QString comment = TruncateToBytes(info.TableComment, 500);
    if (exists)
        SqlExec(q, QStringLiteral("update TableInfo set TableComment=:TableComment where rowid=:rid"),
            {{QStringLiteral(":TableComment"), comment}, {QStringLiteral(":rid"), rowid}});
    else
        SqlExec(q, QStringLiteral("insert into TableInfo (TableName, TableComment) values (:TableName, :TableComment)"),
            {{QStringLiteral(":TableName"), TruncateToBytes(info.TableName, 500)}, {QStringLiteral(":TableComment"), comment}});
}

namespace {
// A statement read through SQLite directly: the lists of tables and columns are read on every
// open, search and export, and the driver's per-value conversions would take most of that time.
class TRawRows {
public:
    TRawRows(const QSqlDatabase& db, const char* sql, const QStringList& params) : m_db(CommentFileHandle(db))
    {
        if (!m_db)
            throw ZorlinError(QStringLiteral("the comment file is not open"));
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
        for (int i = 0; i < params.size(); ++i)
            if (sqlite3_bind_text16(m_stmt, i + 1, params.at(i).utf16(), int(params.at(i).size() * sizeof(char16_t)),
                                    SQLITE_TRANSIENT) != SQLITE_OK)
                fail();
    }
    ~TRawRows() { sqlite3_finalize(m_stmt); }
    TRawRows(const TRawRows&) = delete;
    TRawRows& operator=(const TRawRows&) = delete;

    // The index of the column of that name (letter case aside), or -1.
    int column(const char* name) const
    {
        for (int c = 0; c < sqlite3_column_count(m_stmt); ++c)
            if (QLatin1StringView(sqlite3_column_name(m_stmt, c)).compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    }
    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // NULL, like a missing column, reads as a null text or 0.
    QString text(int c) const
    {
        if (c < 0 || sqlite3_column_type(m_stmt, c) == SQLITE_NULL)
            return QString();
        const void* chars = sqlite3_column_text16(m_stmt, c);
        return QString(static_cast<const QChar*>(chars), sqlite3_column_bytes16(m_stmt, c) / qsizetype(sizeof(QChar)));
    }
    qint64 integer(int c) const { return c >= 0 ? sqlite3_column_int64(m_stmt, c) : 0; }

private:
    [[noreturn]] void fail() const
    {
        throw ZorlinError(QString::fromUtf8(sqlite3_errmsg(m_db)), QString::number(sqlite3_extended_errcode(m_db)));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// The TableInfo rows of `sql` with its text parameters bound in order. Columns are found by name,
// so a file whose TableInfo lacks one still lists its tables with that value empty.
QList<TTableInfo> readTableRows(const QSqlDatabase& db, const char* sql, const QStringList& params = {})
{
    TRawRows rows(db, sql, params);
    const int cId = rows.column("TableID"), cName = rows.column("TableName"), cOrd = rows.column("TableOrderNum"),
              cCom = rows.column("TableComment");
    QList<TTableInfo> tables;
    while (rows.next()) {
        TTableInfo t;
        t.TableID = rows.integer(cId);
        t.TableName = rows.text(cName);
        t.TableOrderNum = rows.integer(cOrd);
        t.TableComment = rows.text(cCom);
        tables << std::move(t);
    }
    return tables;
}
} // namespace

QList<TTableInfo> TDM::ListTables(const QString& search)
{
    if (search.isEmpty())
        return readTableRows(Database(), "select * from TableInfo order by TableName");
    const QString pattern = u'%' + search + u'%';
    return readTableRows(Database(), "select * from TableInfo where TableName like ?1 or TableComment like ?2 order by TableName",
                         {pattern, pattern});
}

qsizetype TDM::CountTables()
{
    QSqlQuery q(Database());
    SqlExec(q, QStringLiteral("select count(*) from TableInfo"));
    return SqlNext(q) ? q.value(0).toLongLong() : 0;
}

QList<TTableInfo> TDM::ReportTables(const QString& name)
{
    if (!name.isEmpty())
        return readTableRows(Database(), "select * from TableInfo  where TableName=?1 ", {name});
    return readTableRows(Database(), "select * from TableInfo  ");
}

namespace {
// The FieldInfo rows of `sql`, read to the end through SQLite directly (an export of 1,000 tables
// reads 20,000 rows of twelve columns). Columns are found by name, so a file whose FieldInfo lacks
// one still gives its rows with that value empty.
QList<TFieldInfo> readFieldRows(const QSqlDatabase& db, const char* sql, const QStringList& params = {})
{
    TRawRows rows(db, sql, params);
    const int cId = rows.column("FieldID"), cTn = rows.column("TableName"), cOrd = rows.column("FieldOrderNum"),
              cName = rows.column("FieldName"), cType = rows.column("FieldType"), cSize = rows.column("FieldSize"),
              cPk = rows.column("IsPK"), cId2 = rows.column("IsIdent"), cNull = rows.column("WriteNull"),
              cDef = rows.column("DefValue"), cCom = rows.column("FieldComment"), cDt = rows.column("DATA_TYPE");
    QList<TFieldInfo> fields;
    while (rows.next()) {
        TFieldInfo f;
        f.FieldID = rows.integer(cId);
        f.TableName = rows.text(cTn);
        f.FieldOrderNum = rows.integer(cOrd);
        f.FieldName = rows.text(cName);
        f.FieldType = rows.text(cType);
        f.FieldSize = rows.text(cSize);
        f.IsPK = rows.text(cPk);
        f.IsIdent = rows.text(cId2);
        f.WriteNull = rows.text(cNull);
        f.DefValue = rows.text(cDef);
        f.FieldComment = rows.text(cCom);
        f.DATA_TYPE = rows.text(cDt);
        fields << std::move(f);
    }
    return fields;
}
} // namespace

QList<TFieldInfo> TDM::ExportFields(const QString& tableName)
{
    return readFieldRows(Database(), "select * from FieldInfo where TableName=?1", {FieldInfoTableName(tableName)});
}

QList<TFieldInfo> TDM::ExportAllFields() { return readFieldRows(Database(), "select * from FieldInfo"); }
