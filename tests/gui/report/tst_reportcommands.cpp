// The main window's print and export commands on the offscreen platform: guards, the save
// dialog's proposals, cancel, the written and opened file, an unwritable target, the preview with
// its page count, zoom and export button.
#include "support/GuiTestKit.h"
#include "support/ReportFixture.h"

#include "ReportRender.h"
#include "report/ReportPreview.h"
#include "store/DM.h"
#include "support/TestSupport.h"
#include "mainwindow/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QStatusBar>
#include <QtTest>
#include <functional>
#include <memory>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// Guards compare the box text with exactly one of these two messages.
const QString kNoFile = QStringLiteral("请先新建或打开一个注释文件.");
const QString kNoTable = QStringLiteral("请选择一个表!");

// Runs `inside` on every modal dialog that comes up while alive and closes it afterwards.
class ModalWatcher {
public:
    // A 10 ms timer fires even while a modal exec() blocks the test, so the callback runs on
    // whichever dialog is active and visible at that moment.
    explicit ModalWatcher(std::function<void(QDialog*)> inside = {}) : m_inside(std::move(inside))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // m_busy keeps the handler from re-entering while the callback spins its own event
            // loop, for example through a nested dialog, so one dialog is not handled twice.
            if (!dialog || !dialog->isVisible() || m_busy)
                return;
            m_busy = true;
            ++seen;
            if (m_inside)
                m_inside(dialog);
            // A dialog the callback left open is rejected, which ends its exec() and gives control
            // back to the test.
            if (dialog->isVisible())
                dialog->reject();
            m_busy = false;
        });
        m_timer.start(10);
    }
    // Counts dialogs handled. guards expects 0, and the preview tests expect 1.
    int seen = 0;

private:
    std::function<void(QDialog*)> m_inside;
    QTimer m_timer;
    bool m_busy = false;
};

QStringList fixtureRows()
{
    // zeta is listed before alpha, orders' remark holds markup, bare has no columns, and big gets
    // 40 columns. previewExports needs the all-tables layout to run past one page.
    QStringList rows{TableRow("zeta", "末"),  FieldRow("zeta", "z1", 1, "编号"), TableRow("alpha", "首"), FieldRow("alpha", "a1"),
                     TableRow("orders", "订单 <b>"), FieldRow("orders", "id", 1, "订单号"), TableRow("bare", "无列"), TableRow("big")};
    for (int i = 1; i <= 40; ++i)
        rows << FieldRow("big", QStringLiteral("c%1").arg(i), i);
    return rows;
}

} // namespace

class TestReportCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void guards_data();
    void guards();
    void fileCommands_data();
    void fileCommands();
    void cancelDoesNothing_data();
    void cancelDoesNothing();
    void unwritableTargetReportsOnce_data();
    void unwritableTargetReportsOnce();
    void specialTargets_data();
    void specialTargets();
    void preview_data();
    void preview();
    void bandTextIsWhole_data();
    void bandTextIsWhole();
    void previewExports_data();
    void previewExports();
    void longPreviewShowsProgress();
    void saveDialogStartsInTheLastFolder();
    void noProgramOpensTheFile();

private:
    std::unique_ptr<TMainForm> openWindow(TDM& dm, const QString& select = {});
    static void addButtonRows();
    QTemporaryDir m_dir;
    QString m_file;
};

void TestReportCommands::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any window opens, so every window in this test uses the temporary directory as
    // its app directory.
    qputenv("ZORLIN_APP_DIR", m_dir.path().toUtf8());
    m_file = MakeReportFile(m_dir.path(), QStringLiteral("shop"), fixtureRows());
}

std::unique_ptr<TMainForm> TestReportCommands::openWindow(TDM& dm, const QString& select)
{
    std::unique_ptr<TMainForm> form = ShowMainForm(dm);
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    form->OpenCommentFile(m_file);
    if (!select.isEmpty()) {
        auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        const QList<QTreeWidgetItem*> found = list->findItems(select, Qt::MatchExactly | Qt::MatchRecursive);
        // Selection needs exactly one match in the table list; no match or several give nullptr.
        if (found.size() != 1)
            return nullptr;
        list->setCurrentItem(found.constFirst());
        form->tlistTableClick();
    }
    return form;
}

void TestReportCommands::guards_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("openFile");
    QTest::addColumn<QString>("message");
    // Whole-file commands need only an open file, so they are tried without one.
    for (const char* b : {"btnPrint", "btnSaveHtmlAll", "btnSaveRtfAll", "btnSaveMdAll", "btnSavePdfAll", "btnSaveDocxAll"})
        QTest::addRow("%s without a file", b) << QString::fromLatin1(b) << false << kNoFile;
    // Each single-table command is tried with no file and with a file but no selection, and both
    // times it asks for a table.
    for (const char* b : {"ToolButton6", "btnSaveHtml", "btnSaveRtf", "btnSaveMd", "btnSavePdf", "btnSaveDocx"}) {
        QTest::addRow("%s without a file", b) << QString::fromLatin1(b) << false << kNoTable;
        QTest::addRow("%s without a selected table", b) << QString::fromLatin1(b) << true << kNoTable;
    }
}

void TestReportCommands::guards()
{
    QFETCH(QString, button);
    QFETCH(bool, openFile);
    QFETCH(QString, message);
    TDM dm;
    std::unique_ptr<TMainForm> form;
    if (openFile) {
        form = openWindow(dm);
    } else {
        // Without a file the window is built and shown directly, with empty command-line
        // arguments.
        form = std::make_unique<TMainForm>(dm);
        form->SetCommandLineArgs({});
        form->show();
    }
    QVERIFY(form);
    QCOMPARE(form->IsFileOpen(), openFile);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    // With no callback, the watcher only counts and rejects; seen must stay 0, so a guard opens no
    // dialog of any kind.
    ModalWatcher modals;
    form->Command(button)->trigger();
    QCOMPARE(boxes.texts(), QStringList{message});
    QVERIFY(files.seen.isEmpty());
    QCOMPARE(modals.seen, 0);
    QVERIFY(desktop.opened.isEmpty());
}

void TestReportCommands::fileCommands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("filter");

    const QString html = QStringLiteral("html文件(*.html)"), rtf = QStringLiteral("rtf文件(*.rtf)"), md = QStringLiteral("Markdown文件(*.md)");
    QTest::addRow("HTML of all tables") << "btnSaveHtmlAll" << "" << "shop" << "shop" << "html" << "shop.html" << false << html;
    QTest::addRow("RTF of all tables over an existing file") << "btnSaveRtfAll" << "" << "shop" << "shop" << "rtf" << "shop.rtf" << true << rtf;
    QTest::addRow("HTML of the selected table") << "btnSaveHtml" << "orders" << "orders" << "orders" << "html" << "orders.html" << false << html;
    // The only row where typed differs from proposed: the file takes the typed name, and the
    // dialog still proposed orders.rtf.
    QTest::addRow("RTF of the selected table, other name typed") << "btnSaveRtf" << "orders" << "mine.rtf" << "orders" << "rtf" << "mine.rtf" << false << rtf;
    QTest::addRow("selected table without columns") << "btnSaveHtml" << "bare" << "bare" << "bare" << "html" << "bare.html" << false << html;
    QTest::addRow("Markdown of all tables over an existing file") << "btnSaveMdAll" << "" << "shop" << "shop" << "md" << "shop.md" << true << md;
    QTest::addRow("Markdown of the selected table") << "btnSaveMd" << "orders" << "orders" << "orders" << "md" << "orders.md" << false << md;
    // Only the menu offers PDF in the main window; it is the same command the preview runs.
    const QString pdf = QStringLiteral("pdf文件(*.pdf)");
    QTest::addRow("PDF of all tables") << "btnSavePdfAll" << "" << "shop" << "shop" << "pdf" << "shop.pdf" << false << pdf;
    QTest::addRow("PDF of the selected table") << "btnSavePdf" << "orders" << "orders" << "orders" << "pdf" << "orders.pdf" << true << pdf;
}

void TestReportCommands::fileCommands()
{
    QFETCH(QString, button);
    QFETCH(QString, select);
    QFETCH(QString, typed);
    QFETCH(QString, proposed);
    QFETCH(QString, suffix);
    QFETCH(QString, written);
    QFETCH(bool, existing);
    QFETCH(QString, filter);
    QTemporaryDir out;
    const QString target = QDir(out.path()).filePath(written);
    // An existing target holds "old". The export replaces it, and the listing below still shows
    // just one file.
    if (existing) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    TDM dm;
    const auto form = openWindow(dm, select);
    QVERIFY(form);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    // The answer is the typed name in the output folder; "shop" becomes shop.html, while
    // "mine.rtf" already has its suffix.
    files.answers << QDir(out.path()).filePath(typed);
    form->Command(button)->trigger();

    QCOMPARE(files.seen.size(), 1);
    const FileDlgRecorder::Seen& dlg = files.seen.constFirst();
    // The recorder reads the name back as the dialog would return it, default extension added.
    QCOMPARE(dlg.proposedName, proposed + u'.' + suffix);
    QCOMPARE(dlg.defaultSuffix, suffix);
    QCOMPARE(dlg.filters, QStringList{filter});
    QVERIFY(dlg.confirmOverwrite);  // the dialog asks once; the command does not ask again
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(desktop.opened, QStringList{target});
    // Exactly one file in the folder: nothing temporary remains, and an existing file was replaced
    // under its own name.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
    // The status line says where the file went.
    QCOMPARE(form->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage(),
             QStringLiteral("已导出到 ") + QDir::toNativeSeparators(target));
    if (suffix == QLatin1String("pdf")) {
        // The preview's own PDF writer; its pages are tested with the preview's export.
        QCOMPARE(ReadFileBytes(target).left(5), QByteArray("%PDF-"));
        return;
    }

    // The expected bytes come from the layout of the same file and selection, passed to the writer
    // for the suffix.
    const TReportLayout layout = LayoutOfFile(m_file, QStringLiteral("shop"), select);
    QCOMPARE(ReadFileBytes(target), suffix == QLatin1String("html") ? ReportHtml(layout)
                                    : suffix == QLatin1String("md") ? ReportMarkdown(layout)
                                                                    : ReportRtf(layout));
    if (select.isEmpty())
        QVERIFY(DumpLayout(layout).indexOf("1 table 表\u3000zeta   末") < DumpLayout(layout).indexOf("1 table 表\u3000alpha   首"));
}

void TestReportCommands::addButtonRows()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("select");
    QTest::addRow("HTML all") << "btnSaveHtmlAll" << "";
    QTest::addRow("RTF all") << "btnSaveRtfAll" << "";
    QTest::addRow("HTML selected") << "btnSaveHtml" << "orders";
    QTest::addRow("RTF selected") << "btnSaveRtf" << "orders";
    QTest::addRow("Markdown all") << "btnSaveMdAll" << "";
    QTest::addRow("Markdown selected") << "btnSaveMd" << "orders";
}

void TestReportCommands::cancelDoesNothing_data() { addButtonRows(); }

void TestReportCommands::cancelDoesNothing()
{
    QFETCH(QString, button);
    QFETCH(QString, select);
    TDM dm;
    const auto form = openWindow(dm, select);
    QVERIFY(form);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;  // no answer queued: Cancel
    DesktopRecorder desktop;
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    form->findChild<QToolButton*>(button)->click();
    // The save dialog was shown once and cancelled.
    QCOMPARE(files.seen.size(), 1);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(desktop.opened.isEmpty());
    // The comment file's folder is listed, since a cancelled export must add nothing there.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
}

void TestReportCommands::unwritableTargetReportsOnce_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::addRow("folder missing") << QDir(m_dir.path()).filePath(QStringLiteral("missing/shop.html")) << "无法写入文件 ";
    // Choosing the open comment file itself is refused with its own message, and the file's bytes
    // stay as they were.
    QTest::addRow("the open comment file") << m_file << "不能用导出的文件覆盖正在使用的注释文件 ";
}

void TestReportCommands::unwritableTargetReportsOnce()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    // Read before the export and compared after it, so a refused write changes nothing on disk.
    const QByteArray before = ReadFileBytes(target);
    TDM dm;
    const auto form = openWindow(dm);
    QVERIFY(form);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    files.answers << target;
    form->findChild<QToolButton*>(QStringLiteral("btnSaveHtmlAll"))->click();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.constFirst().kind, TMsgKind::Error);
    QVERIFY2(boxes.boxes.constFirst().text.startsWith(message + target), qPrintable(boxes.boxes.constFirst().text));
    QVERIFY(desktop.opened.isEmpty());
    QCOMPARE(ReadFileBytes(target), before);
}

void TestReportCommands::specialTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("symbolic link to a regular file") << "link";
    QTest::addRow("FIFO with a reader") << "fifo";
    QTest::addRow("FIFO nobody reads") << "unread fifo";
    QTest::addRow("device node") << "node";
}

// The window writes special targets by the same rule as the command line, does not hand a FIFO
// or a device to the desktop to open, and reports a FIFO without a reader instead of freezing.
void TestReportCommands::specialTargets()
{
    QFETCH(QString, kind);
    QTemporaryDir out;
    const QString real = out.filePath(QStringLiteral("real.html"));
    const QString link = out.filePath(QStringLiteral("link.html"));
    const QString fifo = out.filePath(QStringLiteral("pipe.html"));
    const QString node = out.filePath(QStringLiteral("null.html"));  // named with the suffix the dialog adds
    std::unique_ptr<TFifoReader> reader;
    // Each branch below replaces target with the path of the special file it makes.
    QString target = kind;
    if (kind == QLatin1String("link")) {
        QFile old(real);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // The link is relative, so it resolves to real.html in the same folder.
        QVERIFY(QFile::link(QStringLiteral("real.html"), link));
        target = link;
    } else if (kind == QLatin1String("fifo")) {
        // A reader drains the FIFO while the command writes; Take returns what it read.
        reader = std::make_unique<TFifoReader>(fifo);
        QVERIFY(reader->Made());
        target = fifo;
    } else if (kind == QLatin1String("unread fifo")) {
        // Mode 0600, and no process opens it for reading.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        target = fifo;
    } else if (kind == QLatin1String("node")) {
        // Making a character device can be refused; the row is then skipped with the system's
        // reason.
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP(qPrintable(QStringLiteral("no device node can be made here: ") + QString::fromLocal8Bit(std::strerror(errno))));
        target = node;
    }
    TDM dm;
    const auto form = openWindow(dm);
    QVERIFY(form);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    files.answers << target;
    form->findChild<QToolButton*>(QStringLiteral("btnSaveHtmlAll"))->click();
    const QByteArray read = reader ? reader->Take() : QByteArray();
    const QByteArray expected = ReportHtml(LayoutOfFile(m_file, QStringLiteral("shop")));

    if (kind == QLatin1String("unread fifo")) {
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无法写入文件 %1：没有程序在读取这个管道").arg(fifo)});
        QVERIFY(desktop.opened.isEmpty());
        // The FIFO is still a FIFO, so it was not replaced by a regular file.
        QVERIFY(IsSpecialFile(fifo, S_IFIFO));
        return;
    }
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    if (kind == QLatin1String("link")) {
        QCOMPARE(desktop.opened, QStringList{link});
        // The link stays a link, its target gets the report in place of "old", and the desktop is
        // asked to open the link's path.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadFileBytes(real), expected);
        return;
    }
    // Neither a FIFO with a reader nor a device node is handed to the desktop.
    QVERIFY(desktop.opened.isEmpty());
    if (reader) {
        QCOMPARE(read, expected);
        QVERIFY(IsSpecialFile(fifo, S_IFIFO));
    } else {
        // The node is still a character device after the write.
        QVERIFY(IsSpecialFile(target, S_IFCHR));
    }
}

void TestReportCommands::preview_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("select");
    QTest::addRow("all tables") << "btnPrint" << "";
    QTest::addRow("selected table") << "ToolButton6" << "orders";
    QTest::addRow("selected table without columns") << "ToolButton6" << "bare";
}

void TestReportCommands::preview()
{
    QFETCH(QString, button);
    QFETCH(QString, select);
    TDM dm;
    const auto form = openWindow(dm, select);
    QVERIFY(form);
    // The expected page count comes from the same layout the preview paints.
    const qsizetype pages = LayoutOfFile(m_file, QStringLiteral("shop"), select).pages.size();
    MsgBoxRecorder boxes;
    int pageCount = -1;
    double zoom = 0;
    bool maximized = false;
    QString kind;
    ModalWatcher modals([&](QDialog* dlg) {
        kind = QString::fromLatin1(dlg->metaObject()->className());
        maximized = dlg->isMaximized();
        if (auto* view = dlg->findChild<QPrintPreviewWidget*>()) {
            pageCount = view->pageCount();
            zoom = view->zoomFactor();
        }
    });
    form->findChild<QToolButton*>(button)->click();
    QCOMPARE(modals.seen, 1);
    QCOMPARE(kind, QStringLiteral("QPrintPreviewDialog"));
    QVERIFY(maximized);
    QCOMPARE(pageCount, int(pages));
    QCOMPARE(zoom, 1.0);
    QVERIFY(boxes.boxes.isEmpty());
}

namespace {
// A one-table report whose table line ends in `name` (and three blanks, no remark).
TReportLayout bandLayout(const QString& name)
{
    TReportLayoutBuilder builder(QStringLiteral("shop"));
    TFieldInfo field;
    field.FieldName = QStringLiteral("id");
    builder.AddTable({0, name, 0, QString()}, {field});
    return builder.Take();
}

// The page as the preview shows it at `zoom`, or painted straight on an image of `dpi`, the way
// printing and PDF paint it.
QImage renderBand(const TReportLayout& layout, double zoom, int dpi)
{
    if (dpi > 0) {
        // Sizes the image from report pixels to device pixels, pageWidth × dpi / kReportPxPerInch
        // rounded up, so the whole page fits at that resolution.
        QImage image(qCeil(layout.pageWidth * dpi / kReportPxPerInch), qCeil(layout.pageHeight * dpi / kReportPxPerInch),
                     QImage::Format_RGB32);
        // dpi / 0.0254 gives dots per metre: 300 dpi gives 11811 and 96 dpi gives 3780, so the
        // painter sees the resolution the size was computed for.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        QPainter p(&image);
        PaintReportPage(p, layout, 0);
        return image;
    }
    QImage shown;
    ModalWatcher modals([&](QDialog* dlg) {
        auto* preview = dlg->findChild<QPrintPreviewWidget*>();
        auto* view = preview ? preview->findChild<QGraphicsView*>() : nullptr;
        // Nothing is grabbed until the dialog is maximised and the view is wider than 600 pixels.
        // Otherwise shown stays null, which the caller's isNull check catches.
        if (!view || !QTest::qWaitFor([&] { return dlg->isMaximized() && view->width() > 600; }))
            return;
        preview->setZoomFactor(zoom);
        // Lets the new zoom lay out the scene before the scroll bars are reset and the viewport
        // grabbed.
        QCoreApplication::processEvents();
        // The page's top-left corner, where the table line is.
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    });
    // Returns once the watcher has rejected the preview, so shown is filled by then.
    ShowReportPreview(nullptr, layout, QStringLiteral("shop"), QString());
    return shown;
}

// The box of the pixels filled with the table line's silver.
QRect silverBox(const QImage& image)
{
    // The union of 1×1 rectangles is the bounding box of every silver pixel, or an empty rectangle
    // if there is none.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(0xC0, 0xC0, 0xC0))
                box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

void TestReportCommands::bandTextIsWhole_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("dpi");
    // The percent sign is doubled because addRow takes a printf-style format.
    QTest::addRow("preview at 100%%") << 1.0 << 0;
    QTest::addRow("preview at 121%%") << 1.21 << 0;
    QTest::addRow("preview at 214%%") << 2.14 << 0;
    QTest::addRow("painted at 96 dpi, as printed from the preview") << 1.0 << 96;
    QTest::addRow("painted at 300 dpi, as in a PDF") << 1.0 << 300;
}

// The underscore of a table name shows in the table line, whole: the pages with "order_" and with
// "order " differ, and only inside the silver cell, with fill left below the underscore.
void TestReportCommands::bandTextIsWhole()
{
    QFETCH(double, zoom);
    QFETCH(int, dpi);
    // The two pages differ only in the last character of the table name, so every differing pixel
    // belongs to the underscore.
    const QImage with = renderBand(bandLayout(QStringLiteral("order_")), zoom, dpi);
    const QImage without = renderBand(bandLayout(QStringLiteral("order ")), zoom, dpi);
    QVERIFY(!with.isNull());
    // The sizes must match because the pixels are compared at the same coordinates.
    QCOMPARE(with.size(), without.size());
    const QRect silver = silverBox(with);
    QVERIFY(!silver.isEmpty());
    QRect underscore;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                underscore |= QRect(x, y, 1, 1);
    QVERIFY2(!underscore.isEmpty(), "the underscore is not drawn");
    QVERIFY2(silver.contains(underscore), qPrintable(QStringLiteral("underscore at %1,%2 %3x%4 outside the table line")
                                                         .arg(underscore.x()).arg(underscore.y()).arg(underscore.width()).arg(underscore.height())));
    // The row just below the underscore must be silver across its full width, so the cell reaches
    // past the underscore's lowest pixel.
    bool fillBelow = true;
    for (int x = underscore.left(); x <= underscore.right(); ++x)
        fillBelow = fillBelow && with.pixel(x, underscore.bottom() + 1) == qRgb(0xC0, 0xC0, 0xC0);
    QVERIFY2(fillBelow, "the underscore is cut at the bottom of the table line");
}

void TestReportCommands::previewExports_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("suffix");
    QTest::addRow("PDF") << "actExportPdf" << "pdf";
    QTest::addRow("Markdown") << "actExportMd" << "md";
}

void TestReportCommands::previewExports()
{
    QFETCH(QString, action);
    QFETCH(QString, suffix);
    QTemporaryDir out;
    TDM dm;
    const auto form = openWindow(dm);
    QVERIFY(form);
    const qsizetype pages = LayoutOfFile(m_file, QStringLiteral("shop"), {}).pages.size();
    // More than one page makes the PDF page count below a real test of pagination.
    QVERIFY(pages > 1);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    files.answers << QDir(out.path()).filePath(QStringLiteral("shop"));
    QString caption;
    QString status;
    ModalWatcher modals([&](QDialog* dlg) {
        // The export runs inside the preview's loop, and the preview's status bar is read while
        // the preview is still open.
        if (auto* found = dlg->findChild<QAction*>(action)) {
            caption = found->text();
            found->trigger();
            if (auto* bar = dlg->findChild<QStatusBar*>(QStringLiteral("StatusBarPreview")))
                status = bar->currentMessage();
        }
    });
    form->findChild<QToolButton*>(QStringLiteral("btnPrint"))->click();
    QCOMPARE(modals.seen, 1);
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(files.seen.size(), 1);
    QCOMPARE(files.seen.constFirst().proposedName, QStringLiteral("shop.") + suffix);
    QCOMPARE(files.seen.constFirst().defaultSuffix, suffix);
    const QString written = QDir(out.path()).filePath(QStringLiteral("shop.") + suffix);
    QCOMPARE(desktop.opened, QStringList{written});
    QCOMPARE(status, QStringLiteral("已导出到 ") + QDir::toNativeSeparators(written));
    if (suffix == QLatin1String("md")) {
        QCOMPARE(caption, QStringLiteral("导出为Markdown..."));
        QCOMPARE(ReadFileBytes(written), ReportMarkdown(LayoutOfFile(m_file, QStringLiteral("shop"), {})));
        return;
    }
    // The negative lookahead counts /Type /Page objects but not /Pages, and one is expected per
    // layout page.
    QCOMPARE(QString::fromLatin1(ReadFileBytes(written)).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))), int(pages));
}

// The slots defined below are declared in the class, so defining them after main changes nothing.
QTEST_MAIN(TestReportCommands)

// A long report's preview shows its progress page by page, under a busy cursor, while the pages
// are painted; then the preview opens with all of them.
void TestReportCommands::longPreviewShowsProgress()
{
    TReportLayoutBuilder builder(QStringLiteral("shop"));
    QList<TFieldInfo> fields;
    // 400 columns in one table are enough for the ten or more pages checked next.
    for (int i = 0; i < 400; ++i) {
        TFieldInfo f;
        f.FieldName = QStringLiteral("c%1").arg(i);
        fields << f;
    }
    builder.AddTable({0, QStringLiteral("big"), 0, QString()}, fields);
    const TReportLayout layout = builder.Take();
    QVERIFY(layout.pages.size() >= 10);
    QStringList labels;
    bool busy = false;
    int pageCount = -1;
    QTimer timer;
    // A 0 ms timer polls through both modal loops. While the progress dialog shows, it collects
    // each new label and notes a wait cursor; once the preview shows, it takes the page count and
    // closes it.
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* progress = qobject_cast<QProgressDialog*>(modal); progress && progress->isVisible()) {
            // A label is added only when it changes, so the list holds distinct steps.
            if (labels.isEmpty() || labels.constLast() != progress->labelText())
                labels << progress->labelText();
            busy = busy || (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
        } else if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal); preview && preview->isVisible()) {
            pageCount = preview->findChild<QPrintPreviewWidget*>()->pageCount();
            preview->reject();
        }
    });
    timer.start(0);
    ShowReportPreview(nullptr, layout, QStringLiteral("shop"), QString());
    QCOMPARE(pageCount, int(layout.pages.size()));
    // At least three distinct labels, so progress was shown step by step and not only once.
    QVERIFY2(labels.size() >= 3, qPrintable(labels.join(u'\n')));
    for (const QString& label : std::as_const(labels))
        QVERIFY2(QRegularExpression(QStringLiteral("^正在准备预览: 第 \\d+ / %1 页$").arg(layout.pages.size())).match(label).hasMatch(), qPrintable(label));
    // The last label names the final page, so painting reached the end before the preview opened.
    QCOMPARE(labels.constLast(), QStringLiteral("正在准备预览: 第 %1 / %1 页").arg(layout.pages.size()));
    QVERIFY(busy);
    // The override cursor is gone once the preview has closed.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestReportCommands::saveDialogStartsInTheLastFolder()
{
    QTemporaryDir first, second;
    TDM dm;
    auto form = openWindow(dm);
    QVERIFY(form);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    files.answers << QDir(first.path()).filePath(QStringLiteral("a.html")) << QDir(second.path()).filePath(QStringLiteral("b.rtf"));
    form->findChild<QToolButton*>(QStringLiteral("btnSaveHtmlAll"))->click();
    form->findChild<QToolButton*>(QStringLiteral("btnSaveRtfAll"))->click();
    QCOMPARE(files.seen.size(), 2);
    // The second save dialog starts in the folder of the first answer.
    QCOMPARE(files.seen.at(1).directory, QDir(first.path()).absolutePath());
    // Also after a restart.
    form.reset();
    form = openWindow(dm);
    QVERIFY(form);
    form->findChild<QToolButton*>(QStringLiteral("btnSaveMdAll"))->click();
    QCOMPARE(files.seen.size(), 3);
    QCOMPARE(files.seen.at(2).directory, QDir(second.path()).absolutePath());
    QVERIFY(boxes.boxes.isEmpty());
}


void TestReportCommands::noProgramOpensTheFile()
{
    // The offscreen platform opens nothing: the file is written all the same, and a box says where.
    QTemporaryDir out;
    const QString target = QDir(out.path()).filePath(QStringLiteral("shop.html"));
    TDM dm;
    auto form = openWindow(dm);
    QVERIFY(form);
    // No DesktopRecorder is made here, so opening the file goes to the platform as in normal use.
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    files.answers << target;
    form->findChild<QToolButton*>(QStringLiteral("btnSaveHtmlAll"))->click();
    QVERIFY(QFileInfo(target).size() > 0);
    QCOMPARE(boxes.boxes.size(), 1);
    // The single box is informational, not an error, and names the target by its native path.
    QCOMPARE(boxes.boxes.at(0).kind, TMsgKind::Info);
    QVERIFY2(boxes.boxes.at(0).text.contains(QDir::toNativeSeparators(target)), qPrintable(boxes.boxes.at(0).text));
    QCOMPARE(form->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage(),
             QStringLiteral("已导出到 ") + QDir::toNativeSeparators(target));
}

#include "tst_reportcommands.moc"
