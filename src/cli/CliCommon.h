#pragma once
// Shared plumbing of zorlin-cli: argument parsing, UTF-8 output and the exit
// codes (0 success, 1 failure, 2 wrong usage, 130 stopped by Ctrl-C).
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <stdexcept>

// ExitCancelled is what a shell reports for a program ended by Ctrl-C.
enum CliExit { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitCancelled = 130 };

// Thrown for wrong usage; main prints the text and the verb's usage line and exits 2.
struct CliUsageError : std::runtime_error {
    explicit CliUsageError(const QString& text) : std::runtime_error(text.toStdString()) {}
};
// Thrown for a failure; main prints the text and exits 1.
struct CliFailure : std::runtime_error {
    explicit CliFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Parsed arguments: positionals in order; options given as "--name VALUE" (repeatable, all values
// kept in order) or "--name=VALUE"; flags given as "--name".
struct CliArgs {
    QStringList positional;
    QMap<QString, QStringList> options;
    QStringList flags;

    bool has(const QString& name) const { return options.contains(name) || flags.contains(name); }
    QString value(const QString& name, const QString& fallback = {}) const
    {
        const auto it = options.constFind(name);
        return it == options.cend() || it->isEmpty() ? fallback : it->constLast();
    }
    QStringList values(const QString& name) const { return options.value(name); }
};
// `valueOptions` take a value, `flagOptions` do not; anything else starting with "--" is a usage
// error. Positional counts are checked by the caller.
CliArgs ParseCliArgs(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions = {});

// A value for line-based output: a tab, a line break or a backslash inside it is written as \t,
// \n, \r or \\, so that every record stays on its line and splits at the tabs.
QString CliCell(const QString& text);

// A change as `changes` and `diff` print it: KIND, TABLE, COLUMN, OLD, NEW, tab-separated cells.
struct TSchemaChange;
QString CliChangeLine(const TSchemaChange& change);

QTextStream& cliOut();  // stdout, UTF-8
QTextStream& cliErr();  // stderr, UTF-8

// The program starts under a plain application, which starts at once; a verb that finds it needs
// fonts after all calls CliRequireGui, and goes on under a GUI application on the window-less
// platform (unless the caller chose another). `main` says how the application is replaced.
void SetCliGuiStart(std::function<void()> start);
void CliRequireGui();

// Opens a comment file for reading the way the window's Open does (must exist, must be SQLite,
// missing tables created). Throws CliFailure with the window's message otherwise.
class TDM;
void CliOpenCommentFile(TDM& dm, const QString& path);

// Opens the column grid's rows of `table` in `dm`'s field query. A table with neither a TableInfo
// row nor a column is a mistyped name: CliFailure "FILE: no table 'NAME'".
void CliOpenTableFields(TDM& dm, const QString& path, const QString& table);
