#include "relations/DiagramDot.h"

#include "text/ZorlinError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>

namespace {
QString tr8(const char* text) { return QString::fromUtf8(text); }

// The family Debian's Noto CJK package registers; Graphviz measures and SVG names the text in it.
const char kFont[] = "Noto Sans CJK SC";
// A remark longer than this is cut in the title; the full text stays in the comment file.
constexpr qsizetype kRemarkChars = 40;

QString html(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default:
            // Graphviz's HTML labels take no control characters; a line break in a remark becomes
            // a blank in the title.
            out += c.unicode() < 0x20 ? QChar(u' ') : c;
        }
    }
    return out;
}

// A DOT string in double quotes. Only \" is an escape there for names; escString attributes such
// as tooltip also read backslashes, so those are doubled too.
QString quoted(const QString& text, bool escString = false)
{
    QString out = text;
    if (escString)
        out.replace(u'\\', QLatin1String("\\\\"));
    out.replace(u'"', QLatin1String("\\\""));
    return u'"' + out + u'"';
}

bool plainName(const QString& name)
{
    return !name.isEmpty() && std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'\\' || c.unicode() < 0x20; });
}

QString remarkLine(const QString& remark)
{
    QString r = remark.simplified();
    if (r.size() > kRemarkChars)
        r = r.left(kRemarkChars - 1) + QStringLiteral("…");
    return r;
}

// Graphviz refuses an empty FONT element, so an empty text goes without one.
QString fontElement(const QString& text, const QString& attributes)
{
    return text.isEmpty() ? QString() : QStringLiteral("<FONT %1>%2</FONT>").arg(attributes, text);
}

QString columnList(const QStringList& names) { return names.join(QLatin1String(", ")); }
} // namespace

TDiagramSpec BuildDiagramSpec(const TSchemaModel& schema, const QList<TRelation>& relations, const QString& focus,
                              int depth)
{
    TDiagramSpec spec;
    spec.Focus = focus;
    QStringList names;
    if (focus.isEmpty()) {
        for (const TSchemaTable& t : schema.Tables)
            names << t.Name;
        for (const TRelation& r : relations)
            if (!schema.Find(r.RefTableTitle()) && !names.contains(r.RefTableTitle()))
                names << r.RefTableTitle();
    } else {
        if (!schema.Find(focus))
            throw ZorlinError(tr8("表 [%1] 不存在").arg(focus));
        names = TableNeighbourhood(relations, focus, std::max(depth, 0));
    }
    const QSet<QString> shown(names.cbegin(), names.cend());
    QHash<QString, qsizetype> outsideIndex;
    for (const QString& name : names) {
        if (const TSchemaTable* t = schema.Find(name)) {
            spec.Boxes.append({*t, false});
        } else {
            // A table of another schema, or one the file does not hold: a box with the columns the
            // relations name.
            outsideIndex.insert(name, spec.Boxes.size());
            spec.Boxes.append({TSchemaTable{name, {}, {}}, true});
        }
    }
    for (const TRelation& r : relations) {
        if (shown.contains(r.TableName))
            for (const QString& c : r.FieldNames)
                spec.ForeignKeyColumns.insert(r.TableName + QChar(0) + c);
        if (!shown.contains(r.TableName) || !shown.contains(r.RefTableTitle()))
            continue;
        spec.Relations << r;
        const auto addColumns = [&](const QString& table, const QStringList& columns) {
            const auto it = outsideIndex.constFind(table);
            if (it == outsideIndex.cend())
                return;
            TSchemaTable& box = spec.Boxes[*it].Table;
            for (const QString& c : columns)
                if (!box.HasColumn(c))
                    box.Columns.append({c, {}, false});
        };
        addColumns(r.RefTableTitle(), r.RefFieldNames);
        addColumns(r.TableName, r.FieldNames);
    }
    return spec;
}

QString DiagramNodeName(const TDiagramSpec& spec, qsizetype boxIndex)
{
    const QString& name = spec.Boxes.at(boxIndex).Table.Name;
    return plainName(name) ? name : QStringLiteral("zorlin:table:%1").arg(boxIndex + 1);
}

QString DiagramDot(const TDiagramSpec& spec)
{
    const QString font = QString::fromUtf8(kFont);
    QString dot;
    dot += QStringLiteral("digraph \"zorlin\" {\n");
    dot += QStringLiteral("  graph [rankdir=LR, nodesep=0.35, ranksep=0.9, fontname=%1, bgcolor=\"white\"];\n").arg(quoted(font));
    dot += QStringLiteral("  node [shape=plaintext, margin=0, fontname=%1, fontsize=10];\n").arg(quoted(font));
    dot += QStringLiteral("  edge [fontname=%1, fontsize=9, arrowsize=0.7, color=\"#4a5a6a\"];\n").arg(quoted(font));

    QSet<QString> foreignKeys = spec.ForeignKeyColumns;
    for (const TRelation& r : spec.Relations)
        for (const QString& c : r.FieldNames)
            foreignKeys.insert(r.TableName + QChar(0) + c);

    QHash<QString, qsizetype> boxOf;
    for (qsizetype i = 0; i < spec.Boxes.size(); ++i) {
        const TDiagramBox& box = spec.Boxes.at(i);
        const TSchemaTable& t = box.Table;
        boxOf.insert(t.Name, i);
        const bool focus = !spec.Focus.isEmpty() && t.Name == spec.Focus;
        const QString border = box.Outside ? QStringLiteral("#9a9a9a") : focus ? QStringLiteral("#b5651d") : QStringLiteral("#4a6fa5");
        const QString head = box.Outside ? QStringLiteral("#eeeeee") : focus ? QStringLiteral("#fbe3c8") : QStringLiteral("#dce6f2");
        QString label = QStringLiteral("<TABLE BORDER=\"1\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"3\" "
                                       "BGCOLOR=\"white\" COLOR=\"%1\"%2>")
                            .arg(border, box.Outside ? QStringLiteral(" STYLE=\"dashed\"") : QString());
        QString title = QStringLiteral("<B>%1</B>").arg(html(t.Name));
        const QString remark = box.Outside ? tr8("（不在本注释文件中）") : remarkLine(t.Remark);
        if (!remark.isEmpty())
            title += QStringLiteral("<BR/><FONT POINT-SIZE=\"9\">%1</FONT>").arg(html(remark));
        label += QStringLiteral("<TR><TD COLSPAN=\"3\" BGCOLOR=\"%1\">%2</TD></TR>").arg(head, title);
        for (qsizetype c = 0; c < t.Columns.size(); ++c) {
            const TSchemaColumn& col = t.Columns.at(c);
            const QString mark = col.IsPK ? QStringLiteral("PK")
                                 : foreignKeys.contains(t.Name + QChar(0) + col.Name) ? QStringLiteral("FK")
                                                                                       : QString();
            const QString name = col.IsPK ? QStringLiteral("<U>%1</U>").arg(html(col.Name)) : html(col.Name);
            label += QStringLiteral("<TR><TD PORT=\"i%1\" ALIGN=\"LEFT\">%2</TD><TD ALIGN=\"LEFT\">%3</TD>"
                                    "<TD PORT=\"o%1\" ALIGN=\"LEFT\">%4</TD></TR>")
                         .arg(QString::number(c + 1), fontElement(mark, QStringLiteral("POINT-SIZE=\"8\" COLOR=\"#b5651d\"")), name,
                              fontElement(html(col.Type), QStringLiteral("COLOR=\"#6a6a6a\"")));
        }
        label += QStringLiteral("</TABLE>");
        dot += QStringLiteral("  %1 [label=<%2>, tooltip=%3];\n")
                   .arg(quoted(DiagramNodeName(spec, i)), label, quoted(t.Name, true));
    }

    const auto end = [&](const QString& table, const QString& column, bool tail) {
        const qsizetype b = boxOf.value(table, -1);
        if (b < 0)
            return QString();
        const TSchemaTable& t = spec.Boxes.at(b).Table;
        QString out = quoted(DiagramNodeName(spec, b));
        for (qsizetype c = 0; c < t.Columns.size(); ++c)
            if (t.Columns.at(c).Name == column)
                return out + (tail ? QStringLiteral(":o%1:e") : QStringLiteral(":i%1:w")).arg(c + 1);
        return out;
    };
    for (const TRelation& r : spec.Relations) {
        const QString tail = end(r.TableName, r.FieldNames.value(0), true);
        const QString head = end(r.RefTableTitle(), r.RefFieldNames.value(0), false);
        if (tail.isEmpty() || head.isEmpty())
            continue;
        const QString kind = RelationKindText(r.Kind);
        QString attrs = QStringLiteral("class=%1, tooltip=%2")
                            .arg(quoted(kind), quoted(QStringLiteral("%1(%2) → %3(%4) %5")
                                                          .arg(r.TableName, columnList(r.FieldNames), r.RefTableTitle(),
                                                               columnList(r.RefFieldNames), kind),
                                                      true));
        if (r.Kind == TRelationKind::Inferred)
            attrs += QStringLiteral(", style=dashed, color=\"#8a8a8a\"");
        else if (r.Kind == TRelationKind::User)
            attrs += QStringLiteral(", color=\"#2e7d32\"");
        dot += QStringLiteral("  %1 -> %2 [%3];\n").arg(tail, head, attrs);
    }
    dot += QStringLiteral("}\n");
    return dot;
}

TDiagramFormat DiagramFormatForPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"svg")
        return TDiagramFormat::Svg;
    if (suffix == u"png")
        return TDiagramFormat::Png;
    if (suffix == u"dot" || suffix == u"gv")
        return TDiagramFormat::Dot;
    return TDiagramFormat::Unknown;
}

TDiagramSvg ParseDiagramSvg(const QByteArray& svg)
{
    // Graphviz titles an edge "tail:port->head:port", or with the compass point alone.
    static const QRegularExpression port(QStringLiteral("(:[io]\\d+)?(:(n|ne|e|se|s|sw|w|nw|c|_))?$"));
    TDiagramSvg out;
    QXmlStreamReader xml(svg);
    enum { None, Box, Edge } in = None;
    QString id;
    int depth = 0;  // depth inside the current box or edge group
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (in != None) {
                ++depth;
                if (xml.name() == u"title") {
                    const QString title = xml.readElementText();
                    --depth;
                    if (in == Box) {
                        out.Boxes.append({id, title});
                    } else {
                        const qsizetype arrow = title.indexOf(QLatin1String("->"));
                        QString tail = title.left(arrow), head = title.mid(arrow + 2);
                        tail.remove(port);
                        head.remove(port);
                        out.Edges.append({id, tail, head, false});
                    }
                } else if (in == Edge && xml.name() == u"path" && !out.Edges.isEmpty() &&
                           xml.attributes().hasAttribute(QLatin1String("stroke-dasharray"))) {
                    out.Edges.last().Dashed = true;
                }
                continue;
            }
            if (xml.name() == u"g") {
                const QString cls = xml.attributes().value(QLatin1String("class")).toString();
                const QStringList classes = cls.split(u' ', Qt::SkipEmptyParts);
                if (classes.contains(QLatin1String("node")) || classes.contains(QLatin1String("edge"))) {
                    in = classes.contains(QLatin1String("node")) ? Box : Edge;
                    id = xml.attributes().value(QLatin1String("id")).toString();
                    depth = 0;
                }
            }
        } else if (token == QXmlStreamReader::EndElement && in != None) {
            if (depth == 0)
                in = None;
            else
                --depth;
        }
    }
    if (xml.hasError())
        throw ZorlinError(QStringLiteral("SVG: %1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber()));
    return out;
}
