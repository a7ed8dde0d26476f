/*
 * Turns command-line words into positionals, options and flags, escapes values for tab-separated
 * output, and keeps the process-wide stdout and stderr streams. It also holds the callback that
 * swaps in a GUI application on demand, and converts failures to open a comment file into
 * CliFailure texts naming the file. Parsing and opening report problems only by throwing
 * CliUsageError or CliFailure, which the dispatcher turns into exit codes.
 */
#include "CliCommon.h"

#include "text/ZorlinError.h"
#include "store/Records.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "sync/ChangeLogRead.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

CliArgs ParseCliArgs(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions)
{
    CliArgs parsed;
    // After the first bare "--" every later word is positional, even one that starts with "--".
    bool onlyPositional = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Single-dash words such as "-x" also land here as positionals. For example, {"--table",
        // "t", "f.db"} gives options table:[t] and positional [f.db].
        if (onlyPositional || !a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            // Only the first "--" is consumed; any later one is kept as a positional.
            if (a == QLatin1String("--") && !onlyPositional) {
                onlyPositional = true;
                continue;
            }
            parsed.positional << a;
            continue;
        }
        QString name = a.mid(2);
        QString inlineValue;
        // Splits at the first '=', so "--min=a=b" gives name "min" and value "a=b".
        const qsizetype eq = name.indexOf(u'=');
        const bool hasInline = eq >= 0;
        if (hasInline) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (valueOptions.contains(name)) {
            if (hasInline) {
                parsed.options[name] << inlineValue;
            } else {
                if (i + 1 >= args.size())
                    throw CliUsageError(QStringLiteral("option --%1 needs a value").arg(name));
                // The next word is taken whatever it looks like, so "--table --min" gives --table
                // the value "--min".
                parsed.options[name] << args.at(++i);
            }
        } else if (flagOptions.contains(name) && !hasInline) {
            parsed.flags << name;
        } else {
            throw CliUsageError(QStringLiteral("unknown option --%1").arg(name));
        }
    }
    return parsed;
}

QString CliCell(const QString& text)
{
    QString out;
    // Each character is escaped on its own and the backslash is doubled, so the escaping can be
    // undone. For example, a, tab, b, backslash becomes a\tb\\.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString CliChangeLine(const TSchemaChange& c)
{
    // Escaping each cell keeps a tab inside a value from shifting the five columns.
    return QStringList{CliCell(c.kind), CliCell(c.table), CliCell(c.column), CliCell(c.oldValue), CliCell(c.newValue)}
        .join(u'\t');
}

QTextStream& cliOut()
{
    // A function-local static is built on first use and shared by every caller. It buffers, so
    // callers flush before writing to stdout by other means.
    static QTextStream s(stdout);
    return s;
}

QTextStream& cliErr()
{
    static QTextStream s(stderr);
    return s;
}

namespace {
std::function<void()>& guiStart()
{
    // The callback stays empty until SetCliGuiStart, and CliRequireGui does nothing then.
    static std::function<void()> start;
    return start;
}
} // namespace

void SetCliGuiStart(std::function<void()> start) { guiStart() = std::move(start); }

void CliRequireGui()
{
    // Runs only while the current application is not a QGuiApplication.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && guiStart())
        guiStart()();
}

void CliOpenTableFields(TDM& dm, const QString& path, const QString& table)
{
    TFieldQuery* fields = dm.qryForField();
    // The field query is opened first and stays open in `dm` for the caller.
    fields->Open(table);
    TTableInfo info;
    dm.ReadTableInfo(table, info);
    // Fails only when both the TableInfo row and the columns are missing; a table with either one
    // passes.
    if (info.TableName.isEmpty() && fields->RecordCount() == 0)
        throw CliFailure(QStringLiteral("%1: no table '%2'").arg(path, table));
}

void CliOpenCommentFile(TDM& dm, const QString& path)
{
    TDbInfo info;
    TFileOpResult r;
    try {
        r = OpenCommentFile(dm, path, info);
    } catch (const ZorlinError& e) {
        // Errors thrown while opening are prefixed with the path, e.g. "f.db: TEXT".
        throw CliFailure(QStringLiteral("%1: %2").arg(path, e.text()));
    }
    if (r == TFileOpResult::Ok)
        return;
    // The reason behind the program's message: SQLite's text, or what in the file was refused.
    const QString reason = r == TFileOpResult::NotFound ? QString() : dm.LastError().trimmed();
    throw CliFailure(reason.isEmpty() ? QStringLiteral("%1: %2").arg(path, FileOpMessage(r))
                                      : QStringLiteral("%1: %2 %3").arg(path, FileOpMessage(r), reason));
}
