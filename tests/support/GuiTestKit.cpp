/*
 * Implements the window-test drivers. The two recorders install a global hook in their constructor
 * and remove it in their destructor, so each records only while it is alive. TModalDriver polls
 * for the active modal dialog, and DesktopRecorder takes over file URLs. TMainWindowFixture owns a
 * TDM and the main form built on it. TableRows and GridRows turn the list and the grid into
 * tab-separated text.
 */
#include "support/GuiTestKit.h"

#include "shell/FileDlg.h"
#include "mainwindow/MainForm.h"
#include "store/DM.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

MsgBoxRecorder::MsgBoxRecorder()
{
    // The box is added before onBox runs, so onBox sees it as boxes.constLast(). Boxes other than
    // questions get mrOk without using a queued answer. A question takes the next queued int as
    // its result, or mrNo when the queue is empty.
    SetMsgBoxHook([this](TMsgKind kind, const QString& text, TDefaultButton def) {
        boxes << Box{kind, text, int(def), CurrentMsgBoxDetails()};
        if (onBox)
            onBox(boxes.constLast());
        if (kind != TMsgKind::Question)
            return mrOk;
        return answers.isEmpty() ? mrNo : TMsgResult(answers.takeFirst());
    });
}

// An empty hook stops later boxes from calling into this destroyed recorder.
MsgBoxRecorder::~MsgBoxRecorder() { SetMsgBoxHook({}); }

QStringList MsgBoxRecorder::texts() const
{
    QStringList t;
    for (const Box& b : boxes)
        t << b.text;
    return t;
}

FileDlgRecorder::FileDlgRecorder()
{
    // The dialog's state is recorded before it is answered. proposedName is the file name of the
    // first selected file, and confirmOverwrite is the inverse of DontConfirmOverwrite. An empty
    // queue, or a queued nullopt, returns nullopt, which is the Cancel case.
    SetFileDlgHook([this](QFileDialog& d) -> std::optional<QString> {
        const QStringList files = d.selectedFiles();
        seen << Seen{d.windowTitle(), d.nameFilters(), d.defaultSuffix(),
                     files.isEmpty() ? QString() : QFileInfo(files.constFirst()).fileName(),
                     d.labelText(QFileDialog::Accept), !d.testOption(QFileDialog::DontConfirmOverwrite),
                     d.directory().absolutePath()};
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    });
}

FileDlgRecorder::~FileDlgRecorder() { SetFileDlgHook({}); }

TModalDriver::TModalDriver(std::function<void(QDialog*)> drive) : m_drive(std::move(drive))
{
    // The timer has no parent and is owned by m_timer, so it is destroyed with the driver. Because
    // the connection's context is the timer, the lambda cannot run after that. The lambda stops
    // the timer before calling drive, so drive runs at most once.
    auto* timer = new QTimer;
    m_timer.reset(timer);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        m_ran = true;
        m_drive(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

TModalDriver::~TModalDriver() = default;

// While the handler is registered, QDesktopServices::openUrl on a file URL calls this object's
// open slot instead of the desktop.
DesktopRecorder::DesktopRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
DesktopRecorder::~DesktopRecorder() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
void DesktopRecorder::open(const QUrl& url) { opened << url.toLocalFile(); }

TMainWindowFixture::TMainWindowFixture() = default;
TMainWindowFixture::~TMainWindowFixture() { Close(); }

void TMainWindowFixture::Open(const QString& file)
{
    // Any previous window and TDM are destroyed before the new ones are made.
    Close();
    m_dm = std::make_unique<TDM>();
    m_form = ShowMainForm(*m_dm);
    m_form->OpenCommentFile(file);
}

void TMainWindowFixture::Close()
{
    // The form is built on *m_dm, so it is destroyed first, while the TDM still exists.
    m_form.reset();
    m_dm.reset();
}

QObject* TMainWindowFixture::Child(const char* name) const
{
    return m_form ? m_form->findChild<QObject*>(QLatin1String(name)) : nullptr;
}

QTreeWidget* TMainWindowFixture::List() const { return Widget<QTreeWidget>("tlistTable"); }
QTableView* TMainWindowFixture::Grid() const { return Widget<QTableView>("cxGrid1"); }

QStringList TMainWindowFixture::ListedNames() const
{
    QStringList names;
    for (const QString& row : TableRows(List()))
        names << row.section(u'\t', 0, 0);
    return names;
}

QTreeWidgetItem* TMainWindowFixture::TableNode(const QString& name) const
{
    const QList<QTreeWidgetItem*> found = List()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    // Recursive matching also searches the database nodes. Two matches give null, just as no match
    // does.
    return found.size() == 1 ? found.constFirst() : nullptr;
}

bool TMainWindowFixture::ClickTable(const QString& name)
{
    QTreeWidgetItem* node = TableNode(name);
    if (!node)
        return false;
    QTreeWidget* list = List();
    // The item is scrolled into view first, so its visual rect lies inside the viewport and the
    // click lands on it.
    list->scrollToItem(node);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(node).center());
    return true;
}

std::unique_ptr<TMainForm> ShowMainForm(TDM& dm, const QStringList& args)
{
    auto form = std::make_unique<TMainForm>(dm);
    form->SetCommandLineArgs(args);
    form->resize(1200, 800);
    form->show();
    return form;
}

// Only second-level items are read: the children of each top-level node. Deeper nodes are ignored.
QStringList TableRows(QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* db = list->topLevelItem(i);
        for (int j = 0; j < db->childCount(); ++j)
            rows << db->child(j)->text(0) + u'\t' + db->child(j)->text(1);
    }
    return rows;
}

QStringList GridRows(QTableView* grid)
{
    QStringList rows;
    const QAbstractItemModel* m = grid->model();
    // Hidden columns are skipped, and each cell is its model data converted to a string.
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                cells << m->index(r, c).data().toString();
        rows << cells.join(u'\t');
    }
    return rows;
}
