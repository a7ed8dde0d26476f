#pragma once
// The relationship diagram as Graphviz DOT text, and the boxes and edges read back from the SVG
// that Graphviz draws of it. Laying the text out is the diagram library's work (src/diagram).
#include "relations/Relations.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What one diagram shows: its boxes (tables of the file, and boxes for tables of other schemas or
// tables the file does not hold, marked Outside) and the relations between them.
struct TDiagramBox {
    TSchemaTable Table;
    bool Outside = false;
};
// Tables sharing a prefix drawn inside a labelled frame, or not.
enum class TDiagramGroup { None, Prefix };

struct TDiagramSpec {
    QString Focus;                 // the table the diagram was drawn around; empty for all
    bool Compact = false;          // the overview: names and remarks only, one edge per pair of tables
    TDiagramGroup Group = TDiagramGroup::Prefix;
    QList<TDiagramBox> Boxes;
    QList<TRelation> Relations;
    // "table\0column" of every column that starts a relation of the file, drawn or not, so that
    // a box marks its foreign keys also where the other end lies outside the diagram.
    QSet<QString> ForeignKeyColumns;
    // Table → its subject-area prefix, for the frames.
    QHash<QString, QString> Areas;
    // Prefix → the name the user gave its frame, shown after the prefix ("pms_ 商品").
    QHash<QString, QString> AreaNames;
};

// The whole database (`focus` empty) or the tables within `depth` links of `focus`. Throws
// ZorlinError when `focus` names no table of the file.
TDiagramSpec BuildDiagramSpec(const TSchemaModel& schema, const QList<TRelation>& relations, const QString& focus,
                              int depth);

// A whole database with more tables than this is drawn as the overview unless the columns are asked
// for: beyond it the boxes are too small to read at any zoom that shows the whole.
constexpr qsizetype kDiagramCompactAbove = 300;
// Whether `spec` is such a whole database.
bool DiagramWantsOverview(const TDiagramSpec& spec);

// Throws ZorlinError, naming the sizes, when the diagram is past what Graphviz lays out in a
// reasonable time and memory (measured on the 2-core build machine).
void CheckDiagramSize(const TDiagramSpec& spec);

// The DOT node name of a table's box: the name itself, unless it holds characters DOT strings
// cannot carry unchanged (a backslash, a control character) or is longer than a label shows; then a
// stand-in "zorlin:table:N".
QString DiagramNodeName(const TDiagramSpec& spec, qsizetype boxIndex);

// One box per table, its name and remark as the title and its columns below (PK marked), one edge
// per relation from the first column to the first referenced column; inferred edges dashed. Names,
// types and remarks are cut with "…" so that no label grows without bound. Tables without a drawn
// link are set in a grid, the groups of linked tables packed around it, tables of a prefix in
// their frame. The text is the same for the same spec, line breaks LF as Graphviz writes them.
QString DiagramDot(const TDiagramSpec& spec);

// Output chosen by a file name's extension (case ignored): ".svg", ".png", ".dot"/".gv".
enum class TDiagramFormat { Unknown, Svg, Png, Dot };
TDiagramFormat DiagramFormatForPath(const QString& path);

// A Graphviz SVG read back: the element id and title of every box and edge, in drawing order.
// An edge's tail and head are the box titles of its two ends (ports stripped).
struct TSvgBox {
    QString ElementId;
    QString Title;
};
struct TSvgEdge {
    QString ElementId;
    QString Tail;
    QString Head;
    bool Dashed = false;
    QString Path;  // the "d" of its line, in the element's own coordinates
};
struct TDiagramSvg {
    QList<TSvgBox> Boxes;
    QList<TSvgEdge> Edges;
    QList<TSvgBox> Frames;  // titled with DiagramFrameName
};
// The title of the frame of a subject area in the SVG ("cluster_" + prefix), and back (empty when
// the title is no frame's).
QString DiagramFrameName(const QString& prefix);
QString DiagramFramePrefix(const QString& title);
// Throws ZorlinError when `svg` is not well-formed XML.
TDiagramSvg ParseDiagramSvg(const QByteArray& svg);
