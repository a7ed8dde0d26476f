#include "relations/DiagramDot.h"

#include "text/ZorlinError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The family Debian's Noto CJK package registers; Graphviz measures and SVG names the text in it.
const char kFont[] = "Noto Sans CJK SC";
// Longer texts are cut in the labels (the full text stays in the comment file): MySQL names have at
// most 64 characters, and a long ENUM type or remark would only widen every box of its table.
constexpr qsizetype kRemarkChars = 40;
constexpr qsizetype kNameChars = 64;
constexpr qsizetype kTypeChars = 40;
constexpr qsizetype kTooltipChars = 300;
// Past these Graphviz needs minutes and gigabytes even for the overview: 10,000 tables with 15,000
// relations had not been laid out after two minutes of CPU and 2.7 GB as straight-line overview on
// the build machine, while 10,000 tables without links take about 8 s as the overview grid.
constexpr qsizetype kMaxBoxes = 20000;
constexpr qsizetype kMaxEdges = 6000;
constexpr qsizetype kMaxColumnBoxes = 3000;
// Graphviz's packing of many small groups grows with the square of their number; past this the
// groups are set in rows and columns instead.
constexpr qsizetype kPolyominoPackMax = 150;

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
    return !name.isEmpty() && name.size() <= kNameChars &&
           std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'\\' || c.unicode() < 0x20; });
}

// Groups of boxes joined by drawn edges or a shared frame, for the packing.
class TUnionFind {
public:
    explicit TUnionFind(qsizetype n) : m_parent(n) { std::iota(m_parent.begin(), m_parent.end(), qsizetype(0)); }
    qsizetype Find(qsizetype i)
    {
        while (m_parent[i] != i)
            i = m_parent[i] = m_parent[m_parent[i]];
        return i;
    }
    void Join(qsizetype a, qsizetype b) { m_parent[Find(a)] = Find(b); }

private:
    QList<qsizetype> m_parent;
};

QString cut(const QString& text, qsizetype chars)
{
    return text.size() > chars ? text.left(chars - 1) + QStringLiteral("…") : text;
}

QString remarkLine(const QString& remark) { return cut(remark.left(kRemarkChars * 4).simplified(), kRemarkChars); }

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
        QSet<QString> listed;
        for (const TSchemaTable& t : schema.Tables) {
            names << t.Name;
            listed.insert(t.Name);
        }
        for (const TRelation& r : relations) {
            const QString ref = r.RefTableTitle();
            if (!listed.contains(ref)) {
                names << ref;
                listed.insert(ref);
            }
        }
    } else {
        if (!schema.Find(focus))
            throw ZorlinError(QStringLiteral("表 [%1] 不存在").arg(focus));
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
    spec.Areas = SubjectAreaPrefixes(schema);
    return spec;
}

bool DiagramWantsOverview(const TDiagramSpec& spec) { return spec.Focus.isEmpty() && spec.Boxes.size() > kDiagramCompactAbove; }

void CheckDiagramSize(const TDiagramSpec& spec)
{
    const qsizetype boxes = spec.Boxes.size(), edges = spec.Relations.size();
    if (boxes > kMaxBoxes || edges > kMaxEdges)
        throw ZorlinError(QStringLiteral("关系图太大：%1 个表、%2 个关系，超过能够布局的 %3 个表、%4 个关系；请画一个表及其相关表")
                              .arg(boxes)
                              .arg(edges)
                              .arg(kMaxBoxes)
                              .arg(kMaxEdges));
    if (!spec.Compact && boxes > kMaxColumnBoxes)
        throw ZorlinError(QStringLiteral("关系图太大：%1 个表连同各列超过能够布局的 %2 个表；请改画只有表名的概览")
                              .arg(boxes)
                              .arg(kMaxColumnBoxes));
}

QString DiagramNodeName(const TDiagramSpec& spec, qsizetype boxIndex)
{
    const QString& name = spec.Boxes.at(boxIndex).Table.Name;
    return plainName(name) ? name : QStringLiteral("zorlin:table:%1").arg(boxIndex + 1);
}

QString DiagramDot(const TDiagramSpec& spec)
{
    const QString font = QString::fromUtf8(kFont);
    const bool whole = spec.Focus.isEmpty();
    QString dot;
    dot += QStringLiteral("digraph \"zorlin\" {\n");
    dot += QStringLiteral("  graph [rankdir=LR, nodesep=0.35, ranksep=%1, fontname=%2, bgcolor=\"white\"")
               .arg(spec.Compact ? QStringLiteral("0.6") : QStringLiteral("0.9"), quoted(font));
    if (spec.Compact) {
        // The overview of a large schema: straight edges and a shorter search for fewer crossings
        // keep Graphviz's time within seconds where spline routing alone took minutes.
        dot += QStringLiteral(", splines=line, mclimit=0.3, nslimit=3, nslimit1=3, searchsize=20, remincross=false");
    }
    dot += QStringLiteral("];\n");
    dot += QStringLiteral("  node [shape=plaintext, margin=0, fontname=%1, fontsize=10];\n").arg(quoted(font));
    dot += QStringLiteral("  edge [fontname=%1, fontsize=9, arrowsize=0.7, color=\"#4a5a6a\"];\n").arg(quoted(font));

    QSet<QString> foreignKeys = spec.ForeignKeyColumns;
    for (const TRelation& r : spec.Relations)
        for (const QString& c : r.FieldNames)
            foreignKeys.insert(r.TableName + QChar(0) + c);

    QHash<QString, qsizetype> boxOf;
    for (qsizetype i = 0; i < spec.Boxes.size(); ++i)
        boxOf.insert(spec.Boxes.at(i).Table.Name, i);

    // The frames: a prefix with at least two boxes in this diagram.
    QMap<QString, QList<qsizetype>> areas;
    if (spec.Group == TDiagramGroup::Prefix) {
        for (qsizetype i = 0; i < spec.Boxes.size(); ++i)
            if (const auto it = spec.Areas.constFind(spec.Boxes.at(i).Table.Name); it != spec.Areas.cend())
                areas[*it] << i;
        for (auto it = areas.begin(); it != areas.end();)
            it = it->size() < 2 ? areas.erase(it) : std::next(it);
    }
    QList<qsizetype> areaOf(spec.Boxes.size(), -1);
    for (const QList<qsizetype>& members : std::as_const(areas))
        for (qsizetype b : members)
            areaOf[b] = members.constFirst();

    const auto boxLabel = [&](qsizetype i) {
        const TDiagramBox& box = spec.Boxes.at(i);
        const TSchemaTable& t = box.Table;
        const bool focus = !spec.Focus.isEmpty() && t.Name == spec.Focus;
        const QString border = box.Outside ? QStringLiteral("#9a9a9a") : focus ? QStringLiteral("#b5651d") : QStringLiteral("#4a6fa5");
        const QString head = box.Outside ? QStringLiteral("#eeeeee") : focus ? QStringLiteral("#fbe3c8") : QStringLiteral("#dce6f2");
        const int span = spec.Compact ? 1 : 4;
        QString label = QStringLiteral("<TABLE BORDER=\"1\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"3\" "
                                       "BGCOLOR=\"white\" COLOR=\"%1\"%2>")
                            .arg(border, box.Outside ? QStringLiteral(" STYLE=\"dashed\"") : QString());
        label += QStringLiteral("<TR><TD COLSPAN=\"%1\" BGCOLOR=\"%2\">%3</TD></TR>")
                     .arg(QString::number(span), head,
                          t.Name.isEmpty() ? QString() : QStringLiteral("<B>%1</B>").arg(html(cut(t.Name, kNameChars))));
        const QString remark = box.Outside ? QStringLiteral("（不在本注释文件中）") : remarkLine(t.Remark);
        // The remark in a row of its own, so that the name's descenders keep clear of it.
        if (!remark.isEmpty())
            label += QStringLiteral("<TR><TD COLSPAN=\"%1\" BGCOLOR=\"%2\">%3</TD></TR>")
                         .arg(QString::number(span), head, fontElement(html(remark), QStringLiteral("POINT-SIZE=\"9\"")));
        if (!spec.Compact) {
            for (qsizetype c = 0; c < t.Columns.size(); ++c) {
                const TSchemaColumn& col = t.Columns.at(c);
                const QString mark = col.IsPK ? QStringLiteral("PK")
                                     : foreignKeys.contains(t.Name + QChar(0) + col.Name) ? QStringLiteral("FK")
                                                                                           : QString();
                const QString name = html(cut(col.Name, kNameChars));
                // An empty cell of fixed width keeps the longest name off its type, whatever the
                // renderer's text measures.
                label += QStringLiteral("<TR><TD PORT=\"i%1\" ALIGN=\"LEFT\">%2</TD><TD ALIGN=\"LEFT\">%3</TD><TD WIDTH=\"6\"></TD>"
                                        "<TD PORT=\"o%1\" ALIGN=\"LEFT\">%4</TD></TR>")
                             .arg(QString::number(c + 1), fontElement(mark, QStringLiteral("POINT-SIZE=\"8\" COLOR=\"#b5651d\"")),
                                  col.IsPK && !name.isEmpty() ? QStringLiteral("<U>%1</U>").arg(name) : name,
                                  fontElement(html(cut(col.Type, kTypeChars)), QStringLiteral("COLOR=\"#6a6a6a\"")));
            }
        }
        label += QStringLiteral("</TABLE>");
        return QStringLiteral("%1 [label=<%2>, tooltip=%3];\n").arg(quoted(DiagramNodeName(spec, i)), label, quoted(cut(t.Name, kTooltipChars), true));
    };

    // Boxes inside their frames, then the others.
    QList<qsizetype> order;
    {
        for (auto it = areas.cbegin(); it != areas.cend(); ++it) {
            const QString name = spec.AreaNames.value(it.key());
            dot += QStringLiteral("  subgraph %1 {\n    label=%2; labeljust=\"l\"; fontsize=14; style=\"rounded,filled\"; "
                                  "color=\"#b8c4d6\"; fillcolor=\"#f6f8fb\";\n")
                       .arg(quoted(DiagramFrameName(it.key())),
                            quoted(name.isEmpty() ? it.key() : it.key() + u' ' + cut(name, kNameChars), true));
            for (qsizetype b : *it)
                dot += QStringLiteral("    ") + boxLabel(b);
            dot += QStringLiteral("  }\n");
        }
        for (qsizetype i = 0; i < spec.Boxes.size(); ++i)
            if (areaOf.at(i) < 0)
                dot += QStringLiteral("  ") + boxLabel(i);
    }

    const auto end = [&](qsizetype b, const QString& column, bool tail) {
        QString out = quoted(DiagramNodeName(spec, b));
        if (spec.Compact)
            return out;
        const TSchemaTable& t = spec.Boxes.at(b).Table;
        for (qsizetype c = 0; c < t.Columns.size(); ++c)
            if (t.Columns.at(c).Name == column)
                return out + (tail ? QStringLiteral(":o%1:e") : QStringLiteral(":i%1:w")).arg(c + 1);
        return out;
    };
    TUnionFind groups(spec.Boxes.size());
    QList<bool> linked(spec.Boxes.size(), false);
    QSet<QPair<qsizetype, qsizetype>> drawnPairs;
    for (const TRelation& r : spec.Relations) {
        const qsizetype from = boxOf.value(r.TableName, -1), to = boxOf.value(r.RefTableTitle(), -1);
        if (from < 0 || to < 0)
            continue;
        // The overview draws one edge for all the keys between two tables.
        if (spec.Compact && drawnPairs.contains({from, to}))
            continue;
        drawnPairs.insert({from, to});
        linked[from] = linked[to] = true;
        groups.Join(from, to);
        const QString kind = RelationKindText(r.Kind);
        QString attrs = QStringLiteral("class=%1, tooltip=%2")
                            .arg(quoted(kind), quoted(cut(QStringLiteral("%1(%2) → %3(%4) %5")
                                                              .arg(r.TableName, columnList(r.FieldNames), r.RefTableTitle(),
                                                                   columnList(r.RefFieldNames), kind),
                                                          kTooltipChars),
                                                      true));
        if (r.Kind == TRelationKind::Inferred)
            attrs += QStringLiteral(", style=dashed, color=\"#8a8a8a\"");
        else if (r.Kind == TRelationKind::User)
            attrs += QStringLiteral(", color=\"#2e7d32\"");
        dot += QStringLiteral("  %1 -> %2 [%3];\n")
                   .arg(end(from, r.FieldNames.value(0), true), end(to, r.RefFieldNames.value(0), false), attrs);
    }

    if (whole && spec.Boxes.size() > 1) {
        // Tables without a drawn link, per frame and outside the frames, in rows of a grid: in a
        // left-to-right layout they would otherwise stand in one column many times taller than wide.
        // Invisible edges chain a row; the first boxes of the rows are tied at no distance, so one
        // grid is one group for the packing.
        QMap<qsizetype, QList<qsizetype>> lonely;  // frame (its first box; -1: none) → boxes
        for (qsizetype i = 0; i < spec.Boxes.size(); ++i)
            if (!linked.at(i))
                lonely[areaOf.at(i)] << i;
        for (const QList<qsizetype>& boxes : std::as_const(lonely)) {
            // Boxes with columns are about as tall as wide, the overview's about four times wider.
            const qsizetype perRow = std::max<qsizetype>(1, qsizetype(std::lround(std::sqrt(double(boxes.size()) * (spec.Compact ? 0.6 : 1.6)))));
            qsizetype rowStart = -1;
            for (qsizetype k = 0; k < boxes.size(); ++k) {
                const qsizetype b = boxes.at(k);
                if (k % perRow == 0) {
                    if (rowStart >= 0) {
                        dot += QStringLiteral("  %1 -> %2 [style=invis, minlen=0];\n")
                                   .arg(quoted(DiagramNodeName(spec, rowStart)), quoted(DiagramNodeName(spec, b)));
                        groups.Join(rowStart, b);
                    }
                    rowStart = b;
                } else {
                    dot += QStringLiteral("  %1 -> %2 [style=invis];\n")
                               .arg(quoted(DiagramNodeName(spec, boxes.at(k - 1))), quoted(DiagramNodeName(spec, b)));
                    groups.Join(boxes.at(k - 1), b);
                }
            }
        }
        for (qsizetype i = 0; i < spec.Boxes.size(); ++i)
            if (areaOf.at(i) >= 0)
                groups.Join(i, areaOf.at(i));
        QSet<qsizetype> roots;
        for (qsizetype i = 0; i < spec.Boxes.size(); ++i)
            roots.insert(groups.Find(i));
        // Separate groups side by side as well as one above the other.
        if (roots.size() > 1)
            dot += roots.size() <= kPolyominoPackMax ? QStringLiteral("  graph [pack=true];\n")
                                                     : QStringLiteral("  graph [pack=true, packmode=\"array\"];\n");
    }
    dot += QStringLiteral("}\n");
    return dot;
}

QString DiagramFrameName(const QString& prefix) { return QStringLiteral("cluster_") + prefix; }

QString DiagramFramePrefix(const QString& title)
{
    return title.startsWith(QLatin1String("cluster_")) ? title.mid(8) : QString();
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
    enum { None, Box, Edge, Frame } in = None;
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
                    } else if (in == Frame) {
                        out.Frames.append({id, title});
                    } else {
                        const qsizetype arrow = title.indexOf(QLatin1String("->"));
                        QString tail = title.left(arrow), head = title.mid(arrow + 2);
                        tail.remove(port);
                        head.remove(port);
                        out.Edges.append({id, tail, head, false, {}});
                    }
                } else if (in == Edge && xml.name() == u"path" && !out.Edges.isEmpty()) {
                    if (xml.attributes().hasAttribute(QLatin1String("stroke-dasharray")))
                        out.Edges.last().Dashed = true;
                    if (out.Edges.last().Path.isEmpty())
                        out.Edges.last().Path = xml.attributes().value(QLatin1String("d")).toString();
                }
                continue;
            }
            if (xml.name() == u"g") {
                const QString cls = xml.attributes().value(QLatin1String("class")).toString();
                const QStringList classes = cls.split(u' ', Qt::SkipEmptyParts);
                if (classes.contains(QLatin1String("node")) || classes.contains(QLatin1String("edge")) ||
                    classes.contains(QLatin1String("cluster"))) {
                    in = classes.contains(QLatin1String("node"))   ? Box
                         : classes.contains(QLatin1String("edge")) ? Edge
                                                                   : Frame;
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
