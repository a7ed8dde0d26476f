// The relationship diagram window: its controls, what is drawn (a table's neighbourhood or the
// whole database) and the layout in the background, the right button's menu (rejecting inferred
// links, naming a subject area), and the export; the picture itself is placed and read in
// RelationDiagramPicture.cpp.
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
#include <QEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QShortcut>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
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
#include <atomic>
#include <cmath>
#include <memory>

namespace {
// A PNG of a whole large database would otherwise need gigabytes.
constexpr double kPngMaxSide = 16000;
// The PNG is drawn at twice the SVG's size unless kPngMaxSide caps it (see ExportTo).
constexpr double kPngScale = 2;

// Stored in the INI settings file that the database tree also uses.
const QString kDepthKey = QStringLiteral("RelationDiagram/Depth");
} // namespace

TfrmRelationDiagram::TfrmRelationDiagram(TDM& dm, QWidget* parent) : QWidget(parent, Qt::Window), m_dm(dm)
{
    setObjectName(QStringLiteral("frmRelationDiagram"));
    setWindowTitle(QStringLiteral("关系图"));
    resize(1000, 700);
    // Only widgets and connections are built here; nothing is drawn until ShowTable or
    // ShowWholeDatabase.
    BuildWidgets();
    // A window of its own, closed by Escape as a dialog would be.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName(QStringLiteral("scCloseDiagram"));
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

TfrmRelationDiagram::~TfrmRelationDiagram() = default;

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
    // The scene is a child of the view and starts empty.
    gvDiagram->setScene(new QGraphicsScene(gvDiagram));

    auto* bottom = new QHBoxLayout;
    lblDiagramTip = new QLabel(this);
    lblDiagramTip->setObjectName(QStringLiteral("lblDiagramTip"));
    lblDiagramTip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pbLayout = new QProgressBar(this);
    pbLayout->setObjectName(QStringLiteral("pbLayout"));
    // A 0 to 0 range turns the bar into a busy indicator; SetBusy shows it only while a layout
    // runs.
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

    // While busy, every half second the tip is rewritten with the whole seconds since
    // SetBusy(true); for example, 2300 ms later it shows 2 秒.
    m_clock = new QTimer(this);
    m_clock->setInterval(500);
    connect(m_clock, &QTimer::timeout, this, [this] {
        const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - m_startedMs) / 1000;
        lblDiagramTip->setText(m_busyTip + QStringLiteral("（%1 秒）").arg(seconds));
    });

    // Both buttons share a parent and so exclude each other; only rbTable's toggle is handled.
    // Turning it on with a focus already set needs nothing. Turning it on with no focus draws the
    // last selected table, or nothing when none was selected. Turning it off draws the whole
    // database.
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
    // Each change is saved at once, but redrawn only while a table is the focus.
    connect(spnDepth, &QSpinBox::valueChanged, this, [this](int depth) {
        QSettings(AppInfo().DbTreeFile(), QSettings::IniFormat).setValue(kDepthKey, depth);
        if (!m_focus.isEmpty())
            RunCommand(this, [this] { Redraw(); });
    });
    connect(chkInferred, &QCheckBox::toggled, this, [this] { RunCommand(this, [this] { Redraw(); }); });
    connect(chkCompact, &QCheckBox::toggled, this, [this] {
        // Once set, Redraw never ticks compact by itself again. Redraw's own tick runs with
        // signals blocked, so it never sets this flag.
        m_compactChosen = true;
        RunCommand(this, [this] { Redraw(); });
    });
    connect(chkGroup, &QCheckBox::toggled, this, [this] { RunCommand(this, [this] { Redraw(); }); });
    // Runs on every edit and on Return. Empty or blank text does nothing; a miss writes a message
    // into the tip.
    const auto find = [this] {
        const QString text = edtFindTable->text().trimmed();
        if (!text.isEmpty() && !FindTable(text))
            lblDiagramTip->setText(QStringLiteral("图中没有名称含“%1”的表。").arg(text));
    };
    connect(edtFindTable, &QLineEdit::returnPressed, this, find);
    connect(edtFindTable, &QLineEdit::textEdited, this, find);

    connect(btnZoomIn, &QPushButton::clicked, this, [this] { gvDiagram->Zoom(1.25); });
    connect(btnZoomOut, &QPushButton::clicked, this, [this] { gvDiagram->Zoom(0.8); });
    // m_item is null until a picture has been shown, so there is nothing to fit before then.
    connect(btnZoomFit, &QPushButton::clicked, this, [this] {
        if (m_item)
            gvDiagram->fitInView(m_item, Qt::KeepAspectRatio);
    });
    connect(btnExportDiagram, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { ExportClick(); }); });
    connect(btnCancelLayout, &QPushButton::clicked, this, [this] { CancelLayout(); });
    connect(gvDiagram, &TDiagramView::Clicked, this, [this](const QPointF& at) {
        // After another file was opened, a click would select a table the list may not hold, so it
        // is ignored. So is a click off every box.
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

// A diagram never drawn (empty m_filePath) counts as unchanged. Otherwise any other open path
// counts as changed, including no file at all.
bool TfrmRelationDiagram::FileChanged() const { return !m_filePath.isEmpty() && m_dm.FilePath() != m_filePath; }

bool TfrmRelationDiagram::event(QEvent* event)
{
    // A diagram of a file that is no longer open would select tables the list does not hold.
    if (event->type() == QEvent::WindowActivate && FileChanged() && !IsLayingOut()) {
        // Both actions are queued with a zero timer so they run after activation is handled. With
        // no file open the window hides; otherwise it redraws from the new file.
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
        // Both buttons are blocked so the toggled handler does not start a second redraw.
        const QSignalBlocker block(rbTable), blockAll(rbAll);
        rbTable->setChecked(true);
    }
    Redraw();
}

void TfrmRelationDiagram::ShowWholeDatabase()
{
    // m_selected is kept, so switching back to rbTable can draw that table again.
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
    // An empty focus reads the whole database; the flag decides whether inferred relations are
    // included.
    if (!m_focus.isEmpty() && !model.Schema.Find(m_focus)) {
        // The table went away (another file was opened): the whole database instead.
        m_focus.clear();
        const QSignalBlocker block(rbTable), blockAll(rbAll);
        rbAll->setChecked(true);
        // The fallback reads the whole file with depth 0.
        model = ReadDiagramModel(db, {}, 0, chkInferred->isChecked());
    }
    TDiagramSpec spec = BuildDiagramSpec(model.Schema, model.Relations, m_focus, spnDepth->value());
    spec.Group = chkGroup->isChecked() ? TDiagramGroup::Prefix : TDiagramGroup::None;
    spec.AreaNames = ReadSubjectAreaNames(db);
    QString overviewNote;
    // Compact is ticked automatically only when the user never touched it, the spec asks for an
    // overview, and it is not already ticked. Signals are blocked so the tick starts no redraw.
    // The note is put before the counts in the tip once the layout ends.
    if (!m_compactChosen && DiagramWantsOverview(spec) && !chkCompact->isChecked()) {
        const QSignalBlocker block(chkCompact);
        chkCompact->setChecked(true);
        overviewNote = QStringLiteral("表较多，只显示表名；双击表可看它及相关表的各列。");
    }
    spec.Compact = chkCompact->isChecked();
    // Runs before any of the members describing the drawn diagram below are replaced.
    CheckDiagramSize(spec);
    m_drawn = spec.Relations;
    m_rejected = ReadRejectedRelations(db);
    m_overviewNote = overviewNote;
    // StartLayout copies m_dot into the worker's lambda, so later changes do not reach a running
    // layout.
    m_dot = DiagramDot(spec);
    m_filePath = m_dm.FilePath();
    // Both lookups are rebuilt from the boxes. m_tableOfNode maps each DOT node name back to its
    // table for the context menu; m_outside collects boxes marked Outside so double clicks on them
    // are ignored.
    m_tableOfNode.clear();
    m_outside.clear();
    for (qsizetype i = 0; i < spec.Boxes.size(); ++i) {
        m_tableOfNode.insert(DiagramNodeName(spec, i), spec.Boxes.at(i).Table.Name);
        if (spec.Boxes.at(i).Outside)
            m_outside.insert(spec.Boxes.at(i).Table.Name);
    }
    setWindowTitle(m_focus.isEmpty() ? QStringLiteral("关系图 - 整个数据库") : QStringLiteral("关系图 - %1").arg(m_focus));
    // The tip names the counts of boxes and relations being laid out; the clock then appends the
    // seconds.
    SetBusy(true, QStringLiteral("正在布局 %1 个表、%2 个关系…").arg(spec.Boxes.size()).arg(spec.Relations.size()));
    StartLayout();
}

void TfrmRelationDiagram::StartLayout()
{
    // A layout asked for earlier is of no use any more: its helper is killed, not waited for.
    StopLayout();
    // The flag is shared by RenderDiagram's poll and the third callable, which sets it. A render
    // that sees it throws TLayoutCancelled and yields an empty array.
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_layout.Start<QByteArray>(
        [dot = m_dot, cancelled] {
            try {
                return RenderDiagram(dot, TDiagramFormat::Svg, [cancelled] { return cancelled->load(); });
            } catch (const TLayoutCancelled&) {
                return QByteArray();  // dropped: nobody hears of it
            }
        },
        [this](const TTaskResult<QByteArray>& laidOut) { LayoutDone(laidOut.value.value_or(QByteArray()), laidOut.error); },
        [cancelled] { cancelled->store(true); });
}

void TfrmRelationDiagram::StopLayout()
{
    // The helper notices within a moment and is killed and reaped then; once this returns it is gone.
    m_layout.Drop();
    m_layout.Wait();
}

void TfrmRelationDiagram::CancelLayout()
{
    // With nothing running, this neither changes the tip nor emits LayoutEnded.
    if (!IsLayingOut())
        return;
    StopLayout();
    SetBusy(false, QStringLiteral("已取消布局。"));
    emit LayoutEnded();
}

void TfrmRelationDiagram::LayoutDone(const QByteArray& svg, const QString& error)
{
    // On failure ShowSvg is not called, so the previous picture stays on screen.
    if (!error.isEmpty()) {
        SetBusy(false, QStringLiteral("关系图布局失败：%1").arg(error));
    } else {
        SetBusy(false, QString());
        try {
            // A ZorlinError from ShowSvg leaves a failure message in the tip. LayoutEnded is
            // emitted in every branch.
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

void TfrmRelationDiagram::SetBusy(bool busy, const QString& tip)
{
    pbLayout->setVisible(busy);
    btnCancelLayout->setVisible(busy);
    // Export is possible only when idle and m_svg holds a picture.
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
    // The missing-picture check comes first, so it is reported whatever the path's format.
    if (m_svg.isEmpty() || !m_renderer)
        throw ZorlinError(QStringLiteral("还没有可导出的关系图"));
    QByteArray bytes;
    if (format == TDiagramFormat::Svg) {
        bytes = m_svg;
    } else if (format == TDiagramFormat::Png) {
        const QSizeF size = m_renderer->viewBoxF().size();
        // Example: a 4000×3000 view box gives min(2, 16000/4000 = 4) = 2, so an 8000×6000 image. A
        // 20000×5000 view box gives min(2, 0.8) = 0.8, so 16000×4000.
        const double scale = std::min(kPngScale, kPngMaxSide / std::max(size.width(), size.height()));
        QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))), QImage::Format_ARGB32);
        // A null image means the pixels could not be allocated.
        if (image.isNull())
            throw ZorlinError(QStringLiteral("关系图太大，无法生成 PNG 图片"));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            // The whole view box is stretched onto the image. Both sides use the same scale, so
            // the aspect holds up to the rounding by ceil.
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
    // The suffix is checked here too, so a wrong name gets a plain message before any output
    // checks.
    if (DiagramFormatForPath(*path) != TDiagramFormat::Svg && DiagramFormatForPath(*path) != TDiagramFormat::Png) {
        ShowInfoBox(this, QStringLiteral("请选择 .svg 或 .png 文件名。"));
        return;
    }
    CheckOutputTarget(*path, m_dm.FilePath());
    ExportTo(*path);
    ShowInfoBox(this, QStringLiteral("关系图已导出到 %1").arg(*path));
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
    // An edge within reach wins; a box is looked up only when no edge is found.
    const qsizetype edge = EdgeAt(scenePos);
    const QString box = edge < 0 ? BoxAt(scenePos) : QString();
    // Edge ends are DOT node names. A name missing from m_tableOfNode is taken as the table
    // itself.
    const auto tableOf = [this](const QString& title) { return m_tableOfNode.value(title, title); };
    for (const TRelation& r : std::as_const(m_drawn)) {
        // For an edge, an inferred relation matches when its table and referenced title map to the
        // edge's tail and head. For a box, it matches when it starts at that table.
        const bool hit = edge >= 0 ? r.TableName == tableOf(m_shown.Edges.at(edge).Tail) && r.RefTableTitle() == tableOf(m_shown.Edges.at(edge).Head)
                                   : r.TableName == box;
        if (hit && r.Kind == TRelationKind::Inferred)
            inferred << r;
    }
    // Rejected links are offered only on a box, never on an edge.
    if (!box.isEmpty())
        for (const TRelation& r : std::as_const(m_rejected))
            if (r.TableName == box)
                rejected << r;
    // Off every edge and box, the first frame holding the point gets a menu with one naming
    // action. A point outside every frame shows no menu.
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
    // A disabled entry keeps the menu from opening empty.
    if (choices.isEmpty())
        menu.addAction(QStringLiteral("没有推断的关系可否决"))->setEnabled(false);
    QAction* chosen = menu.exec(globalPos);
    for (const auto& [action, r] : std::as_const(choices)) {
        if (action != chosen)
            continue;
        // Only the chosen action acts. A rejected entry is taken back; an inferred one is
        // rejected. Each call passes the first column of each side. The diagram is then redrawn
        // and RelationsChanged emitted.
        if (r.Kind == TRelationKind::Rejected)
            UnrejectRelation(m_dm.Database(), r.TableName, r.FieldNames.constFirst(), r.RefTableName, r.RefFieldNames.constFirst());
        else
            RejectInferredRelation(m_dm.Database(), r.TableName, r.FieldNames.constFirst(), r.RefTableName, r.RefFieldNames.constFirst());
        Redraw();
        emit RelationsChanged();
    }
}

void TfrmRelationDiagram::NameFrame(const QString& prefix)
{
    QInputDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dlgNameArea"));
    dlg.setWindowTitle(QStringLiteral("命名分组"));
    dlg.setLabelText(QStringLiteral("以 %1 开头的这组表叫什么（空白则只显示前缀）：").arg(prefix));
    // Opens with the area's current name, empty when it has none.
    dlg.setTextValue(ReadSubjectAreaNames(m_dm.Database()).value(prefix));
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A blank name is saved too; the label says a blank shows only the prefix.
    NameSubjectArea(m_dm.Database(), prefix, dlg.textValue());
    // Redraw reads the subject-area names again, so the frames show the new name.
    Redraw();
}
