// Reading the log back: the changes as `changes` and the change log window list them, the last
// run, the gone marks and the server's comments; and the kinds and counts in the program's words.
#include "sync/ChangeLogRead.h"

#include "store/CommentFileDb.h"
#include "store/FileLimits.h"
#include "store/RawStatement.h"
#include "store/SqlKit.h"
#include "text/Text.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

// The table names are compared in lower case, so a log table stored as "SyncRun" or "syncrun" both
// count, and a file holding only one or two of the three is treated as having no log at all.
bool HasChangeLogTables(QSqlDatabase& db)
{
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select count(*) from sqlite_master where type='table' and lower(name) in "
                              "('syncrun', 'syncchange', 'syncseen')"));
    const bool all = SqlNext(q) && q.value(0).toInt() == 3;
    // Finishing the statement before returning means the check leaves no statement open on the
    // file.
    q.finish();
    return all;
}

namespace {
// Runs `f` on a fresh connection to `path` and returns its result; the connection is closed and
// removed whether `f` returns or throws, and an open failure throws with the path and the driver's
// error text.
template <typename F>
auto onOwnConnection(const QString& path, F f)
{
    static QAtomicInt serial;
    // fetchAndAddRelaxed returns the value before the increment, so successive calls get
    // "changelog-0", "changelog-1" and so on, and calls running at once never share a connection
    // name.
    const QString conn = QStringLiteral("changelog-%1").arg(serial.fetchAndAddRelaxed(1));
    // `remove` is declared before `db`, so it is destroyed after `db`, and removeDatabase runs
    // only once this scope's handle to the connection is gone.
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
        // Closing and emptying the handle before returning leaves no handle in this scope when
        // Remove removes the connection.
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

void ForEachLoggedChangeInFile(const QString& path, bool lastOnly, const std::function<void(const TLoggedChange&)>& each)
{
    onOwnConnection(path, [&](QSqlDatabase& db) {
        ForEachLoggedChange(db, lastOnly, each);
        // onOwnConnection stores and returns the callable's result, so this callable must return a
        // value even though nothing uses it.
        return true;
    });
}

bool SameServerComment(const QString& recorded, const QString& now)
{
    // A shorter recorded text counts as the same when it equals `now` cut to FileLimit::OldComment
    // bytes; a shorter text that is any other prefix, or a longer recorded text, does not match.
    return recorded == now || (recorded.size() < now.size() && recorded == TruncateToBytes(now, FileLimit::OldComment));
}

QHash<QString, QString> ReadServerComments(QSqlDatabase& db)
{
    QHash<QString, QString> out;
    if (!HasChangeLogTables(db))
        return out;
    TRawStatement q(db, "select TableName, FieldName, ServerComment from SyncSeen where ServerComment is not null");
    // A row whose FieldName is empty is keyed by the table name alone, through GoneMarkKey.
    while (q.Next())
        out.insert(GoneMarkKey(q.Text(0), q.Text(1)), q.Text(2));
    return out;
}

QString GoneMarkKey(const QString& table, const QString& column)
{
    // Table "T" with column "C" gives "T", U+001F, "C"; an empty column gives just "T", the key of
    // the table itself.
    return column.isEmpty() ? table : table + QChar(0x1f) + column;
}

TChangeCounts CountChanges(const QList<TSchemaChange>& changes)
{
    TChangeCounts c;
    QSet<QString> changed;
    // The kinds are tested in this order: a column-value kind goes into the set, a table comment
    // counts nowhere, and any other kind, including one this code does not know, counts as an
    // object change.
    for (const TSchemaChange& ch : changes) {
        if (ch.kind == QLatin1String(SyncChangeKind::TableAdded))
            ++c.tablesAdded;
        else if (ch.kind == QLatin1String(SyncChangeKind::TableGone))
            ++c.tablesGone;
        else if (ch.kind == QLatin1String(SyncChangeKind::ColumnAdded))
            ++c.columnsAdded;
        else if (ch.kind == QLatin1String(SyncChangeKind::ColumnGone))
            ++c.columnsGone;
        else if (IsColumnChange(ch.kind))
            changed.insert(GoneMarkKey(ch.table, ch.column));
        else if (ch.kind != QLatin1String(SyncChangeKind::TableComment))
            ++c.objectsChanged;
    }
    // The set holds one entry per table and column, so a type and a default change to t.c plus a
    // nullable change to t.d give 2.
    c.columnsChanged = int(changed.size());
    return c;
}

bool IsColumnChange(const QString& kind)
{
    for (const char* k : {SyncChangeKind::Type, SyncChangeKind::Nullable, SyncChangeKind::Key, SyncChangeKind::Identity,
                          SyncChangeKind::Default, SyncChangeKind::Comment, SyncChangeKind::ColumnDetail})
        if (kind == QLatin1String(k))
            return true;
    return false;
}

QString ChangeKindText(const TSchemaChange& change)
{
    const QString& kind = change.kind;
    // A routine's change names its kind where a column's would name the column.
    if (kind.startsWith(QLatin1String("routine-"))) {
        // For a routine the column holds its kind: "FUNCTION" reads as a function, any other value
        // as a procedure. A "routine-" kind matched by none of the three below falls through to
        // the table and then keeps its identifier.
        const QString what = change.column == QLatin1String("FUNCTION") ? QStringLiteral("函数") : QStringLiteral("存储过程");
        if (kind == QLatin1String(SyncChangeKind::RoutineAdded))
            return QStringLiteral("新增") + what;
        if (kind == QLatin1String(SyncChangeKind::RoutineGone))
            return QStringLiteral("删除") + what;
        if (kind == QLatin1String(SyncChangeKind::RoutineChanged))
            return QStringLiteral("修改") + what;
    }
    static const std::pair<const char*, const char*> names[] = {
        {SyncChangeKind::TableAdded, "新增表"},           {SyncChangeKind::TableGone, "删除表"},
        {SyncChangeKind::TableComment, "修改表注释"},      {SyncChangeKind::ColumnAdded, "新增列"},
        {SyncChangeKind::ColumnGone, "删除列"},           {SyncChangeKind::Type, "修改类型"},
        {SyncChangeKind::Nullable, "修改可空"},           {SyncChangeKind::Key, "修改主键"},
        {SyncChangeKind::Identity, "修改自增"},           {SyncChangeKind::Default, "修改缺省值"},
        {SyncChangeKind::Comment, "修改列注释"},          {SyncChangeKind::ColumnDetail, "修改列属性"},
        {SyncChangeKind::TableOptions, "修改表选项"},      {SyncChangeKind::IndexAdded, "新增索引"},
        {SyncChangeKind::IndexGone, "删除索引"},          {SyncChangeKind::IndexChanged, "修改索引"},
        {SyncChangeKind::CheckAdded, "新增检查约束"},      {SyncChangeKind::CheckGone, "删除检查约束"},
        {SyncChangeKind::CheckChanged, "修改检查约束"},    {SyncChangeKind::TriggerAdded, "新增触发器"},
        {SyncChangeKind::TriggerGone, "删除触发器"},       {SyncChangeKind::TriggerChanged, "修改触发器"},
        {SyncChangeKind::ViewAdded, "新增视图"},          {SyncChangeKind::ViewGone, "删除视图"},
        {SyncChangeKind::ViewChanged, "修改视图定义"},
    };
    for (const auto& [id, text] : names)
        if (kind == QLatin1String(id))
            return QString::fromUtf8(text);
    // A kind in neither the routine branch nor the table is shown as stored.
    return kind;
}

QString ChangeSummary(const TChangeCounts& c)
{
    return QStringLiteral("新增表 %1, 删除表 %2, 新增列 %3, 删除列 %4, 修改列 %5")
        .arg(c.tablesAdded)
        .arg(c.tablesGone)
        .arg(c.columnsAdded)
        .arg(c.columnsGone)
        .arg(c.columnsChanged) +
        (c.objectsChanged > 0 ? QStringLiteral(", 其他对象变更 %1").arg(c.objectsChanged) : QString());
}

std::optional<TSyncRunInfo> ReadLastSyncRun(QSqlDatabase& db)
{
    if (!HasChangeLogTables(db))
        return std::nullopt;
    QSqlQuery q(db);
    // The run with the highest RunID is taken as the newest.
    SqlExec(q, QStringLiteral("select RunTime, Server, Port from SyncRun order by RunID desc limit 1"));
    if (!SqlNext(q))
        return std::nullopt;
    // A time text not in kChangeLogTimeFormat yields an invalid QDateTime rather than an error.
    TSyncRunInfo run{QDateTime::fromString(q.value(0).toString(), QString::fromLatin1(kChangeLogTimeFormat)), q.value(1).toString(),
                     q.value(2).toInt()};
    q.finish();
    return run;
}

void ForEachLoggedChange(QSqlDatabase& db, bool lastOnly, const std::function<void(const TLoggedChange&)>& each)
{
    if (!HasChangeLogTables(db))
        return;
    // One pass over SyncChange, sorted by SQLite, whose sorter spills to disk: a log of millions of
    // rows is handed over row by row in flat memory. (Driven from SyncRun, the join would scan
    // SyncChange once per run.) The newest run alone needs no sort.
    TRawStatement rows(db, lastOnly ? "select r.RunID, r.RunTime, c.Kind, c.TableName, c.FieldName, c.OldValue, c.NewValue "
                                      "from SyncChange c join SyncRun r on r.RunID = c.RunID "
                                      "where c.RunID = (select max(RunID) from SyncRun) order by c.ChangeID"
                                    : "select r.RunID, r.RunTime, c.Kind, c.TableName, c.FieldName, c.OldValue, c.NewValue "
                                      "from SyncChange c join SyncRun r on r.RunID = c.RunID order by c.RunID desc, c.ChangeID");
    // `l` is reused across rows, so its time carries over while the time text repeats; this relies
    // on a run's rows coming together, which both orderings give.
    TLoggedChange l;
    QString timeText;
    while (rows.Next()) {
        l.runId = rows.Integer(0);
        // A run's rows share its time; it is parsed once per run.
        if (const QString t = rows.Text(1); t != timeText) {
            timeText = t;
            l.time = QDateTime::fromString(t, QString::fromLatin1(kChangeLogTimeFormat));
        }
        // The columns are taken by position as kind, table, column, old value and new value, in
        // the order of TSchemaChange's members.
        l.change = {rows.Text(2), rows.Text(3), rows.Text(4), rows.Text(5), rows.Text(6)};
        each(l);
    }
}

QList<TLoggedChange> ReadChangeLog(QSqlDatabase& db, bool lastOnly)
{
    QList<TLoggedChange> out;
    // Going through ForEachLoggedChange gives the same order, and an empty list for a file without
    // a log.
    ForEachLoggedChange(db, lastOnly, [&](const TLoggedChange& l) { out << l; });
    return out;
}

QHash<QString, QDateTime> ReadGoneMarks(QSqlDatabase& db)
{
    QHash<QString, QDateTime> out;
    if (!HasChangeLogTables(db))
        return out;
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select TableName, FieldName, GoneSince from SyncSeen where GoneSince is not null"));
    // Table marks have an empty FieldName and so get the bare table key.
    while (SqlNext(q))
        out.insert(GoneMarkKey(q.value(0).toString(), q.value(1).toString()),
                   QDateTime::fromString(q.value(2).toString(), QString::fromLatin1(kChangeLogTimeFormat)));
    q.finish();
    return out;
}

QHash<QString, QDateTime> ReadGoneColumns(QSqlDatabase& db, const QString& table)
{
    QHash<QString, QDateTime> out;
    if (!HasChangeLogTables(db))
        return out;
    QSqlQuery q(db);
    SqlExec(q,
            QStringLiteral("select FieldName, GoneSince from SyncSeen "
                           "where TableName = :t and FieldName <> '' and GoneSince is not null"),
            {{QStringLiteral(":t"), table}});
    while (SqlNext(q))
        out.insert(q.value(0).toString(), QDateTime::fromString(q.value(1).toString(), QString::fromLatin1(kChangeLogTimeFormat)));
    q.finish();
    return out;
}

QString GoneTip(const QDateTime& lastSync)
{
    // Shown with a space instead of the stored 'T' separator; an invalid time gives an empty time
    // text inside the tip.
    return QStringLiteral("服务器上已不存在 (最后同步: %1)").arg(lastSync.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}
