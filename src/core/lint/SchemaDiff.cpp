/*
 * Compares two documented databases and renders the result as a Markdown review comment.
 * DiffDocModels hands both sides to a TDiffRun, which walks the sorted union of table names and
 * sends each table found on both sides through table(), indexes() and relations(). Every finding
 * passes through add(), which applies the scope filter and appends to m_changes, so the list keeps
 * the order in which it was found. DiffMarkdown relies on that order: it opens a new section
 * whenever the table differs from the previous change's, and markdownItem turns each change kind
 * into one Chinese phrase.
 */
#include "lint/SchemaDiff.h"

#include "report/ReportWriters.h"

#include <QHash>
#include <QSet>

namespace {

// "UNIQUE BTREE (a, b)"; the stored definition when the side holds one.
QString indexText(const TDocIndex& i)
{
    // Without stored text the form is built from the fields: a plain index on column a alone, with
    // no kind, gives just "(a)".
    if (!i.Text.isEmpty())
        return i.Text;
    QStringList words;
    if (i.Unique)
        words << QStringLiteral("UNIQUE");
    if (!i.Kind.isEmpty())
        words << i.Kind;
    words << u'(' + i.Columns.join(QStringLiteral(", ")) + u')';
    return words.join(u' ');
}

QString relationText(const TRelation& r)
{
    // For example, a key on orders(id) with constraint fk_x and an update rule CASCADE gives "→
    // orders(id) <kind text> fk_x ON UPDATE CASCADE".
    QString out = QStringLiteral("→ %1(%2) %3").arg(r.RefTableTitle(), r.RefFieldNames.join(QStringLiteral(", ")), RelationKindText(r.Kind));
    if (!r.ConstraintName.isEmpty())
        out += u' ' + r.ConstraintName;
    if (!r.UpdateRule.isEmpty())
        out += QStringLiteral(" ON UPDATE ") + r.UpdateRule;
    if (!r.DeleteRule.isEmpty())
        out += QStringLiteral(" ON DELETE ") + r.DeleteRule;
    return out;
}

// Declared relations are one constraint each, so a changed target is a change of that constraint;
// other relations are what they link.
QString relationKey(const TRelation& r)
{
    // A declared relation with an empty constraint name falls through to the column-based key
    // below.
    if (r.Kind == TRelationKind::Declared && !r.ConstraintName.isEmpty())
        return QStringLiteral("declared\x1f") + r.ConstraintName;
    // The 0x1f and 0x1e separators keep field boundaries apart, so ["ab","c"] and ["a","bc"] give
    // different keys, as long as no name holds these characters.
    return RelationKindText(r.Kind) + QChar(0x1f) + r.FieldNames.join(QChar(0x1e)) + QChar(0x1f) + r.RefTableTitle()
        + QChar(0x1f) + r.RefFieldNames.join(QChar(0x1e));
}

class TDiffRun {
public:
    TDiffRun(const TDiffSide& a, const TDiffSide& b, TDiffScope scope) : m_a(a), m_b(b), m_scope(scope) {}

    QList<TSchemaChange> Run()
    {
        // A server side has no database remark, so this remark is compared only between two files.
        const bool bothFiles = !m_a.FromServer && !m_b.FromServer;
        if (bothFiles && m_a.Model.Remark != m_b.Model.Remark)
            add(DiffKind::Remark, {}, {}, m_a.Model.Remark, m_b.Model.Remark);
        // These are a's names plus b's names that a lacks, so no name is listed twice; sorting
        // puts the output in name order, whatever order either side stores.
        QStringList names;
        for (const TDocTable& t : m_a.Model.Tables)
            names << t.Name;
        for (const TDocTable& t : m_b.Model.Tables)
            if (!m_a.Model.Find(t.Name))
                names << t.Name;
        names.sort();
        for (const QString& name : names) {
            const TDocTable* ta = m_a.Model.Find(name);
            const TDocTable* tb = m_b.Model.Find(name);
            // A table added or gone is a single change; its columns, indexes and relations are not
            // reported.
            if (!ta) {
                add(SyncChangeKind::TableAdded, name, {}, {}, {});
            } else if (!tb) {
                add(SyncChangeKind::TableGone, name, {}, {}, {});
            } else {
                // Options, details and indexes only where both sides know them: a file
                // synchronised before they were stored would otherwise differ everywhere.
                const bool objects = m_a.Model.HasIndexes && m_b.Model.HasIndexes;
                table(*ta, *tb, objects);
                if (objects)
                    indexes(*ta, *tb);
                relations(name, bothFiles);
            }
        }
        return m_changes;
    }

private:
    // Scope is applied as each change is recorded: RemarksOnly keeps only Remark changes,
    // StructureOnly drops exactly those.
    void add(const char* kind, const QString& table, const QString& column, const QString& oldValue, const QString& newValue)
    {
        TSchemaChange c{QString::fromLatin1(kind), table, column, oldValue, newValue};
        const bool remark = IsRemarkChange(c);
        if ((m_scope == TDiffScope::RemarksOnly && !remark) || (m_scope == TDiffScope::StructureOnly && remark))
            return;
        m_changes << c;
    }

    void table(const TDocTable& a, const TDocTable& b, bool objects)
    {
        // The server comment is compared only when both sides hold one, so a side without it
        // reports nothing.
        if (a.ServerComment && b.ServerComment && *a.ServerComment != *b.ServerComment)
            add(SyncChangeKind::TableComment, a.Name, {}, *a.ServerComment, *b.ServerComment);
        if (objects && a.Options != b.Options)
            add(SyncChangeKind::TableOptions, a.Name, {}, a.Options, b.Options);
        if (a.Remark != b.Remark)
            add(DiffKind::Remark, a.Name, {}, a.Remark, b.Remark);
        // Columns are matched by exact name, so a renamed column shows up as one added and one
        // gone.
        for (const TDocColumn& cb : b.Columns) {
            const TDocColumn* ca = a.FindColumn(cb.Name);
            if (!ca) {
                // ColumnAdded carries the new type as newValue; ColumnGone below carries the old
                // type as oldValue.
                add(SyncChangeKind::ColumnAdded, a.Name, cb.Name, {}, cb.Type);
                continue;
            }
            // Each differing attribute is its own change: a column whose type and default both
            // change yields two entries.
            const std::pair<const char*, std::pair<QString, QString>> values[] = {
                {SyncChangeKind::Type, {ca->Type, cb.Type}},
                {SyncChangeKind::Nullable, {ca->Null, cb.Null}},
                {SyncChangeKind::Key, {ca->Key, cb.Key}},
                {SyncChangeKind::Identity, {ca->Identity, cb.Identity}},
                {SyncChangeKind::Default, {ca->Default, cb.Default}},
            };
            for (const auto& [kind, v] : values)
                if (v.first != v.second)
                    add(kind, a.Name, cb.Name, v.first, v.second);
            if (objects && ca->Detail != cb.Detail)
                add(SyncChangeKind::ColumnDetail, a.Name, cb.Name, ca->Detail, cb.Detail);
            if (ca->ServerComment && cb.ServerComment && *ca->ServerComment != *cb.ServerComment)
                add(SyncChangeKind::Comment, a.Name, cb.Name, *ca->ServerComment, *cb.ServerComment);
            if (ca->Remark != cb.Remark)
                add(DiffKind::Remark, a.Name, cb.Name, ca->Remark, cb.Remark);
        }
        for (const TDocColumn& ca : a.Columns)
            if (!b.FindColumn(ca.Name))
                add(SyncChangeKind::ColumnGone, a.Name, ca.Name, ca.Type, {});
    }

    void indexes(const TDocTable& a, const TDocTable& b)
    {
        // The column slot of an index change holds the index name, which markdownItem prints as
        // the name.
        const auto find = [](const TDocTable& t, const QString& name) -> const TDocIndex* {
            for (const TDocIndex& i : t.Indexes)
                if (i.Name == name)
                    return &i;
            return nullptr;
        };
        for (const TDocIndex& ib : b.Indexes) {
            const TDocIndex* ia = find(a, ib.Name);
            // Indexes are matched by name, so a renamed index is one added and one gone. Sameness
            // is judged on the rendered text, so stored definitions are compared as written.
            if (!ia)
                add(DiffKind::IndexAdded, a.Name, ib.Name, {}, indexText(ib));
            else if (indexText(*ia) != indexText(ib))
                add(DiffKind::IndexChanged, a.Name, ib.Name, indexText(*ia), indexText(ib));
        }
        for (const TDocIndex& ia : a.Indexes)
            if (!find(b, ia.Name))
                add(DiffKind::IndexGone, a.Name, ia.Name, indexText(ia), {});
    }

    // A relation counts where it starts, and a table added or gone is one change with everything it
    // holds; inferred relations follow from the columns and are left out.
    void relations(const QString& table, bool bothFiles)
    {
        // The result points into each model's relation list and stays valid only while both sides
        // live.
        const auto collect = [&](const TDocModel& m) {
            QList<std::pair<QString, const TRelation*>> out;
            for (const TRelation& r : m.Relations)
                if (r.TableName == table && (r.Kind == TRelationKind::Declared || (bothFiles && r.Kind == TRelationKind::User)))
                    out.append({relationKey(r), &r});
            return out;
        };
        const auto ra = collect(m_a.Model);
        const auto rb = collect(m_b.Model);
        const auto find = [](const QList<std::pair<QString, const TRelation*>>& list, const QString& key) -> const TRelation* {
            for (const auto& [k, r] : list)
                if (k == key)
                    return r;
            return nullptr;
        };
        // A pair found on both sides is compared below; a pair found on one side only is reported
        // as added or gone.
        for (const auto& [key, r] : rb) {
            const TRelation* old = find(ra, key);
            if (!old)
                add(DiffKind::RelationAdded, table, r->FieldNames.join(QStringLiteral(", ")), {}, relationText(*r));
            else if (relationText(*old) != relationText(*r) || old->FieldNames != r->FieldNames)
                add(DiffKind::RelationChanged, table, r->FieldNames.join(QStringLiteral(", ")), relationText(*old), relationText(*r));
        }
        for (const auto& [key, r] : ra)
            if (!find(rb, key))
                add(DiffKind::RelationGone, table, r->FieldNames.join(QStringLiteral(", ")), relationText(*r), {});
    }

    // These are references to the caller's sides, so a run must not outlive them; DiffDocModels
    // uses a temporary run, which ends within the call.
    const TDiffSide& m_a;
    const TDiffSide& m_b;
    const TDiffScope m_scope;
    QList<TSchemaChange> m_changes;
};

// A value in a review comment: quoted, or a word for an empty one.
QString shown(const QString& value)
{
    // The placeholder makes an empty side visible instead of an empty pair of quotes.
    if (value.isEmpty())
        return QStringLiteral("(空)");
    return u'“' + MarkdownInlineText(value) + u'”';
}

QString markdownItem(const TSchemaChange& c)
{
    const QString col = MarkdownInlineText(c.column);
    const QString from = shown(c.oldValue), to = shown(c.newValue);
    // For example, a type change of column id from int to bigint reads "列 id 的类型: “int” →
    // “bigint”".
    const auto changed = [&](const char* what) { return QStringLiteral("列 %1 的%2: %3 → %4").arg(col, QString::fromUtf8(what), from, to); };
    const QString k = c.kind;
    if (k == QLatin1String(SyncChangeKind::TableAdded))
        return QStringLiteral("新增表");
    if (k == QLatin1String(SyncChangeKind::TableGone))
        return QStringLiteral("删除表");
    if (k == QLatin1String(SyncChangeKind::TableComment))
        return QStringLiteral("服务器上的表注释: %1 → %2").arg(from, to);
    if (k == QLatin1String(SyncChangeKind::ColumnAdded))
        return QStringLiteral("新增列 %1: %2").arg(col, MarkdownInlineText(c.newValue));
    if (k == QLatin1String(SyncChangeKind::ColumnGone))
        return QStringLiteral("删除列 %1: %2").arg(col, MarkdownInlineText(c.oldValue));
    if (k == QLatin1String(SyncChangeKind::Type))
        return changed("类型");
    if (k == QLatin1String(SyncChangeKind::Nullable))
        return changed("可空");
    if (k == QLatin1String(SyncChangeKind::Key))
        return changed("主键");
    if (k == QLatin1String(SyncChangeKind::Identity))
        return changed("自增");
    if (k == QLatin1String(SyncChangeKind::Default))
        return changed("默认值");
    if (k == QLatin1String(SyncChangeKind::Comment))
        return changed("服务器注释");
    if (k == QLatin1String(SyncChangeKind::ColumnDetail))
        return changed("属性");
    if (k == QLatin1String(SyncChangeKind::TableOptions))
        return QStringLiteral("表选项: %1 → %2").arg(from, to);
    if (k == QLatin1String(DiffKind::Remark))
        return c.column.isEmpty() ? QStringLiteral("备注: %1 → %2").arg(from, to) : changed("备注");
    if (k == QLatin1String(DiffKind::IndexAdded))
        return QStringLiteral("新增索引 %1: %2").arg(col, MarkdownInlineText(c.newValue));
    if (k == QLatin1String(DiffKind::IndexGone))
        return QStringLiteral("删除索引 %1: %2").arg(col, MarkdownInlineText(c.oldValue));
    if (k == QLatin1String(DiffKind::IndexChanged))
        return QStringLiteral("索引 %1: %2 → %3").arg(col, from, to);
    if (k == QLatin1String(DiffKind::RelationAdded))
        return QStringLiteral("新增关系 %1 %2").arg(col, MarkdownInlineText(c.newValue));
    if (k == QLatin1String(DiffKind::RelationGone))
        return QStringLiteral("删除关系 %1 %2").arg(col, MarkdownInlineText(c.oldValue));
    if (k == QLatin1String(DiffKind::RelationChanged))
        return QStringLiteral("关系 %1: %2 → %3").arg(col, from, to);
    // Any other kind falls back to its raw fields joined by blanks.
    return MarkdownInlineText(QStringList{c.kind, c.column, c.oldValue, c.newValue}.join(u' '));
}
} // namespace

QList<TSchemaChange> DiffDocModels(const TDiffSide& a, const TDiffSide& b, TDiffScope scope)
{
    return TDiffRun(a, b, scope).Run();
}

bool IsRemarkChange(const TSchemaChange& change) { return change.kind == QLatin1String(DiffKind::Remark); }

QString DiffMarkdown(const QList<TSchemaChange>& changes, const QString& titleA, const QString& titleB)
{
    QString out = QStringLiteral("## 对比 %1 → %2\n\n").arg(MarkdownInlineText(titleA), MarkdownInlineText(titleB));
    if (changes.isEmpty())
        return out + QStringLiteral("两边相同。\n");
    // The table count leaves out database-level changes, whose table is empty.
    QSet<QString> tables;
    for (const TSchemaChange& c : changes)
        if (!c.table.isEmpty())
            tables.insert(c.table);
    out += QStringLiteral("共 %1 处不同, 涉及 %2 个表。\n").arg(changes.size()).arg(tables.size());
    QString section;
    bool first = true;
    for (const TSchemaChange& c : changes) {
        // The first flag is needed because section starts empty, which equals the table of a
        // database remark; without it, a leading database remark would get no heading.
        if (first || c.table != section) {
            section = c.table;
            first = false;
            out += c.table.isEmpty() ? QStringLiteral("\n### 数据库\n\n") : QStringLiteral("\n### 表 %1\n\n").arg(MarkdownInlineText(c.table));
        }
        out += QStringLiteral("- ") + markdownItem(c) + u'\n';
    }
    return out;
}
