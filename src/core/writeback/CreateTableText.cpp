#include "writeback/CreateTableText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The index just past the quoted text that starts at `i` (a quote, double quote or backtick), or
// -1 when it does not end. The server writes a quote inside a literal doubled or after a
// backslash; inside backticks only doubled.
qsizetype skipQuoted(const QString& s, qsizetype i)
{
    const QChar quote = s.at(i);
    const bool backslash = quote != u'`';
    for (++i; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (backslash && c == u'\\') {
            ++i;
            continue;
        }
        if (c == quote) {
            if (i + 1 < s.size() && s.at(i + 1) == quote) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return -1;
}

bool isQuote(QChar c) { return c == u'\'' || c == u'"' || c == u'`'; }

// The top level of a piece of the statement: its words (outside quotes, comments and
// parentheses) with their places, and where the top level ends (a ')' that closes more than was
// opened, or the end). `commas` collects the places of top-level commas.
struct TopLevel {
    struct Word {
        qsizetype at = 0;
        QString upper;
    };
    QList<Word> words;
    QList<qsizetype> commas;
    qsizetype end = -1;  // index of the unmatched ')' or the text's size; -1 when unreadable
};

TopLevel scanTopLevel(const QString& s, qsizetype from)
{
    TopLevel t;
    int depth = 0;
    qsizetype i = from;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (isQuote(c)) {
            i = skipQuoted(s, i);
            if (i < 0)
                return t;
            continue;
        }
        if (c == u'/' && i + 1 < s.size() && s.at(i + 1) == u'*') {
            const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0)
                return t;
            i = close + 2;
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 0) {
                t.end = i;
                return t;
            }
            --depth;
        } else if (depth == 0 && c == u',') {
            t.commas << i;
        } else if (depth == 0 && isWordChar(c)) {
            qsizetype e = i;
            while (e < s.size() && isWordChar(s.at(e)))
                ++e;
            t.words.append({i, s.mid(i, e - i).toUpper()});
            i = e;
            continue;
        }
        ++i;
    }
    t.end = depth == 0 ? s.size() : -1;
    return t;
}

// The literal that follows the word COMMENT at `words[w]` (with or without '='): its span, or
// nothing.
std::optional<std::pair<qsizetype, qsizetype>> commentLiteralAfter(const QString& s, qsizetype wordEnd)
{
    qsizetype i = wordEnd;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    if (i < s.size() && s.at(i) == u'=') {
        ++i;
        while (i < s.size() && s.at(i).isSpace())
            ++i;
    }
    if (i >= s.size() || (s.at(i) != u'\'' && s.at(i) != u'"'))
        return std::nullopt;
    const qsizetype end = skipQuoted(s, i);
    if (end < 0)
        return std::nullopt;
    return std::pair{i, end};
}

// The first word of a table element that is no column: keys, indexes and constraints.
bool startsConstraint(const QString& upperWord)
{
    static const QStringList kWords{QStringLiteral("PRIMARY"), QStringLiteral("KEY"), QStringLiteral("INDEX"),
                                    QStringLiteral("UNIQUE"), QStringLiteral("FULLTEXT"), QStringLiteral("SPATIAL"),
                                    QStringLiteral("CONSTRAINT"), QStringLiteral("CHECK"), QStringLiteral("FOREIGN"),
                                    QStringLiteral("PERIOD"), QStringLiteral("VECTOR")};
    return kWords.contains(upperWord);
}

QString unquoteName(const QString& quoted)
{
    const QChar q = quoted.front();
    QString inner = quoted.mid(1, quoted.size() - 2);
    return inner.replace(QString(2, q), QString(q));
}
} // namespace

const TCreateColumn* TCreateTable::Column(const QString& name) const
{
    for (const TCreateColumn& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

std::optional<TCreateTable> ParseCreateTable(const QString& createSql)
{
    // The column list opens at the first parenthesis outside the table's (quoted) name.
    qsizetype open = -1;
    for (qsizetype i = 0; i < createSql.size(); ++i) {
        if (isQuote(createSql.at(i))) {
            i = skipQuoted(createSql, i);
            if (i < 0)
                return std::nullopt;
            --i;
        } else if (createSql.at(i) == u'(') {
            open = i;
            break;
        }
    }
    if (open < 0)
        return std::nullopt;
    const TopLevel body = scanTopLevel(createSql, open + 1);
    if (body.end < 0 || body.end >= createSql.size())
        return std::nullopt;
    TCreateTable table;
    QList<qsizetype> bounds{open};
    bounds << body.commas << body.end;
    for (qsizetype k = 0; k + 1 < bounds.size(); ++k) {
        const QString item = createSql.mid(bounds[k] + 1, bounds[k + 1] - bounds[k] - 1).trimmed();
        if (item.isEmpty())
            return std::nullopt;
        TCreateColumn column;
        if (isQuote(item.front()) && item.front() != u'\'') {
            const qsizetype end = skipQuoted(item, 0);
            if (end < 0)
                return std::nullopt;
            column.name = unquoteName(item.left(end));
            column.definition = item.mid(end).trimmed();
        } else {
            qsizetype e = 0;
            while (e < item.size() && isWordChar(item.at(e)))
                ++e;
            if (e == 0 || startsConstraint(item.left(e).toUpper()))
                continue;
            column.name = item.left(e);
            column.definition = item.mid(e).trimmed();
        }
        table.columns << column;
    }
    // The table's options follow the column list: ENGINE=…, COMMENT='…'.
    const TopLevel options = scanTopLevel(createSql, body.end + 1);
    for (const TopLevel::Word& w : options.words)
        if (w.upper == QLatin1String("COMMENT"))
            if (const auto span = commentLiteralAfter(createSql, w.at + w.upper.size())) {
                table.commentLiteral = createSql.mid(span->first, span->second - span->first);
                break;
            }
    return table;
}

std::optional<QString> DefinitionWithComment(const QString& columnName, const QString& definition,
                                             const QString& commentLiteral, bool mariaDb)
{
    QString def = definition;
    if (mariaDb) {
        // MariaDB's JSON is LONGTEXT in utf8mb4_bin with the check, as SHOW CREATE TABLE prints it.
        static const QRegularExpression json(
            QStringLiteral("^longtext(?: CHARACTER SET utf8mb4)?(?: COLLATE utf8mb4_bin)?(?=\\s|$)"),
            QRegularExpression::CaseInsensitiveOption);
        const QString check = QStringLiteral(" CHECK (json_valid(%1))").arg(SqlName(columnName));
        const QRegularExpressionMatch m = json.match(def);
        if (m.hasMatch() && def.endsWith(check, Qt::CaseInsensitive))
            def = QStringLiteral("json") + def.mid(m.capturedLength(), def.size() - m.capturedLength() - check.size());
    }
    const TopLevel top = scanTopLevel(def, 0);
    if (top.end != def.size())
        return std::nullopt;
    for (const TopLevel::Word& w : top.words) {
        if (w.upper == QLatin1String("COMMENT")) {
            const auto span = commentLiteralAfter(def, w.at + w.upper.size());
            if (!span)
                return std::nullopt;
            return def.left(span->first) + commentLiteral + def.mid(span->second);
        }
    }
    // The parser takes a column's CHECK after its COMMENT.
    for (const TopLevel::Word& w : top.words)
        if (w.upper == QLatin1String("CHECK"))
            return def.left(w.at) + QStringLiteral("COMMENT ") + commentLiteral + u' ' + def.mid(w.at);
    return def + QStringLiteral(" COMMENT ") + commentLiteral;
}

bool IsStoredGenerated(const QString& definition)
{
    const TopLevel top = scanTopLevel(definition, 0);
    for (const TopLevel::Word& w : top.words)
        if (w.upper == QLatin1String("STORED") || w.upper == QLatin1String("PERSISTENT"))
            return true;
    return false;
}

QString SqlTextLiteral(const QString& text, bool backslashEscapes)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        if (c == u'\'') {
            out += QLatin1String("''");
            continue;
        }
        if (backslashEscapes) {
            switch (c.unicode()) {
            case u'\\': out += QLatin1String("\\\\"); continue;
            case 0: out += QLatin1String("\\0"); continue;
            case u'\n': out += QLatin1String("\\n"); continue;
            case u'\r': out += QLatin1String("\\r"); continue;
            case u'\t': out += QLatin1String("\\t"); continue;
            case 0x1A: out += QLatin1String("\\Z"); continue;
            default: break;
            }
        }
        out += c;
    }
    out += u'\'';
    return out;
}

QString SqlName(const QString& name)
{
    QString inner = name;
    return u'`' + inner.replace(u'`', QLatin1String("``")) + u'`';
}
