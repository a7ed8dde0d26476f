// zorlin-cli: the desktop program's work for scripts and CI.
#include "app/AppInfo.h"
#include "app/uCommon.h"
#include "cli/CliCommon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {
void printUsage(QTextStream& s)
{
    s << "usage: zorlin-cli VERB ARGS...\n\nverbs:\n";
    QList<CliVerb> verbs = CliVerbs();
    // Sorts its own copy by name, so the list CliVerbs returns keeps its order.
    std::sort(verbs.begin(), verbs.end(), [](const CliVerb& a, const CliVerb& b) { return a.name < b.name; });
    for (const CliVerb& v : verbs)
        s << "  zorlin-cli " << v.usage << '\n';
    s.flush();
}
} // namespace

int main(int argc, char** argv)
{
    // Writing PDF needs fonts and a paint engine, so export runs under a GUI application on the
    // window-less platform unless the caller chose another.
    std::unique_ptr<QCoreApplication> app;
    // The verb is read from the raw argv because the application class must be chosen before any
    // application object exists; a QT_QPA_PLATFORM the caller already set is kept.
    if (argc > 1 && std::strcmp(argv[1], "export") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("zorlin-cli"));
    AppInfo();
    QStringList args = QCoreApplication::arguments().mid(1);
    // With no arguments the verb list goes to stderr as a usage error; --help or -h prints it to
    // stdout and succeeds.
    if (args.isEmpty() || args.constFirst() == QLatin1String("--help") || args.constFirst() == QLatin1String("-h")) {
        printUsage(args.isEmpty() ? cliErr() : cliOut());
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    // The verb name is removed, so each verb's run sees only the arguments after it.
    const QString verbName = args.takeFirst();
    const auto& verbs = CliVerbs();
    const auto it = std::find_if(verbs.begin(), verbs.end(), [&](const CliVerb& v) { return v.name == verbName; });
    if (it == verbs.end()) {
        cliErr() << "zorlin-cli: unknown verb '" << verbName << "'\n";
        printUsage(cliErr());
        return ExitUsage;
    }
    int rc = ExitFailure;
    try {
        rc = it->run(args);
    } catch (const CliUsageError& e) {
        // Only a usage error repeats the verb's usage line after the message; CliFailure and
        // ZorlinError print the message alone and give ExitFailure.
        cliErr() << "zorlin-cli " << verbName << ": " << QString::fromStdString(e.what()) << "\nusage: zorlin-cli " << it->usage << '\n';
        rc = ExitUsage;
    } catch (const CliFailure& e) {
        cliErr() << "zorlin-cli " << verbName << ": " << QString::fromStdString(e.what()) << '\n';
        rc = ExitFailure;
    } catch (const ZorlinError& e) {
        cliErr() << "zorlin-cli " << verbName << ": " << e.text() << '\n';
        rc = ExitFailure;
    }
    // Both streams are flushed whatever the outcome, including after an exception was reported.
    cliOut().flush();
    cliErr().flush();
    return rc;
}
