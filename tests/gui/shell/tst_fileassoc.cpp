// The file-type association: the registry steps through the recording layer, and the freedesktop
// form checked with the desktop's own tools in private XDG folders (the user's are never touched).
#include "support/GuiTestKit.h"
#include "shell/AppInfo.h"
#include "text/ZorlinError.h"
#include "shell/FileAssoc.h"
#include "support/RecordingRegistry.h"
#include "store/DM.h"
#include "support/TestSupport.h"
#include "mainwindow/MainForm.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

using Call = TRecordingRegistry::Call;
// Short names for the two registry roots used in the expected call lists below.
constexpr TRegRoot CR = TRegRoot::ClassesRoot;
constexpr TRegRoot CU = TRegRoot::CurrentUser;
// The per-user key for the extension. Its UserChoice subkey is deleted and then written again.
const QString kUserKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zlnx");
// The description mixes ASCII and Chinese, so the MIME XML must keep non-ASCII text intact.
const QString kDescription = QStringLiteral("Zorlin数据文件");

// Returns an empty string when the file cannot be opened, so a marker the program has not written
// yet simply compares unequal.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString& path, const QString& text)
{
    // Parent folders are created first. A failing QVERIFY here returns from this helper only, not
    // from the calling test.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// A private desktop: XDG folders in a temp dir and a stand-in program, in a folder with blanks,
// that notes the arguments it was started with.
struct Desktop {
    // Every path below lies under this temporary folder, which is removed when the Desktop goes
    // out of scope.
    QTemporaryDir root;
    // These initializers use root, which works because members are initialized in declaration
    // order and root comes first.
    QString data = root.filePath(QStringLiteral("data"));
    QString config = root.filePath(QStringLiteral("config"));
    QString marker = root.filePath(QStringLiteral("opened.txt"));

    QString makeProgram(const QString& folder)
    {
        // folder is relative to root. writeText creates it, including any blanks, quotes or '$' in
        // its name.
        const QString exe = root.filePath(folder + QStringLiteral("/zorlin"));
        // The script writes its first argument, with no trailing newline, to the marker path. The
        // marker path sits in single quotes inside the script.
        writeText(exe, QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker));
        // Owner-only read, write and execute bits, so the shell can run the script.
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return exe;
    }

    // Runs a desktop tool with only this desktop's folders in its environment.
    QString run(const QString& tool, const QStringList& args, const QString& desktop = QStringLiteral("X-Generic"))
    {
        // The environment starts empty rather than as a copy of the system's, so only PATH and the
        // variables below reach the tool.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), root.path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        // The system data folder stays visible so the base MIME database can be found, while user
        // data goes to the private data folder.
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
        // This folder is never created, so no system-wide configuration takes part.
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root.filePath(QStringLiteral("no-system-config")));
        // xdg-mime asks GIO for a file's type on GNOME; its generic way asks file(1), which does
        // not read the shared-mime-info database.
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, args);
        // Each tool gets one minute. On a timeout, the returned marker text makes the comparisons
        // fail with a readable value.
        if (!p.waitForFinished(60000))
            return QStringLiteral("<timeout>");
        // Only standard output is returned, trimmed. So desktop-file-validate passes its check
        // exactly when it prints nothing there.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The entry's file name is what xdg-mime must report as the default application.
    QString desktopFile() const { return data + QStringLiteral("/applications/zorlin-zlnxfile.desktop"); }
};

// Tools are looked up on PATH, and any single missing tool makes the result false.
bool haveTools(const QStringList& tools)
{
    for (const QString& t : tools)
        if (QStandardPaths::findExecutable(t).isEmpty())
            return false;
    return true;
}

} // namespace

class TestShellAssoc : public QObject {
    Q_OBJECT
    QTemporaryDir m_appDir;

private slots:
    void initTestCase()
    {
        // ZORLIN_APP_DIR points the program's own folder at a temporary one. Unsetting
        // ZORLIN_NO_FILE_ASSOC starts the tests from the default.
        qputenv("ZORLIN_APP_DIR", m_appDir.path().toUtf8());
        qunsetenv("ZORLIN_NO_FILE_ASSOC");
    }

    // wanted and mainWindowRegistersOnce set this variable, so it is cleared after each test to
    // keep it from leaking into the next.
    void cleanup() { qunsetenv("ZORLIN_NO_FILE_ASSOC"); }

    void registrySteps()
    {
        // The recording registry notes each operation in Calls, so the exact order of steps can be
        // compared.
        TRecordingRegistry reg;
        RegisterFileType(QStringLiteral("zlnx"), kDescription, QStringLiteral("C:\\Program Files\\Zorlin Tools\\app.exe"), reg);
        // Expected order: the extension's ProgID, the description, the open command with the
        // quoted program and "%1", icon index 0, then the per-user Progid, UserChoice deleted and
        // rewritten, and a single notification last.
        const QList<Call> expected{
            {"write", CR, ".zlnx", "", "zlnxFile"},
            {"write", CR, "zlnxFile", "", kDescription},
            {"write", CR, "zlnxFile\\shell\\open\\command", "", "\"C:\\Program Files\\Zorlin Tools\\app.exe\" \"%1\""},
            {"write", CR, "zlnxFile\\DefaultIcon", "", "\"C:\\Program Files\\Zorlin Tools\\app.exe\",0"},
            {"write", CU, kUserKey, "Progid", "zlnxFile"},
            {"delete", CU, kUserKey + "\\UserChoice", "", ""},
            {"write", CU, kUserKey + "\\UserChoice", "Progid", "zlnxFile"},
            {"notify", CR, "", "", ""},
        };
        QCOMPARE(reg.Calls, expected);
    }

    void failingStep_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<int>("calls");
        // Counting from 1 as in registrySteps' list, step 3 is the open command. It raises, is
        // itself recorded, and nothing after it runs.
        QTest::addRow("step 3 stops the rest") << 3 << true << 3;
        // Step 7 is the UserChoice write. It raises after seven calls, so the notification is
        // never reached.
        QTest::addRow("step 7 skips the notification") << 7 << true << 7;
        // Step 6 is the UserChoice delete. Its failure is tolerated, so all eight calls happen,
        // including the notification.
        QTest::addRow("step 6 is no error") << 6 << false << 8;
    }

    void failingStep()
    {
        QFETCH(int, failAt);
        QFETCH(bool, raises);
        QFETCH(int, calls);
        TRecordingRegistry reg;
        reg.FailAt = failAt;
        bool raised = false;
        try {
            RegisterFileType(QStringLiteral("zlnx"), kDescription, QStringLiteral("C:\\app.exe"), reg);
        } catch (const ZorlinError&) {
            raised = true;
        }
        QCOMPARE(raised, raises);
        QCOMPARE(reg.Calls.size(), calls);
        // The last recorded call is the notification exactly when no error was raised.
        QCOMPARE(reg.Calls.last().op == QLatin1String("notify"), !raises);
    }

    void wanted_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("wanted");
        // With the variable unset, the platform alone decides: xcb and wayland register, offscreen
        // and minimal do not. The value "1" switches registration off even on xcb, and "0" forces
        // it on even offscreen.
        QTest::addRow("desktop") << QByteArray() << "xcb" << true;
        QTest::addRow("wayland") << QByteArray() << "wayland" << true;
        QTest::addRow("offscreen tests") << QByteArray() << "offscreen" << false;
        QTest::addRow("minimal") << QByteArray() << "minimal" << false;
        QTest::addRow("switched off") << QByteArray("1") << "xcb" << false;
        QTest::addRow("forced on") << QByteArray("0") << "offscreen" << true;
    }

    void wanted()
    {
        QFETCH(QByteArray, env);
        QFETCH(QString, platform);
        QFETCH(bool, wanted);
        if (env.isEmpty())
            qunsetenv("ZORLIN_NO_FILE_ASSOC");
        else
            qputenv("ZORLIN_NO_FILE_ASSOC", env);
        QCOMPARE(FileAssociationWanted(platform), wanted);
    }

    void execLine_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("exec");
        // A quoted program is written without quotes when it needs none, and "%1" becomes %f.
        QTest::addRow("blanks") << "\"/opt/My Apps/zorlin\" \"%1\"" << "\"/opt/My Apps/zorlin\" %f";
        QTest::addRow("plain") << "\"/usr/bin/zorlin\" \"%1\"" << "/usr/bin/zorlin %f";
        // Inside a quoted program '%' is doubled, and '$', '`', '"' and '\' get a backslash. For
        // example, 50% becomes 50%%, and a$b becomes a\$b.
        QTest::addRow("reserved characters") << "\"/opt/50%/a$b`c\"d\\e\" \"%1\"" << "\"/opt/50%%/a\\$b\\`c\\\"d\\\\e\" %f";
        // When the command is not a single quoted program, everything is kept as written and only
        // "%1" is replaced by %f.
        QTest::addRow("another command") << "/usr/bin/env \"my app\" --open \"%1\"" << "/usr/bin/env \"my app\" --open %f";
    }

    void execLine()
    {
        QFETCH(QString, command);
        QFETCH(QString, exec);
        QCOMPARE(TXdgRegistry::ExecFromCommand(command), exec);
    }

    void desktopOpensTheFile()
    {
        if (!haveTools({"xdg-mime", "gio", "update-mime-database", "update-desktop-database"}))
            QSKIP("xdg-utils, gio or shared-mime-info missing");
        Desktop d;
        // Blanks, quotes and '$' in the program's folder. (A '%' works by the rules but GLib 2.74
        // looks for the program before it undoubles "%%", so GIO desktops would reject it.)
        const QString exe = d.makeProgram(QStringLiteral("Zorlin \"Tools\" $HOME"));
        // Registration writes under the given data and config folders instead of the user's.
        TXdgRegistry reg(d.data, d.config);
        RegisterFileType(QStringLiteral("zlnx"), kDescription, exe, reg);

        // The blank in the name checks that the file reaches the program as one argument.
        const QString file = MakeCommentFile(d.root.path(), QStringLiteral("shop db.zlnx"));
        QCOMPARE(d.run("xdg-mime", {"query", "filetype", file}, "GNOME"), QStringLiteral("application/x-zlnx"));
        // The upper-case name must map to the same MIME type.
        const QString upper = MakeCommentFile(d.root.path(), QStringLiteral("SHOP.ZLNX"));
        QCOMPARE(d.run("xdg-mime", {"query", "filetype", upper}, "GNOME"), QStringLiteral("application/x-zlnx"));
        // The default is asked with the generic desktop, and the answer is the desktop entry's
        // file name.
        QCOMPARE(d.run("xdg-mime", {"query", "default", "application/x-zlnx"}), QStringLiteral("zorlin-zlnxfile.desktop"));
        // The description as the desktop's database holds it.
        QVERIFY(readText(d.data + "/mime/application/x-zlnx.xml").contains(QStringLiteral("<comment>Zorlin数据文件</comment>")));
        // Validation runs only when the validator is installed. Any output from it fails the
        // comparison.
        if (haveTools({"desktop-file-validate"}))
            QCOMPARE(d.run("desktop-file-validate", {d.desktopFile()}), QString());

        // What a double click does: the program starts with the file as its first argument.
        d.run("gio", {"open", file});
        // gio open can return before the program has run, so the marker is polled for up to 30
        // seconds. It must hold the exact path with nothing added.
        QTRY_COMPARE_WITH_TIMEOUT(readText(d.marker), file, 30000);
    }

    void replacesAnotherChoiceAndRepoints()
    {
        if (!haveTools({"gio", "update-mime-database", "update-desktop-database"}))
            QSKIP("gio or shared-mime-info missing");
        Desktop d;
        // Another application already claims the type and is the user's default.
        writeText(d.data + "/applications/other.desktop",
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=application/x-zlnx;\n");
        const QString userList = QStringLiteral("# kept\n[Default Applications]\ntext/plain=editor.desktop;\n"
                                                "application/x-zlnx=other.desktop;\n\n[Added Associations]\n"
                                                "application/x-zlnx=other.desktop;\n");
        writeText(d.config + "/mimeapps.list", userList);

        // The first registration from "old place" uses a registry object destroyed at the end of
        // the statement. The second run therefore starts from what is on disk.
        RegisterFileType(QStringLiteral("zlnx"), kDescription, d.makeProgram("old place"), *std::make_unique<TXdgRegistry>(d.data, d.config));
        const QString exe = d.makeProgram(QStringLiteral("new place"));
        TXdgRegistry reg(d.data, d.config);
        RegisterFileType(QStringLiteral("zlnx"), kDescription, exe, reg);

        // Exact text: the comment and the text/plain line stay as they were. The default now names
        // our entry, and under Added Associations ours comes first with the other entry kept.
        QCOMPARE(readText(d.config + "/mimeapps.list"),
                 QStringLiteral("# kept\n[Default Applications]\ntext/plain=editor.desktop;\n"
                                "application/x-zlnx=zorlin-zlnxfile.desktop;\n\n[Added Associations]\n"
                                "application/x-zlnx=zorlin-zlnxfile.desktop;other.desktop;\n"));
        // The Exec line quotes the new path because "new place" contains a blank.
        QVERIFY(readText(d.desktopFile()).contains(QStringLiteral("\nExec=\"%1\" %f\n").arg(exe)));
        const QString file = MakeCommentFile(d.root.path(), QStringLiteral("a.zlnx"));
        d.run("gio", {"open", file});
        QTRY_COMPARE_WITH_TIMEOUT(readText(d.marker), file, 30000);
    }

    void unwritableFolderRaises()
    {
        Desktop d;
        // A plain file sits where the data folder should be, so no folder can be created beneath
        // it.
        writeText(d.data, QStringLiteral("a file where the folder should be"));
        TXdgRegistry reg(d.data, d.config);
        try {
            RegisterFileType(QStringLiteral("zlnx"), kDescription, QStringLiteral("/usr/bin/zorlin"), reg);
            QFAIL("no error");
        } catch (const ZorlinError& e) {
            // The error text names the data folder that could not be written.
            QVERIFY2(e.text().contains(d.data), qPrintable(e.text()));
        }
        // The config folder stays untouched: the failure stops registration before mimeapps.list
        // is written.
        QVERIFY(!QFile::exists(d.config + "/mimeapps.list"));
    }

    void mainWindowRegistersOnce()
    {
        Desktop d;
        // The window's own registration reads these process variables, so it writes into the
        // private folders.
        qputenv("XDG_DATA_HOME", d.data.toUtf8());
        qputenv("XDG_CONFIG_HOME", d.config.toUtf8());
        TDM dm;
        TMainForm form(dm);
        // Under the test platform nothing is written unless asked for.
        QVERIFY(form.RegisterFileAssociation());
        QVERIFY(!QFile::exists(d.data));

        qputenv("ZORLIN_NO_FILE_ASSOC", "0");
        MsgBoxRecorder boxes;
        QVERIFY(form.RegisterFileAssociation());
        QVERIFY(boxes.boxes.isEmpty());
        // The entry must name the running test binary as its program.
        QVERIFY(readText(d.desktopFile()).contains(QCoreApplication::applicationFilePath()));

        const QString blocked = d.root.filePath(QStringLiteral("blocked"));
        writeText(blocked, QStringLiteral("x"));
        // "blocked" is a file, so ".../blocked/share" cannot be created and registration must
        // fail.
        qputenv("XDG_DATA_HOME", (blocked + QStringLiteral("/share")).toUtf8());
        // The failure returns false and shows exactly one error box, whose text names the blocking
        // path.
        QVERIFY(!form.RegisterFileAssociation());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, TMsgKind::Error);
        QVERIFY2(boxes.boxes[0].text.contains(blocked), qPrintable(boxes.boxes[0].text));
        // cleanup clears only ZORLIN_NO_FILE_ASSOC, so these two variables are unset here.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order.
QTEST_MAIN(TestShellAssoc)
#include "tst_fileassoc.moc"
