// The report as one GitHub-flavoured Markdown document, for teams that keep the dictionary in git
// beside their code: the title, the database remark, a table of contents, then per table a heading,
// a table of its columns and, where the file holds them, its options, column details, indexes,
// constraints and triggers; then the views and the procedures and functions. The same content always gives the same bytes (UTF-8, LF, no time
// stamp), so the document diffs cleanly.
#include "report/ReportWriters.h"
#include "sync/ChangeLogRead.h"

#include <QIODevice>
#include <QSet>

#include <algorithm>

namespace {
// Punctuation that starts emphasis, code, links, strikethrough, math or a cell border wherever it
// stands, so it is always escaped.
bool alwaysEscaped(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'`':
    case u'*':
    case u'|':
    case u'[':
    case u']':
    case u'~':
    case u'$':
        return true;
    default:
        return false;
    }
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isWordChar(QChar c) { return !c.isNull() && !c.isSpace() && !c.isPunct() && !c.isSymbol(); }

// One line of text, escaped so that it renders as written.
void appendLine(QString& out, const QString& line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        const QChar before = i > 0 ? line.at(i - 1) : QChar();
        const QChar after = i + 1 < line.size() ? line.at(i + 1) : QChar();
        switch (c.unicode()) {
        case u'&':
            // Only a & before a name or # can be read as an entity ("&copy;", "&#32;").
            if (isAsciiLetter(after) || after == u'#')
                out += QLatin1String("&amp;");
            else
                out += c;
            continue;
        case u'<':
            // Only a < before a letter, /, ! or ? can open a tag, a comment or an autolink; "a <= b",
            // "<-", "<1>" and "<>" are written as they are.
            if (isAsciiLetter(after) || after == u'/' || after == u'!' || after == u'?')
                out += QLatin1String("&lt;");
            else
                out += c;
            continue;
        case u'>':
            // Inside a line a > is only text ("a->b"); a paragraph's first one is escaped there.
            out += c;
            continue;
        case u'_':
            // Inside a word (user_id) an underscore cannot start emphasis; left bare it keeps
            // column names readable in the source.
            if (!isWordChar(before) || !isWordChar(after))
                out += u'\\';
            out += c;
            continue;
        case u'#':
            // A # that starts a word could open a heading or, at a heading's end, be taken for
            // its closing sequence.
            if (before.isNull() || before.isSpace())
                out += u'\\';
            out += c;
            continue;
        default:
            break;
        }
        if (alwaysEscaped(c)) {
            out += u'\\';
            out += c;
        } else if (c.unicode() >= 0x20 && c.unicode() != 0x7F) {
            out += c;
        } else if (c == u'\t') {
            out += c;
        }
        // Other control characters have no place in the document and are dropped.
    }
}

// A text on one source line: its own line breaks become <br>, so no text can end a block or
// start a new one. Blanks at its end are left off; they render as nothing and only make noise
// in a diff.
QString inlineText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    const QStringList lines = ReportTextLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (n > 0)
            out += QLatin1String("<br>");
        appendLine(out, lines.at(n));
    }
    while (out.endsWith(u' ') || out.endsWith(u'\t'))
        out.chop(1);
    return out;
}

// A text that opens a paragraph of its own: beside inline escaping, what would make its start a
// list item, an indented code block or a thematic break is escaped too.
QString paragraphText(const QString& text)
{
    QString out = inlineText(text);
    if (out.isEmpty())
        return out;
    const QChar first = out.at(0);
    if (first == u' ')
        out.replace(0, 1, QLatin1String("&#32;"));
    else if (first == u'\t')
        out.replace(0, 1, QLatin1String("&#9;"));
    else if (first == u'-' || first == u'+' || first == u'>')
        out.insert(0, u'\\');
    qsizetype digits = 0;
    while (digits < out.size() && out.at(digits).isDigit() && out.at(digits).unicode() < 0x80)
        ++digits;
    if (digits > 0 && digits < out.size() && (out.at(digits) == u'.' || out.at(digits) == u')'))
        out.insert(digits, u'\\');
    return out;
}

// The anchor of a table's heading: its name, made one word. Names that differ only in letter
// case or blanks get a number, since some viewers match anchors without regard to case.
class TAnchors {
public:
    // "table-NAME"; views and routines have prefixes of their own, so they never take a table's.
    QString Add(const QString& name, const QString& prefix = QStringLiteral("table-"))
    {
        QString base = prefix;
        for (const QChar c : name)
            base += c.unicode() <= 0x20 || c.isSpace() || c.unicode() == 0x7F ? u'-' : c;
        QString id = base;
        for (int n = 2; m_used.contains(id.toLower()); ++n)
            id = base + u'-' + QString::number(n);
        m_used.insert(id.toLower());
        return id;
    }

private:
    QSet<QString> m_used;
};

// The anchor as an HTML attribute value.
QString attributeText(const QString& id)
{
    QString out = id;
    out.replace(u'&', QLatin1String("&amp;"));
    out.replace(u'"', QLatin1String("&quot;"));
    out.replace(u'<', QLatin1String("&lt;"));
    out.replace(u'>', QLatin1String("&gt;"));
    return out;
}

// The anchor as a link target: ASCII punctuation percent-encoded, so that no Markdown or URL
// character ends the link early; other letters (Chinese) stay readable.
QString linkTarget(const QString& id)
{
    QString out = QStringLiteral("#");
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
                           u == u'.' || u == u'_' || u == u'~';
        if (plain || u >= 0x80)
            out += c;
        else
            out += u'%' + QString::number(unsigned(u), 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

// A text after a blank, or nothing when it is empty: no line ends in a blank.
QString spaced(const QString& text) { return text.isEmpty() ? text : u' ' + text; }

QString tableRow(const QStringList& cells)
{
    QString row = QStringLiteral("|");
    for (const QString& cell : cells)
        row += u' ' + inlineText(cell) + QLatin1String(" |");
    return row + u'\n';
}

void put(QIODevice& out, const QString& text)
{
    const QByteArray data = text.toUtf8();
    if (out.write(data) != data.size())
        throw ZorlinError(out.errorString());
}

// A text as a fenced code block: the fence is longer than any run of backticks in the text, so
// nothing inside can close it; nothing in it is escaped.
QString codeBlock(const QString& text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    const QString fence(qMax<qsizetype>(3, longest + 1), u'`');
    QString body;
    for (const QString& line : ReportTextLines(text)) {
        QString clean;
        for (const QChar c : line)
            if (c.unicode() >= 0x20 || c == u'\t')
                clean += c;
        body += clean + u'\n';
    }
    return fence + QStringLiteral("sql\n") + body + fence + u'\n';
}

QString sectionTable(const TObjectSection& section)
{
    QString out = QStringLiteral("\n### ") + inlineText(section.Title) + QStringLiteral("\n\n") + tableRow(section.Captions)
                  + tableRow(QStringList(section.Captions.size(), QStringLiteral("---")));
    for (const QStringList& row : section.Rows)
        out += tableRow(row);
    return out;
}

// The contents: one entry per table in the report's (name) order; where a prefix is shared by
// several tables (pms_, oms_) and not by all, its tables stand under an entry of their own.
QString contentsList(const QList<const TReportTable*>& tables, const QStringList& ids)
{
    TSchemaModel names;
    for (const TReportTable* t : tables)
        names.Tables << TSchemaTable{t->table.TableName, {}, {}};
    const QHash<QString, QString> prefixes = SubjectAreaPrefixes(names);
    QString out;
    QString group;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const TTableInfo& t = tables.at(i)->table;
        const QString prefix = prefixes.value(t.TableName);
        if (prefix != group && !prefix.isEmpty())
            out += QStringLiteral("- ") + inlineText(prefix) + u'\n';
        group = prefix;
        out += (prefix.isEmpty() ? QStringLiteral("- [") : QStringLiteral("  - [")) + inlineText(t.TableName)
               + QStringLiteral("](") + linkTarget(ids.at(i)) + u')' + spaced(inlineText(t.TableComment)) + u'\n';
    }
    return out;
}

QString viewsPart(const TReportObjects& objects, TAnchors& anchors)
{
    if (objects.views.isEmpty())
        return {};
    static const QString captions = tableRow(ReportColumnCaptions());
    static const QString separator = tableRow(QStringList(ReportColumnCaptions().size(), QStringLiteral("---")));
    QString out = QStringLiteral("\n## <a id=\"views\"></a>视图\n");
    for (const TViewInfo& v : objects.views) {
        out += QStringLiteral("\n### <a id=\"") + attributeText(anchors.Add(v.ViewName, QStringLiteral("view-")))
               + QStringLiteral("\"></a>视图") + spaced(inlineText(v.ViewName)) + spaced(inlineText(v.Remark)) + u'\n';
        if (!v.GoneSince.isEmpty())
            out += u'\n' + paragraphText(GoneTip(QDateTime::fromString(v.GoneSince, Qt::ISODate))) + u'\n';
        const QList<TFieldInfo> fields = objects.viewFields.value(v.ViewName);
        if (!fields.isEmpty()) {
            out += u'\n' + captions + separator;
            for (const TFieldInfo& f : fields)
                out += tableRow(ReportColumnTexts(f));
        }
        QString definition = v.Definition;
        if (!v.CheckOption.isEmpty() && v.CheckOption != QLatin1String("NONE"))
            definition += QStringLiteral("\nWITH %1 CHECK OPTION").arg(v.CheckOption);
        out += QStringLiteral("\n定义:\n\n") + codeBlock(definition);
    }
    return out;
}

QString routinesPart(const TReportObjects& objects, TAnchors& anchors)
{
    if (objects.routines.isEmpty())
        return {};
    QString out = QStringLiteral("\n## <a id=\"routines\"></a>存储过程与函数\n");
    for (const TRoutineInfo& r : objects.routines) {
        out += QStringLiteral("\n### <a id=\"") + attributeText(anchors.Add(r.RoutineName, QStringLiteral("routine-")))
               + QStringLiteral("\"></a>") + RoutineKindText(r) + spaced(inlineText(r.RoutineName)) + u'\n';
        if (const QString comment = paragraphText(r.Comment); !comment.isEmpty())
            out += u'\n' + comment + u'\n';
        out += u'\n' + codeBlock(RoutineText(r));
    }
    return out;
}
} // namespace

void WriteReportMarkdown(const TReportLayout& layout, QIODevice& out)
{
    const TReportContent& content = layout.content;
    const TReportObjects& objects = content.objects;
    QString head = QStringLiteral("# ") + inlineText(layout.title) + u'\n';
    const QString remark = paragraphText(content.dbRemark);
    if (!remark.isEmpty())
        head += u'\n' + remark + u'\n';

    // The document lists its tables by name, letter case aside, whatever order the file keeps.
    QList<const TReportTable*> tables;
    for (const TReportTable& t : content.tables)
        tables << &t;
    std::stable_sort(tables.begin(), tables.end(), [](const TReportTable* a, const TReportTable* b) {
        const int folded = a->table.TableName.compare(b->table.TableName, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a->table.TableName < b->table.TableName;
    });
    TAnchors anchors;
    QStringList ids;
    ids.reserve(tables.size());
    for (const TReportTable* t : tables)
        ids << anchors.Add(t->table.TableName);
    const bool hasViews = !objects.views.isEmpty();
    const bool hasRoutines = !objects.routines.isEmpty();
    if (!tables.isEmpty() || hasViews || hasRoutines)
        head += QStringLiteral("\n## 目录\n\n") + contentsList(tables, ids);
    if (hasViews)
        head += QStringLiteral("- [视图](#views)\n");
    if (hasRoutines)
        head += QStringLiteral("- [存储过程与函数](#routines)\n");
    put(out, head);

    static const QString separator = tableRow(QStringList(ReportColumnCaptions().size(), QStringLiteral("---")));
    static const QString captions = tableRow(ReportColumnCaptions());
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const TReportTable& t = *tables.at(i);
        QString section = QStringLiteral("\n## <a id=\"") + attributeText(ids.at(i)) + QStringLiteral("\"></a>表")
                          + spaced(inlineText(t.table.TableName)) + spaced(inlineText(t.table.TableComment)) + QStringLiteral("\n\n")
                          + captions + separator;
        for (const TFieldInfo& field : t.fields)
            section += tableRow(ReportColumnTexts(field));
        if (const auto o = objects.tables.constFind(t.table.TableName); o != objects.tables.cend())
            for (const TObjectSection& part : TableObjectSections(*o))
                if (!part.Rows.isEmpty())
                    section += sectionTable(part);
        put(out, section);
    }
    put(out, viewsPart(objects, anchors) + routinesPart(objects, anchors));
}

QString MarkdownInlineText(const QString& text) { return inlineText(text); }
