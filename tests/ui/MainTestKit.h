#pragma once
// Fixtures and drivers shared by the main window's tests.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTableView;
class QTreeWidget;
class TDM;
class TMainForm;

// A comment file "shop" with the tables Records, customers, items (no columns), orders and their
// remarks; customers has three columns whose FieldIDs run against their order.
QString MakeShopFile(const QString& dir, const QString& name = QStringLiteral("shop.zlnx"));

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

// The main window on `dm`, shown, with `args` as its command line.
std::unique_ptr<TMainForm> ShowMainForm(TDM& dm, const QStringList& args = {});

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
