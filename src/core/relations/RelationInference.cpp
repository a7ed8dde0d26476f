// The links that column names suggest: the naming rules of InferRelations, and which column names
// could lead to a given table at all, so that a reader of one table's neighbourhood reads only
// those columns of a large file.
#include "relations/RelationInference.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>

namespace {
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

} // namespace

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

// The type of the table's key column (`key` being its one-column key), not of another column that a
// grid edit may have given the same name.
QString keyType(const TSchemaTable& t, const QString& key)
{
    for (const TSchemaColumn& c : t.Columns)
        if (c.IsPK && c.Name == key)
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

struct TRelationInference::TFinders {
    TTableFinder tables;
    TKeyFinder keys;
};

TRelationInference::TRelationInference(const TSchemaModel& schema, const QList<TRelation>& stored)
    : m_finders(new TFinders{TTableFinder(schema), TKeyFinder(schema)})
{
    for (const TRelation& r : stored)
        if (r.FieldNames.size() == 1)
            m_covered.insert(r.TableName + QChar(0) + r.FieldNames.constFirst());
}

TRelationInference::~TRelationInference() = default;

std::optional<TRelation> TRelationInference::Infer(const TSchemaTable& table, const TSchemaColumn& column) const
{
    if (m_covered.contains(table.Name + QChar(0) + column.Name))
        return std::nullopt;
    const TTableFinder& finder = m_finders->tables;
    const TKeyFinder& keys = m_finders->keys;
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
        for (qsizetype cut = stem.indexOf(u'_'); !target && cut > 0 && cut + 1 < stem.size(); cut = stem.indexOf(u'_', cut + 1)) {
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
        return std::nullopt;
    const QString key = target->SinglePrimaryKey();
    if (key.isEmpty() || (target == &table && key == column.Name))
        return std::nullopt;
    TRelation r;
    r.Kind = TRelationKind::Inferred;
    r.TableName = table.Name;
    r.FieldNames = {column.Name};
    r.RefTableName = target->Name;
    r.RefFieldNames = {key};
    r.Rule = rule;
    return r;
}

QList<TRelation> InferRelations(const TSchemaModel& schema, const QList<TRelation>& stored)
{
    const TRelationInference inference(schema, stored);
    QList<TRelation> out;
    for (const TSchemaTable& table : schema.Tables)
        for (const TSchemaColumn& column : table.Columns)
            if (std::optional<TRelation> r = inference.Infer(table, column))
                out << std::move(*r);
    return out;
}

namespace {
// A table's lower-case name and the forms a column's stem may take for it: the name, and the name
// less a plural ending ("categories" → "category", "boxes" → "box" and "boxe").
QStringList singularForms(const QString& lowerName)
{
    QStringList forms{lowerName};
    if (lowerName.endsWith(QLatin1String("ies")))
        forms << lowerName.left(lowerName.size() - 3) + u'y';
    if (lowerName.endsWith(QLatin1String("es")))
        forms << lowerName.left(lowerName.size() - 2);
    if (lowerName.endsWith(u's'))
        forms << lowerName.left(lowerName.size() - 1);
    return forms;
}

bool asciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool asciiLower(char c) { return c >= 'a' && c <= 'z'; }
} // namespace

// Every rule ends in a lookup of a table by a lower-case name: the stem rules look up a prefix
// ending in "_" (or none), then a stem (or its part after an underscore), then a plural ending;
// the key rules look up a key, a table and its key, or a key that ends the name. So a name can
// lead to a table only where its stem ends in one of the table's name's endings that start after
// an underscore, or the name is (or ends in) the table's key or the table and its key.
TInferenceTargets::TInferenceTargets(const QList<const TSchemaTable*>& tables)
{
    for (const TSchemaTable* t : tables) {
        const QStringList forms = singularForms(t->Name.toLower());
        for (const QString& form : forms) {
            m_stemEnds.insert(form.toUtf8());
            for (qsizetype i = form.indexOf(u'_'); i >= 0 && i + 1 < form.size(); i = form.indexOf(u'_', i + 1))
                m_stemEnds.insert(form.mid(i + 1).toUtf8());
        }
        const QString key = t->SinglePrimaryKey().toLower();
        if (key.isEmpty())
            continue;
        m_names.insert(key.toUtf8());
        if (key.size() >= 6)
            m_longKeys.insert(key.toUtf8());
        for (const QString& form : forms)
            for (const QString& joined : {form + key, form + u'_' + key})
                m_names.insert(joined.toUtf8());
    }
    // Most names of a large file have the size of none of these: they are passed without a lookup.
    for (const QByteArray& name : std::as_const(m_names))
        m_nameSizes.set(size_t(std::min<qsizetype>(name.size(), 255)));
    for (const QByteArray& end : std::as_const(m_stemEnds))
        m_endSizes.set(size_t(std::min<qsizetype>(end.size(), 255)));
}

bool TInferenceTargets::MayLinkTo(QByteArrayView utf8Name) const
{
    const qsizetype size = utf8Name.size();
    if (std::any_of(utf8Name.begin(), utf8Name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return true;
    QVarLengthArray<char, 128> lower(size);
    for (qsizetype i = 0; i < size; ++i)
        lower[i] = asciiUpper(utf8Name[i]) ? char(utf8Name[i] - 'A' + 'a') : utf8Name[i];
    const auto view = [&](qsizetype from, qsizetype length) { return QByteArray::fromRawData(lower.data() + from, length); };
    const auto sized = [](const std::bitset<256>& sizes, qsizetype n) { return sizes.test(size_t(std::min<qsizetype>(n, 255))); };
    if (sized(m_nameSizes, size) && m_names.contains(view(0, size)))
        return true;
    for (qsizetype p = 1; !m_longKeys.isEmpty() && p + 6 <= size; ++p) {
        const bool wordStart = utf8Name[p - 1] == '_' || (asciiUpper(utf8Name[p]) && asciiLower(utf8Name[p - 1]));
        if (wordStart && m_longKeys.contains(view(p, size - p)))
            return true;
    }
    // The stems: `X_id`, and `XId` / `XID` as written and in snake case.
    const auto stemMatches = [&](const char* stem, qsizetype length) {
        const auto ends = [&](qsizetype from) {
            return sized(m_endSizes, length - from) && m_stemEnds.contains(QByteArray::fromRawData(stem + from, length - from));
        };
        if (ends(0))
            return true;
        for (qsizetype i = 0; i + 1 < length; ++i)
            if (stem[i] == '_' && ends(i + 1))
                return true;
        return false;
    };
    if (size > 3 && lower[size - 3] == '_' && lower[size - 2] == 'i' && lower[size - 1] == 'd')
        return stemMatches(lower.data(), size - 3);
    if (size > 2 && utf8Name[size - 2] == 'I' && (utf8Name[size - 1] == 'd' || utf8Name[size - 1] == 'D')) {
        if (stemMatches(lower.data(), size - 2))
            return true;
        QVarLengthArray<char, 160> snake;
        for (qsizetype i = 0; i < size - 2; ++i) {
            if (asciiUpper(utf8Name[i]) && i > 0)
                snake.append('_');
            snake.append(lower[i]);
        }
        return stemMatches(snake.data(), snake.size());
    }
    return false;
}
