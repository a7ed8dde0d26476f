#include "relations/Relations.h"

#include "store/FieldQuery.h"
#include "store/RawStatement.h"
#include "store/SqlKit.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>

const char* const kRelationInfoCreateSql =
    "CREATE TABLE [RelationInfo] ([RelationID] INTEGER PRIMARY KEY, [Kind] CHAR(10), [TableName] CHAR(64), "
    "[ConstraintName] CHAR(64), [KeyOrder] INTEGER, [FieldName] CHAR(64), [RefSchema] CHAR(64), "
    "[RefTableName] CHAR(64), [RefFieldName] CHAR(64), [UpdateRule] CHAR(20), [DeleteRule] CHAR(20));";

const char* const kSubjectAreaCreateSql = "CREATE TABLE [SubjectArea] ([Prefix] CHAR(64) PRIMARY KEY, [Name] CHAR(100));";

namespace {

// The longest frame name: a label, not a remark.
constexpr qsizetype kAreaNameChars = 40;

int kindRank(TRelationKind kind) { return int(kind); }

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
    TSqlTransaction tx(db, TSqlTransaction::TMode::Immediate);
    ensureRelationTable(db);
    QSqlQuery q(db);
    SqlExec(q,
            QStringLiteral("insert into RelationInfo (Kind, TableName, ConstraintName, KeyOrder, FieldName, RefSchema, "
                           "RefTableName, RefFieldName, UpdateRule, DeleteRule) "
                           "values (:kind, :t, '', 1, :c, '', :rt, :rc, '', '')"),
            {{QStringLiteral(":kind"), QString::fromLatin1(kind)}, {QStringLiteral(":t"), table}, {QStringLiteral(":c"), column},
             {QStringLiteral(":rt"), refTable}, {QStringLiteral(":rc"), refColumn}});
    tx.Commit();
}

// Snake case of a camel-case stem: "orderItem" → "order_item".
QString snakeCase(const QString& camel)
{
    QString out;
    for (qsizetype i = 0; i < camel.size(); ++i) {
        const QChar c = camel.at(i);
        if (c.isUpper() && i > 0)
            out += u'_';
        out += c.toLower();
    }
    return out;
}

// The stem X of `X_id`, `XId` or `XID`; empty when the name is none of these.
QStringList nameStems(const QString& column)
{
    if (column.size() > 3 && column.endsWith(QLatin1String("_id"), Qt::CaseInsensitive))
        return {column.left(column.size() - 3)};
    if (column.size() > 2 && (column.endsWith(QLatin1String("Id")) || column.endsWith(QLatin1String("ID")))) {
        // The stem must end in a small letter or digit: "userId" and "userID", not "UUID" or "PAID".
        const QChar last = column.at(column.size() - 3);
        if (last.isLower() || last.isDigit()) {
            const QString stem = column.left(column.size() - 2);
            const QString snake = snakeCase(stem);
            return snake.compare(stem, Qt::CaseInsensitive) == 0 ? QStringList{stem} : QStringList{stem, snake};
        }
    }
    return {};
}

QStringList tableCandidates(const QString& stem)
{
    QStringList names{stem, stem + u's', stem + QLatin1String("es")};
    if (stem.endsWith(u'y', Qt::CaseInsensitive))
        names << stem.left(stem.size() - 1) + QLatin1String("ies");
    return names;
}

bool sameRelation(const TRelation& r, const QString& table, const QString& column, const QString& refTable,
                  const QString& refColumn)
{
    return r.TableName == table && r.FieldNames == QStringList{column} && r.RefSchema.isEmpty() &&
           r.RefTableName == refTable && r.RefFieldNames == QStringList{refColumn};
}
} // namespace

QString RelationKindText(TRelationKind kind)
{
    switch (kind) {
    case TRelationKind::Declared: return QStringLiteral("declared");
    case TRelationKind::User: return QStringLiteral("user");
    case TRelationKind::Inferred: return QStringLiteral("inferred");
    case TRelationKind::Rejected: return QStringLiteral("rejected");
    }
    return {};
}

QString TRelation::RefTableTitle() const
{
    return RefSchema.isEmpty() ? RefTableName : RefSchema + u'.' + RefTableName;
}

QString TSchemaTable::SinglePrimaryKey() const
{
    QString key;
    for (const TSchemaColumn& c : Columns) {
        if (!c.IsPK)
            continue;
        if (!key.isEmpty())
            return {};
        key = c.Name;
    }
    return key;
}

bool TSchemaTable::HasColumn(const QString& name) const
{
    return std::any_of(Columns.cbegin(), Columns.cend(), [&](const TSchemaColumn& c) { return c.Name == name; });
}

const TSchemaTable* TSchemaModel::Find(const QString& name) const
{
    const auto it = Index.constFind(name);
    return it == Index.cend() ? nullptr : &Tables.at(*it);
}

TSchemaModel ReadSchemaModel(QSqlDatabase db)
{
    // Read on SQLite's own handle: a large file has a row per column, and the driver's per-value
    // conversions would cost more than the reading.
    QHash<QString, QList<TSchemaColumn>> columns;
    QStringList fieldTables;
    {
        TRawStatement q(db, "select TableName, FieldName, FieldType, IsPK from FieldInfo "
                            "order by TableName, FieldOrderNum, FieldID");
        QString table;
        QList<TSchemaColumn>* list = nullptr;
        while (q.Next()) {
            // The rows come table by table: the list is looked up once per table.
            const QString name = q.Text(0);
            if (!list || name != table) {
                table = name;
                auto it = columns.find(table);
                if (it == columns.end()) {
                    it = columns.insert(table, {});
                    fieldTables << table;
                }
                list = &*it;
            }
            // The grid lets the user type any mark; a blank one is no key.
            list->append({q.Text(1), q.Text(2), !q.Text(3).trimmed().isEmpty()});
        }
    }

    TSchemaModel model;
    QSet<QString> claimed;
    TRawStatement q(db, "select TableName, TableComment from TableInfo order by TableName, TableID");
    while (q.Next()) {
        const QString name = q.Text(0);
        if (model.Index.contains(name))
            continue;
        // A file not yet healed keeps a long table name cut in FieldInfo.
        const QString fieldName = FieldInfoTableName(name, columns);
        claimed.insert(fieldName);
        model.Index.insert(name, model.Tables.size());
        model.Tables.append({name, q.Text(1), columns.value(fieldName)});
    }
    // Columns whose table has no TableInfo row (a grid row typed under a new name) still count.
    QStringList orphans;
    for (const QString& t : fieldTables)
        if (!claimed.contains(t) && !model.Index.contains(t))
            orphans << t;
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
    // a user relation is one row of its own.
    TRawStatement q(db, "select Kind, TableName, ConstraintName, FieldName, RefSchema, RefTableName, RefFieldName, "
                        "UpdateRule, DeleteRule from RelationInfo where Kind in ('declared', 'user') "
                        "order by Kind, RelationID");
    QHash<QString, qsizetype> declared;  // table + constraint → position in out
    while (q.Next()) {
        const TRelationKind kind = kindFromText(q.Text(0));
        const QString table = q.Text(1);
        const QString constraint = q.Text(2);
        // A row without both ends (written by another program, or damaged) links nothing; it must
        // not cost the user the rest of the list or the diagram.
        if (table.trimmed().isEmpty() || q.Text(3).isEmpty() || q.Text(5).trimmed().isEmpty() ||
            q.Text(6).isEmpty())
            continue;
        if (kind == TRelationKind::Declared) {
            const QString key = table + QChar(0) + constraint;
            const auto it = declared.constFind(key);
            if (it != declared.cend()) {
                out[*it].FieldNames << q.Text(3);
                out[*it].RefFieldNames << q.Text(6);
                continue;
            }
            declared.insert(key, out.size());
        }
        TRelation r;
        r.Kind = kind;
        r.TableName = table;
        r.ConstraintName = constraint;
        r.FieldNames << q.Text(3);
        r.RefSchema = q.Text(4);
        r.RefTableName = q.Text(5);
        r.RefFieldNames << q.Text(6);
        r.UpdateRule = q.Text(7);
        r.DeleteRule = q.Text(8);
        out << r;
    }
    return out;
}

namespace {
// 1 whole numbers, 2 text, 3 bytes, 4 decimals, 5 and up any other type by its first word; 0 when
// the type is not known, which matches any.
int typeFamily(const QString& type)
{
    QString base;
    for (const QChar c : type.trimmed()) {
        if (!c.isLetter())
            break;
        base += c.toLower();
    }
    if (base.isEmpty())
        return 0;
    static const QSet<QString> whole{"tinyint", "smallint", "mediumint", "int", "integer", "bigint", "serial"};
    static const QSet<QString> text{"char", "varchar", "tinytext", "text", "mediumtext", "longtext", "nchar", "nvarchar"};
    static const QSet<QString> bytes{"binary", "varbinary"};
    if (whole.contains(base))
        return 1;
    if (text.contains(base))
        return 2;
    if (bytes.contains(base))
        return 3;
    if (base == u"decimal" || base == u"numeric")
        return 4;
    return 5 + int(qHash(base) % 1000);
}

bool sameTypeFamily(const QString& a, const QString& b)
{
    const int fa = typeFamily(a), fb = typeFamily(b);
    return fa == 0 || fb == 0 || fa == fb;
}

QString keyType(const TSchemaTable& t, const QString& key)
{
    for (const TSchemaColumn& c : t.Columns)
        if (c.Name == key)
            return c.Type;
    return {};
}

// The tables the names of a schema can lead to: exact name first, then without regard to case;
// and the prefixes ("sys_", "oms_") that at least two tables share.
class TTableFinder {
public:
    explicit TTableFinder(const TSchemaModel& schema) : m_schema(schema)
    {
        QHash<QString, int> prefixCount;
        for (const TSchemaTable& t : schema.Tables) {
            if (!m_byLowerName.contains(t.Name.toLower()))
                m_byLowerName.insert(t.Name.toLower(), &t);
            for (const QString& p : ownPrefixes(t.Name))
                ++prefixCount[p.toLower()];
        }
        for (auto it = prefixCount.cbegin(); it != prefixCount.cend(); ++it)
            if (*it >= 2)
                m_sharedPrefixes << it.key();
        m_sharedPrefixes.sort();
    }

    // "infra_file" → "infra_file_", "infra_": the table's own leading words, longest first.
    static QStringList ownPrefixes(const QString& table)
    {
        QStringList out{table + u'_'};
        for (qsizetype i = table.size() - 2; i > 0; --i)
            if (table.at(i) == u'_')
                out << table.left(i + 1);
        return out;
    }

    // A table named `stem` or one of its plurals with a one-column key of the column's type family.
    const TSchemaTable* Named(const QString& stem, const TSchemaColumn& column) const
    {
        for (const QString& candidate : tableCandidates(stem)) {
            const TSchemaTable* t = m_schema.Find(candidate);
            if (!t)
                t = m_byLowerName.value(candidate.toLower());
            if (t) {
                const QString key = t->SinglePrimaryKey();
                return !key.isEmpty() && sameTypeFamily(column.Type, keyType(*t, key)) ? t : nullptr;
            }
        }
        return nullptr;
    }

    // Nearest first: the source table's own prefixes, the stem alone, then a prefix several tables
    // share when exactly one such table matches.
    const TSchemaTable* ForStem(const QString& stem, const TSchemaTable& source, const TSchemaColumn& column, QString* rule) const
    {
        for (const QString& p : ownPrefixes(source.Name))
            if (const TSchemaTable* t = Named(p + stem, column)) {
                *rule = QStringLiteral("prefix");
                return t;
            }
        if (const TSchemaTable* t = Named(stem, column)) {
            *rule = QStringLiteral("name");
            return t;
        }
        const TSchemaTable* only = nullptr;
        for (const QString& p : m_sharedPrefixes) {
            const TSchemaTable* t = Named(p + stem, column);
            if (!t || t == only)
                continue;
            if (only)
                return nullptr;  // two candidates: no guess
            only = t;
        }
        if (only)
            *rule = QStringLiteral("prefix");
        return only;
    }

private:
    const TSchemaModel& m_schema;
    QHash<QString, const TSchemaTable*> m_byLowerName;
    QStringList m_sharedPrefixes;
};
} // namespace

namespace {
// `X_parent` in the table of the Xs (`wp_comments.comment_parent`).
bool namesOwnParent(const TSchemaTable& table, const QString& lowerColumn)
{
    if (!lowerColumn.endsWith(QLatin1String("_parent")) || lowerColumn.size() <= 7)
        return false;
    const QString x = lowerColumn.left(lowerColumn.size() - 7);
    const QString name = table.Name.toLower();
    return name.endsWith(x) || name.endsWith(x + u's') || name.endsWith(x + QLatin1String("es"));
}

// Key names that many tables share by habit and so name no table: a column called like this points
// nowhere in particular.
bool genericKeyName(const QString& lower)
{
    static const QSet<QString> words{"id",     "code",   "name",  "type",  "no",     "num",    "number", "key",
                                     "uuid",   "guid",   "status", "state", "value",  "title",  "sort",   "seq",
                                     "version", "level", "kind",   "flag",  "remark", "remarks", "memo",  "description",
                                     "date",   "time",   "year",   "month", "day",    "count",  "amount", "price",
                                     "parent", "pid",    "sn",     "tag",   "label",  "url",    "path",   "email"};
    return words.contains(lower);
}

// The tables known by their one-column key: the key's name ("emp_no") and the table's name joined
// with it ("countrycode", "country_code") lead to the table, each only where one table answers.
class TKeyFinder {
public:
    explicit TKeyFinder(const TSchemaModel& schema)
    {
        for (const TSchemaTable& t : schema.Tables) {
            const QString key = t.SinglePrimaryKey();
            if (key.isEmpty())
                continue;
            const QString lowerKey = key.toLower();
            m_byKey[lowerKey] << &t;
            const QString lower = t.Name.toLower();
            QStringList stems{lower};
            if (lower.endsWith(QLatin1String("ies")))
                stems << lower.left(lower.size() - 3) + u'y';
            else if (lower.endsWith(QLatin1String("es")))
                stems << lower.left(lower.size() - 2) << lower.left(lower.size() - 1);
            else if (lower.endsWith(u's'))
                stems << lower.left(lower.size() - 1);
            // "country" + "code": only for a key of its own words, so that every table with an
            // `id` does not claim the names "<table>id" the stem rules judge already.
            if (!lowerKey.isEmpty() && lowerKey != u"id")
                for (const QString& stem : std::as_const(stems))
                    for (const QString& joined : {stem + lowerKey, stem + u'_' + lowerKey})
                        if (!m_byTableKey.value(joined).contains(&t))
                            m_byTableKey[joined] << &t;
        }
    }

    // Rule "key": the column has the name of another table's key (`dept_emp.emp_no` →
    // `employees.emp_no`). Not for the table's own key, where the two tables would point at each
    // other.
    const TSchemaTable* SameName(const TSchemaTable& source, const TSchemaColumn& column) const
    {
        const QString lower = column.Name.toLower();
        if (genericKeyName(lower) || source.SinglePrimaryKey() == column.Name)
            return nullptr;
        return only(m_byKey.value(lower), source, column, false);
    }

    // Rule "table-key": the column is a table's name and its key's (`city.CountryCode` →
    // `country.Code`).
    const TSchemaTable* TableAndKey(const TSchemaTable& source, const TSchemaColumn& column) const
    {
        return only(m_byTableKey.value(column.Name.toLower()), source, column, true);
    }

    // Rule "key-suffix": the column ends, at a word's start, in another table's key of six
    // characters or more (`salesRepEmployeeNumber` → `employees.employeeNumber`); the longest
    // such ending wins.
    const TSchemaTable* KeySuffix(const TSchemaTable& source, const TSchemaColumn& column) const
    {
        const QString& name = column.Name;
        if (source.SinglePrimaryKey() == name)
            return nullptr;
        for (qsizetype p = 1; p + 6 <= name.size(); ++p) {
            const bool wordStart = name.at(p - 1) == u'_' || (name.at(p).isUpper() && name.at(p - 1).isLower());
            if (!wordStart)
                continue;
            const QString ending = name.mid(p).toLower();
            if (genericKeyName(ending))
                continue;
            const auto it = m_byKey.constFind(ending);
            if (it != m_byKey.cend())
                return only(*it, source, column, true);
        }
        return nullptr;
    }

private:
    // The one table of `tables` whose key is of the column's type family; none when there are two.
    static const TSchemaTable* only(const QList<const TSchemaTable*>& tables, const TSchemaTable& source,
                                    const TSchemaColumn& column, bool sourceMayBeTarget)
    {
        const TSchemaTable* found = nullptr;
        for (const TSchemaTable* t : tables) {
            if (t == &source && !sourceMayBeTarget)
                continue;
            if (found)
                return nullptr;
            found = t;
        }
        if (!found)
            return nullptr;
        const QString key = found->SinglePrimaryKey();
        if ((found == &source && key == column.Name) || !sameTypeFamily(column.Type, keyType(*found, key)))
            return nullptr;
        return found;
    }

    QHash<QString, QList<const TSchemaTable*>> m_byKey;
    QHash<QString, QList<const TSchemaTable*>> m_byTableKey;
};
} // namespace

QList<TRelation> InferRelations(const TSchemaModel& schema, const QList<TRelation>& stored)
{
    const TTableFinder finder(schema);
    const TKeyFinder keys(schema);
    QSet<QString> covered;
    for (const TRelation& r : stored)
        if (r.FieldNames.size() == 1)
            covered.insert(r.TableName + QChar(0) + r.FieldNames.constFirst());

    QList<TRelation> out;
    for (const TSchemaTable& table : schema.Tables) {
        for (const TSchemaColumn& column : table.Columns) {
            if (covered.contains(table.Name + QChar(0) + column.Name))
                continue;
            const TSchemaTable* target = nullptr;
            QString rule;
            const QString lower = column.Name.toLower();
            if (lower == u"parent_id" || lower == u"pid" || lower == u"parentid" || namesOwnParent(table, lower)) {
                // A tree: the parent is a row of the same table.
                const QString key = table.SinglePrimaryKey();
                if (!key.isEmpty() && key != column.Name && sameTypeFamily(column.Type, keyType(table, key))) {
                    target = &table;
                    rule = QStringLiteral("tree");
                }
            }
            for (const QString& stem : target ? QStringList() : nameStems(column.Name)) {
                target = finder.ForStem(stem, table, column, &rule);
                // Role words in front ("manager_staff", "comment_post"): dropped one by one until a
                // table matches.
                for (qsizetype cut = stem.indexOf(u'_'); !target && cut > 0 && cut + 1 < stem.size();
                     cut = stem.indexOf(u'_', cut + 1)) {
                    target = finder.ForStem(stem.mid(cut + 1), table, column, &rule);
                    if (target)
                        rule = QStringLiteral("role");
                }
                if (target)
                    break;
            }
            // Names that are no `X_id`: the keys of the other tables.
            if (!target && (target = keys.SameName(table, column)))
                rule = QStringLiteral("key");
            if (!target && (target = keys.TableAndKey(table, column)))
                rule = QStringLiteral("table-key");
            if (!target && (target = keys.KeySuffix(table, column)))
                rule = QStringLiteral("key-suffix");
            if (!target)
                continue;
            const QString key = target->SinglePrimaryKey();
            if (key.isEmpty() || (target == &table && key == column.Name))
                continue;
            TRelation r;
            r.Kind = TRelationKind::Inferred;
            r.TableName = table.Name;
            r.FieldNames = {column.Name};
            r.RefTableName = target->Name;
            r.RefFieldNames = {key};
            r.Rule = rule;
            out << r;
        }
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
    return linkKey(r.TableName, r.FieldNames.join(u','), r.RefTableTitle(), r.RefFieldNames.join(u','));
}

void sortRelations(QList<TRelation>& all)
{
    std::stable_sort(all.begin(), all.end(), [](const TRelation& a, const TRelation& b) {
        if (a.TableName != b.TableName)
            return a.TableName < b.TableName;
        if (a.Kind != b.Kind)
            return kindRank(a.Kind) < kindRank(b.Kind);
        return a.FieldNames < b.FieldNames;
    });
}
} // namespace

QList<TRelation> ReadRelations(QSqlDatabase db, const TSchemaModel& schema, bool withInferred)
{
    QList<TRelation> all = ReadStoredRelations(db);
    if (withInferred) {
        QSet<QString> rejected;
        for (const TRelation& r : ReadRejectedRelations(db))
            rejected.insert(linkKey(r));
        for (const TRelation& r : InferRelations(schema, all))
            if (!rejected.contains(linkKey(r)))
                all << r;
    }
    sortRelations(all);
    return all;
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
    const auto has = [&](const QList<TRelation>& list, TRelationKind kind) {
        return std::any_of(list.cbegin(), list.cend(), [&](const TRelation& r) { return r.Kind == kind && linkKey(r) == key; });
    };
    if (has(ReadRejectedRelations(db), TRelationKind::Rejected))
        throw ZorlinError(QStringLiteral("关系 %1 已经否决过了").arg(what));
    const QList<TRelation> stored = ReadStoredRelations(db);
    if (has(stored, TRelationKind::Declared))
        throw ZorlinError(QStringLiteral("关系 %1 是数据库声明的外键，不能否决").arg(what));
    if (has(stored, TRelationKind::User))
        throw ZorlinError(QStringLiteral("关系 %1 是手工添加的关系，不能否决，可以删除它").arg(what));
    if (!has(InferRelations(ReadSchemaModel(db), stored), TRelationKind::Inferred))
        throw ZorlinError(QStringLiteral("没有推断出关系 %1").arg(what));
    insertOneColumnRelation(db, "rejected", table, column, refTable, refColumn);
}

void UnrejectRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                      const QString& refColumn)
{
    const QList<TRelation> rejected = ReadRejectedRelations(db);
    const QString key = linkKey(table, column, refTable, refColumn);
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
    if (std::find(areas.cbegin(), areas.cend(), prefix) == areas.cend())
        throw ZorlinError(QStringLiteral("没有以 %1 开头的一组表（至少三个表共用的前缀才成组）").arg(prefix));
    const QString text = name.simplified();
    if (text.size() > kAreaNameChars)
        throw ZorlinError(QStringLiteral("分组名称最长 %1 个字符").arg(kAreaNameChars));
    TSqlTransaction tx(db, TSqlTransaction::TMode::Immediate);
    QSqlQuery q(db);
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

QStringList TableNeighbourhood(const QList<TRelation>& relations, const QString& tableName, int depth)
{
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
    SqlExec(q,
            QStringLiteral("delete from RelationInfo where Kind='user' and TableName=:t and FieldName=:c "
                           "and RefTableName=:rt and RefFieldName=:rc and coalesce(RefSchema, '')=''"),
            {{QStringLiteral(":t"), table}, {QStringLiteral(":c"), column}, {QStringLiteral(":rt"), refTable},
             {QStringLiteral(":rc"), refColumn}});
    tx.Commit();
}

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
        for (qsizetype i = 0; i < r.FieldNames.size(); ++i) {
            q.bindValue(QStringLiteral(":t"), r.TableName);
            q.bindValue(QStringLiteral(":k"), r.ConstraintName);
            q.bindValue(QStringLiteral(":o"), qint64(i + 1));
            q.bindValue(QStringLiteral(":c"), r.FieldNames.at(i));
            q.bindValue(QStringLiteral(":rs"), r.RefSchema);
            q.bindValue(QStringLiteral(":rt"), r.RefTableName);
            q.bindValue(QStringLiteral(":rc"), r.RefFieldNames.value(i));
            q.bindValue(QStringLiteral(":u"), r.UpdateRule);
            q.bindValue(QStringLiteral(":d"), r.DeleteRule);
            SqlExec(q);
        }
    }
    tx.Commit();
}
