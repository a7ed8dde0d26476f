// The comparison of one run against the file as it was, and the log rows and gone marks it writes.
#include "sync/ChangeLog.h"

#include "store/FileLimits.h"
#include "store/RawStatement.h"
#include "store/SqlKit.h"
#include "sync/NameIndex.h"
#include "text/StringPool.h"
#include "text/Text.h"

#include <algorithm>
#include <QSqlQuery>

namespace {
// A value as the writer stores it: names, types and comments whole, the rest cut to its limit.
QString valueOf(const QString& s, int maxBytes) { return TruncateToBytes(s, maxBytes); }
// Qt binds a null text as SQL NULL; the log's name columns hold '' for "no column".
QString nonNull(const QString& s) { return s.isNull() ? QString::fromLatin1("") : s; }
} // namespace

TChangeLog::TChangeLog(const TDBConnectConfig& config, bool write)
    : m_config(config), m_write(write),
      m_time(QDateTime::currentDateTime().toString(QString::fromLatin1(kChangeLogTimeFormat)))
{
}

void TChangeLog::Load(QSqlDatabase db, const TFileColumns& columns, const TNameHeal& heal)
{
    m_db = db;
    m_fileColumns = &columns;
    m_hasTables = HasChangeLogTables(m_db);
    QSqlQuery q(m_db);
    SqlExec(q, QStringLiteral("select TableName from TableInfo order by rowid"));
    while (SqlNext(q)) {
        const QString name = q.value(0).toString();
        if (m_oldTables.contains(name))
            continue;
        m_oldTables.insert(name);
        m_oldTableOrder << name;
    }
    if (m_hasTables) {
        TRawStatement marks(m_db, "select TableName, FieldName, ServerComment, GoneSince from SyncSeen");
        // Column names and comments repeat across a schema's tables.
        TStringPool pool;
        QString lastTable;
        QList<SeenColumn>* seen = nullptr;
        while (marks.Next()) {
            const QString table = marks.Text(0, pool);
            const QString field = marks.Text(1, pool);
            const bool gone = !marks.IsNull(3);
            if (field.isEmpty()) {
                if (gone)
                    m_goneTables.insert(table);
                if (!marks.IsNull(2))
                    m_tableComments.insert(table, marks.Text(2));
                continue;
            }
            if (!seen || table != lastTable) {
                lastTable = table;
                seen = &m_seen[table];
            }
            seen->append({field, marks.Text(2, pool), !marks.IsNull(2), gone});
        }
    }
    q.finish();
    if (!heal.IsEmpty())
        healMarks(heal);
}

void TChangeLog::healMarks(const TNameHeal& heal)
{
    for (auto it = heal.tables.cbegin(); it != heal.tables.cend(); ++it)
        if (m_seen.contains(it.key()))
            m_seen[it.value()].append(m_seen.take(it.key()));
    for (auto t = heal.columns.cbegin(); t != heal.columns.cend(); ++t) {
        const auto seen = m_seen.find(t.key());
        if (seen != m_seen.end())
            for (SeenColumn& c : *seen)
                c.name = t->value(c.name, c.name);
    }
    if (!m_write || !m_hasTables)
        return;
    // A mark already kept under the whole name (written by a newer run) wins over the old one.
    TRawStatement table(m_db, "update or ignore SyncSeen set TableName=? where TableName=? and FieldName<>''");
    TRawStatement tableLeft(m_db, "delete from SyncSeen where TableName=? and FieldName<>''");
    for (auto it = heal.tables.cbegin(); it != heal.tables.cend(); ++it) {
        table.Bind(0, it.value());
        table.Bind(1, it.key());
        table.Exec();
        tableLeft.Bind(0, it.key());
        tableLeft.Exec();
    }
    TRawStatement column(m_db, "update or ignore SyncSeen set FieldName=? where TableName=? and FieldName=?");
    TRawStatement columnLeft(m_db, "delete from SyncSeen where TableName=? and FieldName=?");
    for (auto t = heal.columns.cbegin(); t != heal.columns.cend(); ++t) {
        for (auto it = t->cbegin(); it != t->cend(); ++it) {
            column.Bind(0, it.value());
            column.Bind(1, t.key());
            column.Bind(2, it.key());
            column.Exec();
            columnLeft.Bind(0, t.key());
            columnLeft.Bind(1, it.key());
            columnLeft.Exec();
        }
    }
}

std::optional<QString> TChangeLog::LastServerComment(const QString& table) const
{
    const auto it = m_tableComments.constFind(table);
    if (it == m_tableComments.cend())
        return std::nullopt;
    return *it;
}

void TChangeLog::BeginTable()
{
    m_savedHasTables = m_hasTables;
    m_savedRunId = m_runId;
    m_savedChanges = m_changes.size();
    m_undoSeen.clear();
    m_undoGoneTables.clear();
    m_undoTableComments.clear();
}

void TChangeLog::EndTable()
{
    m_undoSeen.clear();
    m_undoGoneTables.clear();
    m_undoTableComments.clear();
}

void TChangeLog::UndoTable()
{
    // The writes went with the savepoint, the log's tables too when this table created them.
    m_hasTables = m_savedHasTables;
    // Statements on tables the rollback took away are prepared again once the tables are back.
    if (!m_hasTables)
        m_stmts.reset();
    m_runId = m_savedRunId;
    m_changes.resize(m_savedChanges);
    // Newest first, so that a list changed twice ends as it was before the first change.
    for (auto it = m_undoSeen.crbegin(); it != m_undoSeen.crend(); ++it) {
        if (it->existed)
            m_seen.insert(it->table, it->before);
        else
            m_seen.remove(it->table);
    }
    for (auto it = m_undoGoneTables.crbegin(); it != m_undoGoneTables.crend(); ++it) {
        if (it->second)
            m_goneTables.insert(it->first);
        else
            m_goneTables.remove(it->first);
    }
    for (auto it = m_undoTableComments.crbegin(); it != m_undoTableComments.crend(); ++it) {
        if (it->second)
            m_tableComments.insert(it->first, *it->second);
        else
            m_tableComments.remove(it->first);
    }
    m_undoSeen.clear();
    m_undoGoneTables.clear();
    m_undoTableComments.clear();
}

void TChangeLog::ensureRun()
{
    if (!m_write || m_runId != 0)
        return;
    QSqlQuery q(m_db);
    if (!m_hasTables) {
        SqlExec(q, QStringLiteral("create table if not exists SyncRun (RunID integer primary key, RunTime text not null, "
                                  "Server text, Port integer, DbName text)"));
        SqlExec(q, QStringLiteral("create table if not exists SyncChange (ChangeID integer primary key, RunID integer not "
                                  "null, Kind text not null, TableName text not null, FieldName text not null default '', "
                                  "OldValue text, NewValue text)"));
        SqlExec(q, QStringLiteral("create table if not exists SyncSeen (TableName text not null, FieldName text not null "
                                  "default '', ServerComment text, GoneSince text, primary key (TableName, FieldName))"));
        m_hasTables = true;
    }
    SqlExec(q, QStringLiteral("insert into SyncRun (RunTime, Server, Port, DbName) values (:t, :s, :p, :d)"),
            {{QStringLiteral(":t"), m_time},
             {QStringLiteral(":s"), m_config.Server},
             {QStringLiteral(":p"), m_config.Port},
             {QStringLiteral(":d"), m_config.DBName}});
    m_runId = q.lastInsertId().toLongLong();
}

// The log's writes, prepared once per run: a first run of a large schema writes one row per
// column, and preparing each of them anew cost more than the column rows themselves.
struct TChangeLog::Statements {
    explicit Statements(const QSqlDatabase& db)
        : change(db, "insert into SyncChange (RunID, Kind, TableName, FieldName, OldValue, NewValue) values (?, ?, ?, ?, ?, ?)"),
          comment(db, "insert into SyncSeen (TableName, FieldName, ServerComment) values (?, ?, ?) "
                      "on conflict (TableName, FieldName) do update set ServerComment = excluded.ServerComment"),
          gone(db, "insert into SyncSeen (TableName, FieldName, GoneSince) values (?, ?, ?) "
                   "on conflict (TableName, FieldName) do update set GoneSince = excluded.GoneSince"),
          notGone(db, "update SyncSeen set GoneSince = null where TableName = ? and FieldName = ?")
    {
    }
    TRawStatement change, comment, gone, notGone;
};

TChangeLog::~TChangeLog() = default;

TChangeLog::Statements& TChangeLog::statements()
{
    ensureRun();
    if (!m_stmts)
        m_stmts = std::make_unique<Statements>(m_db);
    return *m_stmts;
}

namespace {
template <typename... Values>
void execWith(TRawStatement& q, const Values&... values)
{
    int i = 0;
    (q.Bind(i++, values), ...);
    q.Exec();
}
} // namespace

void TChangeLog::recordChange(const char* kind, const QString& table, const QString& column, const QString& oldValue,
                        const QString& newValue)
{
    TSchemaChange c{QString::fromLatin1(kind), table, column, oldValue, newValue};
    if (m_write)
        execWith(statements().change, m_runId, c.kind, table, nonNull(column), oldValue, newValue);
    m_changes << c;
}

void TChangeLog::writeServerComment(const QString& table, const QString& column, const QString& comment)
{
    if (m_write)
        execWith(statements().comment, table, column, comment);
}

void TChangeLog::keepTableComment(const QString& table, const QString& comment)
{
    m_undoTableComments.append({table, LastServerComment(table)});
    m_tableComments.insert(table, comment);
    writeServerComment(table, QString::fromLatin1(""), comment);
}

void TChangeLog::writeGoneColumn(const QString& table, const QString& column, bool gone)
{
    if (!m_write)
        return;
    if (gone)
        execWith(statements().gone, table, column, m_time);
    else
        execWith(statements().notGone, table, column);
}

QList<TChangeLog::SeenColumn>& TChangeLog::seenColumns(const QString& table)
{
    // Kept as it was before this table's writes (a shared copy until the list changes), for an undo.
    const auto it = m_seen.constFind(table);
    if (std::none_of(m_undoSeen.cbegin(), m_undoSeen.cend(), [&](const UndoSeen& u) { return u.table == table; }))
        m_undoSeen.append({table, it != m_seen.cend(), it != m_seen.cend() ? *it : QList<SeenColumn>()});
    return m_seen[table];
}

void TChangeLog::setGoneTable(const QString& table, bool gone)
{
    m_undoGoneTables.append({table, m_goneTables.contains(table)});
    if (gone)
        m_goneTables.insert(table);
    else
        m_goneTables.remove(table);
    if (!m_write)
        return;
    if (gone)
        execWith(statements().gone, table, QString::fromLatin1(""), m_time);
    else
        execWith(statements().notGone, table, QString::fromLatin1(""));
}

void TChangeLog::Table(const QString& name, const QString& comment, const QList<TFieldInfo>& columns)
{
    m_seenTables.insert(name);
    const QString& ftable = name;
    QList<SeenColumn>& seen = seenColumns(ftable);
    TNameIndex<SeenColumn> seenIndex(seen);
    // The server's comment as this run found it, in the marks and in the file.
    const auto keepServerComment = [&](const QString& fname, const QString& serverComment) {
        if (const qsizetype at = seenIndex.Find(fname); at >= 0) {
            seen[at].comment = serverComment;
            seen[at].hasComment = true;
        } else {
            seen.append({fname, serverComment, true, false});
        }
        writeServerComment(ftable, fname, serverComment);
    };
    if (!m_oldTables.contains(name)) {
        // A new table is one change, not one per column.
        recordChange(SyncChangeKind::TableAdded, name, {}, {}, {});
        keepTableComment(name, comment);
        for (const TFieldInfo& f : columns)
            keepServerComment(f.FieldName, f.FieldComment);
        return;
    }
    if (m_goneTables.contains(name))
        setGoneTable(name, false);
    // The table's remark is the user's once written: the server's comment is compared with what
    // the server said last time. Without a record of that, this run only starts one.
    if (const std::optional<QString> last = LastServerComment(name); !last) {
        keepTableComment(name, comment);
    } else if (*last != comment) {
        if (!SameServerComment(*last, comment))
            recordChange(SyncChangeKind::TableComment, name, {}, *last, comment);
        keepTableComment(name, comment);
    }
    // The table's columns as the file has them: this table's own writes come after this.
    static const QList<TFileColumn> kNone;
    const auto oldIt = m_fileColumns->constFind(ftable);
    const QList<TFileColumn>& oldColumns = oldIt != m_fileColumns->cend() ? *oldIt : kNone;
    TNameIndex<TFileColumn> oldIndex(oldColumns);
    QList<bool> found(oldColumns.size(), false);
    for (const TFieldInfo& f : columns) {
        const QString& fname = f.FieldName;
        const QString& serverComment = f.FieldComment;
        const qsizetype o = oldIndex.Find(fname);
        if (o < 0) {
            recordChange(SyncChangeKind::ColumnAdded, name, f.FieldName, {}, f.FieldType);
            keepServerComment(fname, serverComment);
            continue;
        }
        found[o] = true;
        const TFileColumn& oc = oldColumns.at(o);
        const qsizetype si = seenIndex.Find(fname);
        if (si >= 0 && seen.at(si).gone) {
            seen[si].gone = false;
            writeGoneColumn(ftable, fname, false);
        }
        const std::pair<const char*, std::pair<QString, QString>> values[] = {
            {SyncChangeKind::Type, {oc.type, f.FieldType}},
            {SyncChangeKind::Nullable, {oc.writeNull, valueOf(f.WriteNull, FileLimit::Mark)}},
            {SyncChangeKind::Key, {oc.pk, valueOf(f.IsPK, FileLimit::Mark)}},
            {SyncChangeKind::Identity, {oc.ident, valueOf(f.IsIdent, FileLimit::Mark)}},
            {SyncChangeKind::Default, {oc.def, valueOf(f.DefValue, FileLimit::Default)}},
        };
        // MariaDB's JSON, stored as longtext by older versions, is now shown as json: no change.
        const bool jsonShown = oc.type == QLatin1String("longtext") && f.FieldType == QLatin1String("json");
        for (const auto& [kind, v] : values)
            if (v.first != v.second && !(jsonShown && kind == SyncChangeKind::Type))
                recordChange(kind, name, f.FieldName, v.first, v.second);
        // The remark in FieldInfo is the user's; the server's comment is compared with what the
        // server gave last time. Without a record of that, this run only starts one.
        if (si < 0 || !seen.at(si).hasComment) {
            keepServerComment(fname, serverComment);
        } else if (seen.at(si).comment != serverComment) {
            if (!SameServerComment(seen.at(si).comment, serverComment))
                recordChange(SyncChangeKind::Comment, name, f.FieldName, seen.at(si).comment, serverComment);
            keepServerComment(fname, serverComment);
        }
    }
    // A table without columns is a sequence: what an older version stored of its inner columns
    // stays as it was, without a change.
    for (qsizetype o = 0; o < (columns.isEmpty() ? 0 : oldColumns.size()); ++o) {
        const TFileColumn& oc = oldColumns.at(o);
        // A repeated name was dealt with at its first row.
        if (found.at(o) || oldIndex.Find(oc.name) != o)
            continue;
        const qsizetype si = seenIndex.Find(oc.name);
        if (si >= 0 && seen.at(si).gone)
            continue;
        recordChange(SyncChangeKind::ColumnGone, name, oc.name, oc.type, {});
        if (si >= 0)
            seen[si].gone = true;
        else
            seen.append({oc.name, {}, false, true});
        writeGoneColumn(ftable, oc.name, true);
    }
}

void TChangeLog::Gone()
{
    BeginTable();
    for (const QString& name : m_oldTableOrder) {
        if (m_seenTables.contains(name) || m_goneTables.contains(name))
            continue;
        recordChange(SyncChangeKind::TableGone, name, {}, {}, {});
        setGoneTable(name, true);
    }
    EndTable();
}
