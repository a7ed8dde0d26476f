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
};

// The slow part of the reading: information_schema's indexes, checks and partitions make the
// server open every table. It runs on a connection and thread of its own while the run reads the
// tables and columns on its own connection, so the two costs overlap instead of adding up.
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

// The options of the schema's sequences (START WITH 1 INCREMENT BY 1 …), in one statement. Throws
// ZorlinError.
QHash<QString, QString> ReadSequenceOptions(QSqlDatabase mysql, const QString& dbName, const QStringList& sequences);

// Compares `now` with what the file holds and records the differences in `log`; with `write`, the
// file's rows are replaced where they differ (creating the tables on the first run). Objects of
// tables and views the server no longer lists stay as they were; a view that went is marked so
// and keeps its remarks. Runs inside the caller's transaction. Throws ZorlinError.
void MergeServerObjects(QSqlDatabase file, const TServerObjects& now, TChangeLog& log, bool write);
