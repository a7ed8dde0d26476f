// The relationship diagram's picture: the SVG Graphviz drew placed in the view, where its boxes,
// frames and edges are, the highlighted box and the search for a table. It only reads and shows
// the picture; what changes the file from it (the right button's menu) is in RelationDiagram.cpp.
#include "relations/RelationDiagram.h"

#include "text/ZorlinError.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QLabel>
#include <QPainterPathStroker>
#include <QPen>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {
// Graphviz draws an edge as "M x,y C x,y x,y x,y …": a start and cubic pieces.
QPainterPath svgPath(const QString& d)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:\\.\\d+)?(?:[eE]-?\\d+)?"));
    QList<double> v;
    for (auto it = number.globalMatch(d); it.hasNext();)
        v << it.next().captured().toDouble();
    QPainterPath path;
    if (v.size() < 2)
        return path;
    path.moveTo(v.at(0), v.at(1));
    for (qsizetype i = 2; i + 5 < v.size(); i += 6)
        path.cubicTo(v.at(i), v.at(i + 1), v.at(i + 2), v.at(i + 3), v.at(i + 4), v.at(i + 5));
    return path;
}
} // namespace

void TfrmRelationDiagram::ShowSvg(const QByteArray& svg)
{
    m_shown = ParseDiagramSvg(svg);
    m_svg = svg;
    auto renderer = std::make_unique<QSvgRenderer>(svg);
    if (!renderer->isValid())
        throw ZorlinError(QStringLiteral("Graphviz 生成的 SVG 无法显示"));
    QGraphicsScene* scene = gvDiagram->scene();
    scene->clear();
    m_mark = nullptr;
    m_item = new QGraphicsSvgItem;
    m_item->setSharedRenderer(renderer.get());
    scene->addItem(m_item);
    m_renderer = std::move(renderer);
    btnExportDiagram->setEnabled(true);
    scene->setSceneRect(m_item->boundingRect().adjusted(-20, -20, 20, 20));

    m_boxes.clear();
    for (const TSvgBox& b : m_shown.Boxes) {
        const QString table = m_tableOfNode.value(b.Title, b.Title);
        const QRectF r = m_renderer->transformForElement(b.ElementId).mapRect(m_renderer->boundsOnElement(b.ElementId));
        m_boxes.insert(table, r);
    }
    m_frames.clear();
    for (const TSvgBox& f : m_shown.Frames)
        m_frames.insert(DiagramFramePrefix(f.Title),
                        m_renderer->transformForElement(f.ElementId).mapRect(m_renderer->boundsOnElement(f.ElementId)));
    m_edgePaths.clear();
    for (const TSvgEdge& e : m_shown.Edges)
        m_edgePaths << m_renderer->transformForElement(e.ElementId).map(svgPath(e.Path));
    // Every new picture is fitted, a neighbourhood grown by 层数 as well as the whole database;
    // a small one is shown at its own size rather than blown up.
    gvDiagram->resetTransform();
    gvDiagram->fitInView(m_item, Qt::KeepAspectRatio);
    if (gvDiagram->transform().m11() > 1)
        gvDiagram->resetTransform();
    if (m_boxes.contains(m_selected))
        HighlightBox(m_selected);
    if (!m_focus.isEmpty())
        gvDiagram->centerOn(BoxSceneRect(m_focus).center());
}

QTransform TfrmRelationDiagram::SvgToScene() const
{
    if (!m_item || !m_renderer)
        return {};
    // The item draws the SVG's view box into its bounding rectangle.
    const QRectF view = m_renderer->viewBoxF();
    const QRectF item = m_item->boundingRect();
    if (view.isEmpty())
        return {};
    const double sx = item.width() / view.width(), sy = item.height() / view.height();
    return QTransform(sx, 0, 0, sy, item.left() - view.left() * sx, item.top() - view.top() * sy);
}

QRectF TfrmRelationDiagram::BoxSceneRect(const QString& table) const
{
    const auto it = m_boxes.constFind(table);
    if (it == m_boxes.cend() || !m_item || !m_renderer)
        return {};
    return SvgToScene().mapRect(*it);
}

QRectF TfrmRelationDiagram::FrameSceneRect(const QString& prefix) const
{
    const auto it = m_frames.constFind(prefix);
    return it == m_frames.cend() ? QRectF() : SvgToScene().mapRect(*it);
}

QPointF TfrmRelationDiagram::EdgeScenePoint(const QString& tail, const QString& head) const
{
    for (qsizetype i = 0; i < m_shown.Edges.size(); ++i)
        if (m_shown.Edges.at(i).Tail == tail && m_shown.Edges.at(i).Head == head && !m_edgePaths.at(i).isEmpty())
            return SvgToScene().map(m_edgePaths.at(i).pointAtPercent(0.5));
    return {};
}

qsizetype TfrmRelationDiagram::EdgeAt(const QPointF& scenePos) const
{
    const QTransform toScene = SvgToScene();
    // About four pixels either side of the line, whatever the zoom.
    QPainterPathStroker stroker;
    stroker.setWidth(8 / std::max(gvDiagram->transform().m11(), 0.01));
    for (qsizetype i = 0; i < m_edgePaths.size(); ++i) {
        const QPainterPath line = toScene.map(m_edgePaths.at(i));
        if (line.controlPointRect().adjusted(-40, -40, 40, 40).contains(scenePos) && stroker.createStroke(line).contains(scenePos))
            return i;
    }
    return -1;
}

bool TfrmRelationDiagram::FindTable(const QString& text)
{
    QString found;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (it.key().compare(text, Qt::CaseInsensitive) == 0) {
            found = it.key();
            break;
        }
        // The hash has no order; the first name in sort order wins among partial matches.
        if (it.key().contains(text, Qt::CaseInsensitive) && (found.isEmpty() || it.key() < found))
            found = it.key();
    }
    if (found.isEmpty())
        return false;
    HighlightBox(found);
    // Close enough to read the box, then centred.
    if (gvDiagram->transform().m11() < 0.8)
        gvDiagram->Zoom(1.0 / gvDiagram->transform().m11());
    gvDiagram->centerOn(BoxSceneRect(found).center());
    lblDiagramTip->setText(QStringLiteral("找到表 %1。").arg(found));
    return true;
}

QString TfrmRelationDiagram::BoxAt(const QPointF& scenePos) const
{
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        if (BoxSceneRect(it.key()).contains(scenePos))
            return it.key();
    return {};
}

void TfrmRelationDiagram::HighlightBox(const QString& table)
{
    m_selected = table;
    const QRectF r = BoxSceneRect(table);
    if (r.isEmpty())
        return;
    if (!m_mark) {
        m_mark = gvDiagram->scene()->addRect(QRectF(), QPen(QColor(0xd3, 0x54, 0x00), 3), Qt::NoBrush);
        m_mark->setZValue(1);
    }
    m_mark->setRect(r.adjusted(-3, -3, 3, 3));
}
