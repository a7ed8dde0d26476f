#include "sync/CommentFileWriter.h"

#include "store/CommentFileDb.h"
#include "store/FileLimits.h"
#include "store/RawStatement.h"
#include "text/StringPool.h"
#include "text/Text.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {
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
struct TCommentFileWriter::Statements {
    explicit Statements(const QSqlDatabase& sqlite)
        : selectDbInfo(sqlite), insertDbInfo(sqlite), updateDbInfo(sqlite),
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
          tableWrites(sqlite, "table_writes")
    {
        SqlPrepare(selectDbInfo, QStringLiteral("select * from DbInfo "));
        SqlPrepare(insertDbInfo, QStringLiteral("insert into DbInfo (FormDB, DBComment) values (:FormDB, :DBComment)"));
        // The first row in the file's order is the one every reader takes.
        SqlPrepare(updateDbInfo, QStringLiteral("update DbInfo set FormDB=:FormDB where rowid=(select rowid from DbInfo limit 1)"));
    }
    QSqlQuery selectDbInfo, insertDbInfo, updateDbInfo;
    // The writes of a row per table and per column go to SQLite directly.
    TRawStatement insertTable, updateTable, tableExists, insertField, updateField;
    TSqlSavepoints tableWrites;
};

TCommentFileWriter::TCommentFileWriter() : m_fileConn(NewConnectionName("zorlin_sync")) {}

TCommentFileWriter::~TCommentFileWriter()
{
    closeCommentFile();
    if (QSqlDatabase::contains(m_fileConn))
        QSqlDatabase::removeDatabase(m_fileConn);
}

QSqlDatabase TCommentFileWriter::CommentDb() const { return QSqlDatabase::database(m_fileConn, false); }

bool TCommentFileWriter::ConnectCommentFile(const QString& path)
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
        m_lastFileError = SqlErrorReason(CommentDb().lastError());
        return false;
    }
    m_lastFileError.clear();
    return true;
}

void TCommentFileWriter::closeCommentFile()
{
    m_stmts.reset();
    if (!QSqlDatabase::contains(m_fileConn))
        return;
    QSqlDatabase sqlite = CommentDb();
    m_transaction.reset();
    sqlite.close();
}

bool TCommentFileWriter::CheckCommentTables()
{
    QSqlDatabase sqlite = CommentDb();
    const QStringList names = ListCommentFileTables(sqlite);
    for (const char* name : {"DbInfo", "TableInfo", "FieldInfo"})
        if (!names.contains(QLatin1String(name), Qt::CaseInsensitive))
            return false;
    return true;
}

TCommentFileWriter::Statements& TCommentFileWriter::statements()
{
    if (!m_stmts)
        m_stmts = std::make_unique<Statements>(CommentDb());
    return *m_stmts;
}

void TCommentFileWriter::SaveDbInfo(const TDbInfo& info)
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

void TCommentFileWriter::SaveTableInfo(const TTableInfo& info, const std::optional<QString>& lastServerComment)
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
    requireIndex();
    std::optional<qint64> id;
    FileTable* known = nullptr;
    const auto it = m_fileTables.find(name);
    if (it != m_fileTables.end()) {
        known = &*it;
        const QString stored = whole(known->comment);
        if (m_indexTrusted && ((stored != serverRemark && stored != oldCut) || (!known->comment.isNull() && stored == comment)))
            return;
        id = known->id;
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
    m_fileTables.insert(name, {s.insertTable.LastInsertId(), comment});
}

QList<TFileColumn>& TCommentFileWriter::indexedColumns(const QString& table)
{
    if (!m_columns || m_columnsName != table) {
        m_columnsName = table;
        m_columns = &m_fileColumns[table];
        m_columnIndex.emplace(*m_columns);
    }
    return *m_columns;
}

void TCommentFileWriter::SaveFieldInfo(const TFieldInfo& info)
{
    Statements& s = statements();
    const QString table = whole(info.TableName);
    TFileColumn now = writtenColumn(info);
    const QString comment = whole(info.FieldComment);
    requireIndex();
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

TFileColumn TCommentFileWriter::writtenColumn(const TFieldInfo& info)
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

void TCommentFileWriter::writeField(TRawStatement& w, const TFileColumn& c, std::optional<qint64> id, const QString& table,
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
}

void TCommentFileWriter::requireIndex() const
{
    if (!m_indexLoaded)
        throw ZorlinError(QStringLiteral("the comment file's rows were not read before merging"));
}

void TCommentFileWriter::LoadCommentIndex()
{
    QSqlDatabase sqlite = CommentDb();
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

TNameHeal TCommentFileWriter::HealCutNames(const QList<TMySqlTableRow>& tables,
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
    if (!write || heal.IsEmpty())
        return heal;
    QSqlDatabase sqlite = CommentDb();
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

TSqlSavepoints& TCommentFileWriter::TableWrites() { return statements().tableWrites; }

void TCommentFileWriter::UndoTableWrites(TSqlSavepoint& table)
{
    table.Undo();
    // The index took in the undone writes: from here on every row is written as without it.
    m_indexTrusted = false;
}

void TCommentFileWriter::BeginCommentTransaction()
{
    // The write lock is taken at the start: a deferred transaction reads first and, when another
    // writer (the window, zorlin-cli remark) got in meanwhile, fails at its first write with
    // "database is locked" without waiting, as SQLite cannot wait there without a deadlock.
    // Taken up front, the busy timeout applies and the run simply waits its turn.
    m_transaction.emplace(CommentDb(), TSqlTransaction::TMode::Immediate);
    // Another connection's commit since the last transaction of this run changes the number; the
    // run's own commits do not.
    const qint64 version = dataVersion();
    if (m_indexLoaded && version != m_dataVersion)
        m_indexTrusted = false;
    m_dataVersion = version;
}

qint64 TCommentFileWriter::dataVersion()
{
    QSqlQuery q(CommentDb());
    SqlExec(q, QStringLiteral("pragma data_version"));
    const qint64 version = SqlNext(q) ? q.value(0).toLongLong() : -1;
    q.finish();
    return version;
}

void TCommentFileWriter::RollbackCommentTransaction()
{
    if (m_transaction)
        m_transaction->Rollback();
    m_transaction.reset();
}

void TCommentFileWriter::CommitCommentTransaction()
{
    if (m_transaction)
        m_transaction->Commit();
    m_transaction.reset();
}
