// The dispatcher of zorlin-cli and the help it prints, both read from the verb table.
#include "CliCommon.h"
#include "VerbTable.h"
#include "shell/AppInfo.h"
#include "text/ZorlinError.h"

namespace {
constexpr qsizetype kWidth = 100;  // help lines wrap here
constexpr qsizetype kItemColumn = 28; // where an argument's or option's explanation starts

// `text` broken at spaces into lines of at most kWidth characters, each line after `indent`; the
// first line continues after `first` when it is given.
QString wrapped(const QString& text, qsizetype indent, const QString& first = {})
{
    const QString pad(indent, u' ');
    QString out = first.isEmpty() ? pad : first;
    // Counts only the characters after the last newline in `first`, so a head that already broke
    // onto a new line counts just its padding (28).
    qsizetype lineLength = out.size() - out.lastIndexOf(u'\n') - 1;
    bool lineHasWord = false;
    // Only spaces break the text; runs of spaces collapse into one.
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // A word moves down only when its line already holds one, so a word longer than kWidth
        // stands alone rather than being split. The 1 is the joining space.
        if (lineHasWord && lineLength + 1 + word.size() > kWidth) {
            out += u'\n' + pad;
            lineLength = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            out += u' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
        lineHasWord = true;
    }
    // Ends with a newline even for empty text, giving the padding plus a newline.
    return out + u'\n';
}

QString itemLines(const QList<TCliItem>& items)
{
    QString out;
    for (const TCliItem& item : items) {
        QString head = QStringLiteral("  ") + QString::fromUtf8(item.name);
        // A head that leaves fewer than two spaces before column 28 gets a line of its own. "
        // --password-env VAR" (20 characters) is padded to 28, while a 27-character head, needing
        // 29, breaks.
        head = head.size() + 2 > kItemColumn ? head + u'\n' + QString(kItemColumn, u' ') : head.leftJustified(kItemColumn);
        out += wrapped(QString::fromUtf8(item.help), kItemColumn, head);
    }
    return out;
}

void usageError(const QString& text)
{
    cliErr() << text << '\n' << CliUsageText();
}

// `VERB --help` anywhere before a "--", or `VERB -h` right after the verb.
bool asksForHelp(const QStringList& args)
{
    // "-h" counts only as the first word; later it stays a positional for ParseCliArgs.
    if (!args.isEmpty() && args.constFirst() == QLatin1String("-h"))
        return true;
    for (const QString& a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--help"))
            return true;
    }
    return false;
}

int runVerb(const TCliVerb& verb, const QStringList& args)
{
    const QString name = QString::fromUtf8(verb.name);
    try {
        // Usage errors add the verb's synopsis and exit 2. CliFailure and ZorlinError print their
        // text and exit 1, while other exceptions propagate.
        return verb.run(args);
    } catch (const CliUsageError& e) {
        cliErr() << "zorlin-cli " << name << ": " << QString::fromStdString(e.what()) << "\nusage: zorlin-cli "
                 << QString::fromUtf8(verb.synopsis) << '\n';
        return ExitUsage;
    } catch (const CliFailure& e) {
        cliErr() << "zorlin-cli " << name << ": " << QString::fromStdString(e.what()) << '\n';
    } catch (const ZorlinError& e) {
        cliErr() << "zorlin-cli " << name << ": " << e.text() << '\n';
    }
    return ExitFailure;
}
} // namespace

QString CliVersionText() { return QStringLiteral("zorlin-cli ") + kAppVersion + u'\n'; }

QString CliUsageText()
{
    QString out = QStringLiteral("usage: zorlin-cli VERB ARGS...\n"
                                 "       zorlin-cli help VERB       what VERB does, its arguments and options (also VERB --help)\n"
                                 "       zorlin-cli --version\n\nverbs:\n");
    for (const TCliVerb& v : CliVerbs())
        out += QStringLiteral("  ") + QString::fromUtf8(v.name).leftJustified(18) + QString::fromUtf8(v.summary) + u'\n';
    return out;
}

QString CliVerbHelpText(const TCliVerb& verb)
{
    QString out = QStringLiteral("usage: zorlin-cli ") + QString::fromUtf8(verb.synopsis) + QStringLiteral("\n\n");
    out += wrapped(QString::fromUtf8(verb.help), 0);
    if (!verb.arguments.isEmpty())
        out += QStringLiteral("\narguments:\n") + itemLines(verb.arguments);
    if (!verb.options.isEmpty())
        out += QStringLiteral("\noptions:\n") + itemLines(verb.options);
    // The heading is always written: singular for exactly one example, plural otherwise, including
    // none.
    out += verb.examples.size() == 1 ? QStringLiteral("\nexample:\n") : QStringLiteral("\nexamples:\n");
    for (const QString& e : verb.examples)
        out += QStringLiteral("  ") + e + u'\n';
    return out;
}

QString CliReferenceMarkdown()
{
    QString out;
    for (const TCliVerb& v : CliVerbs()) {
        // Each verb's help goes under a level-3 heading inside a code fence.
        out += QStringLiteral("### ") + QString::fromUtf8(v.name) + QStringLiteral("\n\n```\n") + CliVerbHelpText(v)
             + QStringLiteral("```\n\n");
    }
    return out;
}

int RunCliCommand(QStringList args)
{
    // With no words at all, the usage goes to stderr as wrong usage. The explicit help forms below
    // write it to stdout and exit 0.
    if (args.isEmpty()) {
        cliErr() << CliUsageText();
        return ExitUsage;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        cliOut() << CliUsageText();
        return ExitOk;
    }
    if (first == QLatin1String("--version")) {
        cliOut() << CliVersionText();
        return ExitOk;
    }
    if (first == QLatin1String("help")) {
        if (args.isEmpty()) {
            cliOut() << CliUsageText();
            return ExitOk;
        }
        // The verb reference of docs/CLI.md, written from the table.
        if (args == QStringList{QStringLiteral("--markdown")}) {
            cliOut() << CliReferenceMarkdown();
            return ExitOk;
        }
        const TCliVerb* verb = FindCliVerb(args.constFirst());
        // An unknown verb is reported before any extra words, so "help sync x" gives "expected one
        // VERB".
        if (!verb || args.size() > 1) {
            usageError(verb ? QStringLiteral("zorlin-cli help: expected one VERB")
                                     : QStringLiteral("zorlin-cli help: unknown verb '%1'").arg(args.constFirst()));
            return ExitUsage;
        }
        cliOut() << CliVerbHelpText(*verb);
        return ExitOk;
    }
    const TCliVerb* verb = FindCliVerb(first);
    if (!verb) {
        usageError(QStringLiteral("zorlin-cli: unknown verb '%1'").arg(first));
        return ExitUsage;
    }
    // Help is checked first, so asking for it never runs the verb.
    if (asksForHelp(args)) {
        cliOut() << CliVerbHelpText(*verb);
        return ExitOk;
    }
    return runVerb(*verb, args);
}
