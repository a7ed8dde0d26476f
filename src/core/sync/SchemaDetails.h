#pragma once
// The schema's objects besides tables and columns, read from the server's information_schema in a
// few set-based queries, and merged into the file's tables of store/SchemaObjects.
#include "store/SchemaObjects.h"
#include "sync/ConnectConfig.h"
#include "sync/ServerReader.h"

#include <QHash>
#include <QList>
#include <QSet>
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

// What the server tells of a table only by opening it: its checks, its partitions and its indexes'
// kinds and columns' directions.
struct TOpenedTableObjects {
    QList<TCheckInfo> checks;
    QHash<QString, TTableDetail> partitions;  // the partitioned tables, with the partition fields only
    QHash<QString, QString> rowFormats;
    struct Kind {
        QString kind;
        QList<bool> descending;  // by the column's place in the index
    };
    QHash<std::pair<QString, QString>, Kind> indexKinds;  // by (table, index)
};

// The two readings that cost the server most, on a connection and thread of their own, so that
// their cost overlaps with what the run does meanwhile on its own connection and in the file: first
// the columns of every table in one query; then, once asked, the objects of the tables named, for
// which the server opens each of them.
class TServerObjectReader {
public:
    TServerObjectReader(const TDBConnectConfig& config, const QString& dbName);
    // Cuts the connection off and waits for the thread.
    ~TServerObjectReader();
    TServerObjectReader(const TServerObjectReader&) = delete;
    TServerObjectReader& operator=(const TServerObjectReader&) = delete;

    // Waits for the columns (TServerReader::OpenSchemaFieldLists). When `cancel` (the run's
    // breaker, may be null) is broken meanwhile, the reader's connection is cut off too and the
    // answer is false. Throws ZorlinError with the server's text when the reading failed.
    bool WaitColumns(QHash<QString, QList<TMySqlFieldRow>>& into, const TServerBreaker* cancel);
    // After WaitColumns: the tables whose objects to read next (none is fine). Once only.
    void AskTables(const QStringList& tables);
    // Waits for the tables' objects, as WaitColumns does.
    bool WaitTables(TOpenedTableObjects& into, const TServerBreaker* cancel);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// What the server answers without opening the tables: the indexes (without their kinds), the
// triggers and the routines. Throws ZorlinError.
void ReadServerObjects(QSqlDatabase mysql, const QString& dbName, TServerObjects& into);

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

// A column as FieldInfo holds it, as far as the choice below needs it.
struct TStoredColumn {
    QString name, type;
};

// What the file holds that decides which tables' checks, partitions and index kinds to ask for.
struct TStoredObjects {
    QList<TIndexInfo> indexes;
    QList<TCheckInfo> checks;
    QHash<QString, TTableDetail> details;
    // Each table's columns in order.
    QHash<QString, QList<TStoredColumn>> columns;
    bool IsJson(const QString& table, const QString& column) const;
};
TStoredObjects ReadStoredObjects(QSqlDatabase file);

// What InnoDB's own dictionary tells of a schema's tables without the server opening any of them:
// which are partitioned, and which of their indexes are FULLTEXT or SPATIAL. It tells nothing of
// checks, of the other index kinds, or of tables of other engines. `known` is false where the
// server does not show its dictionary (a user without the PROCESS privilege).
struct TInnoDbShapes {
    bool known = false;
    QString database;  // InnoDB's name of the database, in front of each table's
    QSet<QString> partitioned;                       // InnoDB's names of the tables ("db/t"), see InnoDbName
    QHash<QString, QSet<QString>> specialIndexes;    // by InnoDB's table name: "FULLTEXT ix", "SPATIAL ix"
};
// Reads them for `dbName` in two queries of the dictionary. Never throws: a server that does not
// show them, or a database name the dictionary writes otherwise, gives an unknown result.
TInnoDbShapes ReadInnoDbShapes(QSqlDatabase mysql, const QString& dbName);
// The name InnoDB's dictionary gives a database or table: letters, digits and _ as they are, other
// characters as @ and four hex digits; empty for a name with characters written otherwise (some
// accented letters and full-width forms), which the dictionary cannot then be asked about.
QString InnoDbName(const QString& name);

// Whether a schema of this many tables has every table's checks, partitions and index kinds read on
// each run (see PlanTableObjects).
bool PlanReadsEveryTable(qsizetype tables);

// Which tables' objects (TOpenedTableObjects) to read, in the server's order. A small schema is asked
// whole. In a large one only the tables are asked that are new to the file, whose columns or
// indexes (as the first part of the reading saw them) differ from the file's, or that hold checks
// or partitions, or whose partitioning or FULLTEXT and SPATIAL indexes InnoDB's dictionary
// (`innodb`) shows otherwise than the file; the others' index kinds are the file's (see
// ApplyTableObjects), and a json column the file knows stays json (changed in `columns` here). A
// check added to a table that had none, or another change of an index's kind, with nothing else
// changed, is therefore found in a large schema only once anything else of the table changes. `beforeColumns` are the asked tables whose checks may turn a column into json,
// and so must be known before the columns are written; `other` the rest.
struct TTableObjectsPlan {
    QStringList beforeColumns;
    QStringList other;
};
TTableObjectsPlan PlanTableObjects(const QList<TMySqlTableRow>& tables, QHash<QString, QList<TMySqlFieldRow>>& columns,
                                   const TStoredObjects& stored, const QList<TIndexInfo>& serverIndexes,
                                   const TInnoDbShapes& innodb = {});

// The objects of `tables` (a few hundred at a time, each slice opened once for all three
// questions). Throws ZorlinError.
void ReadTableObjects(QSqlDatabase mysql, const QString& dbName, bool mariaDb, const QStringList& tables, TOpenedTableObjects& out);

// Adds what ReadTableObjects read to `objects`: the checks (kept in the order of `tableRows`), the
// partitions, the row formats, and the kinds and directions of the indexes. With `last` (the plan
// of both parts), an index whose kind was not read takes the file's, while its columns are as many
// as the file holds, and a table not asked keeps the row format the file has.
void ApplyTableObjects(TServerObjects& objects, TOpenedTableObjects read, const QList<TMySqlTableRow>& tableRows,
                       const TStoredObjects& stored, const TTableObjectsPlan* last);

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
