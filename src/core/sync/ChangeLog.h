#pragma once
// What a synchronisation changed in a comment file, compared with what the file held before the
// run: the rows of the log kept in the file (SyncRun, SyncChange) and the marks of tables and
// columns the server no longer has (SyncSeen). These tables are the log's own; DbInfo, TableInfo
// and FieldInfo are never altered for it, and a file gets them only when a run has something to
// record.
#include "sync/ConnectConfig.h"
#include "store/Records.h"
#include "sync/CommentFileWriter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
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

// The comparison of one run. Load() reads the file's state before the first write; each table the
// server lists goes through Table(), the tables no longer listed through Gone() at the end of a
// complete run. With a writer (not a dry run) the changes are written on the file's connection
// inside the transaction the caller holds, so they commit with the tables they describe.
class TChangeLog {
public:
    TChangeLog(const TDBConnectConfig& config, bool write);
    ~TChangeLog();
    TChangeLog(const TChangeLog&) = delete;
    TChangeLog& operator=(const TChangeLog&) = delete;

    // `columns` are the file's FieldInfo rows as the writer holds them; they must outlive the log.
    // `heal` names the cut names the writer gave their whole names: the log's marks follow (in the
    // file too, when the log writes).
    void Load(QSqlDatabase db, const TFileColumns& columns, const TNameHeal& heal = {});
    // What the server said of the table at the last run that recorded it; nothing when no run did
    // (a new table, a file from before the log).
    std::optional<QString> LastServerComment(const QString& table) const;
    // Compares one table of the server with the file and records the differences.
    void Table(const QString& name, const QString& comment, const QList<TFieldInfo>& columns);
    // The tables of the file the server did not list (call after all tables went through Table()).
    void Gone();
    // A change of one of the schema's other objects (SyncChangeKind above).
    void Object(const char* kind, const QString& table, const QString& name, const QString& oldValue,
                const QString& newValue)
    {
        record(kind, table, name, oldValue, newValue);
    }
    // Around each table's writes: an undone table takes its log rows and marks with it.
    void BeginTable();
    void EndTable();
    void UndoTable();

    const QList<TSchemaChange>& Changes() const { return m_changes; }

private:
    // What the log knows of a column: the server's comment at the last run that read it, and
    // whether the server no longer has it.
    struct SeenColumn {
        QString name;
        QString comment;
        bool hasComment = false;
        bool gone = false;
    };
    // A table's marks as they were before the table in progress changed them.
    struct UndoSeen {
        QString table;
        bool existed = false;
        QList<SeenColumn> before;
    };
    void record(const char* kind, const QString& table, const QString& column, const QString& oldValue,
                const QString& newValue);
    void ensureRun();
    struct Statements;
    Statements& statements();
    void writeServerComment(const QString& table, const QString& column, const QString& comment);
    void keepTableComment(const QString& table, const QString& comment);
    void healMarks(const TNameHeal& heal);
    void writeGoneColumn(const QString& table, const QString& column, bool gone);
    void setGoneTable(const QString& table, bool gone);
    QList<SeenColumn>& seenColumns(const QString& table);

    const TDBConnectConfig m_config;
    const bool m_write;
    QSqlDatabase m_db;
    QString m_time;
    bool m_hasTables = false;  // the log's tables exist in the file
    qint64 m_runId = 0;
    // The file's tables as they were before the run, by the name TableInfo stores, in the file's
    // order; its columns are the writer's.
    QStringList m_oldTableOrder;
    QSet<QString> m_oldTables;
    const TFileColumns* m_fileColumns = nullptr;
    // The log's marks, kept up to date with this run's writes: columns by FieldInfo's table name,
    // and the tables marked as gone.
    QHash<QString, QList<SeenColumn>> m_seen;
    QSet<QString> m_goneTables;
    // The server's table comments as the last run that read them recorded.
    QHash<QString, QString> m_tableComments;
    QSet<QString> m_seenTables;
    QList<TSchemaChange> m_changes;
    std::unique_ptr<Statements> m_stmts;
    // The table in progress, so that an undone table leaves no trace in memory either.
    bool m_savedHasTables = false;
    qint64 m_savedRunId = 0;
    qsizetype m_savedChanges = 0;
    QList<UndoSeen> m_undoSeen;
    QList<std::pair<QString, bool>> m_undoGoneTables;
    QList<std::pair<QString, std::optional<QString>>> m_undoTableComments;
};
