#pragma once
// The one table of zorlin-cli's verbs. The dispatcher, `zorlin-cli --help`, `zorlin-cli help VERB`,
// `zorlin-cli VERB --help`, a usage error's usage line and docs/CLI.md all come from it.
#include <QList>
#include <QString>
#include <QStringList>

// One argument or option of a verb, with the line that explains it.
struct TCliItem {
    const char* name;  // "FILE", "--format FORMAT", "--force"
    const char* help;
};

struct TCliVerb {
    const char* name;
    const char* synopsis;  // the usage line after "zorlin-cli "
    const char* summary;   // one line for the list of verbs
    const char* help;      // what the verb does, its output and its exit codes
    QList<TCliItem> arguments;
    QList<TCliItem> options;
    QStringList examples;  // whole command lines
    int (*run)(const QStringList& argv);
};

// Every verb, sorted by name.
const QList<TCliVerb>& CliVerbs();
// The verb of that name, or nullptr.
const TCliVerb* FindCliVerb(const QString& name);

// The program's version, from the project version in CMake.
QString CliVersionText();
// The list of verbs with their summaries, as --help prints it.
QString CliUsageText();
// Everything about one verb, as `zorlin-cli help VERB` prints it.
QString CliVerbHelpText(const TCliVerb& verb);
// The verb reference of docs/CLI.md (`zorlin-cli help --markdown`).
QString CliReferenceMarkdown();

// Runs the command line after the program name: help, version or a verb. Returns the exit code;
// usage errors and failures are reported on stderr.
int RunCliCommand(QStringList args);
