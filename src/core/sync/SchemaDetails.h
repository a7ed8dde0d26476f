#pragma once
// The schema's objects besides tables and columns, read from the server's information_schema in a
// few set-based queries, and merged into the file's tables of store/SchemaObjects.
#include "store/SchemaObjects.h"
#include "sync/ConnectConfig.h"
#include "sync/DmForThread.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class TChangeLog;
class TServerBreaker;

// What the server holds besides the tables' columns.
struct TServerObjects {
    QHash<QString, TTableDetail> tables;  // by table name, tables and sequences
    QList<TColumnDetail> columns;
    QList<TIndexInfo> indexes;
    QList<TCheckInfo> checks;
    QList<TTriggerInfo> triggers;
    QList<TViewInfo> views;
    QList<TFieldInfo> viewFields;
    QList<TRoutineInfo> routines;
    QString serverVersion;
};

// The part of the reading that the tables and columns do not need and that the server answers
// without opening the tables: indexes (without their kinds), triggers and routines. It runs on a connection and thread of its own while
// the run reads the tables and columns on its own connection, so the two costs overlap.
class TServerObjectReader {
public:
    TServerObjectReader(const TDBConnectConfig& config, const QString& dbName);
    // Cuts the connection off and waits for the thread.
    ~TServerObjectReader();
    TServerObjectReader(const TServerObjectReader&) = delete;
    TServerObjectReader& operator=(const TServerObjectReader&) = delete;

    // Waits for the reading. When `cancel` (the run's breaker, may be null) is broken meanwhile,
    // the reader's connection is cut off too and the answer is false. Throws ZorlinError with the
    // server's text when the reading failed.
    bool Wait(TServerObjects& into, const TServerBreaker* cancel);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Completes what the reader brought with what the run read itself: the tables' kinds and options
// from the table list, the columns' details, the views and their columns. A column MariaDB reports
// as longtext with its json_valid check becomes a json column (in `columns` too), and that check
// is no check of the table's own. `sequences` holds each sequence's options by name.
void CompleteServerObjects(TServerObjects& objects, const QList<TMySqlTableRow>& tableRows,
                           QHash<QString, QList<TMySqlFieldRow>>& columns, bool defaultsAreExpressions,
                           const QHash<QString, QString>& sequences);

// The views of the schema with their definitions (their columns come with the tables'). Throws
// ZorlinError.
void ReadServerViews(QSqlDatabase mysql, const QString& dbName, QList<TViewInfo>& out);

// What the file holds that decides which tables' checks, partitions and index kinds to ask for.
struct TStoredObjects {
    QList<TIndexInfo> indexes;
    QList<TCheckInfo> checks;
    QHash<QString, TTableDetail> details;
    QHash<QString, QStringList> columns;  // "name type" of each table's columns, in order
};
TStoredObjects ReadStoredObjects(QSqlDatabase file);

// Checks, partitions and the indexes' kinds and directions, for which the server opens every table
// it is asked about. A small schema is asked whole. In a large one only the tables are asked that
// are new to the file, whose columns or indexes (as the reader saw them) differ from the file's,
// or that hold checks or partitions; the others' index kinds are the file's, and a json column the
// file knows stays json. A check added to a table that had none, with nothing else changed, is
// therefore found in a large schema only once anything else of the table changes. Throws
// ZorlinError.
void ReadTableObjects(QSqlDatabase mysql, const QString& dbName, bool mariaDb, const QList<TMySqlTableRow>& tables,
                      QHash<QString, QList<TMySqlFieldRow>>& columns, const TStoredObjects& stored, TServerObjects& objects);

// The options of the schema's sequences (START WITH 1 INCREMENT BY 1 …), in one statement. Throws
// ZorlinError.
QHash<QString, QString> ReadSequenceOptions(QSqlDatabase mysql, const QString& dbName, const QStringList& sequences);

// Compares `now` with what the file holds and records the differences in `log`; with `write`, the
// file's rows are replaced where they differ (creating the tables on the first run). Objects of
// tables and views the server no longer lists stay as they were; a view that went is marked so
// and keeps its remarks. Runs inside the caller's transaction. Throws ZorlinError.
// `stored` is what ReadStoredObjects read before the run's first write.
void MergeServerObjects(QSqlDatabase file, const TServerObjects& now, const TStoredObjects& stored, TChangeLog& log,
                        bool write);
