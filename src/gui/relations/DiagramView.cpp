/*
 * A QGraphicsView that pans by dragging and zooms around the pointer, with the scale clamped.
 * Mouse events become signals carrying scene positions. A left release counts as a click only when
 * the pointer moved less than 4 pixels (Manhattan length) since the press recorded in m_pressAt.
 */
#include "relations/DiagramView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

TDiagramView::TDiagramView(QWidget* parent) : QGraphicsView(parent)
{
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(Qt::white);
}

void TDiagramView::Zoom(double factor)
{
    // Scaling is always uniform here, so m11 is the zoom on both axes. Example: current 6 and
    // factor 1.5 give 9, clamped to 8, so the view scales by 8/6.
    const double current = transform().m11();
    // Between a bird's-eye view of a thousand tables and a close look at one column.
    const double target = std::clamp(current * factor, 0.02, 8.0);
    scale(target / current, target / current);
}

void TDiagramView::contextMenuEvent(QContextMenuEvent* event)
{
    emit ContextMenuAt(mapToScene(event->pos()), event->globalPos());
    event->accept();
}

void TDiagramView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch of 120 gives 1.0015^120 ≈ 1.2; a notch the other way gives about 1/1.2.
        Zoom(std::pow(1.0015, event->angleDelta().y()));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void TDiagramView::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

void TDiagramView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first so the hand drag it started is ended before a click is reported.
    QGraphicsView::mouseReleaseEvent(event);
    // A drag pans; only a press and release at one place is a click.
    if (event->button() == Qt::LeftButton && (event->position().toPoint() - m_pressAt).manhattanLength() < 4)
        emit Clicked(mapToScene(event->position().toPoint()));
}

void TDiagramView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The release of the first press has already been reported as a click, so a double click also
    // follows a Clicked.
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked(mapToScene(event->position().toPoint()));
    QGraphicsView::mouseDoubleClickEvent(event);
}
