#pragma once
// The relationship diagram's view of its picture.
#include <QGraphicsView>
#include <QPoint>
#include <QPointF>

// The view: wheel with Ctrl zooms, a drag pans, a click or double click on the picture is reported
// at its scene position.
class TDiagramView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TDiagramView(QWidget* parent = nullptr);
    void Zoom(double factor);

signals:
    void Clicked(const QPointF& scenePos);
    void DoubleClicked(const QPointF& scenePos);
    void ContextMenuAt(const QPointF& scenePos, const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint m_pressAt;
};
