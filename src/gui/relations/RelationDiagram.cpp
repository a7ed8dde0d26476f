#include "relations/RelationDiagram.h"

#include "GraphvizLayout.h"
#include "relations/Neighbourhood.h"
#include "relations/Relations.h"
#include "shell/AppInfo.h"
#include "shell/OutputFile.h"
#include "shell/FileDlg.h"
#include "shell/MsgBox.h"
#include "store/DM.h"
#include "text/ZorlinError.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QHBoxLayout>
#include <QShortcut>
#include <QImage>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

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

// A PNG of a whole large database would otherwise need gigabytes.
constexpr double kPngMaxSide = 16000;
constexpr double kPngScale = 2;

const QString kDepthKey = QStringLiteral("RelationDiagram/Depth");
} // namespace

TDiagramView::TDiagramView(QWidget* parent) : QGraphicsView(parent)
{
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(Qt::white);
}

void TDiagramView::Zoom(double factor)
{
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
    QGraphicsView::mouseReleaseEvent(event);
    // A drag pans; only a press and release at one place is a click.
    if (event->button() == Qt::LeftButton && (event->position().toPoint() - m_pressAt).manhattanLength() < 4)
        emit Clicked(mapToScene(event->position().toPoint()));
}

void TDiagramView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked(mapToScene(event->position().toPoint()));
    QGraphicsView::mouseDoubleClickEvent(event);
}

TfrmRelationDiagram::TfrmRelationDiagram(TDM& dm, QWidget* parent) : QWidget(parent, Qt::Window), m_dm(dm)
{
    setObjectName(QStringLiteral("frmRelationDiagram"));
    setWindowTitle(QStringLiteral("关系图"));
    resize(1000, 700);
    BuildWidgets();
    // A window of its own, closed by Escape as a dialog would be.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName(QStringLiteral("scCloseDiagram"));
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

TfrmRelationDiagram::~TfrmRelationDiagram() { delete m_job; }

void TfrmRelationDiagram::BuildWidgets()
{
    auto* top = new QHBoxLayout;
    rbTable = new QRadioButton(QStringLiteral("当前表及相关表"), this);
    rbTable->setObjectName(QStringLiteral("rbTable"));
    rbAll = new QRadioButton(QStringLiteral("整个数据库"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbTable->setChecked(true);
    auto* depthLabel = new QLabel(QStringLiteral("层数"), this);
    spnDepth = new QSpinBox(this);
    spnDepth->setObjectName(QStringLiteral("spnDepth"));
    spnDepth->setRange(1, 9);
    // The depth last chosen, in the program's layout file beside the other remembered places.
    spnDepth->setValue(QSettings(AppInfo().DbTreeFile(), QSettings::IniFormat).value(kDepthKey, 1).toInt());
    depthLabel->setBuddy(spnDepth);
    chkInferred = new QCheckBox(QStringLiteral("显示推断的关系"), this);
    chkInferred->setObjectName(QStringLiteral("chkInferred"));
    chkInferred->setChecked(true);
    chkCompact = new QCheckBox(QStringLiteral("只显示表名"), this);
    chkCompact->setObjectName(QStringLiteral("chkCompact"));
    chkGroup = new QCheckBox(QStringLiteral("按前缀分组"), this);
    chkGroup->setObjectName(QStringLiteral("chkGroup"));
    chkGroup->setChecked(true);
    edtFindTable = new QLineEdit(this);
    edtFindTable->setObjectName(QStringLiteral("edtFindTable"));
    edtFindTable->setPlaceholderText(QStringLiteral("查找表"));
    edtFindTable->setClearButtonEnabled(true);
    edtFindTable->setMaximumWidth(160);
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* btnZoomIn = button("btnZoomIn", "放大");
    QPushButton* btnZoomOut = button("btnZoomOut", "缩小");
    QPushButton* btnZoomFit = button("btnZoomFit", "适合窗口");
    btnExportDiagram = button("btnExportDiagram", "导出…");
    top->addWidget(rbTable);
    top->addWidget(depthLabel);
    top->addWidget(spnDepth);
    top->addWidget(rbAll);
    top->addSpacing(12);
    top->addWidget(chkInferred);
    top->addWidget(chkCompact);
    top->addWidget(chkGroup);
    top->addStretch(1);
    top->addWidget(edtFindTable);
    top->addWidget(btnZoomIn);
    top->addWidget(btnZoomOut);
    top->addWidget(btnZoomFit);
    top->addWidget(btnExportDiagram);

    gvDiagram = new TDiagramView(this);
    gvDiagram->setObjectName(QStringLiteral("gvDiagram"));
    gvDiagram->setScene(new QGraphicsScene(gvDiagram));

    auto* bottom = new QHBoxLayout;
    lblDiagramTip = new QLabel(this);
    lblDiagramTip->setObjectName(QStringLiteral("lblDiagramTip"));
    lblDiagramTip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pbLayout = new QProgressBar(this);
    pbLayout->setObjectName(QStringLiteral("pbLayout"));
    pbLayout->setRange(0, 0);
    pbLayout->setMaximumWidth(200);
    pbLayout->setVisible(false);
    btnCancelLayout = button("btnCancelLayout", "取消");
    btnCancelLayout->setVisible(false);
    bottom->addWidget(lblDiagramTip, 1);
    bottom->addWidget(pbLayout);
    bottom->addWidget(btnCancelLayout);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gvDiagram, 1);
    layout->addLayout(bottom);

    m_clock = new QTimer(this);
    m_clock->setInterval(500);
    connect(m_clock, &QTimer::timeout, this, [this] {
        const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - m_startedMs) / 1000;
        lblDiagramTip->setText(m_busyTip + QStringLiteral("（%1 秒）").arg(seconds));
    });

    connect(rbTable, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_focus.isEmpty())
            return;
        RunCommand(this, [this, on] {
            if (on) {
                if (!m_selected.isEmpty())
                    ShowTable(m_selected);
            } else {
                ShowWholeDatabase();
            }
        });
    });
    connect(spnDepth, &QSpinBox::valueChanged, this, [this](int depth) {
        QSettings(AppInfo().DbTreeFile(), QSettings::IniFormat).setValue(kDepthKey, depth);
        if (!m_focus.isEmpty())
            RunCommand(this, [this] { Redraw(); });
    });
    connect(chkInferred, &QCheckBox::toggled, this, [this] { RunCommand(this, [this] { Redraw(); }); });
    connect(chkCompact, &QCheckBox::toggled, this, [this] {
        m_compactChosen = true;
        RunCommand(this, [this] { Redraw(); });
    });
    connect(chkGroup, &QCheckBox::toggled, this, [this] { RunCommand(this, [this] { Redraw(); }); });
    const auto find = [this] {
        const QString text = edtFindTable->text().trimmed();
        if (!text.isEmpty() && !FindTable(text))
            lblDiagramTip->setText(QStringLiteral("图中没有名称含“%1”的表。").arg(text));
    };
    connect(edtFindTable, &QLineEdit::returnPressed, this, find);
    connect(edtFindTable, &QLineEdit::textEdited, this, find);

    connect(btnZoomIn, &QPushButton::clicked, this, [this] { gvDiagram->Zoom(1.25); });
    connect(btnZoomOut, &QPushButton::clicked, this, [this] { gvDiagram->Zoom(0.8); });
    connect(btnZoomFit, &QPushButton::clicked, this, [this] {
        if (m_item)
            gvDiagram->fitInView(m_item, Qt::KeepAspectRatio);
    });
    connect(btnExportDiagram, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { ExportClick(); }); });
    connect(btnCancelLayout, &QPushButton::clicked, this, [this] { CancelLayout(); });
    connect(gvDiagram, &TDiagramView::Clicked, this, [this](const QPointF& at) {
        if (FileChanged())
            return;
        const QString table = BoxAt(at);
        if (table.isEmpty())
            return;
        HighlightBox(table);
        emit TableClicked(table);
    });
    connect(gvDiagram, &TDiagramView::ContextMenuAt, this, [this](const QPointF& at, const QPoint& global) {
        RunCommand(this, [&] { ShowContextMenu(at, global); });
    });
    connect(gvDiagram, &TDiagramView::DoubleClicked, this, [this](const QPointF& at) {
        const QString table = BoxAt(at);
        // A box of another schema has no neighbourhood in this file.
        if (!table.isEmpty() && !m_outside.contains(table))
            RunCommand(this, [this, table] { ShowTable(table); });
    });
}

bool TfrmRelationDiagram::FileChanged() const { return !m_filePath.isEmpty() && m_dm.FilePath() != m_filePath; }

bool TfrmRelationDiagram::event(QEvent* event)
{
    // A diagram of a file that is no longer open would select tables the list does not hold.
    if (event->type() == QEvent::WindowActivate && FileChanged() && !IsLayingOut()) {
        if (m_dm.FilePath().isEmpty())
            QTimer::singleShot(0, this, &QWidget::hide);
        else
            QTimer::singleShot(0, this, [this] { RunCommand(this, [this] { Redraw(); }); });
    }
    return QWidget::event(event);
}

void TfrmRelationDiagram::ShowTable(const QString& table)
{
    m_focus = table;
    m_selected = table;
    {
        const QSignalBlocker block(rbTable), blockAll(rbAll);
        rbTable->setChecked(true);
    }
    Redraw();
}

void TfrmRelationDiagram::ShowWholeDatabase()
{
    m_focus.clear();
    {
        const QSignalBlocker block(rbTable), blockAll(rbAll);
        rbAll->setChecked(true);
    }
    Redraw();
}

void TfrmRelationDiagram::Redraw()
{
    QSqlDatabase db = m_dm.Database();
    TRelationsView model = ReadDiagramModel(db, m_focus, spnDepth->value(), chkInferred->isChecked());
    if (!m_focus.isEmpty() && !model.Schema.Find(m_focus)) {
        // The table went away (another file was opened): the whole database instead.
        m_focus.clear();
        const QSignalBlocker block(rbTable), blockAll(rbAll);
        rbAll->setChecked(true);
        model = ReadDiagramModel(db, {}, 0, chkInferred->isChecked());
    }
    TDiagramSpec spec = BuildDiagramSpec(model.Schema, model.Relations, m_focus, spnDepth->value());
    spec.Group = chkGroup->isChecked() ? TDiagramGroup::Prefix : TDiagramGroup::None;
    spec.AreaNames = ReadSubjectAreaNames(db);
    QString overviewNote;
    if (!m_compactChosen && DiagramWantsOverview(spec) && !chkCompact->isChecked()) {
        const QSignalBlocker block(chkCompact);
        chkCompact->setChecked(true);
        overviewNote = QStringLiteral("表较多，只显示表名；双击表可看它及相关表的各列。");
    }
    spec.Compact = chkCompact->isChecked();
    CheckDiagramSize(spec);
    m_drawn = spec.Relations;
    m_rejected = ReadRejectedRelations(db);
    m_overviewNote = overviewNote;
    m_dot = DiagramDot(spec);
    m_filePath = m_dm.FilePath();
    m_tableOfNode.clear();
    m_outside.clear();
    for (qsizetype i = 0; i < spec.Boxes.size(); ++i) {
        m_tableOfNode.insert(DiagramNodeName(spec, i), spec.Boxes.at(i).Table.Name);
        if (spec.Boxes.at(i).Outside)
            m_outside.insert(spec.Boxes.at(i).Table.Name);
    }
    setWindowTitle(m_focus.isEmpty() ? QStringLiteral("关系图 - 整个数据库") : QStringLiteral("关系图 - %1").arg(m_focus));
    SetBusy(true, QStringLiteral("正在布局 %1 个表、%2 个关系…").arg(spec.Boxes.size()).arg(spec.Relations.size()));
    StartLayout();
}

void TfrmRelationDiagram::StartLayout()
{
    // A layout asked for earlier is of no use any more: its helper is killed, not waited for.
    delete m_job;
    m_job = new TLayoutJob(m_dot, TDiagramFormat::Svg, this);
    m_job->Start([this](const QByteArray& svg, const QString& error) {
        m_job->deleteLater();
        m_job = nullptr;
        LayoutDone(svg, error);
    });
}

void TfrmRelationDiagram::CancelLayout()
{
    if (!m_job)
        return;
    delete m_job;
    m_job = nullptr;
    SetBusy(false, QStringLiteral("已取消布局。"));
    emit LayoutEnded();
}

void TfrmRelationDiagram::LayoutDone(const QByteArray& svg, const QString& error)
{
    if (!error.isEmpty()) {
        SetBusy(false, QStringLiteral("关系图布局失败：%1").arg(error));
    } else {
        SetBusy(false, QString());
        try {
            ShowSvg(svg);
            lblDiagramTip->setText(m_overviewNote +
                                   QStringLiteral("%1 个表，%2 个关系。单击选中表，双击以它为中心，Ctrl+滚轮缩放，拖动平移。")
                                       .arg(m_shown.Boxes.size())
                                       .arg(m_shown.Edges.size()));
        } catch (const ZorlinError& e) {
            lblDiagramTip->setText(QStringLiteral("关系图布局失败：%1").arg(e.text()));
        }
    }
    emit LayoutEnded();
}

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

void TfrmRelationDiagram::NameFrame(const QString& prefix)
{
    QInputDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dlgNameArea"));
    dlg.setWindowTitle(QStringLiteral("命名分组"));
    dlg.setLabelText(QStringLiteral("以 %1 开头的这组表叫什么（空白则只显示前缀）：").arg(prefix));
    dlg.setTextValue(ReadSubjectAreaNames(m_dm.Database()).value(prefix));
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    NameSubjectArea(m_dm.Database(), prefix, dlg.textValue());
    Redraw();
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

void TfrmRelationDiagram::ShowContextMenu(const QPointF& scenePos, const QPoint& globalPos)
{
    if (FileChanged() || !m_item)
        return;
    const auto text = [](const TRelation& r) {
        return QStringLiteral("%1.%2 → %3.%4").arg(r.TableName, r.FieldNames.join(u','), r.RefTableTitle(), r.RefFieldNames.join(u','));
    };
    // The links of the edge under the pointer; else those that start at the box under it.
    QList<TRelation> inferred, rejected;
    const qsizetype edge = EdgeAt(scenePos);
    const QString box = edge < 0 ? BoxAt(scenePos) : QString();
    const auto tableOf = [this](const QString& title) { return m_tableOfNode.value(title, title); };
    for (const TRelation& r : std::as_const(m_drawn)) {
        const bool hit = edge >= 0 ? r.TableName == tableOf(m_shown.Edges.at(edge).Tail) && r.RefTableTitle() == tableOf(m_shown.Edges.at(edge).Head)
                                   : r.TableName == box;
        if (hit && r.Kind == TRelationKind::Inferred)
            inferred << r;
    }
    if (!box.isEmpty())
        for (const TRelation& r : std::as_const(m_rejected))
            if (r.TableName == box)
                rejected << r;
    if (edge < 0 && box.isEmpty()) {
        for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
            if (!FrameSceneRect(it.key()).contains(scenePos))
                continue;
            QMenu menu(this);
            menu.setObjectName(QStringLiteral("PopupDiagram"));
            QAction* name = menu.addAction(QStringLiteral("命名分组 %1…").arg(it.key()));
            name->setObjectName(QStringLiteral("actNameArea"));
            if (menu.exec(globalPos) == name)
                NameFrame(it.key());
            return;
        }
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopupDiagram"));
    QList<std::pair<QAction*, TRelation>> choices;
    for (const TRelation& r : std::as_const(inferred)) {
        QAction* a = menu.addAction(QStringLiteral("否决推断的关系 %1").arg(text(r)));
        a->setObjectName(QStringLiteral("actRejectRelation"));
        choices.append({a, r});
    }
    for (const TRelation& r : std::as_const(rejected)) {
        QAction* a = menu.addAction(QStringLiteral("撤销否决 %1").arg(text(r)));
        a->setObjectName(QStringLiteral("actUnrejectRelation"));
        choices.append({a, r});
    }
    if (choices.isEmpty())
        menu.addAction(QStringLiteral("没有推断的关系可否决"))->setEnabled(false);
    QAction* chosen = menu.exec(globalPos);
    for (const auto& [action, r] : std::as_const(choices)) {
        if (action != chosen)
            continue;
        if (r.Kind == TRelationKind::Rejected)
            UnrejectRelation(m_dm.Database(), r.TableName, r.FieldNames.constFirst(), r.RefTableName, r.RefFieldNames.constFirst());
        else
            RejectInferredRelation(m_dm.Database(), r.TableName, r.FieldNames.constFirst(), r.RefTableName, r.RefFieldNames.constFirst());
        Redraw();
        emit RelationsChanged();
    }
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

void TfrmRelationDiagram::SetBusy(bool busy, const QString& tip)
{
    pbLayout->setVisible(busy);
    btnCancelLayout->setVisible(busy);
    btnExportDiagram->setEnabled(!busy && !m_svg.isEmpty());
    m_busyTip = tip;
    lblDiagramTip->setText(tip);
    if (busy) {
        m_startedMs = QDateTime::currentMSecsSinceEpoch();
        m_clock->start();
    } else {
        m_clock->stop();
    }
}

void TfrmRelationDiagram::ExportTo(const QString& path) const
{
    const TDiagramFormat format = DiagramFormatForPath(path);
    if (m_svg.isEmpty() || !m_renderer)
        throw ZorlinError(QStringLiteral("还没有可导出的关系图"));
    QByteArray bytes;
    if (format == TDiagramFormat::Svg) {
        bytes = m_svg;
    } else if (format == TDiagramFormat::Png) {
        const QSizeF size = m_renderer->viewBoxF().size();
        const double scale = std::min(kPngScale, kPngMaxSide / std::max(size.width(), size.height()));
        QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))), QImage::Format_ARGB32);
        if (image.isNull())
            throw ZorlinError(QStringLiteral("关系图太大，无法生成 PNG 图片"));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            m_renderer->render(&painter, QRectF(QPointF(0, 0), image.size()));
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw ZorlinError(QStringLiteral("PNG 图片生成失败"));
    } else {
        throw ZorlinError(QStringLiteral("只能导出为 SVG 或 PNG 文件"));
    }
    SaveOutputFile(path, bytes, TPipeWait::FailWithoutReader);
}

void TfrmRelationDiagram::ExportClick()
{
    TFileDlgOptions o;
    o.title = QStringLiteral("导出关系图");
    o.filter = QStringLiteral("SVG 图像(*.svg);;PNG 图像(*.png)");
    o.defaultSuffix = QStringLiteral("svg");
    o.proposedName = (m_focus.isEmpty() ? QStringLiteral("关系图") : m_focus) + QStringLiteral(".svg");
    o.acceptLabel = QStringLiteral("导出");
    o.confirmOverwrite = true;
    o.save = true;
    const std::optional<QString> path = ExecFileDialog(this, o);
    if (!path)
        return;
    if (DiagramFormatForPath(*path) != TDiagramFormat::Svg && DiagramFormatForPath(*path) != TDiagramFormat::Png) {
        ShowInfoBox(this, QStringLiteral("请选择 .svg 或 .png 文件名。"));
        return;
    }
    CheckOutputTarget(*path, m_dm.FilePath());
    ExportTo(*path);
    ShowInfoBox(this, QStringLiteral("关系图已导出到 %1").arg(*path));
}
