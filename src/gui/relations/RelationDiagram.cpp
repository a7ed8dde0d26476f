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
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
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
QString tr8(const char* text) { return QString::fromUtf8(text); }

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
    setWindowTitle(tr8("关系图"));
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
    rbTable = new QRadioButton(tr8("当前表及相关表"), this);
    rbTable->setObjectName(QStringLiteral("rbTable"));
    rbAll = new QRadioButton(tr8("整个数据库"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbTable->setChecked(true);
    auto* depthLabel = new QLabel(tr8("层数"), this);
    spnDepth = new QSpinBox(this);
    spnDepth->setObjectName(QStringLiteral("spnDepth"));
    spnDepth->setRange(1, 9);
    // The depth last chosen, in the program's layout file beside the other remembered places.
    spnDepth->setValue(QSettings(AppInfo().DbTreeFile(), QSettings::IniFormat).value(kDepthKey, 1).toInt());
    depthLabel->setBuddy(spnDepth);
    chkInferred = new QCheckBox(tr8("显示推断的关系"), this);
    chkInferred->setObjectName(QStringLiteral("chkInferred"));
    chkInferred->setChecked(true);
    chkCompact = new QCheckBox(tr8("只显示表名"), this);
    chkCompact->setObjectName(QStringLiteral("chkCompact"));
    chkGroup = new QCheckBox(tr8("按前缀分组"), this);
    chkGroup->setObjectName(QStringLiteral("chkGroup"));
    chkGroup->setChecked(true);
    edtFindTable = new QLineEdit(this);
    edtFindTable->setObjectName(QStringLiteral("edtFindTable"));
    edtFindTable->setPlaceholderText(tr8("查找表"));
    edtFindTable->setClearButtonEnabled(true);
    edtFindTable->setMaximumWidth(160);
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(tr8(caption), this);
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
        lblDiagramTip->setText(m_busyTip + tr8("（%1 秒）").arg(seconds));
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
            lblDiagramTip->setText(tr8("图中没有名称含“%1”的表。").arg(text));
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
    QString overviewNote;
    if (!m_compactChosen && DiagramWantsOverview(spec) && !chkCompact->isChecked()) {
        const QSignalBlocker block(chkCompact);
        chkCompact->setChecked(true);
        overviewNote = tr8("表较多，只显示表名；双击表可看它及相关表的各列。");
    }
    spec.Compact = chkCompact->isChecked();
    CheckDiagramSize(spec);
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
    setWindowTitle(m_focus.isEmpty() ? tr8("关系图 - 整个数据库") : tr8("关系图 - %1").arg(m_focus));
    SetBusy(true, tr8("正在布局 %1 个表、%2 个关系…").arg(spec.Boxes.size()).arg(spec.Relations.size()));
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
    SetBusy(false, tr8("已取消布局。"));
    emit LayoutEnded();
}

void TfrmRelationDiagram::LayoutDone(const QByteArray& svg, const QString& error)
{
    if (!error.isEmpty()) {
        SetBusy(false, tr8("关系图布局失败：%1").arg(error));
    } else {
        SetBusy(false, QString());
        try {
            ShowSvg(svg);
            lblDiagramTip->setText(m_overviewNote +
                                   tr8("%1 个表，%2 个关系。单击选中表，双击以它为中心，Ctrl+滚轮缩放，拖动平移。")
                                       .arg(m_shown.Boxes.size())
                                       .arg(m_shown.Edges.size()));
        } catch (const ZorlinError& e) {
            lblDiagramTip->setText(tr8("关系图布局失败：%1").arg(e.text()));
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
        throw ZorlinError(tr8("Graphviz 生成的 SVG 无法显示"));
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

QRectF TfrmRelationDiagram::BoxSceneRect(const QString& table) const
{
    const auto it = m_boxes.constFind(table);
    if (it == m_boxes.cend() || !m_item || !m_renderer)
        return {};
    // The item draws the SVG's view box into its bounding rectangle.
    const QRectF view = m_renderer->viewBoxF();
    const QRectF item = m_item->boundingRect();
    if (view.isEmpty())
        return {};
    const double sx = item.width() / view.width(), sy = item.height() / view.height();
    const QRectF r = *it;
    return QRectF(item.left() + (r.left() - view.left()) * sx, item.top() + (r.top() - view.top()) * sy, r.width() * sx,
                  r.height() * sy);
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
    lblDiagramTip->setText(tr8("找到表 %1。").arg(found));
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
        throw ZorlinError(tr8("还没有可导出的关系图"));
    QByteArray bytes;
    if (format == TDiagramFormat::Svg) {
        bytes = m_svg;
    } else if (format == TDiagramFormat::Png) {
        const QSizeF size = m_renderer->viewBoxF().size();
        const double scale = std::min(kPngScale, kPngMaxSide / std::max(size.width(), size.height()));
        QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))), QImage::Format_ARGB32);
        if (image.isNull())
            throw ZorlinError(tr8("关系图太大，无法生成 PNG 图片"));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            m_renderer->render(&painter, QRectF(QPointF(0, 0), image.size()));
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw ZorlinError(tr8("PNG 图片生成失败"));
    } else {
        throw ZorlinError(tr8("只能导出为 SVG 或 PNG 文件"));
    }
    SaveOutputFile(path, bytes, TPipeWait::FailWithoutReader);
}

void TfrmRelationDiagram::ExportClick()
{
    TFileDlgOptions o;
    o.title = tr8("导出关系图");
    o.filter = tr8("SVG 图像(*.svg);;PNG 图像(*.png)");
    o.defaultSuffix = QStringLiteral("svg");
    o.proposedName = (m_focus.isEmpty() ? tr8("关系图") : m_focus) + QStringLiteral(".svg");
    o.acceptLabel = tr8("导出");
    o.confirmOverwrite = true;
    o.save = true;
    const std::optional<QString> path = ExecFileDialog(this, o);
    if (!path)
        return;
    if (DiagramFormatForPath(*path) != TDiagramFormat::Svg && DiagramFormatForPath(*path) != TDiagramFormat::Png) {
        ShowInfoBox(this, tr8("请选择 .svg 或 .png 文件名。"));
        return;
    }
    CheckOutputTarget(*path, m_dm.FilePath());
    ExportTo(*path);
    ShowInfoBox(this, tr8("关系图已导出到 %1").arg(*path));
}
