// lint: the checks of a documented database as a gate for CI; one finding per line (or JSON), a
// count line, exit 1 while a finding of severity error remains.
// diff: the differences between two documented databases, each a comment file or a live server;
// exit 0 when equal, 1 when they differ.
// Both end with 2 when a side, a file or a configuration cannot be read, like wrong usage, so that a
// failure is never taken for findings or differences.
#include "CliCommon.h"
#include "CliConnection.h"
#include "Verbs.h"
#include "lint/Lint.h"
#include "lint/SchemaDiff.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "sync/SchemaSync.h"
#include "text/ZorlinError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
// Prints the read failure and returns the usage exit code, so that exit 1 keeps meaning findings
// or differences only.
int readFailure(const QString& verb, const QString& text)
{
    cliErr() << "zorlin-cli " << verb << ": " << text << '\n';
    return ExitUsage;
}
} // namespace

int VerbLint(const QStringList& argv)
{
    // Every usage check below runs before anything is opened, so a bad option fails without
    // touching the file.
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("config"), QStringLiteral("format"), QStringLiteral("table")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    const QString format = a.value(QStringLiteral("format"), QStringLiteral("text"));
    if (format != QLatin1String("text") && format != QLatin1String("json"))
        throw CliUsageError(QStringLiteral("--format must be text or json, not '%1'").arg(format));
    const QString table = a.value(QStringLiteral("table"));
    // has() tells an absent --table apart from one given with an empty value; the empty table
    // string is what RunLint receives when every table is checked.
    if (a.has(QStringLiteral("table")) && table.isEmpty())
        throw CliUsageError(QStringLiteral("--table needs a table name"));

    const QString lint = QStringLiteral("lint");
    TLintConfig config;
    TDocModel model;
    const QString path = a.positional.constFirst();
    try {
        // The config is loaded before the file is opened, so a bad config fails without reading
        // the database. Both CliFailure and ZorlinError from either step end as a read failure.
        if (a.has(QStringLiteral("config")))
            config = LoadLintConfig(a.value(QStringLiteral("config")));
        // dm lives only inside the try; the model is read into memory before dm goes out of scope.
        TDM dm;
        CliOpenCommentFile(dm, path);
        model = ReadDocModel(dm.Database());
    } catch (const CliFailure& e) {
        return readFailure(lint, QString::fromStdString(e.what()));
    } catch (const ZorlinError& e) {
        return readFailure(lint, e.text());
    }
    // An unknown --table is treated as a read failure with the usage exit code, not as a finding.
    if (!table.isEmpty() && !model.Find(table))
        return readFailure(lint, QStringLiteral("%1: no table '%2'").arg(path, table));

    const TLintResult result = RunLint(model, config, table);
    // Notes go to stderr and are flushed before any findings are written, so on a shared terminal
    // they appear first.
    for (const QString& note : result.Notes)
        cliErr() << "zorlin-cli lint: " << note << '\n';
    cliErr().flush();
    // JSON mode writes an indented array of objects and no count line. Text mode writes one
    // tab-separated line per finding, then LintCountText.
    if (format == QLatin1String("json")) {
        QJsonArray findings;
        for (const TLintFinding& f : result.Findings)
            findings.append(QJsonObject{{QStringLiteral("rule"), f.Rule},
                                        {QStringLiteral("severity"), LintSeverityText(f.Severity)},
                                        {QStringLiteral("table"), f.Table},
                                        {QStringLiteral("column"), f.Column},
                                        {QStringLiteral("message"), f.Message}});
        cliOut() << QString::fromUtf8(QJsonDocument(findings).toJson(QJsonDocument::Indented));
    } else {
        for (const TLintFinding& f : result.Findings)
            cliOut() << CliCell(f.Rule) << '\t' << LintSeverityText(f.Severity) << '\t' << CliCell(f.Table) << '\t'
                     << CliCell(f.Column) << '\t' << CliCell(f.Message) << '\n';
        cliOut() << LintCountText(result) << '\n';
    }
    // Only result.Errors decides the exit code; findings not counted there still end in ExitOk.
    return result.Errors > 0 ? ExitFailure : ExitOk;
}

namespace {
// One side of `diff`: a comment file (a positional argument) or a server named by the connection
// options that stand together on the command line.
struct DiffSideArgs {
    // True for a server side. A server side leaves file empty and fills connection instead.
    bool live = false;
    QString file;
    // Names and values alternate, for example "--host", "dbhost", "--port", "3306", ready for
    // ParseCliArgs.
    QStringList connection;  // "--name", "value" pairs
    // Option names without the dashes, used to see when an option repeats.
    QStringList given;       // the option names in `connection`
};

// Walks argv once. A bare word, or any argument after "--", is a file side and closes the open
// server side. A connection option opens a new server side when none is open or when the open side
// already has that option. So "--host a --database x --host b --database y" makes two server
// sides, and "a.zlnx --host b" makes a file side then a server side.
QList<DiffSideArgs> splitDiffSides(const QStringList& argv, QString& format, TDiffScope& scope)
{
    const QStringList connectionOptions = CliConnectionOptions();
    QList<DiffSideArgs> sides;
    bool openLive = false;  // the last side is a server still taking options
    bool onlyPositional = false;
    int scopes = 0;
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString& a = argv.at(i);
        if (onlyPositional || !a.startsWith(QLatin1String("--"))) {
            sides.append({false, a, {}, {}});
            openLive = false;
            continue;
        }
        if (a == QLatin1String("--")) {
            onlyPositional = true;
            continue;
        }
        QString name = a.mid(2);
        std::optional<QString> inlineValue;
        // "--name=value" keeps its value inline. Otherwise value() consumes the next argument and
        // advances i past it.
        if (const qsizetype eq = name.indexOf(u'='); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        const auto value = [&]() -> QString {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argv.size())
                throw CliUsageError(QStringLiteral("option --%1 needs a value").arg(name));
            return argv.at(++i);
        };
        if (name == QLatin1String("format")) {
            format = value();
        } else if ((name == QLatin1String("remarks-only") || name == QLatin1String("structure-only")) && !inlineValue) {
            scope = name == QLatin1String("remarks-only") ? TDiffScope::RemarksOnly : TDiffScope::StructureOnly;
            // Every scope flag counts, so the same flag given twice is also refused.
            ++scopes;
        } else if (connectionOptions.contains(name)) {
            // An option the open side already has starts the next side.
            if (!openLive || sides.last().given.contains(name)) {
                sides.append({true, {}, {}, {}});
                openLive = true;
            }
            // a.left rebuilds "--name" without any "=value", so connection always holds a name and
            // a value as separate entries.
            sides.last().connection << a.left(2 + name.size()) << value();
            sides.last().given << name;
        } else {
            throw CliUsageError(QStringLiteral("unknown option --%1").arg(name));
        }
    }
    if (scopes > 1)
        throw CliUsageError(QStringLiteral("--remarks-only and --structure-only exclude each other"));
    // Exactly two sides are allowed; a third file or a third group of connection options fails
    // here.
    if (sides.size() != 2)
        throw CliUsageError(QStringLiteral("expected two sides A and B, each a FILE or a connection (--profile ALIAS, or --host ... --database ...)"));
    return sides;
}

// A live side as the synchronisation reads it, into a comment file of its own that goes with it.
struct ReadSide {
    // The bool is false for file sides and true for server sides, as built below. title names the
    // side in the Markdown output.
    TDiffSide side;
    QString title;
};

ReadSide readFileSide(const QString& path)
{
    TDM dm;
    CliOpenCommentFile(dm, path);
    // For a file side, the path doubles as its title.
    return {{ReadDocModel(dm.Database()), false}, path};
}

struct LiveSide {
    TDBConnectConfig config;
    QString title;
};

LiveSide liveSide(const DiffSideArgs& args)
{
    // The side's own options go through the same connection parsing that test-connection uses. The
    // title becomes "db@server:port", wrapped with the alias when --profile was given, for example
    // "prod (shop@dbhost:3306)".
    const CliArgs parsed = ParseCliArgs(args.connection, CliConnectionOptions());
    LiveSide live{CliConnectionFromArgs(parsed), {}};
    live.title = QStringLiteral("%1@%2:%3").arg(live.config.DBName, live.config.Server).arg(live.config.Port);
    if (parsed.has(QStringLiteral("profile")))
        live.title = parsed.value(QStringLiteral("profile")) + QStringLiteral(" (") + live.title + u')';
    return live;
}

ReadSide readLiveSide(const LiveSide& live)
{
    const TDBConnectConfig& config = live.config;
    const QString& title = live.title;
    // The server's schema is synced into a new comment file in a temporary folder. The folder is
    // removed when dir goes out of scope, after the model has been read into memory.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw CliFailure(QStringLiteral("cannot make a temporary folder: %1").arg(dir.errorString()));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("server.zlnx"));
    TDbInfo info;
    {
        // This TDM is confined to the block, so it is gone before RunSchemaSync fills the new
        // file.
        TDM dm;
        const TFileOpResult made = CreateCommentFile(dm, path, {}, info);
        if (made != TFileOpResult::Ok)
            throw CliFailure(QStringLiteral("%1: %2").arg(path, FileOpMessage(made)));
    }
    // Progress is drawn only when stderr is a terminal. "\r" returns to the line start, the
    // percentage is padded to three characters and ESC[K clears the rest, so each update
    // overwrites the last one. The line is wiped once the sync ends.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const TSyncResult result = RunSchemaSync(config, info, [&](const QString& text, int position) {
        if (terminal) {
            cliErr() << QStringLiteral("\r[%1%] ").arg(position, 3) << title << ": " << text << "\x1b[K";
            cliErr().flush();
        }
    }, {});
    if (terminal) {
        cliErr() << "\r\x1b[K";
        cliErr().flush();
    }
    // Any outcome other than Succeeded becomes a CliFailure with the title, the message and, when
    // present, the detail.
    if (result.outcome != TSyncOutcome::Succeeded)
        throw CliFailure(title + QStringLiteral(": ") + result.message
                         + (result.detail.isEmpty() ? QString() : QStringLiteral(" 原因: ") + result.detail));
    TDM dm;
    CliOpenCommentFile(dm, path);
    ReadSide side{{ReadDocModel(dm.Database()), true}, title};
    // Closed explicitly before returning, ahead of the temporary folder's removal.
    dm.CloseFile();
    return side;
}
} // namespace

int VerbDiff(const QStringList& argv)
{
    QString format = QStringLiteral("text");
    // The scope stays All unless --remarks-only or --structure-only sets it.
    TDiffScope scope = TDiffScope::All;
    const QList<DiffSideArgs> args = splitDiffSides(argv, format, scope);
    if (format != QLatin1String("text") && format != QLatin1String("md") && format != QLatin1String("json"))
        throw CliUsageError(QStringLiteral("--format must be text, md or json, not '%1'").arg(format));
    const QString verb = QStringLiteral("diff");
    QList<ReadSide> sides;
    try {
        // Connection values are checked (and passwords asked) before any side is read.
        QList<LiveSide> live;
        // This runs in two passes. First every LiveSide is built, with an empty one for file sides
        // so indices match args. Then the sides are read. As a result, a bad connection value or a
        // password prompt for B comes before A's sync begins.
        for (const DiffSideArgs& side : args)
            live << (side.live ? liveSide(side) : LiveSide{});
        for (qsizetype i = 0; i < args.size(); ++i)
            sides << (args.at(i).live ? readLiveSide(live.at(i)) : readFileSide(args.at(i).file));
    } catch (const CliFailure& e) {
        return readFailure(verb, QString::fromStdString(e.what()));
    } catch (const ZorlinError& e) {
        return readFailure(verb, e.text());
    }
    // An empty change list means the sides are equal and gives exit 0; anything else gives
    // ExitFailure.
    const QList<TSchemaChange> changes = DiffDocModels(sides.at(0).side, sides.at(1).side, scope);
    if (format == QLatin1String("json")) {
        QJsonArray out;
        for (const TSchemaChange& c : changes)
            out.append(QJsonObject{{QStringLiteral("kind"), c.kind},
                                   {QStringLiteral("table"), c.table},
                                   {QStringLiteral("column"), c.column},
                                   {QStringLiteral("old"), c.oldValue},
                                   {QStringLiteral("new"), c.newValue}});
        cliOut() << QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented));
    } else if (format == QLatin1String("md")) {
        // Only the Markdown format uses the side titles.
        cliOut() << DiffMarkdown(changes, sides.at(0).title, sides.at(1).title);
    } else {
        for (const TSchemaChange& c : changes)
            cliOut() << CliChangeLine(c) << '\n';
    }
    return changes.isEmpty() ? ExitOk : ExitFailure;
}
