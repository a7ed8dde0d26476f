#pragma once
// What a synchronisation changed in a comment file, compared with what the file held before the
// run: the rows of the log kept in the file (SyncRun, SyncChange) and the marks of tables and
// columns the server no longer has (SyncSeen). These tables are the log's own; DbInfo, TableInfo
// and FieldInfo are never altered for it, and a file gets them only when a run has something to
// record. Here: the kinds of change and reading the log back; TChangeLog (ChangeLog.h) writes it.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

// The kinds of change, as the log stores them.
namespace SyncChangeKind {
inline constexpr char TableAdded[] = "table-added";
inline constexpr char TableGone[] = "table-gone";
inline constexpr char TableComment[] = "table-comment";
inline constexpr char ColumnAdded[] = "column-added";
inline constexpr char ColumnGone[] = "column-gone";
inline constexpr char Type[] = "type";
inline constexpr char Nullable[] = "nullable";
inline constexpr char Key[] = "key";
inline constexpr char Identity[] = "identity";
inline constexpr char Default[] = "default";
inline constexpr char Comment[] = "comment";
// A column's details (ON UPDATE, generated, INVISIBLE, character set, an empty default).
inline constexpr char ColumnDetail[] = "column-detail";
// The schema's other objects: the change's table names the table (the view, the routine), its
// column the object's name (the routine's kind).
inline constexpr char TableOptions[] = "table-options";
inline constexpr char IndexAdded[] = "index-added";
inline constexpr char IndexGone[] = "index-gone";
inline constexpr char IndexChanged[] = "index-changed";
inline constexpr char CheckAdded[] = "check-added";
inline constexpr char CheckGone[] = "check-gone";
inline constexpr char CheckChanged[] = "check-changed";
inline constexpr char TriggerAdded[] = "trigger-added";
inline constexpr char TriggerGone[] = "trigger-gone";
inline constexpr char TriggerChanged[] = "trigger-changed";
inline constexpr char ViewAdded[] = "view-added";
inline constexpr char ViewGone[] = "view-gone";
inline constexpr char ViewChanged[] = "view-changed";
inline constexpr char RoutineAdded[] = "routine-added";
inline constexpr char RoutineGone[] = "routine-gone";
inline constexpr char RoutineChanged[] = "routine-changed";
} // namespace SyncChangeKind

// Whether a change of this kind is one of a column's values.
bool IsColumnChange(const QString& kind);

struct TSchemaChange {
    QString kind;
    QString table;
    QString column;  // empty for a change of a whole table
    QString oldValue;
    QString newValue;
    bool operator==(const TSchemaChange&) const = default;
};

// The change's kind in the window's words ("新增索引", "修改视图定义", "新增函数"); a kind this
// version does not know keeps its identifier.
QString ChangeKindText(const TSchemaChange& change);

// Whether a comment recorded from the server is what the server says `now`: the same text, or the
// cut an older version of the program stored of it.
bool SameServerComment(const QString& recorded, const QString& now);

// The counts of the summary line: columns changed count once however many of their values changed.
struct TChangeCounts {
    int tablesAdded = 0;
    int tablesGone = 0;
    int columnsAdded = 0;
    int columnsGone = 0;
    int columnsChanged = 0;
    int objectsChanged = 0;  // indexes, checks, triggers, views, routines, table options
};
TChangeCounts CountChanges(const QList<TSchemaChange>& changes);
// "新增表 A, 删除表 B, 新增列 C, 删除列 D, 修改列 E", and ", 其他对象变更 F" when there are such.
QString ChangeSummary(const TChangeCounts& counts);

// How the log stores the time of a run.
inline constexpr char kChangeLogTimeFormat[] = "yyyy-MM-ddTHH:mm:ss";
// Whether the file open on `db` has all three of the log's tables. Throws ZorlinError.
bool HasChangeLogTables(QSqlDatabase& db);

// One logged change as `changes` prints it, with the time of its run.
struct TLoggedChange {
    QDateTime time;
    qint64 runId = 0;
    TSchemaChange change;
};
// The log of the file open on `db`, newest run first (only the newest with `lastOnly`); empty for
// a file without a log. Throws ZorlinError.
QList<TLoggedChange> ReadChangeLog(QSqlDatabase& db, bool lastOnly);
// The same from the comment file at `path`, on a connection of its own. Throws ZorlinError.
QList<TLoggedChange> ReadChangeLogFile(const QString& path, bool lastOnly);
// The same one change at a time, in the same order, as the rows are read: nothing is held, so a
// log of millions of changes is printed in flat memory. Throws ZorlinError.
void ForEachLoggedChange(QSqlDatabase& db, bool lastOnly, const std::function<void(const TLoggedChange&)>& each);
void ForEachLoggedChangeInFile(const QString& path, bool lastOnly, const std::function<void(const TLoggedChange&)>& each);
// The newest run the log records: when it ran and which server it read. Runs that changed nothing
// leave no row, so this is the last synchronisation that changed the file.
struct TSyncRunInfo {
    QDateTime time;
    QString server;
    int port = 0;
};
// Nothing for a file without a log. Throws ZorlinError.
std::optional<TSyncRunInfo> ReadLastSyncRun(QSqlDatabase& db);
// Tables and columns marked as gone: key "TABLE" or "TABLE\x1fCOLUMN", value the time of the run
// that last found them missing. Empty for a file without a log. Throws ZorlinError.
QHash<QString, QDateTime> ReadGoneMarks(QSqlDatabase& db);
QString GoneMarkKey(const QString& table, const QString& column = {});
// The columns of `table` marked as gone, by column name. Throws ZorlinError.
QHash<QString, QDateTime> ReadGoneColumns(QSqlDatabase& db, const QString& table);
// The tip of a table or column the server no longer has, in the table list and the column grid.
QString GoneTip(const QDateTime& lastSync);
// What the server said of each table and column at the last run that read it, by GoneMarkKey.
// Empty for a file without a log. Throws ZorlinError.
QHash<QString, QString> ReadServerComments(QSqlDatabase& db);
