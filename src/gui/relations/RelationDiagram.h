#pragma once
// The relationship diagram window: a table with its neighbours or the whole database, laid out by
// Graphviz on a worker thread, with zoom and pan; a click on a box selects that table in the main
// window, a double click draws the diagram around it; the picture is exported as SVG or PNG.
#include "relations/DiagramDot.h"
#include "relations/DiagramView.h"
#include "shell/BackgroundTask.h"

#include <QByteArray>
#include <QHash>
#include <QPainterPath>
#include <QRectF>
#include <QSet>
#include <QWidget>
#include <memory>

class QCheckBox;
class QGraphicsRectItem;
class QGraphicsSvgItem;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSvgRenderer;
class QTimer;
class TDM;

class TfrmRelationDiagram : public QWidget {
    Q_OBJECT
public:
    TfrmRelationDiagram(TDM& dm, QWidget* parent = nullptr);
    // A layout still running is killed with the window.
    ~TfrmRelationDiagram() override;

    // Draws `table` with its neighbours up to the chosen depth.
    void ShowTable(const QString& table);
    // Draws every table of the file, laid out in the background with a cancel button.
    void ShowWholeDatabase();
    // Draws again what is shown, after the file's relations changed.
    void Redraw();
    // Stops the running layout at once; the diagram shown before stays.
    void CancelLayout();

    bool IsLayingOut() const { return m_layout.IsPending(); }
    QString Focus() const { return m_focus; }
    // The boxes and edges of the diagram shown, as read back from its SVG.
    const TDiagramSvg& Shown() const { return m_shown; }
    // The table whose box is highlighted; empty when none.
    QString SelectedBox() const { return m_selected; }
    // Highlights the first table whose name holds `text` (an exact name first, case ignored) and
    // centres the view on it; false when no box matches.
    bool FindTable(const QString& text);
    // The box's place in the view's scene (empty when the table has no box).
    QRectF BoxSceneRect(const QString& table) const;
    // The frame of a subject area in the scene (empty when the diagram has none for `prefix`).
    QRectF FrameSceneRect(const QString& prefix) const;
    // A point in the middle of the line of the first edge from `tail` to `head` (box titles), in
    // the scene; a null point when there is none.
    QPointF EdgeScenePoint(const QString& tail, const QString& head) const;
    // Writes the picture: SVG as Graphviz drew it, PNG rendered from it. Throws ZorlinError.
    void ExportTo(const QString& path) const;
    TDiagramView* View() const { return gvDiagram; }

signals:
    void TableClicked(const QString& table);
    // The layout ended: a new picture, a failure shown in the tip, or a cancellation.
    void LayoutEnded();
    // The user rejected an inferred link or took a rejection back.
    void RelationsChanged();

protected:
    bool event(QEvent* event) override;

private:
    // The main window opened another file since the diagram was drawn.
    bool FileChanged() const;
    void BuildWidgets();
    void StartLayout();
    // Kills the helper of a layout still running; its result is never shown.
    void StopLayout();
    void LayoutDone(const QByteArray& svg, const QString& error);
    void ShowSvg(const QByteArray& svg);
    QString BoxAt(const QPointF& scenePos) const;
    // The edge whose line passes within a few pixels of the point; -1 for none.
    qsizetype EdgeAt(const QPointF& scenePos) const;
    // SVG user coordinates → the view's scene.
    QTransform SvgToScene() const;
    // Right button: reject the inferred links of an edge or a box, or take a rejection back; on a
    // frame, name its subject area.
    void ShowContextMenu(const QPointF& scenePos, const QPoint& globalPos);
    void NameFrame(const QString& prefix);
    void HighlightBox(const QString& table);
    void ExportClick();
    void SetBusy(bool busy, const QString& tip);

    TDM& m_dm;
    QString m_focus;         // empty: the whole database
    QString m_dot;
    QString m_filePath;      // the comment file the diagram was drawn from
    QByteArray m_svg;
    TDiagramSvg m_shown;
    QHash<QString, QRectF> m_boxes;  // table → box in the SVG's own coordinates
    QHash<QString, QRectF> m_frames;  // subject-area prefix → frame in the SVG's own coordinates
    QList<QPainterPath> m_edgePaths;  // per m_shown.Edges entry, in the SVG's own coordinates
    QList<TRelation> m_drawn;         // the relations of the diagram shown
    QList<TRelation> m_rejected;      // the file's rejected links when it was drawn
    QHash<QString, QString> m_tableOfNode;  // DOT node name → table
    QSet<QString> m_outside;                // boxes of tables the file does not hold
    QString m_selected;
    TBackgroundTask m_layout;  // Graphviz, in its helper process, waited on by a thread of its own
    QTimer* m_clock = nullptr;
    qint64 m_startedMs = 0;
    QString m_busyTip;
    QString m_overviewNote;  // said before the counts when the overview was chosen for the user

    std::unique_ptr<QSvgRenderer> m_renderer;
    QGraphicsSvgItem* m_item = nullptr;
    QGraphicsRectItem* m_mark = nullptr;

    QRadioButton* rbTable = nullptr;
    QRadioButton* rbAll = nullptr;
    QSpinBox* spnDepth = nullptr;
    QCheckBox* chkInferred = nullptr;
    QCheckBox* chkCompact = nullptr;
    QCheckBox* chkGroup = nullptr;
    QLineEdit* edtFindTable = nullptr;
    bool m_compactChosen = false;  // the user set 只显示表名 himself
    QPushButton* btnExportDiagram = nullptr;
    QProgressBar* pbLayout = nullptr;
    QPushButton* btnCancelLayout = nullptr;
    QLabel* lblDiagramTip = nullptr;
    TDiagramView* gvDiagram = nullptr;
};
