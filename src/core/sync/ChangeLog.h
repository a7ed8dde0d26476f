#pragma once
// What a synchronisation changed in a comment file, compared with what the file held before the
// run: the rows of the log kept in the file (SyncRun, SyncChange) and the marks of tables and
// columns the server no longer has (SyncSeen). These tables are the log's own; DbInfo, TableInfo
// and FieldInfo are never altered for it, and a file gets them only when a run has something to
// record.
#include "sync/ConnectConfig.h"
#include "store/Records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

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
} // namespace SyncChangeKind

struct TSchemaChange {
    QString kind;
    QString table;
    QString column;  // empty for a change of a whole table
    QString oldValue;
    QString newValue;
    bool operator==(const TSchemaChange&) const = default;
};

// The counts of the summary line: columns changed count once however many of their values changed.
struct TChangeCounts {
    int tablesAdded = 0;
    int tablesGone = 0;
    int columnsAdded = 0;
    int columnsGone = 0;
    int columnsChanged = 0;
};
TChangeCounts CountChanges(const QList<TSchemaChange>& changes);
// "新增表 A, 删除表 B, 新增列 C, 删除列 D, 修改列 E"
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
// Tables and columns marked as gone: key "TABLE" or "TABLE\x1fCOLUMN", value the time of the run
// that last found them missing. Empty for a file without a log. Throws ZorlinError.
QHash<QString, QDateTime> ReadGoneMarks(QSqlDatabase& db);
QHash<QString, QDateTime> ReadGoneMarksFile(const QString& path);
QString GoneMarkKey(const QString& table, const QString& column = {});

// The comparison of one run. Load() reads the file's state before the first write; each table the
// server lists goes through Table(), the tables no longer listed through Gone() at the end of a
// complete run. With a writer (not a dry run) the changes are written on the file's connection
// inside the transaction the caller holds, so they commit with the tables they describe.
class TChangeLog {
public:
    TChangeLog(const TDBConnectConfig& config, bool write);

    void Load(QSqlDatabase db);
    // Compares one table of the server with the file and records the differences.
    void Table(const QString& name, const QString& comment, const QList<TFieldInfo>& columns);
    // The tables of the file the server did not list (call after all tables went through Table()).
    void Gone();
    // Around each table's writes: an undone table takes its log rows and marks with it.
    void BeginTable();
    void EndTable();
    void UndoTable();

    const QList<TSchemaChange>& Changes() const { return m_changes; }

private:
    struct OldColumn {
        QString type, nullable, key, identity, def;
    };
    void record(const char* kind, const QString& table, const QString& column, const QString& oldValue,
                const QString& newValue);
    void ensureRun();
    void setServerComment(const QString& table, const QString& column, const QString& comment);
    void setGone(const QString& key, const QString& table, const QString& column, bool gone);

    const TDBConnectConfig m_config;
    const bool m_write;
    QSqlDatabase m_db;
    QString m_time;
    bool m_hasTables = false;  // the log's tables exist in the file
    qint64 m_runId = 0;
    QStringList m_oldTableOrder;
    QHash<QString, QString> m_oldTables;  // name as stored → comment
    QHash<QString, QHash<QString, OldColumn>> m_oldColumns;
    QHash<QString, QStringList> m_oldColumnOrder;
    // The server's column comments as the last run found them, and the gone marks, by GoneMarkKey.
    QHash<QString, QString> m_serverComments;
    QSet<QString> m_gone;
    QSet<QString> m_seenTables;
    QList<TSchemaChange> m_changes;
    // The table in progress, so that an undone table leaves no trace in memory either.
    bool m_savedHasTables = false;
    qint64 m_savedRunId = 0;
    qsizetype m_savedChanges = 0;
    QHash<QString, QString> m_pendingComments;
    QHash<QString, bool> m_pendingGone;
};
