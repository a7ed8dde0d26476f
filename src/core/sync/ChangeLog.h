#pragma once
// The comparison of one synchronisation run against the comment file, which writes the change
// log (the log itself and its readers: ChangeLogRead.h).
#include "sync/ChangeLogRead.h"
#include "sync/ConnectConfig.h"
#include "store/Records.h"
#include "sync/CommentFileWriter.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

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
        recordChange(kind, table, name, oldValue, newValue);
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
    void recordChange(const char* kind, const QString& table, const QString& column, const QString& oldValue,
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
