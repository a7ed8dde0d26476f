#pragma once
// What a comment file holds of the schema besides tables and columns: per table its kind and
// options, column details, indexes, CHECK constraints and triggers; the views with their columns,
// the stored procedures and functions, and the server's version. The synchronisation fills these tables; a file without
// them (an older file, or one never synchronised since) reads as holding none, and the three
// classic tables keep their form. Every reader takes the open comment-file connection and throws
// ZorlinError when the file cannot be read.
#include "store/Records.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// A table's kind and options (TableDetail). Kind is "table" or "sequence"; a file without the row
// knows only that the table exists.
struct TTableDetail {
    QString TableName;
    QString Kind;
    QString Engine;
    QString Charset;
    QString Collation;
    QString RowFormat;
    QString PartitionMethod;      // "RANGE", "LIST COLUMNS", …; empty when not partitioned
    QString PartitionExpression;
    QStringList PartitionNames;   // in the server's order
    bool Versioned = false;       // system-versioned (MariaDB)
    QString Options;              // a sequence's START/INCREMENT/…; the table's create options otherwise
    bool IsSequence() const { return Kind == QLatin1String("sequence"); }
    bool operator==(const TTableDetail&) const = default;
};

// What a column has beyond FieldInfo (ColumnDetail); only columns with one of these have a row.
struct TColumnDetail {
    QString TableName;
    QString FieldName;
    QString OnUpdate;        // "current_timestamp()" for ON UPDATE CURRENT_TIMESTAMP
    QString Generated;       // "VIRTUAL" or "STORED"; empty for an ordinary column
    QString Expression;      // a generated column's expression
    bool Invisible = false;
    QString Charset;         // only where it differs from the table's
    QString Collation;       // only where it differs from the table's
    bool EmptyDefault = false;  // the default is the empty string, not "no default"
    bool operator==(const TColumnDetail&) const = default;
};

struct TIndexColumn {
    QString FieldName;
    int SubPart = 0;          // prefix length; 0 for the whole column
    bool Descending = false;
    bool operator==(const TIndexColumn&) const = default;
};

// One index (IndexInfo, a row per column of it), in the server's order of the table's indexes.
struct TIndexInfo {
    QString TableName;
    QString IndexName;        // "PRIMARY" for the primary key
    bool IsUnique = false;
    QString IndexKind;        // BTREE, HASH, FULLTEXT, SPATIAL
    QString IndexComment;
    QList<TIndexColumn> Columns;  // in index order
    bool IsPrimary() const { return IndexName == QLatin1String("PRIMARY"); }
    bool operator==(const TIndexInfo&) const = default;
};

struct TCheckInfo {
    QString TableName;
    QString CheckName;
    QString Expression;
    bool operator==(const TCheckInfo&) const = default;
};

struct TTriggerInfo {
    QString TableName;
    QString TriggerName;
    QString Timing;     // BEFORE, AFTER
    QString Event;      // INSERT, UPDATE, DELETE
    QString Statement;  // the action, as the server gives it
    bool operator==(const TTriggerInfo&) const = default;
};

// A view (ViewInfo); its columns are TFieldInfo rows of ViewFieldInfo, whose FieldComment is the
// user's remark like FieldInfo's.
struct TViewInfo {
    qint64 ViewID = 0;
    QString ViewName;
    QString Definition;
    QString CheckOption;
    bool Updatable = false;
    QString Remark;
    QString GoneSince;  // when a synchronisation last found it missing on the server; empty while it is there
};

// A stored procedure or function (RoutineInfo).
struct TRoutineInfo {
    QString RoutineName;
    QString Kind;        // "PROCEDURE" or "FUNCTION"
    QString Parameters;  // "IN p_id int(11), OUT p_name varchar(20)"; a function's without modes
    QString Returns;     // a function's return type; empty for a procedure
    QString Comment;
    bool Deterministic = false;
    QString DataAccess;  // CONTAINS SQL, READS SQL DATA, …
    QString Body;
    bool IsFunction() const { return Kind == QLatin1String("FUNCTION"); }
};

// The tables above, in the order a first synchronisation creates them, with their CREATE
// statements. They stay out of a file until a synchronisation has something to put there.
const QStringList& SchemaObjectTableNames();
QString SchemaObjectCreateSql(const QString& tableName);
// Partition names as TableDetail holds them, in one text.
QString JoinPartitionNames(const QStringList& names);
// Whether the file open on `db` holds the tables (written by a synchronisation of this version).
bool HasSchemaObjects(QSqlDatabase db);

// The server's version ("8.0.36", "10.11.6-MariaDB-1") as the last complete synchronisation read
// it; empty for a file that does not record it.
QString ReadServerVersion(QSqlDatabase db);
// Replaces the recorded version; the table must exist. Throws ZorlinError.
void WriteServerVersion(QSqlDatabase db, const QString& version);

// The readers. An empty `table` reads every table's rows (grouped by table, in the file's order);
// a given one only that table's, matched by exact name.
TTableDetail ReadTableDetail(QSqlDatabase db, const QString& table);
QList<TTableDetail> ReadTableDetails(QSqlDatabase db);
QList<TColumnDetail> ReadColumnDetails(QSqlDatabase db, const QString& table = {});
QList<TIndexInfo> ReadIndexes(QSqlDatabase db, const QString& table = {});
QList<TCheckInfo> ReadChecks(QSqlDatabase db, const QString& table = {});
QList<TTriggerInfo> ReadTriggers(QSqlDatabase db, const QString& table = {});
// Views in name order; a view's columns in their order.
QList<TViewInfo> ReadViews(QSqlDatabase db);
QList<TFieldInfo> ReadViewFields(QSqlDatabase db, const QString& view = {});
// The user's remark of the view named exactly `view`; nullopt when the file has no such view.
std::optional<QString> ReadViewRemark(QSqlDatabase db, const QString& view);
// Replaces it (cut to FileLimit::ViewRemark). The synchronisation never writes a view's remark, so
// it survives every later run. Throws ZorlinError when the file has no such view: a remark is
// never stored for a view it could not be found under again.
void WriteViewRemark(QSqlDatabase db, const QString& view, const QString& remark);
// Procedures, then functions, each in name order.
QList<TRoutineInfo> ReadRoutines(QSqlDatabase db);

// Texts for people, the same in the window, the Markdown and the change log.
// "UNIQUE BTREE (name(10), created DESC)"
QString IndexText(const TIndexInfo& index);
// "name(10)", "created DESC"
QString IndexColumnText(const TIndexColumn& column);
// "ON UPDATE current_timestamp()", "STORED GENERATED AS (a + b)", "INVISIBLE",
// "CHARACTER SET latin1 COLLATE latin1_bin", joined by blanks; empty for a plain column.
QString ColumnDetailText(const TColumnDetail& detail);
// The column's details as the change log records them: ColumnDetailText, and DEFAULT '' for a
// default that is the empty string.
QString ColumnDetailLogText(const TColumnDetail& detail);
// The default as a reader should see it: '' for the empty string, the stored text otherwise.
QString DefaultShown(const QString& defValue, const TColumnDetail* detail);
// "RANGE (year(`d`)): p2023, p2024, pmax"; empty when not partitioned.
QString PartitionText(const TTableDetail& detail);
// "InnoDB, utf8mb4 / utf8mb4_general_ci, DYNAMIC" and the rest the table has; empty without a row.
QString TableOptionsText(const TTableDetail& detail);
// "BEFORE UPDATE"
QString TriggerWhenText(const TTriggerInfo& trigger);
// The routine's heading as one would declare it:
// "FUNCTION f(a int) RETURNS int DETERMINISTIC", "PROCEDURE p(IN a int)".
QString RoutineSignature(const TRoutineInfo& routine);
// The whole text of the routine for a read-only view of it: signature, comment and body.
QString RoutineText(const TRoutineInfo& routine);
