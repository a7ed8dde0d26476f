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

QSqlDatabase TDM::database() const { return QSqlDatabase::database(m_conn, false); }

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
        m_lastError = database().lastError().text();
        return false;
    }
    m_path = path;
    return true;
}

bool TDM::EnsureSchema()
{
    QSqlDatabase db = database();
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
    QSqlQuery q(database());
    SqlExec(q, kSelectDbInfo);
    if (q.next()) {
        info.FormDB = q.value(QStringLiteral("FormDB")).toString();
        info.DBComment = q.value(QStringLiteral("DBComment")).toString();
    }
}

void TDM::WriteDbInfo(const TDbInfo& info)
{
    QSqlQuery q(database());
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
    QSqlQuery q(database());
    SqlExec(q, kSelectTableInfo, {{QStringLiteral(":TableName"), name}});
    if (q.next()) {
        info.TableName = q.value(QStringLiteral("TableName")).toString();
        info.TableComment = q.value(QStringLiteral("TableComment")).toString();
    }
}

void TDM::WriteTableRemark(const TTableInfo& info)
{
    QSqlQuery q(database());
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
// The TableInfo rows of `sql` with its text parameters bound in order, read to the end through
// SQLite directly: a file of 10,000 tables is listed on every open and search, and the driver's
// per-value conversions would take most of that time. Columns are found by name, so a file whose
// TableInfo lacks one still lists its tables with that value empty.
QList<TTableInfo> readTableRows(const QSqlDatabase& db, const char* sql, const QStringList& params = {})
{
    sqlite3* handle = CommentFileHandle(db);
    if (!handle)
        throw ZorlinError(QStringLiteral("the comment file is not open"));
    sqlite3_stmt* stmt = nullptr;
    const auto fail = [&] {
        const QString text = QString::fromUtf8(sqlite3_errmsg(handle));
        const QString code = QString::number(sqlite3_extended_errcode(handle));
        sqlite3_finalize(stmt);
        throw ZorlinError(text, code);
    };
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) != SQLITE_OK)
        fail();
    for (int i = 0; i < params.size(); ++i)
        if (sqlite3_bind_text16(stmt, i + 1, params.at(i).utf16(), int(params.at(i).size() * sizeof(char16_t)), SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    int cId = -1, cName = -1, cOrd = -1, cCom = -1;
    for (int c = sqlite3_column_count(stmt) - 1; c >= 0; --c) {
        const QLatin1StringView name(sqlite3_column_name(stmt, c));
        if (name.compare("TableID"_L1, Qt::CaseInsensitive) == 0)
            cId = c;
        else if (name.compare("TableName"_L1, Qt::CaseInsensitive) == 0)
            cName = c;
        else if (name.compare("TableOrderNum"_L1, Qt::CaseInsensitive) == 0)
            cOrd = c;
        else if (name.compare("TableComment"_L1, Qt::CaseInsensitive) == 0)
            cCom = c;
    }
    const auto text = [&](int c) {
        if (c < 0 || sqlite3_column_type(stmt, c) == SQLITE_NULL)
            return QString();
        const void* chars = sqlite3_column_text16(stmt, c);
        return QString(static_cast<const QChar*>(chars), sqlite3_column_bytes16(stmt, c) / qsizetype(sizeof(QChar)));
    };
    QList<TTableInfo> tables;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        TTableInfo t;
        t.TableID = cId >= 0 ? sqlite3_column_int64(stmt, cId) : 0;
        t.TableName = text(cName);
        t.TableOrderNum = cOrd >= 0 ? sqlite3_column_int64(stmt, cOrd) : 0;
        t.TableComment = text(cCom);
        tables << std::move(t);
    }
    if (rc != SQLITE_DONE)
        fail();
    sqlite3_finalize(stmt);
    return tables;
}
} // namespace

QList<TTableInfo> TDM::ListTables(const QString& search)
{
    if (search.isEmpty())
        return readTableRows(database(), "select * from TableInfo order by TableName");
    const QString pattern = u'%' + search + u'%';
    return readTableRows(database(), "select * from TableInfo where TableName like ?1 or TableComment like ?2 order by TableName",
                         {pattern, pattern});
}

qsizetype TDM::CountTables()
{
    QSqlQuery q(database());
    SqlExec(q, QStringLiteral("select count(*) from TableInfo"));
    return SqlNext(q) ? q.value(0).toLongLong() : 0;
}

QList<TTableInfo> TDM::ReportTables(const QString& name)
{
    if (!name.isEmpty())
        return readTableRows(database(), "select * from TableInfo  where TableName=?1 ", {name});
    return readTableRows(database(), "select * from TableInfo  ");
}

namespace {
// The FieldInfo rows of an executed query, read to the end.
QList<TFieldInfo> readFieldRows(QSqlQuery& q)
{
    QList<TFieldInfo> fields;
    const QSqlRecord rec = q.record();
    auto col = [&](const char* n) { return rec.indexOf(QLatin1String(n)); };
    const int cId = col("FieldID"), cTn = col("TableName"), cOrd = col("FieldOrderNum"), cName = col("FieldName"),
              cType = col("FieldType"), cSize = col("FieldSize"), cPk = col("IsPK"), cId2 = col("IsIdent"),
              cNull = col("WriteNull"), cDef = col("DefValue"), cCom = col("FieldComment"), cDt = col("DATA_TYPE");
    auto text = [&](int c) { return c >= 0 ? q.value(c).toString() : QString(); };
    while (q.next()) {
        TFieldInfo f;
        f.FieldID = cId >= 0 ? q.value(cId).toLongLong() : 0;
        f.TableName = text(cTn);
        f.FieldOrderNum = cOrd >= 0 ? q.value(cOrd).toLongLong() : 0;
        f.FieldName = text(cName);
        f.FieldType = text(cType);
        f.FieldSize = text(cSize);
        f.IsPK = text(cPk);
        f.IsIdent = text(cId2);
        f.WriteNull = text(cNull);
        f.DefValue = text(cDef);
        f.FieldComment = text(cCom);
        f.DATA_TYPE = text(cDt);
        fields << f;
    }
    if (q.lastError().isValid())
        ThrowSqlError(q.lastError());
    return fields;
}
} // namespace

QList<TFieldInfo> TDM::ExportFields(const QString& tableName)
{
    QSqlQuery q(database());
    SqlExec(q, QStringLiteral("select * from FieldInfo where TableName=:TableName"), {{QStringLiteral(":TableName"), FieldInfoTableName(tableName)}});
    return readFieldRows(q);
}

QList<TFieldInfo> TDM::ExportAllFields()
{
    QSqlQuery q(database());
    SqlExec(q, QStringLiteral("select * from FieldInfo"));
    return readFieldRows(q);
}
