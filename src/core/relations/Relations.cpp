/*
 * Reads the schema and the stored relations from the file's FieldInfo, TableInfo and RelationInfo
 * tables, merges them with the relations the naming rules infer, and writes the user's own
 * changes. A declared foreign key of several columns is one TRelation in memory but one
 * RelationInfo row per column. Inferred links are never stored: they are computed again on each
 * read, and a link the user rejects is kept as a 'rejected' row that filters them out. Each writer
 * checks what exists first, then runs its inserts or deletes inside one immediate transaction,
 * creating RelationInfo or SubjectArea there when it is missing.
 */
#include "relations/Relations.h"

#include "relations/RelationInference.h"
#include "store/FieldQuery.h"
#include "store/RawStatement.h"
#include "store/SqlKit.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>

// Kind holds the text of RelationKindText. KeyOrder numbers a relation's columns from 1, and each
// row holds one column pair.
const char* const kRelationInfoCreateSql =
    "CREATE TABLE [RelationInfo] ([RelationID] INTEGER PRIMARY KEY, [Kind] CHAR(10), [TableName] CHAR(64), "
    "[ConstraintName] CHAR(64), [KeyOrder] INTEGER, [FieldName] CHAR(64), [RefSchema] CHAR(64), "
    "[RefTableName] CHAR(64), [RefFieldName] CHAR(64), [UpdateRule] CHAR(20), [DeleteRule] CHAR(20));";

// Prefix is the key, so "insert or replace" leaves at most one name per subject area.
const char* const kSubjectAreaCreateSql = "CREATE TABLE [SubjectArea] ([Prefix] CHAR(64) PRIMARY KEY, [Name] CHAR(100));";

namespace {

// The longest frame name: a label, not a remark.
constexpr qsizetype kAreaNameChars = 40;

// The enum's order, Declared < User < Inferred < Rejected, lists declared links first in each
// table's block when sorted.
int kindRank(TRelationKind kind) { return int(kind); }

// Any text other than "user" reads as Declared. Only 'declared' and 'user' rows are selected where
// this is used.
TRelationKind kindFromText(const QString& text)
{
    return text == u"user" ? TRelationKind::User : TRelationKind::Declared;
}

void ensureRelationTable(QSqlDatabase db)
{
    if (HasRelationTable(db))
        return;
    QSqlQuery q(db);
    SqlExec(q, QString::fromUtf8(kRelationInfoCreateSql));
}

// A relation of one column, of the kind the user keeps by hand ('user', 'rejected').
void insertOneColumnRelation(QSqlDatabase db, const char* kind, const QString& table, const QString& column,
                             const QString& refTable, const QString& refColumn)
{
    // The transaction opens before the check and create, so the table and its first row are
    // committed together.
    TSqlTransaction tx(db, TSqlTransaction::TMode::Immediate);
    ensureRelationTable(db);
    QSqlQuery q(db);
    // Rows kept by hand always have one column, KeyOrder 1 and no RefSchema, so they are local
    // one-column links.
    SqlExec(q,
            QStringLiteral("insert into RelationInfo (Kind, TableName, ConstraintName, KeyOrder, FieldName, RefSchema, "
                           "RefTableName, RefFieldName, UpdateRule, DeleteRule) "
                           "values (:kind, :t, '', 1, :c, '', :rt, :rc, '', '')"),
            {{QStringLiteral(":kind"), QString::fromLatin1(kind)}, {QStringLiteral(":t"), table}, {QStringLiteral(":c"), column},
             {QStringLiteral(":rt"), refTable}, {QStringLiteral(":rc"), refColumn}});
    tx.Commit();
}

// Only one-column, local relations can match. A declared key of two columns never equals a single
// pair.
bool sameRelation(const TRelation& r, const QString& table, const QString& column, const QString& refTable,
                  const QString& refColumn)
{
    return r.TableName == table && r.FieldNames == QStringList{column} && r.RefSchema.isEmpty() &&
           r.RefTableName == refTable && r.RefFieldNames == QStringList{refColumn};
}
} // namespace

TSchemaModel ReadSchemaModel(QSqlDatabase db)
{
    // Read on SQLite's own handle: a large file has a row per column, and the driver's per-value
    // conversions would cost more than the reading.
    QHash<QString, QList<TSchemaColumn>> columns;
    QSet<QString> fieldTables;
    {
        // The rows come table by table: the list is looked up once per table.
        TRawStatement q(db, "select TableName, FieldName, FieldType, IsPK from FieldInfo "
                            "order by TableName, FieldOrderNum, FieldID");
        QString table;
        QList<TSchemaColumn>* list = nullptr;
        // The rows are sorted by TableName, so each table's columns come together. `list` is
        // looked up again only when the name changes, which is also the only moment the hash can
        // grow, so the pointer is never used after an insert.
        while (q.Next()) {
            const QString name = q.Text(0);
            if (!list || name != table) {
                table = name;
                list = &columns[table];
                fieldTables.insert(table);
            }
            // The grid lets the user type any mark; a blank one is no key.
            list->append({q.Text(1), q.Text(2), !q.Text(3).trimmed().isEmpty()});
        }
    }
    return AssembleSchemaModel(ReadTableRows(db), fieldTables, columns);
}

QList<std::pair<QString, QString>> ReadTableRows(QSqlDatabase db)
{
    QList<std::pair<QString, QString>> rows;
    // With duplicate names, TableID order decides which row comes first, and AssembleSchemaModel
    // keeps only that one.
    TRawStatement q(db, "select TableName, TableComment from TableInfo order by TableName, TableID");
    while (q.Next())
        rows.append({q.Text(0), q.Text(1)});
    return rows;
}

TSchemaModel AssembleSchemaModel(const QList<std::pair<QString, QString>>& tableRows, const QSet<QString>& fieldTables,
                                 const QHash<QString, QList<TSchemaColumn>>& columns)
{
    TSchemaModel model;
    QSet<QString> claimed;
    for (const auto& [name, remark] : tableRows) {
        // A name already placed keeps its first row and remark.
        if (model.Index.contains(name))
            continue;
        // A file not yet healed keeps a long table name cut in FieldInfo.
        const QString fieldName = FieldInfoTableName(name, fieldTables);
        // Marks the FieldInfo name as used so that the orphan pass below does not add it a second
        // time.
        claimed.insert(fieldName);
        model.Index.insert(name, model.Tables.size());
        model.Tables.append({name, remark, columns.value(fieldName)});
    }
    // Columns whose table has no TableInfo row (a grid row typed under a new name) still count.
    QStringList orphans;
    for (const QString& t : fieldTables)
        if (!claimed.contains(t) && !model.Index.contains(t))
            orphans << t;
    // Orphans are sorted and placed after all TableInfo tables, so their Index positions continue
    // from Tables.size().
    orphans.sort();
    for (const QString& t : orphans) {
        model.Index.insert(t, model.Tables.size());
        model.Tables.append({t, {}, columns.value(t)});
    }
    return model;
}

namespace {
bool hasTable(QSqlDatabase db, const QString& name)
{
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select 1 from sqlite_master where type='table' and name=:n"), {{QStringLiteral(":n"), name}});
    const bool found = SqlNext(q);
    // finish() ends the read so the statement does not stay active while the caller runs more
    // statements on the same connection.
    q.finish();
    return found;
}
} // namespace

bool HasRelationTable(QSqlDatabase db) { return hasTable(db, QStringLiteral("RelationInfo")); }

QList<TRelation> ReadStoredRelations(QSqlDatabase db)
{
    QList<TRelation> out;
    if (!HasRelationTable(db))
        return out;
    // A declared key of several columns is stored one row per column under its constraint name;
    // a user relation is one row of its own. A file of many tables holds tens of thousands.
    TRawStatement q(db, "select Kind, TableName, ConstraintName, FieldName, RefSchema, RefTableName, RefFieldName, "
                        "UpdateRule, DeleteRule from RelationInfo where Kind in ('declared', 'user') order by Kind, RelationID");
    QHash<QString, qsizetype> declared;  // table + constraint → position in out
    while (q.Next()) {
        const TRelationKind kind = kindFromText(q.Text(0));
        const QString table = q.Text(1);
        const QString constraint = q.Text(2);
        const QString field = q.Text(3), refTable = q.Text(5), refField = q.Text(6);
        // A row without both ends (written by another program, or damaged) links nothing; it must
        // not cost the user the rest of the list or the diagram.
        if (table.trimmed().isEmpty() || field.isEmpty() || refTable.trimmed().isEmpty() || refField.isEmpty())
            continue;
        if (kind == TRelationKind::Declared) {
            // A declared key is found again by its table and constraint name. User rows skip this
            // branch, so each user row stays a relation of its own.
            const QString key = table + QChar(0) + constraint;
            const auto it = declared.constFind(key);
            if (it != declared.cend()) {
                out[*it].FieldNames << field;
                out[*it].RefFieldNames << refField;
                continue;
            }
            // out.size() is the position the relation appended below will take.
            declared.insert(key, out.size());
        }
        TRelation r;
        r.Kind = kind;
        r.TableName = table;
        r.ConstraintName = constraint;
        r.FieldNames << field;
        r.RefSchema = q.Text(4);
        r.RefTableName = refTable;
        r.RefFieldNames << refField;
        r.UpdateRule = q.Text(7);
        r.DeleteRule = q.Text(8);
        out << r;
    }
    return out;
}


namespace {
QString linkKey(const QString& table, const QString& column, const QString& refTable, const QString& refColumn)
{
    return table + QChar(0) + column + QChar(0) + refTable + QChar(0) + refColumn;
}

QString linkKey(const TRelation& r)
{
    // A key of several columns joins its names with commas. The reference uses its title, so an
    // outside "schema.table" never matches a local rejected link.
    return linkKey(r.TableName, r.FieldNames.join(u','), r.RefTableTitle(), r.RefFieldNames.join(u','));
}

void sortRelations(QList<TRelation>& all)
{
    // The sort is stable, so relations equal in table, kind and columns keep the order they came
    // in.
    std::stable_sort(all.begin(), all.end(), [](const TRelation& a, const TRelation& b) {
        if (a.TableName != b.TableName)
            return a.TableName < b.TableName;
        if (a.Kind != b.Kind)
            return kindRank(a.Kind) < kindRank(b.Kind);
        return a.FieldNames < b.FieldNames;
    });
}
} // namespace

// Rejection filters only the inferred links. A stored relation with the same ends stays. Inference
// itself already skips columns that a one-column stored relation starts from.
QList<TRelation> MergeRelations(QList<TRelation> stored, const QList<TRelation>& inferred, const QList<TRelation>& rejected)
{
    QSet<QString> rejectedKeys;
    for (const TRelation& r : rejected)
        rejectedKeys.insert(linkKey(r));
    for (const TRelation& r : inferred)
        if (!rejectedKeys.contains(linkKey(r)))
            stored << r;
    sortRelations(stored);
    return stored;
}

QList<TRelation> ReadRelations(QSqlDatabase db, const TSchemaModel& schema, bool withInferred)
{
    const QList<TRelation> stored = ReadStoredRelations(db);
    if (!withInferred)
        return MergeRelations(stored, {}, {});
    return MergeRelations(stored, InferRelations(schema, stored), ReadRejectedRelations(db));
}

QList<TRelation> ReadRejectedRelations(QSqlDatabase db)
{
    QList<TRelation> out;
    if (!HasRelationTable(db))
        return out;
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select TableName, FieldName, RefTableName, RefFieldName from RelationInfo "
                              "where Kind='rejected' order by RelationID"));
    while (SqlNext(q)) {
        TRelation r;
        r.Kind = TRelationKind::Rejected;
        r.TableName = q.value(0).toString();
        r.FieldNames << q.value(1).toString();
        r.RefTableName = q.value(2).toString();
        r.RefFieldNames << q.value(3).toString();
        out << r;
    }
    q.finish();
    sortRelations(out);
    return out;
}

void RejectInferredRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                            const QString& refColumn)
{
    const QString what = QStringLiteral("%1.%2 → %3.%4").arg(table, column, refTable, refColumn);
    const QString key = linkKey(table, column, refTable, refColumn);
    // Matches on kind as well as on ends, so one list can answer for both declared and user links.
    const auto has = [&](const QList<TRelation>& list, TRelationKind kind) {
        return std::any_of(list.cbegin(), list.cend(), [&](const TRelation& r) { return r.Kind == kind && linkKey(r) == key; });
    };
    // The checks run in order: already rejected, declared, hand-made, and only then whether the
    // rules still infer the link now.
    if (has(ReadRejectedRelations(db), TRelationKind::Rejected))
        throw ZorlinError(QStringLiteral("关系 %1 已经否决过了").arg(what));
    const QList<TRelation> stored = ReadStoredRelations(db);
    if (has(stored, TRelationKind::Declared))
        throw ZorlinError(QStringLiteral("关系 %1 是数据库声明的外键，不能否决").arg(what));
    if (has(stored, TRelationKind::User))
        throw ZorlinError(QStringLiteral("关系 %1 是手工添加的关系，不能否决，可以删除它").arg(what));
    // The schema and the inference are computed fresh, so only a link the rules produce for the
    // current file can be rejected.
    if (!has(InferRelations(ReadSchemaModel(db), stored), TRelationKind::Inferred))
        throw ZorlinError(QStringLiteral("没有推断出关系 %1").arg(what));
    insertOneColumnRelation(db, "rejected", table, column, refTable, refColumn);
}

void UnrejectRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                      const QString& refColumn)
{
    const QList<TRelation> rejected = ReadRejectedRelations(db);
    const QString key = linkKey(table, column, refTable, refColumn);
    // Nothing is deleted unless a rejected row with exactly these ends exists.
    if (std::none_of(rejected.cbegin(), rejected.cend(), [&](const TRelation& r) { return linkKey(r) == key; }))
        throw ZorlinError(QStringLiteral("关系 %1.%2 → %3.%4 没有被否决").arg(table, column, refTable, refColumn));
    TSqlTransaction tx(db, TSqlTransaction::TMode::Immediate);
    QSqlQuery q(db);
    SqlExec(q,
            QStringLiteral("delete from RelationInfo where Kind='rejected' and TableName=:t and FieldName=:c "
                           "and RefTableName=:rt and RefFieldName=:rc"),
            {{QStringLiteral(":t"), table}, {QStringLiteral(":c"), column}, {QStringLiteral(":rt"), refTable},
             {QStringLiteral(":rc"), refColumn}});
    tx.Commit();
}

// A subject area is the text up to and including a table name's first underscore, shared by at
// least three tables but not by all of them. With tables sys_user, sys_dept, sys_role and log,
// "sys_" maps each of the three. If every table began with "wp_", there would be no area. Names
// like "_x" or "x_" give no prefix.
QHash<QString, QString> SubjectAreaPrefixes(const TSchemaModel& schema)
{
    QHash<QString, QStringList> byPrefix;
    for (const TSchemaTable& t : schema.Tables) {
        const qsizetype cut = t.Name.indexOf(u'_');
        if (cut > 0 && cut + 1 < t.Name.size())
            byPrefix[t.Name.left(cut + 1)] << t.Name;
    }
    QHash<QString, QString> out;
    for (auto it = byPrefix.cbegin(); it != byPrefix.cend(); ++it)
        if (it->size() >= 3 && it->size() < schema.Tables.size())
            for (const QString& t : *it)
                out.insert(t, it.key());
    return out;
}

QHash<QString, QString> ReadSubjectAreaNames(QSqlDatabase db)
{
    QHash<QString, QString> out;
    if (!hasTable(db, QStringLiteral("SubjectArea")))
        return out;
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select Prefix, Name from SubjectArea"));
    while (SqlNext(q))
        if (!q.value(1).toString().isEmpty())
            out.insert(q.value(0).toString(), q.value(1).toString());
    q.finish();
    return out;
}

void NameSubjectArea(QSqlDatabase db, const QString& prefix, const QString& name)
{
    const QHash<QString, QString> areas = SubjectAreaPrefixes(ReadSchemaModel(db));
    // The prefix must be one of the map's values, that is, an area SubjectAreaPrefixes finds in
    // the current schema.
    if (std::find(areas.cbegin(), areas.cend(), prefix) == areas.cend())
        throw ZorlinError(QStringLiteral("没有以 %1 开头的一组表（至少三个表共用的前缀才成组）").arg(prefix));
    const QString text = name.simplified();
    // The limit counts UTF-16 units after simplified() folds the spaces. An empty name deletes the
    // row instead of storing it.
    if (text.size() > kAreaNameChars)
        throw ZorlinError(QStringLiteral("分组名称最长 %1 个字符").arg(kAreaNameChars));
    TSqlTransaction tx(db, TSqlTransaction::TMode::Immediate);
    QSqlQuery q(db);
    // Checked inside the transaction, so creating the table and writing the row are committed
    // together.
    if (!hasTable(db, QStringLiteral("SubjectArea")))
        SqlExec(q, QString::fromUtf8(kSubjectAreaCreateSql));
    if (text.isEmpty())
        SqlExec(q, QStringLiteral("delete from SubjectArea where Prefix=:p"), {{QStringLiteral(":p"), prefix}});
    else
        SqlExec(q, QStringLiteral("insert or replace into SubjectArea (Prefix, Name) values (:p, :n)"),
                {{QStringLiteral(":p"), prefix}, {QStringLiteral(":n"), text}});
    tx.Commit();
}

QList<TRelation> RelationsOfTable(const QList<TRelation>& relations, const QString& tableName)
{
    QList<TRelation> out;
    for (const TRelation& r : relations)
        if (r.TableName == tableName || (!r.IsOutside() && r.RefTableName == tableName))
            out << r;
    return out;
}

// Breadth-first by rings. The table comes first, then each ring sorted by name, and no table
// appears twice. With depth 1 and links A→B and C→A, the result is [A, B, C]. Outside targets
// appear by their "schema.table" title and are never followed further, since no links start from
// them.
QStringList TableNeighbourhood(const QList<TRelation>& relations, const QString& tableName, int depth)
{
    if (depth <= 0)
        return {tableName};
    QHash<QString, QStringList> links;
    for (const TRelation& r : relations) {
        const QString ref = r.RefTableTitle();
        links[r.TableName] << ref;
        if (!r.IsOutside())
            links[ref] << r.TableName;
    }
    QStringList found{tableName};
    QSet<QString> seen{tableName};
    QStringList ring{tableName};
    for (int d = 0; d < depth && !ring.isEmpty(); ++d) {
        QStringList next;
        for (const QString& t : std::as_const(ring))
            for (const QString& n : links.value(t))
                if (!seen.contains(n)) {
                    seen.insert(n);
                    next << n;
                }
        next.sort();
        found << next;
        ring = next;
    }
    return found;
}

void AddUserRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                     const QString& refColumn)
{
    const TSchemaModel schema = ReadSchemaModel(db);
    // Both ends must exist with their columns. A table may point at itself, as in a tree, but not
    // a column at itself.
    for (const auto& [t, c] : {std::pair{table, column}, std::pair{refTable, refColumn}}) {
        const TSchemaTable* found = schema.Find(t);
        if (!found)
            throw ZorlinError(QStringLiteral("表 [%1] 不存在").arg(t));
        if (!found->HasColumn(c))
            throw ZorlinError(QStringLiteral("表 [%1] 没有列 [%2]").arg(t, c));
    }
    if (table == refTable && column == refColumn)
        throw ZorlinError(QStringLiteral("一列不能关联到它自己"));
    const QList<TRelation> stored = ReadStoredRelations(db);
    // Compared with the stored declared and user links, but not with inferred ones, so a hand-made
    // link may repeat an inferred one.
    for (const TRelation& r : stored)
        if (sameRelation(r, table, column, refTable, refColumn))
            throw ZorlinError(QStringLiteral("关系 %1.%2 → %3.%4 已经存在").arg(table, column, refTable, refColumn));
    insertOneColumnRelation(db, "user", table, column, refTable, refColumn);
}

void RemoveUserRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                        const QString& refColumn)
{
    const QString what = QStringLiteral("%1.%2 → %3.%4").arg(table, column, refTable, refColumn);
    const QList<TRelation> stored = ReadStoredRelations(db);
    const bool isUser = std::any_of(stored.cbegin(), stored.cend(), [&](const TRelation& r) {
        return r.Kind == TRelationKind::User && sameRelation(r, table, column, refTable, refColumn);
    });
    // When no hand-made link matches, the error tells a declared key apart from a link that does
    // not exist.
    if (!isUser) {
        const bool isDeclared = std::any_of(stored.cbegin(), stored.cend(), [&](const TRelation& r) {
            return r.Kind == TRelationKind::Declared && sameRelation(r, table, column, refTable, refColumn);
        });
        if (isDeclared)
            throw ZorlinError(QStringLiteral("关系 %1 是数据库声明的外键，只能删除手工添加的关系").arg(what));
        throw ZorlinError(QStringLiteral("没有手工添加的关系 %1").arg(what));
    }
    TSqlTransaction tx(db, TSqlTransaction::TMode::Immediate);
    QSqlQuery q(db);
    // RefSchema may be NULL or empty on a local link. Every matching user row is deleted, so
    // duplicates go at once.
    SqlExec(q,
            QStringLiteral("delete from RelationInfo where Kind='user' and TableName=:t and FieldName=:c "
                           "and RefTableName=:rt and RefFieldName=:rc and coalesce(RefSchema, '')=''"),
            {{QStringLiteral(":t"), table}, {QStringLiteral(":c"), column}, {QStringLiteral(":rt"), refTable},
             {QStringLiteral(":rc"), refColumn}});
    tx.Commit();
}

// All declared rows are replaced inside one transaction. User and rejected rows are left as they
// are.
void ReplaceDeclaredRelations(QSqlDatabase db, const QList<TRelation>& declared)
{
    TSqlTransaction tx(db, TSqlTransaction::TMode::Immediate);
    ensureRelationTable(db);
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("delete from RelationInfo where Kind='declared'"));
    SqlPrepare(q, QStringLiteral("insert into RelationInfo (Kind, TableName, ConstraintName, KeyOrder, FieldName, RefSchema, "
                                 "RefTableName, RefFieldName, UpdateRule, DeleteRule) "
                                 "values ('declared', :t, :k, :o, :c, :rs, :rt, :rc, :u, :d)"));
    for (const TRelation& r : declared) {
        // One row per column, with KeyOrder counting from 1 in the relation's key order. The
        // statement is prepared once and run for each row.
        for (qsizetype i = 0; i < r.FieldNames.size(); ++i) {
            q.bindValue(QStringLiteral(":t"), r.TableName);
            q.bindValue(QStringLiteral(":k"), r.ConstraintName);
            q.bindValue(QStringLiteral(":o"), qint64(i + 1));
            q.bindValue(QStringLiteral(":c"), r.FieldNames.at(i));
            q.bindValue(QStringLiteral(":rs"), r.RefSchema);
            q.bindValue(QStringLiteral(":rt"), r.RefTableName);
            // value(i) gives an empty string where RefFieldNames is shorter than FieldNames.
            q.bindValue(QStringLiteral(":rc"), r.RefFieldNames.value(i));
            q.bindValue(QStringLiteral(":u"), r.UpdateRule);
            q.bindValue(QStringLiteral(":d"), r.DeleteRule);
            SqlExec(q);
        }
    }
    tx.Commit();
}
