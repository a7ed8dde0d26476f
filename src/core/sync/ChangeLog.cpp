#include "sync/ChangeLog.h"

#include "store/CommentFileDb.h"
#include "store/SqlKit.h"
#include "text/Text.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The names as the file stores them: TableInfo keeps 500 bytes of a table name, FieldInfo 50 of
// table and column names.
QString tableKey(const QString& name) { return TruncateToBytes(name, 500); }
QString fieldKey(const QString& name) { return TruncateToBytes(name, 50); }
QString valueOf(const QString& s, int maxBytes) { return TruncateToBytes(s, maxBytes); }
// Qt binds a null text as SQL NULL; the log's name columns hold '' for "no column".
QString nonNull(const QString& s) { return s.isNull() ? QString::fromLatin1("") : s; }

constexpr char kTimeFormat[] = "yyyy-MM-ddTHH:mm:ss";

bool hasLogTables(QSqlDatabase& db)
{
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select count(*) from sqlite_master where type='table' and lower(name) in "
                              "('syncrun', 'syncchange', 'syncseen')"));
    const bool all = SqlNext(q) && q.value(0).toInt() == 3;
    q.finish();
    return all;
}
template <typename F>
auto onOwnConnection(const QString& path, F f)
{
    static QAtomicInt serial;
    const QString conn = QStringLiteral("changelog-%1").arg(serial.fetchAndAddRelaxed(1));
    struct Remove {
        QString name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove{conn};
    QSqlDatabase db;
    if (!OpenCommentFileConnection(conn, path)) {
        const QString error = QSqlDatabase::database(conn, false).lastError().text();
        QSqlDatabase::database(conn, false).close();
        throw ZorlinError(QStringLiteral("%1: %2").arg(path, error));
    }
    db = QSqlDatabase::database(conn, false);
    try {
        auto result = f(db);
        db.close();
        db = QSqlDatabase();
        return result;
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        throw;
    }
}
} // namespace

QList<TLoggedChange> ReadChangeLogFile(const QString& path, bool lastOnly)
{
    return onOwnConnection(path, [&](QSqlDatabase& db) { return ReadChangeLog(db, lastOnly); });
}

QHash<QString, QDateTime> ReadGoneMarksFile(const QString& path)
{
    return onOwnConnection(path, [&](QSqlDatabase& db) { return ReadGoneMarks(db); });
}

QString GoneMarkKey(const QString& table, const QString& column)
{
    return column.isEmpty() ? table : table + QChar(0x1f) + column;
}

TChangeCounts CountChanges(const QList<TSchemaChange>& changes)
{
    TChangeCounts c;
    QSet<QString> changed;
    for (const TSchemaChange& ch : changes) {
        if (ch.kind == QLatin1String(SyncChangeKind::TableAdded))
            ++c.tablesAdded;
        else if (ch.kind == QLatin1String(SyncChangeKind::TableGone))
            ++c.tablesGone;
        else if (ch.kind == QLatin1String(SyncChangeKind::ColumnAdded))
            ++c.columnsAdded;
        else if (ch.kind == QLatin1String(SyncChangeKind::ColumnGone))
            ++c.columnsGone;
        else if (!ch.column.isEmpty())
            changed.insert(GoneMarkKey(ch.table, ch.column));
    }
    c.columnsChanged = int(changed.size());
    return c;
}

QString ChangeSummary(const TChangeCounts& c)
{
    return QStringLiteral("新增表 %1, 删除表 %2, 新增列 %3, 删除列 %4, 修改列 %5")
        .arg(c.tablesAdded)
        .arg(c.tablesGone)
        .arg(c.columnsAdded)
        .arg(c.columnsGone)
        .arg(c.columnsChanged);
}

QList<TLoggedChange> ReadChangeLog(QSqlDatabase& db, bool lastOnly)
{
    QList<TLoggedChange> out;
    if (!hasLogTables(db))
        return out;
    QSqlQuery q(db);
    const QString runs = lastOnly ? QStringLiteral("(select max(RunID) from SyncRun)") : QStringLiteral("(select RunID from SyncRun)");
    SqlExec(q, QStringLiteral("select r.RunID, r.RunTime, c.Kind, c.TableName, c.FieldName, c.OldValue, c.NewValue "
                              "from SyncChange c join SyncRun r on r.RunID = c.RunID where r.RunID in %1 "
                              "order by r.RunID desc, c.ChangeID")
                   .arg(runs));
    while (SqlNext(q)) {
        TLoggedChange l;
        l.runId = q.value(0).toLongLong();
        l.time = QDateTime::fromString(q.value(1).toString(), QString::fromLatin1(kTimeFormat));
        l.change = {q.value(2).toString(), q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                    q.value(6).toString()};
        out << l;
    }
    q.finish();
    return out;
}

QHash<QString, QDateTime> ReadGoneMarks(QSqlDatabase& db)
{
    QHash<QString, QDateTime> out;
    if (!hasLogTables(db))
        return out;
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select TableName, FieldName, GoneSince from SyncSeen where GoneSince is not null"));
    while (SqlNext(q))
        out.insert(GoneMarkKey(q.value(0).toString(), q.value(1).toString()),
                   QDateTime::fromString(q.value(2).toString(), QString::fromLatin1(kTimeFormat)));
    q.finish();
    return out;
}

TChangeLog::TChangeLog(const TDBConnectConfig& config, bool write)
    : m_config(config), m_write(write),
      m_time(QDateTime::currentDateTime().toString(QString::fromLatin1(kTimeFormat)))
{
}

void TChangeLog::Load(QSqlDatabase db)
{
    m_db = db;
    m_hasTables = hasLogTables(m_db);
    QSqlQuery q(m_db);
    SqlExec(q, QStringLiteral("select TableName, TableComment from TableInfo order by rowid"));
    while (SqlNext(q)) {
        const QString name = q.value(0).toString();
        if (m_oldTables.contains(name))
            continue;
        m_oldTables.insert(name, q.value(1).toString());
        m_oldTableOrder << name;
    }
    SqlExec(q, QStringLiteral("select TableName, FieldName, FieldType, WriteNull, IsPK, IsIdent, DefValue from FieldInfo "
                              "order by rowid"));
    while (SqlNext(q)) {
        const QString table = q.value(0).toString();
        const QString name = q.value(1).toString();
        QHash<QString, OldColumn>& cols = m_oldColumns[table];
        if (cols.contains(name))
            continue;
        cols.insert(name, {q.value(2).toString(), q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                           q.value(6).toString()});
        m_oldColumnOrder[table] << name;
    }
    if (m_hasTables) {
        SqlExec(q, QStringLiteral("select TableName, FieldName, ServerComment, GoneSince from SyncSeen"));
        while (SqlNext(q)) {
            const QString key = GoneMarkKey(q.value(0).toString(), q.value(1).toString());
            if (!q.value(2).isNull())
                m_serverComments.insert(key, q.value(2).toString());
            if (!q.value(3).isNull())
                m_gone.insert(key);
        }
    }
    q.finish();
}

void TChangeLog::BeginTable()
{
    m_savedHasTables = m_hasTables;
    m_savedRunId = m_runId;
    m_savedChanges = m_changes.size();
    m_pendingComments.clear();
    m_pendingGone.clear();
}

void TChangeLog::EndTable()
{
    for (auto it = m_pendingComments.cbegin(); it != m_pendingComments.cend(); ++it)
        m_serverComments.insert(it.key(), it.value());
    for (auto it = m_pendingGone.cbegin(); it != m_pendingGone.cend(); ++it) {
        if (it.value())
            m_gone.insert(it.key());
        else
            m_gone.remove(it.key());
    }
    m_pendingComments.clear();
    m_pendingGone.clear();
}

void TChangeLog::UndoTable()
{
    // The writes went with the savepoint, the log's tables too when this table created them.
    m_hasTables = m_savedHasTables;
    m_runId = m_savedRunId;
    m_changes.resize(m_savedChanges);
    m_pendingComments.clear();
    m_pendingGone.clear();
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

void TChangeLog::record(const char* kind, const QString& table, const QString& column, const QString& oldValue,
                        const QString& newValue)
{
    TSchemaChange c{QString::fromLatin1(kind), table, column, oldValue, newValue};
    if (m_write) {
        ensureRun();
        QSqlQuery q(m_db);
        SqlExec(q, QStringLiteral("insert into SyncChange (RunID, Kind, TableName, FieldName, OldValue, NewValue) "
                                  "values (:r, :k, :t, :f, :o, :n)"),
                {{QStringLiteral(":r"), m_runId},
                 {QStringLiteral(":k"), c.kind},
                 {QStringLiteral(":t"), table},
                 {QStringLiteral(":f"), nonNull(column)},
                 {QStringLiteral(":o"), oldValue},
                 {QStringLiteral(":n"), newValue}});
    }
    m_changes << c;
}

void TChangeLog::setServerComment(const QString& table, const QString& column, const QString& comment)
{
    m_pendingComments.insert(GoneMarkKey(table, column), comment);
    if (!m_write)
        return;
    ensureRun();
    QSqlQuery q(m_db);
    SqlExec(q, QStringLiteral("insert into SyncSeen (TableName, FieldName, ServerComment) values (:t, :f, :c) "
                              "on conflict (TableName, FieldName) do update set ServerComment = excluded.ServerComment"),
            {{QStringLiteral(":t"), table}, {QStringLiteral(":f"), nonNull(column)}, {QStringLiteral(":c"), comment}});
}

void TChangeLog::setGone(const QString& key, const QString& table, const QString& column, bool gone)
{
    m_pendingGone.insert(key, gone);
    if (!m_write)
        return;
    ensureRun();
    QSqlQuery q(m_db);
    if (gone)
        SqlExec(q, QStringLiteral("insert into SyncSeen (TableName, FieldName, GoneSince) values (:t, :f, :g) "
                                  "on conflict (TableName, FieldName) do update set GoneSince = excluded.GoneSince"),
                {{QStringLiteral(":t"), table}, {QStringLiteral(":f"), nonNull(column)}, {QStringLiteral(":g"), m_time}});
    else
        SqlExec(q, QStringLiteral("update SyncSeen set GoneSince = null where TableName = :t and FieldName = :f"),
                {{QStringLiteral(":t"), table}, {QStringLiteral(":f"), nonNull(column)}});
}

void TChangeLog::Table(const QString& name, const QString& comment, const QList<TFieldInfo>& columns)
{
    const QString tname = tableKey(name);
    m_seenTables.insert(tname);
    const auto old = m_oldTables.constFind(tname);
    const QString ftable = fieldKey(name);
    const QHash<QString, OldColumn> oldColumns = m_oldColumns.value(ftable);
    if (old == m_oldTables.cend()) {
        // A new table is one change, not one per column.
        record(SyncChangeKind::TableAdded, name, {}, {}, {});
        for (const TFieldInfo& f : columns)
            setServerComment(ftable, fieldKey(f.FieldName), valueOf(f.FieldComment, 500));
        return;
    }
    if (m_gone.contains(tname))
        setGone(tname, tname, {}, false);
    const QString newComment = valueOf(comment, 500);
    if (*old != newComment)
        record(SyncChangeKind::TableComment, name, {}, *old, newComment);
    QSet<QString> seen;
    for (const TFieldInfo& f : columns) {
        const QString fname = fieldKey(f.FieldName);
        seen.insert(fname);
        const QString key = GoneMarkKey(ftable, fname);
        const QString serverComment = valueOf(f.FieldComment, 500);
        const auto oc = oldColumns.constFind(fname);
        if (oc == oldColumns.cend()) {
            record(SyncChangeKind::ColumnAdded, name, f.FieldName, {}, f.FieldType);
            setServerComment(ftable, fname, serverComment);
            continue;
        }
        if (m_gone.contains(key))
            setGone(key, ftable, fname, false);
        const std::pair<const char*, std::pair<QString, QString>> values[] = {
            {SyncChangeKind::Type, {oc->type, f.FieldType}},
            {SyncChangeKind::Nullable, {oc->nullable, valueOf(f.WriteNull, 10)}},
            {SyncChangeKind::Key, {oc->key, valueOf(f.IsPK, 10)}},
            {SyncChangeKind::Identity, {oc->identity, valueOf(f.IsIdent, 10)}},
            {SyncChangeKind::Default, {oc->def, valueOf(f.DefValue, 500)}},
        };
        for (const auto& [kind, v] : values)
            if (v.first != v.second)
                record(kind, name, f.FieldName, v.first, v.second);
        // The remark in FieldInfo is the user's; the server's comment is compared with what the
        // server gave last time. Without a record of that, this run only starts one.
        const auto last = m_serverComments.constFind(key);
        if (last == m_serverComments.cend()) {
            setServerComment(ftable, fname, serverComment);
        } else if (*last != serverComment) {
            record(SyncChangeKind::Comment, name, f.FieldName, *last, serverComment);
            setServerComment(ftable, fname, serverComment);
        }
    }
    for (const QString& fname : m_oldColumnOrder.value(ftable)) {
        const QString key = GoneMarkKey(ftable, fname);
        if (seen.contains(fname) || m_gone.contains(key))
            continue;
        record(SyncChangeKind::ColumnGone, name, fname, oldColumns.value(fname).type, {});
        setGone(key, ftable, fname, true);
    }
}

void TChangeLog::Gone()
{
    BeginTable();
    for (const QString& name : m_oldTableOrder) {
        if (m_seenTables.contains(name) || m_gone.contains(name))
            continue;
        record(SyncChangeKind::TableGone, name, {}, {}, {});
        setGone(name, name, {}, true);
    }
    EndTable();
}
