/*
 * Checks a TDocModel against a catalogue of rules and reports findings, each with a rule id, a
 * severity, a table, an optional column and a message. ParseLintConfig and LoadLintConfig turn INI
 * text into a TLintConfig that overrides rule severities, the wide-table limit, and table and
 * column exclusion patterns. RunLint leaves out sequences and hands the model to a TLintRun. Its
 * Run calls the table, relation, naming and character set checks in that order and adds notes for
 * checks the file lacks the data for. It then filters the findings by the only-table argument and
 * the exclusions, sorts them and counts errors and warnings. A rule whose level is off never
 * yields a finding, because add drops it.
 */
#include "lint/Lint.h"

#include "shell/IniFile.h"
#include "text/ZorlinError.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>
#include <tuple>

namespace {

// The catalogue's order is the rank used to sort findings on the same table and column, and its
// severities are the defaults SeverityOf falls back to. UnrelatedTable stays off unless a
// configuration turns it on.
const QList<TLintRuleInfo> kRules = {
    {LintRule::TableRemark, TLintSeverity::Error, "表没有备注"},
    {LintRule::ColumnRemark, TLintSeverity::Error, "列没有备注"},
    {LintRule::RemarkIsName, TLintSeverity::Error, "备注只重复了名称"},
    {LintRule::NoPrimaryKey, TLintSeverity::Error, "表没有主键"},
    {LintRule::NullableUnique, TLintSeverity::Error, "唯一索引含可空列"},
    {LintRule::RelationWithoutIndex, TLintSeverity::Error, "关系的列没有索引"},
    {LintRule::TypeMismatch, TLintSeverity::Error, "关系两端类型不一致"},
    {LintRule::CharsetMismatch, TLintSeverity::Warning, "字符集或排序规则与多数不同"},
    {LintRule::NamingStyle, TLintSeverity::Warning, "命名风格不一致或用了保留字"},
    {LintRule::WideTable, TLintSeverity::Warning, "表的列过多"},
    {LintRule::UnrelatedTable, TLintSeverity::Off, "表与其他表没有关系"},
    {LintRule::DeprecatedType, TLintSeverity::Warning, "已弃用的类型写法"},
};

// Position of a rule in kRules by exact, case-sensitive id; an unknown id ranks after every known
// rule.
int ruleRank(const QString& id)
{
    for (qsizetype i = 0; i < kRules.size(); ++i)
        if (id == QLatin1String(kRules.at(i).Id))
            return int(i);
    return int(kRules.size());
}

// A pattern with * and ? as a whole-text match, letter case aside.
QRegularExpression wildcard(const QString& pattern)
{
    // Every character except * and ? is escaped. For example, user_* becomes the anchored user_.*,
    // which matches USER_ROLE but not my_user_role, and a.b matches only the text a.b.
    QString rx;
    for (const QChar c : pattern) {
        if (c == u'*')
            rx += QLatin1String(".*");
        else if (c == u'?')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::CaseInsensitiveOption);
}

bool matchesAny(const QStringList& patterns, const QString& text)
{
    // Each pattern is compiled anew on every call; an empty list never matches.
    return std::any_of(patterns.cbegin(), patterns.cend(), [&](const QString& p) { return wildcard(p).match(text).hasMatch(); });
}

QStringList patternList(const QString& value)
{
    QStringList out;
    // Items are split at commas, trimmed and dropped when empty, so " a, ,b " gives a and b.
    for (const QString& p : value.split(u','))
        if (const QString t = p.trimmed(); !t.isEmpty())
            out << t;
    return out;
}

// Letters and digits of a name or remark, lower case: "user_name", "User Name" and "userName"
// all read "username".
QString bareWords(const QString& text)
{
    // Underscores, blanks and punctuation are dropped, so the remark "User-Name." equals the name
    // user_name.
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// MySQL 8's reserved words: a name among them must be quoted in every statement.
const QSet<QString>& reservedWords()
{
    // Built once, on first use, from the space-separated list. Lookups are exact, so callers
    // lower-case the name first.
    static const QSet<QString> words = [] {
        const char* const list =
            "accessible add all alter analyze and as asc asensitive before between bigint binary blob both by call "
            "cascade case change char character check collate column condition constraint continue convert create "
            "cross cube cume_dist current_date current_time current_timestamp current_user cursor database databases "
            "day_hour day_microsecond day_minute day_second dec decimal declare default delayed delete dense_rank desc "
            "describe deterministic distinct distinctrow div double drop dual each else elseif empty enclosed escaped "
            "except exists exit explain false fetch first_value float float4 float8 for force foreign from fulltext "
            "function generated get grant group grouping groups having high_priority hour_microsecond hour_minute "
            "hour_second if ignore in index infile inner inout insensitive insert int int1 int2 int3 int4 int8 integer "
            "intersect interval into io_after_gtids io_before_gtids is iterate join json_table key keys kill lag "
            "last_value lateral lead leading leave left like limit linear lines load localtime localtimestamp lock "
            "long longblob longtext loop low_priority master_bind master_ssl_verify_server_cert match maxvalue "
            "mediumblob mediumint mediumtext middleint minute_microsecond minute_second mod modifies natural not "
            "no_write_to_binlog nth_value ntile null numeric of on optimize optimizer_costs option optionally or order "
            "out outer outfile over partition percent_rank precision primary procedure purge range rank read reads "
            "read_write real recursive references regexp release rename repeat replace require resignal restrict "
            "return revoke right rlike row rows row_number schema schemas second_microsecond select sensitive "
            "separator set show signal smallint spatial specific sql sqlexception sqlstate sqlwarning sql_big_result "
            "sql_calc_found_rows sql_small_result ssl starting stored straight_join system table terminated then "
            "tinyblob tinyint tinytext to trailing trigger true undo union unique unlock unsigned update usage use "
            "using utc_date utc_time utc_timestamp values varbinary varchar varcharacter varying virtual when where "
            "while window with write xor year_month zerofill";
        QSet<QString> s;
        for (const QString& w : QString::fromLatin1(list).split(u' '))
            s.insert(w);
        return s;
    }();
    return words;
}

// The style a name shows. A single word in one letter case fits every style and shows none.
enum class TNameStyle { None, Snake, UpperSnake, Camel, Mixed };

TNameStyle nameStyle(const QString& name)
{
    // Digits and other characters do not count. For example, order_Id has an underscore and both
    // cases, so it is Mixed; OrderID is Camel; ORDER is None; and _1, an underscore without upper
    // case, is Snake.
    bool lower = false, upper = false, underscore = false;
    for (const QChar c : name) {
        if (c == u'_')
            underscore = true;
        else if (c.isLower())
            lower = true;
        else if (c.isUpper())
            upper = true;
    }
    if (underscore) {
        if (lower && upper)
            return TNameStyle::Mixed;
        return upper ? TNameStyle::UpperSnake : TNameStyle::Snake;
    }
    return lower && upper ? TNameStyle::Camel : TNameStyle::None;
}

// None and Mixed give empty text; the majority never takes either, because namingStyle chooses it
// among the other three.
QString styleText(TNameStyle s)
{
    switch (s) {
    case TNameStyle::Snake: return QStringLiteral("snake_case");
    case TNameStyle::UpperSnake: return QStringLiteral("UPPER_SNAKE_CASE");
    case TNameStyle::Camel: return QStringLiteral("camelCase");
    default: return {};
    }
}

// A column type as it matters for a join: letter case, blanks, integer display widths and
// ZEROFILL aside, INTEGER as INT.
QString joinType(const QString& type)
{
    // Only a width right at the start is removed. For example, "INT(11) Unsigned ZEROFILL" becomes
    // "int(11) unsigned zerofill", then "int unsigned zerofill", then "int unsigned";
    // "Integer(10)" becomes "integer" and then "int".
    static const QRegularExpression width(QStringLiteral(R"(^(tinyint|smallint|mediumint|int|integer|bigint)\s*\(\s*\d+\s*\))"));
    QString t = type.simplified().toLower();
    t.replace(width, QStringLiteral("\\1"));
    t.remove(QStringLiteral(" zerofill"));
    if (t.startsWith(QLatin1String("integer")))
        t = QStringLiteral("int") + t.mid(7);
    return t;
}

// The server's major version when the text names MySQL (not MariaDB), else 0.
int mySqlMajor(const QString& version)
{
    // section takes the text before the first dot, so a version starting "8." gives 8; a text
    // without a leading number also gives 0.
    if (version.isEmpty() || version.contains(QLatin1String("mariadb"), Qt::CaseInsensitive))
        return 0;
    return version.section(u'.', 0, 0).toInt();
}

bool isUtf8mb3(const QString& charset)
{
    const QString c = charset.trimmed().toLower();
    return c == QLatin1String("utf8") || c == QLatin1String("utf8mb3");
}

// What makes a column's type deprecated, or nothing.
QString deprecatedTypeText(const TDocColumn& c, const TDocTable& t, int mysqlMajor)
{
    // The checks run in this order and only the first reason is returned: float (M,D), then
    // integer width, then utf8mb3, then a zero-date default.
    static const QRegularExpression floatMD(QStringLiteral(R"(^(float|double|real)\s*\(\s*\d+\s*,\s*\d+\s*\))"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression intWidth(QStringLiteral(R"(^(tinyint|smallint|mediumint|int|integer|bigint)\s*\(\s*(\d+)\s*\))"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString type = c.Type.trimmed();
    if (floatMD.match(type).hasMatch())
        return QStringLiteral("%1 的 (M,D) 写法已弃用, 请用 DECIMAL 或不带精度的 %2").arg(type, floatMD.match(type).captured(1).toUpper());
    // A server that is unknown, MariaDB or older gives a major below 8 and skips the width check.
    if (mysqlMajor >= 8) {
        const auto m = intWidth.match(type);
        // MySQL 8 keeps TINYINT(1) as the boolean idiom and ZEROFILL's width.
        if (m.hasMatch() && !(m.captured(1).compare(QLatin1String("tinyint"), Qt::CaseInsensitive) == 0 && m.captured(2) == u"1")
            && !type.contains(QLatin1String("zerofill"), Qt::CaseInsensitive))
            return QStringLiteral("%1 的显示宽度在 MySQL 8 中已弃用").arg(type);
    }
    // A column's own utf8 charset counts for any type. A column without its own charset takes the
    // blame for a utf8 table charset only when its DataType contains char or text, so varchar and
    // tinytext qualify but int does not.
    if (isUtf8mb3(c.Charset) || (c.Charset.isEmpty() && isUtf8mb3(t.Charset) && !t.Charset.isEmpty()
                                 && (c.DataType.contains(QLatin1String("char"), Qt::CaseInsensitive)
                                     || c.DataType.contains(QLatin1String("text"), Qt::CaseInsensitive))))
        return QStringLiteral("字符集 %1 已弃用, 请用 utf8mb4").arg(c.Charset.isEmpty() ? t.Charset : c.Charset);
    // Any default that begins with the zero date matches, including one that goes on with a time
    // part.
    if (c.Default.trimmed().startsWith(QLatin1String("0000-00-00")))
        return QStringLiteral("默认值 %1 是零日期, 严格模式下不被接受").arg(c.Default.trimmed());
    return {};
}

// Keeps references to the model and the configuration, so both must outlive the run. m_result
// gathers findings across all check methods, and each call of Run appends to the same result.
class TLintRun {
public:
    TLintRun(const TDocModel& model, const TLintConfig& config) : m_model(model), m_config(config) {}

    TLintResult Run(const QString& onlyTable)
    {
        tables();
        relations();
        namingStyle();
        charsets();
        // A note is added only when at least one of the affected rules is on.
        if (!m_model.HasIndexes && (on(LintRule::RelationWithoutIndex) || on(LintRule::NullableUnique)))
            m_result.Notes << QStringLiteral("relation-without-index 与 nullable-unique 未检查: 文件中没有索引, 用本版本重新同步后即可检查");
        if (!m_model.HasCharsets && (on(LintRule::CharsetMismatch) || on(LintRule::DeprecatedType)))
            m_result.Notes << QStringLiteral("charset-mismatch 与 deprecated-type 的 utf8 部分未检查: 文件中没有字符集, 用本版本重新同步后即可检查");

        QHash<QString, qsizetype> tableOrder;
        for (qsizetype i = 0; i < m_model.Tables.size(); ++i)
            tableOrder.insert(m_model.Tables.at(i).Name, i);
        // A table-level finding gets -1 and so comes before its table's column findings. A column
        // the table lacks sorts after all its columns, and a table the model lacks gets 0 here but
        // already sorts last by table order.
        const auto columnOrder = [&](const TLintFinding& f) -> qsizetype {
            if (f.Column.isEmpty())
                return -1;
            const TDocTable* t = m_model.Find(f.Table);
            if (t)
                for (qsizetype i = 0; i < t->Columns.size(); ++i)
                    if (t->Columns.at(i).Name == f.Column)
                        return i;
            return t ? t->Columns.size() : 0;
        };
        // The checks report on every table. The only-table filter and the exclusions are applied
        // here, afterwards; included() only keeps excluded names from voting for a majority.
        m_result.Findings.removeIf([&](const TLintFinding& f) {
            return (!onlyTable.isEmpty() && f.Table != onlyTable) || m_config.ExcludesTable(f.Table)
                || (!f.Column.isEmpty() && m_config.ExcludesColumn(f.Table, f.Column));
        });
        // The sort is stable, so findings with the same table, column and rule keep the order the
        // checks added them in.
        std::stable_sort(m_result.Findings.begin(), m_result.Findings.end(), [&](const TLintFinding& a, const TLintFinding& b) {
            const auto key = [&](const TLintFinding& f) {
                return std::tuple(tableOrder.value(f.Table, m_model.Tables.size()), columnOrder(f), ruleRank(f.Rule));
            };
            return key(a) < key(b);
        });
        // No finding has severity Off, because add drops those, so each finding counts as either
        // an error or a warning.
        for (const TLintFinding& f : m_result.Findings)
            ++(f.Severity == TLintSeverity::Error ? m_result.Errors : m_result.Warnings);
        return m_result;
    }

private:
    bool on(const char* rule) const { return m_config.SeverityOf(rule) != TLintSeverity::Off; }
    // The level is looked up each time a finding is added, so a configured level replaces the
    // catalogue default in the finding itself.
    void add(const char* rule, const QString& table, const QString& column, const QString& message)
    {
        const TLintSeverity s = m_config.SeverityOf(rule);
        if (s != TLintSeverity::Off)
            m_result.Findings.append({QString::fromLatin1(rule), s, table, column, message});
    }
    bool included(const QString& table, const QString& column = {}) const
    {
        return !m_config.ExcludesTable(table) && (column.isEmpty() || !m_config.ExcludesColumn(table, column));
    }

    void tables()
    {
        const int mysqlMajor = mySqlMajor(m_model.ServerVersion);
        // A table counts as related when a relation starts at it, or ends at it unless IsOutside
        // holds; a relation from a table to itself counts too.
        QSet<QString> related;
        for (const TRelation& r : m_model.Relations) {
            related.insert(r.TableName);
            if (!r.IsOutside())
                related.insert(r.RefTableName);
        }
        for (const TDocTable& t : m_model.Tables) {
            // RemarkIsName is checked only when a remark exists. For example, the table order_item
            // with the remark "Order Item" reads orderitem on both sides.
            if (t.Remark.trimmed().isEmpty())
                add(LintRule::TableRemark, t.Name, {}, QStringLiteral("表没有备注"));
            else if (bareWords(t.Remark) == bareWords(t.Name))
                add(LintRule::RemarkIsName, t.Name, {}, QStringLiteral("表的备注“%1”只重复了表名").arg(t.Remark.trimmed()));
            // A table with no columns gets no primary-key finding.
            if (!t.Columns.isEmpty() && std::none_of(t.Columns.cbegin(), t.Columns.cend(), [](const TDocColumn& c) { return c.IsKey(); }))
                add(LintRule::NoPrimaryKey, t.Name, {}, QStringLiteral("表没有主键"));
            // Only a column count strictly above the limit is reported.
            if (t.Columns.size() > m_config.WideTableLimit)
                add(LintRule::WideTable, t.Name, {},
                    QStringLiteral("表有 %1 列, 超过上限 %2").arg(t.Columns.size()).arg(m_config.WideTableLimit));
            if (!related.contains(t.Name))
                add(LintRule::UnrelatedTable, t.Name, {}, QStringLiteral("表与其他表没有任何关系"));
            for (const TDocColumn& c : t.Columns) {
                if (c.Remark.trimmed().isEmpty())
                    add(LintRule::ColumnRemark, t.Name, c.Name, QStringLiteral("列没有备注"));
                else if (bareWords(c.Remark) == bareWords(c.Name))
                    add(LintRule::RemarkIsName, t.Name, c.Name, QStringLiteral("列的备注“%1”只重复了列名").arg(c.Remark.trimmed()));
                if (const QString why = deprecatedTypeText(c, t, mysqlMajor); !why.isEmpty())
                    add(LintRule::DeprecatedType, t.Name, c.Name, why);
            }
            // Without index data, nullable-unique is skipped here and Run adds a note instead.
            if (!m_model.HasIndexes)
                continue;
            for (const TDocIndex& i : t.Indexes) {
                if (!i.Unique)
                    continue;
                // Gives one finding per nullable column per unique index; index column names the
                // table lacks are skipped.
                for (const QString& name : i.Columns)
                    if (const TDocColumn* c = t.FindColumn(name); c && c->IsNullable())
                        add(LintRule::NullableUnique, t.Name, name,
                            QStringLiteral("唯一索引 %1 含可为空的列, 多个 NULL 不受唯一约束").arg(i.Name));
            }
        }
    }

    void relations()
    {
        for (const TRelation& r : m_model.Relations) {
            const TDocTable* from = m_model.Find(r.TableName);
            if (!from)
                continue;
            // The finding goes on the relation's first column, or on the table itself when
            // FieldNames is empty.
            const QString column = r.FieldNames.value(0);
            const QString arrow = QStringLiteral("%1(%2) → %3(%4)")
                                      .arg(r.TableName, r.FieldNames.join(QStringLiteral(", ")), r.RefTableTitle(),
                                           r.RefFieldNames.join(QStringLiteral(", ")));
            if (m_model.HasIndexes) {
                // An index covers the relation when its first N columns, N being the relation's
                // column count, are the relation's columns in any order. For example, an index (b,
                // a, c) covers a relation on (a, b), but (a, c, b) does not.
                const bool indexed = std::any_of(from->Indexes.cbegin(), from->Indexes.cend(), [&](const TDocIndex& i) {
                    if (i.Columns.size() < r.FieldNames.size())
                        return false;
                    QStringList lead = i.Columns.mid(0, r.FieldNames.size());
                    QStringList want = r.FieldNames;
                    lead.sort();
                    want.sort();
                    return lead == want;
                });
                if (!indexed)
                    add(LintRule::RelationWithoutIndex, r.TableName, column,
                        QStringLiteral("%1 %2 的列不是任何索引的前导列, 关联查询要扫全表").arg(RelationKindWords(r.Kind), arrow));
            }
            // Types can only be compared when both ends are in the model; outside references and
            // missing targets stop here.
            const TDocTable* to = r.IsOutside() ? nullptr : m_model.Find(r.RefTableName);
            if (!to)
                continue;
            // Columns are paired by position up to the shorter list, and a pair with a column
            // missing from either table is skipped.
            for (qsizetype i = 0; i < r.FieldNames.size() && i < r.RefFieldNames.size(); ++i) {
                const TDocColumn* a = from->FindColumn(r.FieldNames.at(i));
                const TDocColumn* b = to->FindColumn(r.RefFieldNames.at(i));
                // For example, INT(11) against INTEGER reads as the same type, but int against int
                // unsigned is a mismatch.
                if (a && b && joinType(a->Type) != joinType(b->Type))
                    add(LintRule::TypeMismatch, r.TableName, a->Name,
                        QStringLiteral("%1 %2 两端类型不一致: %3 与 %4").arg(RelationKindWords(r.Kind), arrow, a->Type, b->Type));
            }
        }
    }

    void namingStyle()
    {
        if (!on(LintRule::NamingStyle))
            return;
        // The database's style is the one most of its names show; excluded names have no vote.
        std::map<TNameStyle, int> votes;
        for (const TDocTable& t : m_model.Tables) {
            if (!included(t.Name))
                continue;
            ++votes[nameStyle(t.Name)];
            for (const TDocColumn& c : t.Columns)
                if (included(t.Name, c.Name))
                    ++votes[nameStyle(c.Name)];
        }
        // Votes are counted only for snake, camel and upper snake. Ties go to the earlier of the
        // three in this list, and with no styled name at all the majority is snake_case.
        TNameStyle major = TNameStyle::Snake;
        int most = 0;
        for (const TNameStyle s : {TNameStyle::Snake, TNameStyle::Camel, TNameStyle::UpperSnake})
            if (votes[s] > most) {
                most = votes[s];
                major = s;
            }
        const auto judge = [&](const QString& table, const QString& column) {
            const QString& name = column.isEmpty() ? table : column;
            QStringList why;
            // The name is lower-cased because the word list is in lower case.
            if (reservedWords().contains(name.toLower()))
                why << QStringLiteral("%1 是 MySQL 保留字, 每条语句都要加引号").arg(name);
            const TNameStyle s = nameStyle(name);
            if (s == TNameStyle::Mixed)
                why << QStringLiteral("%1 在一个名称里混用了大小写与下划线").arg(name);
            else if (s != TNameStyle::None && s != major)
                why << QStringLiteral("%1 是 %2, 本库多数名称是 %3").arg(name, styleText(s), styleText(major));
            // All reasons for one name are joined into a single finding.
            if (!why.isEmpty())
                add(LintRule::NamingStyle, table, column, why.join(QStringLiteral("; ")));
        };
        // Every name is judged, excluded ones too; Run removes their findings afterwards.
        for (const TDocTable& t : m_model.Tables) {
            judge(t.Name, {});
            for (const TDocColumn& c : t.Columns)
                judge(t.Name, c.Name);
        }
    }

    void charsets()
    {
        // Also skipped without character set data; Run adds a note in that case.
        if (!m_model.HasCharsets || !on(LintRule::CharsetMismatch))
            return;
        // The majority of the tables' settings; a column without its own setting takes its table's.
        std::map<std::pair<QString, QString>, int> votes;
        // Tables without their own charset do not vote. Charset and collation are lower-cased, so
        // utf8mb4/UTF8MB4_BIN and utf8mb4/utf8mb4_bin count as one.
        for (const TDocTable& t : m_model.Tables)
            if (included(t.Name) && !t.Charset.isEmpty())
                ++votes[{t.Charset.toLower(), t.Collation.toLower()}];
        if (votes.empty())
            return;
        // max_element returns the first of several equal counts, and the map orders its keys by
        // charset and then collation, so a tie goes to the alphabetically smallest pair.
        const auto major = std::max_element(votes.cbegin(), votes.cend(), [](const auto& a, const auto& b) {
                               return a.second < b.second;
                           })->first;
        const auto text = [](const QString& charset, const QString& collation) {
            return collation.isEmpty() ? charset : charset + u'/' + collation;
        };
        const QString majorText = text(major.first, major.second);
        for (const TDocTable& t : m_model.Tables) {
            if (!t.Charset.isEmpty() && std::pair(t.Charset.toLower(), t.Collation.toLower()) != major)
                add(LintRule::CharsetMismatch, t.Name, {},
                    QStringLiteral("表的字符集 %1 与本库多数的 %2 不同").arg(text(t.Charset, t.Collation), majorText));
            for (const TDocColumn& c : t.Columns) {
                // A column with neither setting follows its table and is not reported a second
                // time.
                if (c.Charset.isEmpty() && c.Collation.isEmpty())
                    continue;
                // A column that sets only one of the two takes the other from its table.
                const QString charset = c.Charset.isEmpty() ? t.Charset : c.Charset;
                const QString collation = c.Collation.isEmpty() ? t.Collation : c.Collation;
                if (std::pair(charset.toLower(), collation.toLower()) != major)
                    add(LintRule::CharsetMismatch, t.Name, c.Name,
                        QStringLiteral("列的字符集 %1 与本库多数的 %2 不同").arg(text(charset, collation), majorText));
            }
        }
    }

    const TDocModel& m_model;
    const TLintConfig& m_config;
    TLintResult m_result;
};
} // namespace

QString LintSeverityText(TLintSeverity severity)
{
    switch (severity) {
    case TLintSeverity::Off: return QStringLiteral("off");
    case TLintSeverity::Warning: return QStringLiteral("warning");
    case TLintSeverity::Error: return QStringLiteral("error");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

std::optional<TLintSeverity> LintSeverityFromText(const QString& text)
{
    // Accepts the three words with surrounding blanks and in any letter case, so " Warning "
    // works; any other text gives nullopt.
    for (const TLintSeverity s : {TLintSeverity::Off, TLintSeverity::Warning, TLintSeverity::Error})
        if (text.trimmed().compare(LintSeverityText(s), Qt::CaseInsensitive) == 0)
            return s;
    return std::nullopt;
}

const QList<TLintRuleInfo>& LintRules() { return kRules; }

const TLintRuleInfo* FindLintRule(const QString& id)
{
    // The id is trimmed and compared with each rule's Id without regard to letter case; the result
    // is null when no rule matches.
    for (const TLintRuleInfo& r : kRules)
        if (id.trimmed().compare(QLatin1String(r.Id), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

TLintSeverity TLintConfig::SeverityOf(const char* rule) const
{
    // The configured level wins, then the catalogue default; a rule id not in the catalogue counts
    // as off.
    const auto it = Severity.constFind(QString::fromLatin1(rule));
    if (it != Severity.cend())
        return *it;
    const TLintRuleInfo* info = FindLintRule(QString::fromLatin1(rule));
    return info ? info->DefaultSeverity : TLintSeverity::Off;
}

bool TLintConfig::ExcludesTable(const QString& table) const { return matchesAny(ExcludeTables, table); }

bool TLintConfig::ExcludesColumn(const QString& table, const QString& column) const
{
    for (const QString& p : ExcludeColumns) {
        const qsizetype dot = p.lastIndexOf(u'.');
        // A pattern with a dot is split at its last dot into a table pattern and a column pattern.
        // For example, log_*.created matches the column created in any table whose name starts
        // with log_, and a pattern without a dot matches that column in every table.
        if (dot < 0 ? wildcard(p).match(column).hasMatch()
                    : wildcard(p.left(dot)).match(table).hasMatch() && wildcard(p.mid(dot + 1)).match(column).hasMatch())
            return true;
    }
    return false;
}

TLintConfig ParseLintConfig(const QString& text)
{
    const TIniFile ini = TIniFile::Parse(text);
    TLintConfig config;
    const QString rules = QStringLiteral("rules"), limits = QStringLiteral("limits"), exclude = QStringLiteral("exclude");
    // Sections are checked first, so an unknown section rejects the whole text before any rule is
    // read.
    for (const QString& section : ini.Sections())
        if (!AsciiSameText(section, rules) && !AsciiSameText(section, limits) && !AsciiSameText(section, exclude))
            throw ZorlinError(QStringLiteral("未知的配置节 [%1] (可用: [rules], [limits], [exclude])").arg(section));
    for (const QString& key : ini.Keys(rules)) {
        const TLintRuleInfo* rule = FindLintRule(key);
        if (!rule)
            throw ZorlinError(QStringLiteral("[rules] 中未知的规则 %1").arg(key));
        const QString value = ini.ReadString(rules, key);
        const std::optional<TLintSeverity> s = LintSeverityFromText(value);
        if (!s)
            throw ZorlinError(QStringLiteral("[rules] %1=%2: 级别只能是 off、warning 或 error").arg(key, value));
        // Stored under the rule's own Id, so SeverityOf finds it however the key was spelled.
        config.Severity.insert(QString::fromLatin1(rule->Id), *s);
    }
    // Every key must name wide-table and every value must be an integer of at least 1. When
    // several keys match, the last one read wins.
    for (const QString& key : ini.Keys(limits)) {
        if (!AsciiSameText(key.trimmed(), QString::fromLatin1(LintRule::WideTable)))
            throw ZorlinError(QStringLiteral("[limits] 中未知的上限 %1 (可用: wide-table)").arg(key));
        bool ok = false;
        const QString value = ini.ReadString(limits, key);
        const int n = value.trimmed().toInt(&ok);
        if (!ok || n < 1)
            throw ZorlinError(QStringLiteral("[limits] %1=%2: 需要一个正整数").arg(key, value));
        config.WideTableLimit = n;
    }
    for (const QString& key : ini.Keys(exclude)) {
        const QString value = ini.ReadString(exclude, key);
        // A later matching key replaces the whole pattern list instead of adding to it.
        if (AsciiSameText(key.trimmed(), u"tables"))
            config.ExcludeTables = patternList(value);
        else if (AsciiSameText(key.trimmed(), u"columns"))
            config.ExcludeColumns = patternList(value);
        else
            throw ZorlinError(QStringLiteral("[exclude] 中未知的键 %1 (可用: tables, columns)").arg(key));
    }
    return config;
}

TLintConfig LoadLintConfig(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ZorlinError(QStringLiteral("无法读取配置文件 %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    // A failure while reading is reported separately from a failure to open.
    if (f.error() != QFileDevice::NoError)
        throw ZorlinError(QStringLiteral("无法读取配置文件 %1: %2").arg(path, f.errorString()));
    try {
        QString text = QString::fromUtf8(bytes);
        // A leading byte order mark is removed so it does not become part of the first line.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return ParseLintConfig(text);
    } catch (const ZorlinError& e) {
        // Parse errors are thrown again with the file path in front.
        throw ZorlinError(QStringLiteral("%1: %2").arg(path, e.text()));
    }
}

TLintResult RunLint(const TDocModel& model, const TLintConfig& config, const QString& onlyTable)
{
    // A sequence is a number generator: no columns to remark, no key, no relations to judge.
    if (std::any_of(model.Tables.cbegin(), model.Tables.cend(), [](const TDocTable& t) { return t.IsSequence(); })) {
        // The model is copied only when there is a sequence to remove; otherwise the original is
        // checked as it is. Relations that refer to sequences stay in the copy.
        TDocModel tables = model;
        tables.Tables.removeIf([](const TDocTable& t) { return t.IsSequence(); });
        return TLintRun(tables, config).Run(onlyTable);
    }
    return TLintRun(model, config).Run(onlyTable);
}

QString LintCountText(const TLintResult& result)
{
    // The total is every finding left after filtering, so it equals errors plus warnings.
    return QStringLiteral("共 %1 项: 错误 %2, 警告 %3").arg(result.Findings.size()).arg(result.Errors).arg(result.Warnings);
}
