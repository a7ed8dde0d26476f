// The desktop program's entry: program folder and temp clean-up first, then the application with
// its title, the store, the main window, the message loop, and everything torn down in reverse.
#include "shell/AppInfo.h"
#include "shell/Translations.h"
#include "store/DM.h"
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    PrepareProcess("zorlin");
    int rc = 0;
    {
        QApplication app(argc, argv);
        InstallChineseTranslations(app);
        AppInfo();
        ClearTempFiles();
        QApplication::setApplicationName(QStringLiteral("Zorlin"));
        auto dm = std::make_unique<TDM>();
        {
            TMainForm mainForm(*dm);
            mainForm.ShowAtStoredPlace();
            rc = QApplication::exec();
        }
        dm.reset();
    }
    ClearTempFiles();
    return rc;
}
