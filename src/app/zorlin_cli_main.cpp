// zorlin-cli: the desktop program's work for scripts and CI.
#include "CliCommon.h"
#include "VerbTable.h"
#include "shell/AppInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>

namespace {
// PDF needs fonts and a paint engine from the start; HTML and RTF need the fonts that let rows
// grow to their texts only when a text is long enough (the export starts the GUI then, through
// CliRequireGui), and Markdown never. Any mention of PDF counts, so the GUI is there whichever
// --format wins.
bool exportNeedsGui(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "export") != 0)
        return false;
    for (int i = 2; i < argc; ++i) {
        const char* value = nullptr;
        if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc)
            value = argv[i + 1];
        else if (std::strncmp(argv[i], "--format=", 9) == 0)
            value = argv[i] + 9;
        if (value && qstricmp(value, "pdf") == 0)
            return true;
    }
    return false;
}

// An argument as printable ASCII, every other byte as \xNN.
QString visibleBytes(const char* arg)
{
    QString out;
    for (const char* c = arg; *c; ++c) {
        const auto b = static_cast<unsigned char>(*c);
        if (b >= 0x20 && b < 0x7F)
            out += QChar(b);
        else
            out += QStringLiteral("\\x") + QString::number(b, 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    PrepareProcess("zorlin-cli");
#ifdef Q_OS_UNIX
    // Qt would read a byte that is not UTF-8 as U+FFFD, and a name or remark would be stored so.
    for (int i = 1; i < argc; ++i)
        if (!QUtf8StringView(argv[i]).isValidUtf8()) {
            cliErr() << "zorlin-cli: argument " << i << " (" << visibleBytes(argv[i])
                     << ") is not valid UTF-8; zorlin-cli reads its arguments as UTF-8\n";
            cliErr().flush();
            return ExitUsage;
        }
#endif
    // An export that needs fonts runs under a GUI application on the window-less platform unless
    // the caller chose another.
    std::unique_ptr<QCoreApplication> app;
    auto startGui = [&] {
        app.reset();
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zorlin-cli"));
    };
    if (exportNeedsGui(argc, argv)) {
        startGui();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zorlin-cli"));
        SetCliGuiStart(startGui);
    }
    AppInfo();
    const int rc = RunCliCommand(QCoreApplication::arguments().mid(1));
    cliOut().flush();
    cliErr().flush();
    return rc;
}
