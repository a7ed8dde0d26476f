#include "store/DM.h"
#include "store/RawStatement.h"
#include "text/Text.h"

#include "store/FileLimits.h"
#include "store/CommentFileDb.h"
#include "store/SqlKit.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>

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
    m_readOnly = false;
    if (QSqlDatabase::contains(m_conn))
        QSqlDatabase::database(m_conn, false).close();
}

bool TDM::ConnectFile(const QString& path)
{
    CloseFile();
    m_lastError.clear();
    // A missing file is created, so it counts as writable.
    const bool readOnly = QFileInfo::exists(path) && !CommentFileWritable(path);
    if (!OpenCommentFileConnection(m_conn, path, readOnly)) {
        m_lastError = Database().lastError().text();
        return false;
    }
    m_path = path;
    m_readOnly = readOnly;
    return true;
}

void TDM::SaveCopyAs(const QString& path)
{
    const QString building = path + QStringLiteral(".new");
    QFile::remove(building);
    {
        const QString copyConn = NewConnectionName("zorlin_copy");
        const auto dropCopy = qScopeGuard([&] { QSqlDatabase::removeDatabase(copyConn); });
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), copyConn);
        copy.setDatabaseName(building);
        if (!copy.open())
            throw ZorlinError(copy.lastError().text());
        sqlite3* target = CommentFileHandle(copy);
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", CommentFileHandle(Database()), "main");
        int rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(target);
        if (backup) {
            const int finished = sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = finished;
        }
        const QString error = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(target));
        copy.close();
        if (rc != SQLITE_OK) {
            QFile::remove(building);
            throw ZorlinError(error, QString::number(rc));
        }
    }
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(building.toStdU16String()), std::filesystem::path(path.toStdU16String()), failed);
    if (failed) {
        QFile::remove(building);
        throw ZorlinError(QString::fromStdString(failed.message()));
    }
    // The grid's rows keep their FieldIDs in the copy, so its cache stays valid across the switch.
    QSqlDatabase::database(m_conn, false).close();
    const bool readOnly = !CommentFileWritable(path);
    if (!OpenCommentFileConnection(m_conn, path, readOnly))
        throw ZorlinError(Database().lastError().text());
    m_path = path;
    m_readOnly = readOnly;
}

TFileKind TDM::InspectFile()
{
    QSqlDatabase db = Database();
    const QStringList tables = ListCommentFileTables(db);
    if (tables.isEmpty())
        return TFileKind::Empty;
    for (const QString& name : tables)
        if (CommentFileTableNames().contains(name, Qt::CaseInsensitive))
            return TFileKind::CommentFile;
    return TFileKind::Foreign;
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
    const QString formDb = TruncateToBytes(info.FormDB, FileLimit::DbName);
    const QString comment = TruncateToBytes(info.DBComment, FileLimit::DbRemark);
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
    const QString comment = TruncateToBytes(info.TableComment, FileLimit::TableRemark);
    if (exists)
        SqlExec(q, QStringLiteral("update TableInfo set TableComment=:TableComment where rowid=:rid"),
            {{QStringLiteral(":TableComment"), comment}, {QStringLiteral(":rid"), rowid}});
    else
        SqlExec(q, QStringLiteral("insert into TableInfo (TableName, TableComment) values (:TableName, :TableComment)"),
            {{QStringLiteral(":TableName"), info.TableName}, {QStringLiteral(":TableComment"), comment}});
}

namespace {
// Binds the text parameters of a statement read through SQLite directly (the lists of tables and
// columns are read on every open, search and export) in order.
void bindTexts(TRawStatement& rows, const QStringList& params)
{
    for (int i = 0; i < params.size(); ++i)
        rows.Bind(i, params.at(i));
}

// The TableInfo rows of `sql` with its text parameters bound in order. Columns are found by name,
// so a file whose TableInfo lacks one still lists its tables with that value empty. With
// `allNamesText`, whether every TableName read was a text.
QList<TTableInfo> readTableRows(const QSqlDatabase& db, const char* sql, const QStringList& params = {},
                                bool* allNamesText = nullptr)
{
    TRawStatement rows(db, sql);
    bindTexts(rows, params);
    const int cId = rows.Column("TableID"), cName = rows.Column("TableName"), cOrd = rows.Column("TableOrderNum"),
              cCom = rows.Column("TableComment");
    if (allNamesText)
        *allNamesText = cName >= 0;
    QList<TTableInfo> tables;
    while (rows.Next()) {
        TTableInfo t;
        t.TableID = rows.Integer(cId);
        if (allNamesText && !rows.IsText(cName))
            *allNamesText = false;
        t.TableName = rows.Text(cName);
        t.TableOrderNum = rows.Integer(cOrd);
        t.TableComment = rows.Text(cCom);
        tables << std::move(t);
    }
    return tables;
}

// SQLite orders texts of the BINARY collation by their UTF-8 bytes, which is the order of their
// code points. UTF-16 code units have that order too, except that the surrogates of the code
// points above U+FFFF come before U+E000..U+FFFF; moving them above puts them in place.
bool codePointLess(const QString& a, const QString& b)
{
    const auto key = [](char16_t c) { return c < 0xD800 ? c : char16_t(c >= 0xE000 ? c - 0x800 : c + 0x2000); };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x != y)
            return key(x) < key(y);
    }
    return a.size() < b.size();
}

// The table list in name order, sorted here rather than by SQLite: its sorter copies every whole
// row, which made up half the time of listing a large file. The rows come in rowid order and the
// sort is stable, as SQLite's is. A file whose TableName is not plain text under the BINARY
// collation is sorted by SQLite, whose order for those is its own.
QList<TTableInfo> sortedTableRows(const QSqlDatabase& db, const char* where, const QStringList& params)
{
    const char* collation = nullptr;
    const bool binary = sqlite3_table_column_metadata(CommentFileHandle(db), "main", "TableInfo", "TableName", nullptr,
                                                      &collation, nullptr, nullptr, nullptr) == SQLITE_OK &&
                        collation && qstricmp(collation, "BINARY") == 0;
    bool allText = false;
    if (binary) {
        QList<TTableInfo> tables =
            readTableRows(db, (QByteArray("select * from TableInfo ") + where).constData(), params, &allText);
        if (allText) {
            const auto byName = [](const TTableInfo& a, const TTableInfo& b) { return codePointLess(a.TableName, b.TableName); };
            // A synchronised file usually holds its tables in name order already.
            if (!std::is_sorted(tables.cbegin(), tables.cend(), byName))
                std::stable_sort(tables.begin(), tables.end(), byName);
            return tables;
        }
    }
    return readTableRows(db, (QByteArray("select * from TableInfo ") + where + " order by TableName").constData(), params);
}
} // namespace

QList<TTableInfo> TDM::ListTables(const QString& search)
{
    if (search.isEmpty())
        return sortedTableRows(Database(), "", {});
    // "%%" matches what "%" matches. A pattern that is still longer than SQLite takes ("LIKE or
    // GLOB pattern too complex") asks for thousands of characters in a name or remark that the
    // file keeps to a few hundred bytes, so it finds nothing.
    QString pattern = u'%' + search + u'%';
    pattern.replace(QRegularExpression(QStringLiteral("%{2,}")), QStringLiteral("%"));
    if (pattern.toUtf8().size() > sqlite3_limit(CommentFileHandle(Database()), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))
        return {};
    return sortedTableRows(Database(), "where TableName like ?1 or TableComment like ?2", {pattern, pattern});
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
    TRawStatement rows(db, sql);
    bindTexts(rows, params);
    const int cId = rows.Column("FieldID"), cTn = rows.Column("TableName"), cOrd = rows.Column("FieldOrderNum"),
              cName = rows.Column("FieldName"), cType = rows.Column("FieldType"), cSize = rows.Column("FieldSize"),
              cPk = rows.Column("IsPK"), cId2 = rows.Column("IsIdent"), cNull = rows.Column("WriteNull"),
              cDef = rows.Column("DefValue"), cCom = rows.Column("FieldComment"), cDt = rows.Column("DATA_TYPE");
    QList<TFieldInfo> fields;
    while (rows.Next()) {
        TFieldInfo f;
        f.FieldID = rows.Integer(cId);
        f.TableName = rows.Text(cTn);
        f.FieldOrderNum = rows.Integer(cOrd);
        f.FieldName = rows.Text(cName);
        f.FieldType = rows.Text(cType);
        f.FieldSize = rows.Text(cSize);
        f.IsPK = rows.Text(cPk);
        f.IsIdent = rows.Text(cId2);
        f.WriteNull = rows.Text(cNull);
        f.DefValue = rows.Text(cDef);
        f.FieldComment = rows.Text(cCom);
        f.DATA_TYPE = rows.Text(cDt);
        fields << std::move(f);
    }
    return fields;
}
} // namespace

QList<TFieldInfo> TDM::ExportFields(const QString& tableName)
{
    return readFieldRows(Database(), "select * from FieldInfo where TableName=?1", {FieldInfoTableName(Database(), tableName)});
}

QList<TFieldInfo> TDM::ExportAllFields() { return readFieldRows(Database(), "select * from FieldInfo"); }
