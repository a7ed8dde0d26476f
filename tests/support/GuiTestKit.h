#pragma once
// Drivers shared by the window tests: recorded message boxes and file dialogs, modal dialogs,
// the main window and what its list and grid show.
#include "shell/MsgBox.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QObject>
#include <QUrl>
#include <QList>
#include <optional>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTableView;
class QTreeWidget;
class TDM;
class TMainForm;

// Records every message box while alive and answers questions with the queued answers (No when
// the queue is empty, like a user pressing Enter on the default).
class MsgBoxRecorder {
public:
    MsgBoxRecorder();
    ~MsgBoxRecorder();
    struct Box {
        TMsgKind kind;
        QString text;
        int defaultButton;
        QString details;  // shown under "显示详细信息"; empty for most boxes
    };
    QList<Box> boxes;
    QList<int> answers;
    QStringList texts() const;
    // Called when a box appears, before it is answered (e.g. to inspect window state).
    std::function<void(const Box&)> onBox;
};

// Stands in for the desktop while alive: records every file the program asks it to open.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    DesktopRecorder();
    ~DesktopRecorder() override;
    QStringList opened;
public slots:
    void open(const QUrl& url);
};

// Answers file dialogs with queued paths (nothing = Cancel) while alive; remembers the dialogs'
// titles, filters, suffixes, proposed names and accept labels.
class FileDlgRecorder {
public:
    FileDlgRecorder();
    ~FileDlgRecorder();
    struct Seen {
        QString title;
        QStringList filters;
        QString defaultSuffix;
        QString proposedName;
        QString acceptLabel;
        bool confirmOverwrite;
        QString directory;  // the folder the dialog starts in
    };
    QList<Seen> seen;
    QList<std::optional<QString>> answers;
};


// While alive, runs `drive` once on the next modal dialog as soon as it is shown; a dialog that
// `drive` leaves open is closed with reject(), so a failing check never hangs the test. Made in a
// test's scope, it cannot outlive the variables `drive` refers to.
class TModalDriver {
public:
    explicit TModalDriver(std::function<void(QDialog*)> drive);
    ~TModalDriver();
    TModalDriver(const TModalDriver&) = delete;
    TModalDriver& operator=(const TModalDriver&) = delete;
    bool Ran() const { return m_ran; }

private:
    std::function<void(QDialog*)> m_drive;
    std::unique_ptr<QObject> m_timer;
    bool m_ran = false;
};

// A control of a window by its objectName (the windows keep their controls to themselves); a
// missing one ends the test at once.
template <typename T>
T* Control(QWidget* window, const char* name)
{
    T* control = window->findChild<T*>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

// The main window on `dm`, shown, with `args` as its command line.
std::unique_ptr<TMainForm> ShowMainForm(TDM& dm, const QStringList& args = {});

class QTreeWidgetItem;

// A main window on a comment file, shown on its own TDM, with the table list and the column grid
// at hand: the start of every test of the window itself.
class TMainWindowFixture {
public:
    TMainWindowFixture();
    ~TMainWindowFixture();
    TMainWindowFixture(const TMainWindowFixture&) = delete;
    TMainWindowFixture& operator=(const TMainWindowFixture&) = delete;

    // A new window on a new TDM, `file` opened in it.
    void Open(const QString& file);
    // Closes the window and its TDM.
    void Close();

    TMainForm* Form() const { return m_form.get(); }
    QTreeWidget* List() const;
    QTableView* Grid() const;
    // A control by its objectName, null when the window has none.
    template <typename T>
    T* Widget(const char* name) const
    {
        return qobject_cast<T*>(Child(name));
    }
    QObject* Child(const char* name) const;
    // The names of the listed tables, in list order.
    QStringList ListedNames() const;
    // The list's one node of that name; null when there is none or more than one.
    QTreeWidgetItem* TableNode(const QString& name) const;
    // A click with the mouse on the table's row; false when it is not listed.
    bool ClickTable(const QString& name);

private:
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TMainForm> m_form;
};

// The table nodes of the list as "name<TAB>remark", in list order.
QStringList TableRows(QTreeWidget* list);
// The visible cells of the grid, a row per line, tab-separated.
QStringList GridRows(QTableView* grid);

// main() of a GUI test: the program folder in a temporary folder (read once, before anything
// asks for it), then the test object on a QApplication.
#define ZORLIN_GUI_TEST_MAIN(TestClass)                                    \
    int main(int argc, char** argv)                                        \
    {                                                                      \
        QTemporaryDir appDir;                                              \
        qputenv("ZORLIN_APP_DIR", QFile::encodeName(appDir.path()));       \
        QApplication app(argc, argv);                                      \
        TestClass t;                                                       \
        return QTest::qExec(&t, argc, argv);                               \
    }
