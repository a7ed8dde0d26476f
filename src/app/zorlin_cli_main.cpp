// zorlin-cli: the desktop program's work for scripts and CI.
#include "CliCommon.h"
#include "Verbs.h"
#include "shell/AppInfo.h"
#include "text/ZorlinError.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {
struct CliVerb {
    const char* name;
    const char* usage;
    int (*run)(const QStringList& argv);
};

// Every verb of the program, with the usage line that --help and a usage error print.
const CliVerb kVerbs[] = {
    {"new", "new FILE [--remark TEXT] [--force]", VerbNew},
    {"info", "info FILE", VerbInfo},
    {"tables", "tables FILE [--search TEXT]", VerbTables},
    {"columns", "columns FILE TABLE", VerbColumns},
    {"remark", "remark FILE [--table NAME] TEXT", VerbRemark},
    {"class", "class FILE TABLE", VerbClass},
    {"profiles", "profiles [add ALIAS [--host H] [--port P] [--database D] [--user U] [--password-env VAR] | remove ALIAS]",
     VerbProfiles},
    {"test-connection",
     "test-connection (--profile ALIAS | [--host H] [--port P] [--database D] [--user U]) [--password-env VAR]",
     VerbTestConnection},
    {"sync", "sync FILE (--profile ALIAS | --host H --port P --database D --user U) [--password-env VAR] [--dry-run] [--force]",
     VerbSync},
    {"changes", "changes FILE [--last]", VerbChanges},
    {"writeback",
     "writeback FILE (--profile ALIAS | --host H --port P --database D --user U) [--password-env VAR] [--table NAME]... "
     "[--output OUT.sql] [--clear-blank] [--apply]",
     VerbWriteBack},
    {"export", "export FILE --format html|rtf|pdf|md [--table NAME] --output OUT", VerbExport},
    {"coverage", "coverage FILE [--table NAME] [--min PERCENT]", VerbCoverage},
    {"relations", "relations FILE [--table NAME] | relations FILE add|remove TABLE COLUMN REF_TABLE REF_COLUMN",
     VerbRelations},
    {"diagram",
     "diagram FILE [--table NAME [--depth N]] [--no-inferred] [--compact | --columns] [--group prefix|none] --output OUT.svg|.png|.dot",
     VerbDiagram},
    {"gen", "gen select|insert|update|delete FILE TABLE [--mark MARK=COL[,COL...]]... [--dataset NAME]", VerbGen},
    {"sql2code", "sql2code [--dataset NAME] < SQL", VerbSql2Code},
};

// PDF needs fonts and a paint engine, and HTML and RTF the fonts that let rows grow to their texts
// (loaded only when a text is long enough to need them); Markdown is written without the GUI's
// start-up cost. Any mention of another format counts, so the GUI is there whichever --format wins.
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
        if (value && qstricmp(value, "md") != 0 && qstricmp(value, "markdown") != 0)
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

void printUsage(QTextStream& s)
{
    s << "usage: zorlin-cli VERB ARGS...\n\nverbs:\n";
    QList<const CliVerb*> verbs;
    for (const CliVerb& v : kVerbs)
        verbs << &v;
    std::sort(verbs.begin(), verbs.end(), [](const CliVerb* a, const CliVerb* b) { return qstrcmp(a->name, b->name) < 0; });
    for (const CliVerb* v : verbs)
        s << "  zorlin-cli " << QString::fromUtf8(v->usage) << '\n';
    s.flush();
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
    if (exportNeedsGui(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("zorlin-cli"));
    AppInfo();
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.constFirst() == QLatin1String("--help") || args.constFirst() == QLatin1String("-h")) {
        printUsage(args.isEmpty() ? cliErr() : cliOut());
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    const QString verbName = args.takeFirst();
    const auto it = std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const CliVerb& v) { return verbName == QLatin1String(v.name); });
    if (it == std::end(kVerbs)) {
        cliErr() << "zorlin-cli: unknown verb '" << verbName << "'\n";
        printUsage(cliErr());
        return ExitUsage;
    }
    int rc = ExitFailure;
    try {
        rc = it->run(args);
    } catch (const CliUsageError& e) {
        cliErr() << "zorlin-cli " << verbName << ": " << QString::fromStdString(e.what()) << "\nusage: zorlin-cli " << QString::fromUtf8(it->usage) << '\n';
        rc = ExitUsage;
    } catch (const CliFailure& e) {
        cliErr() << "zorlin-cli " << verbName << ": " << QString::fromStdString(e.what()) << '\n';
        rc = ExitFailure;
    } catch (const ZorlinError& e) {
        cliErr() << "zorlin-cli " << verbName << ": " << e.text() << '\n';
        rc = ExitFailure;
    }
    cliOut().flush();
    cliErr().flush();
    return rc;
}
