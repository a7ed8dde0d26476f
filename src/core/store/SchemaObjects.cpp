/*
 * Reads and formats the schema details a comment file keeps beyond its classic tables. kTables
 * holds the CREATE text of each extra table, the Read functions turn its rows into the records of
 * SchemaObjects.h, and the Text functions render those records for people. Every reader goes
 * through readRows: it first asks hasTable whether the file holds the table, so a file without it
 * yields an empty result instead of an error. It then runs one statement for all tables, or for
 * one table with its name bound. Rows are read with TRawStatement by column position, so each
 * column list must match the positions its callback reads.
 */
#include "store/SchemaObjects.h"

#include "store/FileLimits.h"
#include "store/RawStatement.h"
#include "store/SqlKit.h"
#include "text/Text.h"

#include <QHash>
#include <QSqlQuery>

namespace {
// Partition names are held in one text; no identifier the server allows holds this character.
constexpr QChar kNameSeparator(0x1f);

// Pairs a table's name with its CREATE statement; SchemaObjectTableNames and SchemaObjectCreateSql
// both walk the kTables array of these, so the array's order is the order the names are listed in.
struct TableDef {
    const char* name;
    const char* sql;
};
// No functions, no triggers: the definitions go through the same check at open as the classic
// tables'. Rows are kept in an order column of their own, so a rewritten object keeps its place.
const TableDef kTables[] = {
    {"TableDetail", "create table if not exists TableDetail (TableName text not null primary key, Kind text, Engine text, "
                    "Charset text, Collation text, RowFormat text, PartitionMethod text, PartitionExpression text, "
                    "PartitionNames text, Versioned integer, Options text)"},
    {"ColumnDetail", "create table if not exists ColumnDetail (TableName text not null, FieldName text not null, "
                     "OnUpdate text, Generated text, Expression text, Invisible integer, Charset text, Collation text, "
                     "EmptyDefault integer, primary key (TableName, FieldName))"},
    {"IndexInfo", "create table if not exists IndexInfo (TableName text not null, IndexName text not null, IndexOrder "
                  "integer, IsUnique integer, IndexKind text, IndexComment text, ColumnOrder integer not null, FieldName "
                  "text, SubPart integer, Descending integer, primary key (TableName, IndexName, ColumnOrder))"},
    {"CheckInfo", "create table if not exists CheckInfo (TableName text not null, CheckName text not null, Expression "
                  "text, CheckOrder integer)"},
    {"TriggerInfo", "create table if not exists TriggerInfo (TableName text not null, TriggerName text not null, Timing "
                    "text, Event text, Statement text, TriggerOrder integer)"},
    {"ViewInfo", "create table if not exists ViewInfo (ViewID integer primary key, ViewName text not null unique, "
                 "Definition text, CheckOption text, Updatable integer, Remark text, GoneSince text)"},
    // A view's columns in FieldInfo's own form, so that a grid and the records serve both.
    {"ViewFieldInfo", "create table if not exists ViewFieldInfo (FieldID integer primary key, TableName text, FieldOrderNum "
                      "integer, FieldName text, FieldType text, FieldSize text, IsPK text, IsIdent text, WriteNull text, "
                      "DefValue text, FieldComment text, DATA_TYPE text)"},
    {"RoutineInfo", "create table if not exists RoutineInfo (RoutineName text not null, Kind text not null, Parameters "
                    "text, Returns text, Comment text, Deterministic integer, DataAccess text, Body text, "
                    "primary key (Kind, RoutineName))"},
    // The server as the last complete synchronisation found it: one row.
    {"ServerInfo", "create table if not exists ServerInfo (Version text)"},
};

// Looks the table up in sqlite_master with both sides lowered, so "tabledetail" and "TableDetail"
// both count as present.
bool hasTable(QSqlDatabase& db, const char* name)
{
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select 1 from sqlite_master where type='table' and lower(name)=lower(:n)"),
            {{QStringLiteral(":n"), QString::fromLatin1(name)}});
    const bool found = SqlNext(q);
    // finish() tells the driver no more rows will be read, so the lookup's statement is done
    // before the caller runs its own on the same connection.
    q.finish();
    return found;
}

// Runs `one` with the table name bound, or `all` when `table` is empty, handing each row to `each`. Nothing
// when the file lacks `table`.
template <typename Each>
void readRows(QSqlDatabase& db, const char* fileTable, const QString& all, const QString& one, const QString& table,
              Each each)
{
    // The existence check comes first because preparing a statement on a missing table fails in
    // SQLite; returning here lets an older file read as holding nothing.
    if (!hasTable(db, fileTable))
        return;
    // Only the chosen text is converted. Callers that read only by name pass an empty `all`, so
    // they must return before here when `table` is empty, or an empty statement would be prepared.
    const QByteArray sql = (table.isEmpty() ? all : one).toUtf8();
    TRawStatement q(db, sql.constData());
    // `one` carries a single positional ? for the table name, bound at position 0; `all` has no
    // parameter, so nothing is bound.
    if (!table.isEmpty())
        q.Bind(0, table);
    while (q.Next())
        each(q);
}

// The same statement for every table or one, ordered by the table and then `order`.
QString selectAll(const char* columns, const char* fileTable, const char* order)
{
    // Example: columns "TableName, Expression", table "CheckInfo" and order "CheckOrder, rowid"
    // give "select TableName, Expression from CheckInfo order by TableName, CheckOrder, rowid";
    // sorting by TableName first keeps each table's rows together.
    return QStringLiteral("select %1 from %2 order by TableName, %3").arg(QLatin1String(columns), QLatin1String(fileTable),
                                                                         QLatin1String(order));
}
QString selectOne(const char* columns, const char* fileTable, const char* order)
{
    // TableName=? already fixes the table, so only `order` sorts; the comparison uses the column's
    // default collation, so the name must match letter for letter.
    return QStringLiteral("select %1 from %2 where TableName=? order by %3")
        .arg(QLatin1String(columns), QLatin1String(fileTable), QLatin1String(order));
}

// The order of these names fixes the positions tableDetail reads, from 0 for TableName to 10 for
// Options.
constexpr char kTableDetailColumns[] = "TableName, Kind, Engine, Charset, Collation, RowFormat, PartitionMethod, "
                                       "PartitionExpression, PartitionNames, Versioned, Options";

TTableDetail tableDetail(const TRawStatement& q)
{
    TTableDetail d;
    d.TableName = q.Text(0);
    d.Kind = q.Text(1);
    d.Engine = q.Text(2);
    d.Charset = q.Text(3);
    d.Collation = q.Text(4);
    d.RowFormat = q.Text(5);
    d.PartitionMethod = q.Text(6);
    d.PartitionExpression = q.Text(7);
    const QString names = q.Text(8);
    // An empty or NULL text is skipped because splitting an empty string yields a list holding one
    // empty name rather than an empty list.
    if (!names.isEmpty())
        d.PartitionNames = names.split(kNameSeparator);
    // NULL reads as 0, so a row without the flag counts as not versioned.
    d.Versioned = q.Integer(9) != 0;
    d.Options = q.Text(10);
    return d;
}

// Wraps the text in single quotes and doubles any quote inside, so it's becomes 'it''s', as SQL
// writes a string literal.
QString quoted(const QString& s) { return u'\'' + QString(s).replace(u'\'', QLatin1String("''")) + u'\''; }
} // namespace

// The inverse of the split in tableDetail: {"p1", "p2"} is stored as one text and read back as the
// same two names.
QString JoinPartitionNames(const QStringList& names) { return names.join(kNameSeparator); }

const QStringList& SchemaObjectTableNames()
{
    // Built from kTables on the first call only and kept for the rest of the program.
    static const QStringList names = [] {
        QStringList n;
        for (const TableDef& t : kTables)
            n << QString::fromLatin1(t.name);
        return n;
    }();
    return names;
}

QString SchemaObjectCreateSql(const QString& tableName)
{
    // Matched without regard to letter case; a name not among kTables gives an empty text.
    for (const TableDef& t : kTables)
        if (tableName.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t.sql);
    return {};
}

// Takes TableDetail alone as the sign that a synchronisation has written the extra tables.
bool HasSchemaObjects(QSqlDatabase db) { return hasTable(db, "TableDetail"); }

QString ReadServerVersion(QSqlDatabase db)
{
    QString version;
    // With no `one` and no table, readRows runs the `all` text; limit 1 runs the callback at most
    // once, and a missing table or row leaves the version empty.
    readRows(db, "ServerInfo", QStringLiteral("select Version from ServerInfo limit 1"), {}, {},
             [&](const TRawStatement& q) { version = q.Text(0); });
    return version;
}

void WriteServerVersion(QSqlDatabase db, const QString& version)
{
    QSqlQuery q(db);
    // Deleting before inserting keeps ServerInfo at one row however often this runs; without the
    // table the delete fails and SqlExec throws.
    SqlExec(q, QStringLiteral("delete from ServerInfo"));
    SqlExec(q, QStringLiteral("insert into ServerInfo (Version) values (:v)"), {{QStringLiteral(":v"), version}});
}

TTableDetail ReadTableDetail(QSqlDatabase db, const QString& table)
{
    TTableDetail d;
    // An empty name returns an empty record before readRows, because the `all` text passed below
    // is empty.
    if (table.isEmpty())
        return d;
    // TableName is the primary key, so an exact name has at most one row; with none the record
    // stays default, its Kind empty.
    readRows(db, "TableDetail", {}, selectOne(kTableDetailColumns, "TableDetail", "TableName"), table,
             [&](const TRawStatement& q) { d = tableDetail(q); });
    return d;
}

QList<TTableDetail> ReadTableDetails(QSqlDatabase db)
{
    QList<TTableDetail> out;
    readRows(db, "TableDetail", selectAll(kTableDetailColumns, "TableDetail", "TableName"), {}, {},
             [&](const TRawStatement& q) { out << tableDetail(q); });
    return out;
}

QList<TColumnDetail> ReadColumnDetails(QSqlDatabase db, const QString& table)
{
    constexpr char columns[] = "TableName, FieldName, OnUpdate, Generated, Expression, Invisible, Charset, Collation, EmptyDefault";
    QList<TColumnDetail> out;
    // Rows come in rowid order within each table, the order they were inserted in; the flags at
    // positions 5 and 8 read NULL as false.
    readRows(db, "ColumnDetail", selectAll(columns, "ColumnDetail", "rowid"), selectOne(columns, "ColumnDetail", "rowid"), table,
             [&](const TRawStatement& q) {
                 out << TColumnDetail{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Integer(5) != 0,
                                      q.Text(6), q.Text(7), q.Integer(8) != 0};
             });
    return out;
}

QList<TIndexInfo> ReadIndexes(QSqlDatabase db, const QString& table)
{
    constexpr char columns[] = "TableName, IndexName, IsUnique, IndexKind, IndexComment, FieldName, SubPart, Descending";
    QList<TIndexInfo> out;
    readRows(db, "IndexInfo", selectAll(columns, "IndexInfo", "IndexOrder, IndexName, ColumnOrder"),
             selectOne(columns, "IndexInfo", "IndexOrder, IndexName, ColumnOrder"), table, [&](const TRawStatement& q) {
                 const QString tableName = q.Text(0);
                 const QString name = q.Text(1);
                 // Rows arrive sorted by table, index order, index name and column order, so a new
                 // record starts whenever the table or index name differs from the previous row's,
                 // and the index's flags, kind and comment come from its first row. Example: rows
                 // (t, PRIMARY, id), (t, ix, a), (t, ix, b) give two records, the second with
                 // columns a and b.
                 if (out.isEmpty() || out.constLast().TableName != tableName || out.constLast().IndexName != name)
                     out << TIndexInfo{tableName, name, q.Integer(2) != 0, q.Text(3), q.Text(4), {}};
                 // Appends to the record just started or continued; a NULL SubPart reads as 0,
                 // meaning the whole column.
                 out.last().Columns << TIndexColumn{q.Text(5), int(q.Integer(6)), q.Integer(7) != 0};
             });
    return out;
}

QList<TCheckInfo> ReadChecks(QSqlDatabase db, const QString& table)
{
    constexpr char columns[] = "TableName, CheckName, Expression";
    QList<TCheckInfo> out;
    // rowid breaks ties between checks that share a CheckOrder, so their order stays the same from
    // read to read.
    readRows(db, "CheckInfo", selectAll(columns, "CheckInfo", "CheckOrder, rowid"),
             selectOne(columns, "CheckInfo", "CheckOrder, rowid"), table,
             [&](const TRawStatement& q) { out << TCheckInfo{q.Text(0), q.Text(1), q.Text(2)}; });
    return out;
}

QList<TTriggerInfo> ReadTriggers(QSqlDatabase db, const QString& table)
{
    constexpr char columns[] = "TableName, TriggerName, Timing, Event, Statement";
    QList<TTriggerInfo> out;
    // TriggerName orders triggers that share a TriggerOrder.
    readRows(db, "TriggerInfo", selectAll(columns, "TriggerInfo", "TriggerOrder, TriggerName"),
             selectOne(columns, "TriggerInfo", "TriggerOrder, TriggerName"), table,
             [&](const TRawStatement& q) { out << TTriggerInfo{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4)}; });
    return out;
}

QList<TViewInfo> ReadViews(QSqlDatabase db)
{
    QList<TViewInfo> out;
    // Views are always read whole, and the name order is written into the statement because
    // ViewInfo has no TableName column for selectAll to sort on.
    readRows(db, "ViewInfo",
             QStringLiteral("select ViewID, ViewName, Definition, CheckOption, Updatable, Remark, GoneSince from ViewInfo "
                            "order by ViewName"),
             {}, {}, [&](const TRawStatement& q) {
                 out << TViewInfo{q.Integer(0), q.Text(1), q.Text(2), q.Text(3), q.Integer(4) != 0, q.Text(5), q.Text(6)};
             });
    return out;
}

QList<TFieldInfo> ReadViewFields(QSqlDatabase db, const QString& view)
{
    constexpr char columns[] = "FieldID, TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, "
                               "DefValue, FieldComment, DATA_TYPE";
    QList<TFieldInfo> out;
    // ViewFieldInfo keeps the view's name in its TableName column, so a given `view` reads that
    // view's columns and an empty one reads every view's, grouped by view.
    readRows(db, "ViewFieldInfo", selectAll(columns, "ViewFieldInfo", "FieldOrderNum, FieldID"),
             selectOne(columns, "ViewFieldInfo", "FieldOrderNum, FieldID"), view, [&](const TRawStatement& q) {
                 TFieldInfo f;
                 f.FieldID = q.Integer(0);
                 f.TableName = q.Text(1);
                 f.FieldOrderNum = q.Integer(2);
                 f.FieldName = q.Text(3);
                 f.FieldType = q.Text(4);
                 f.FieldSize = q.Text(5);
                 f.IsPK = q.Text(6);
                 f.IsIdent = q.Text(7);
                 f.WriteNull = q.Text(8);
                 f.DefValue = q.Text(9);
                 f.FieldComment = q.Text(10);
                 f.DATA_TYPE = q.Text(11);
                 out << f;
             });
    return out;
}

std::optional<QString> ReadViewRemark(QSqlDatabase db, const QString& view)
{
    std::optional<QString> remark;
    // An empty name returns nullopt before readRows, because the `all` text passed below is empty.
    if (view.isEmpty())
        return remark;
    // The optional is set only when a row matches; a view whose Remark is NULL yields a null text
    // inside it, which keeps "no remark" apart from "no view".
    readRows(db, "ViewInfo", {}, QStringLiteral("select Remark from ViewInfo where ViewName=?"), view,
             [&](const TRawStatement& q) { remark = q.Text(0); });
    return remark;
}

void WriteViewRemark(QSqlDatabase db, const QString& view, const QString& remark)
{
    QSqlQuery q(db);
    // Without ViewInfo the update never runs; the query is then not active, numRowsAffected
    // reports -1, and the check below throws just as for a name that matched no row.
    if (hasTable(db, "ViewInfo"))
        SqlExec(q, QStringLiteral("update ViewInfo set Remark=:r where ViewName=:v"),
                {{QStringLiteral(":r"), TruncateToBytes(remark, FileLimit::ViewRemark)}, {QStringLiteral(":v"), view}});
    if (q.numRowsAffected() < 1)
        throw ZorlinError(QStringLiteral("注释文件中没有视图 [%1]").arg(view));
}

QList<TRoutineInfo> ReadRoutines(QSqlDatabase db)
{
    QList<TRoutineInfo> out;
    // "PROCEDURE" sorts after "FUNCTION" as text, so Kind desc puts procedures first, and each
    // kind is then in name order.
    readRows(db, "RoutineInfo",
             QStringLiteral("select RoutineName, Kind, Parameters, Returns, Comment, Deterministic, DataAccess, Body from "
                            "RoutineInfo order by Kind desc, RoutineName"),
             {}, {}, [&](const TRawStatement& q) {
                 out << TRoutineInfo{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Integer(5) != 0, q.Text(6), q.Text(7)};
             });
    return out;
}

QString IndexColumnText(const TIndexColumn& column)
{
    QString s = column.FieldName;
    // Example: field "name" with SubPart 10 and Descending gives "name(10) DESC"; a SubPart of 0
    // or below adds no length.
    if (column.SubPart > 0)
        s += QStringLiteral("(%1)").arg(column.SubPart);
    if (column.Descending)
        s += QLatin1String(" DESC");
    return s;
}

QString IndexText(const TIndexInfo& index)
{
    QStringList columns;
    for (const TIndexColumn& c : index.Columns)
        columns << IndexColumnText(c);
    // A primary key shows as PRIMARY KEY whatever IsUnique holds, and a non-unique index starts
    // with no word.
    QString s = index.IsPrimary() ? QStringLiteral("PRIMARY KEY") : index.IsUnique ? QStringLiteral("UNIQUE") : QString();
    // The blank before the kind is added only after a word, so a plain HASH index starts "HASH".
    if (!index.IndexKind.isEmpty())
        s += (s.isEmpty() ? QString() : QStringLiteral(" ")) + index.IndexKind;
    s += QStringLiteral(" (%1)").arg(columns.join(QLatin1String(", ")));
    if (!index.IndexComment.isEmpty())
        s += QStringLiteral(" COMMENT ") + quoted(index.IndexComment);
    // trimmed drops the leading blank of " (" when neither word nor kind was set, so a plain index
    // on a and b gives "(a, b)".
    return s.trimmed();
}

QString ColumnDetailText(const TColumnDetail& d)
{
    QStringList parts;
    // The expression follows Generated in parentheses, e.g. "VIRTUAL GENERATED AS (price * qty)";
    // Expression appears only when Generated is set.
    if (!d.Generated.isEmpty())
        parts << QStringLiteral("%1 GENERATED AS (%2)").arg(d.Generated, d.Expression);
    if (!d.OnUpdate.isEmpty())
        parts << QStringLiteral("ON UPDATE ") + d.OnUpdate;
    if (d.Invisible)
        parts << QStringLiteral("INVISIBLE");
    if (!d.Charset.isEmpty())
        parts << QStringLiteral("CHARACTER SET ") + d.Charset;
    if (!d.Collation.isEmpty())
        parts << QStringLiteral("COLLATE ") + d.Collation;
    return parts.join(u' ');
}

QString ColumnDetailLogText(const TColumnDetail& d)
{
    // trimmed removes the leading blank when the column has no other detail, leaving just "DEFAULT
    // ''".
    return (ColumnDetailText(d) + (d.EmptyDefault ? QStringLiteral(" DEFAULT ''") : QString())).trimmed();
}

QString DefaultShown(const QString& defValue, const TColumnDetail* detail)
{
    // `detail` is null for a column without a ColumnDetail row. Example: an empty defValue shows
    // as '' only with EmptyDefault set, and as an empty text otherwise.
    if (detail && detail->EmptyDefault && defValue.isEmpty())
        return QStringLiteral("''");
    return defValue;
}

QString PartitionText(const TTableDetail& d)
{
    // PartitionMethod alone decides: an expression or names without a method give an empty text.
    if (d.PartitionMethod.isEmpty())
        return {};
    QString s = d.PartitionMethod;
    if (!d.PartitionExpression.isEmpty())
        s += QStringLiteral(" (%1)").arg(d.PartitionExpression);
    if (!d.PartitionNames.isEmpty())
        s += QStringLiteral(": ") + d.PartitionNames.join(QLatin1String(", "));
    return s;
}

QString TableOptionsText(const TTableDetail& d)
{
    QStringList parts;
    if (d.IsSequence())
        parts << QStringLiteral("SEQUENCE");
    if (!d.Engine.isEmpty())
        parts << d.Engine;
    // Both sides are written when either is set, so a row with only a charset gives "utf8mb4 / ".
    if (!d.Charset.isEmpty() || !d.Collation.isEmpty())
        parts << QStringLiteral("%1 / %2").arg(d.Charset, d.Collation);
    if (!d.RowFormat.isEmpty())
        parts << d.RowFormat;
    if (d.Versioned)
        parts << QStringLiteral("WITH SYSTEM VERSIONING");
    if (!d.PartitionMethod.isEmpty())
        parts << QStringLiteral("PARTITION BY ") + PartitionText(d);
    if (!d.Options.isEmpty())
        parts << d.Options;
    return parts.join(QLatin1String(", "));
}

QString TriggerWhenText(const TTriggerInfo& t) { return QStringLiteral("%1 %2").arg(t.Timing, t.Event); }

QString RoutineSignature(const TRoutineInfo& r)
{
    QString s = QStringLiteral("%1 %2(%3)").arg(r.Kind, r.RoutineName, r.Parameters);
    // Returns is shown only for a FUNCTION, so a procedure's heading never carries it.
    if (r.IsFunction() && !r.Returns.isEmpty())
        s += QStringLiteral(" RETURNS ") + r.Returns;
    if (r.Deterministic)
        s += QStringLiteral(" DETERMINISTIC");
    return s;
}

QString RoutineText(const TRoutineInfo& r)
{
    QString s = RoutineSignature(r);
    // DataAccess stays on the heading's line; the comment and the body each start a new line.
    if (!r.DataAccess.isEmpty())
        s += u' ' + r.DataAccess;
    if (!r.Comment.isEmpty())
        s += QStringLiteral("\nCOMMENT ") + quoted(r.Comment);
    // The body is appended even when empty, and the text then ends with a newline.
    s += u'\n' + r.Body;
    return s;
}
