// gen / sql2code: the code generator's texts for scripts, exactly as the generator window's boxes
// would hold them.
#include "CliCommon.h"
#include "Verbs.h"
#include "codegen/CodeBuilders.h"
#include "store/DM.h"

#include <QFile>
#include <cstdio>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {
// Goes between the SQL and the code and after each of them, matching the CR LF that the generated
// texts already carry.
const QString kCrLf = QStringLiteral("\r\n");

// The texts carry CR LF; they go out as UTF-8 bytes without any newline translation.
void writeExact(const QString& text)
{
    // The Qt stream is flushed first so that its buffered text comes out before these raw fwrite
    // bytes. On Windows, stdout is switched to binary so that CR LF is not turned into CR CR LF.
    cliOut().flush();
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString readStdin()
{
#ifdef Q_OS_WIN
    // On Windows, stdin is read in binary so that CR LF reaches SplitLines unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw CliFailure(QStringLiteral("cannot read standard input"));
    QString text = QString::fromUtf8(in.readAll());
    // A leading byte order mark is dropped so that the first SQL line does not begin with U+FEFF.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Matching is case-sensitive, so "SELECT" is a usage error, not the select page.
TCodePage pageByName(const QString& name)
{
    if (name == QLatin1String("select"))
        return TCodePage::Select;
    if (name == QLatin1String("insert"))
        return TCodePage::Insert;
    if (name == QLatin1String("update"))
        return TCodePage::Update;
    if (name == QLatin1String("delete"))
        return TCodePage::Delete;
    throw CliUsageError(QStringLiteral("unknown statement '%1' (select, insert, update or delete)").arg(name));
}

// On the command line, the empty mark is spelled "none".
QString markOptionName(const QString& mark) { return mark.isEmpty() ? QStringLiteral("none") : mark; }

// One "--mark MARK=COL[,COL...]" applied to the rows, as ticking those columns and pressing the
// page's mark button would. Only the marks the page's buttons give are accepted.
void applyMark(TCodeRows& rows, TCodePage page, const QString& pageName, const QString& option)
{
    // Splits at the first '='. For example, "key=a,b" gives the mark "key" and the columns "a,b".
    const qsizetype eq = option.indexOf(u'=');
    if (eq < 0)
        throw CliUsageError(QStringLiteral("--mark needs MARK=COL[,COL...], got '%1'").arg(option));
    const QString markName = option.left(eq);
    // An empty mark name is refused below even if the page offers the empty mark, which must be
    // written as "none".
    const QString mark = markName == QLatin1String("none") ? kMarkNone : markName;
    const QStringList offered = PageMarks(page);
    if (markName.isEmpty() || !offered.contains(mark)) {
        QStringList names;
        for (const QString& m : offered)
            names << markOptionName(m);
        throw CliUsageError(
            QStringLiteral("mark '%1' is not offered for %2 (use %3)").arg(markName, pageName, names.join(QStringLiteral(", "))));
    }
    // Nothing after '=' splits into one empty column, so it reaches the empty-column error.
    const QStringList columns = option.mid(eq + 1).split(u',');
    for (const QString& column : columns) {
        if (column.isEmpty())
            throw CliUsageError(QStringLiteral("--mark %1 names an empty column").arg(option));
        // Exact names first; MySQL column names ignore case, so fall back to that.
        bool found = false;
        // Every row that matches at the current sensitivity gets the mark. The case-insensitive
        // pass runs only when no exact match was found. With columns "Id" and "ID", "key=id" marks
        // both, but "key=ID" marks only the second.
        for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (TCodeRow& row : rows)
                if (row.Name.compare(column, cs) == 0) {
                    row.Mark = mark;
                    found = true;
                }
            if (found)
                break;
        }
        if (!found)
            throw CliFailure(QStringLiteral("unknown column '%1'").arg(column));
    }
}
} // namespace

int VerbGen(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("mark"), QStringLiteral("dataset")});
    if (a.positional.size() != 3)
        throw CliUsageError(QStringLiteral("expected STATEMENT FILE TABLE"));
    const QString pageName = a.positional.at(0);
    const TCodePage page = pageByName(pageName);
    const QString table = a.positional.at(2);

    TDM dm;
    CliOpenCommentFile(dm, a.positional.at(1));
    CliOpenTableFields(dm, a.positional.at(1), table);
    TFieldQuery* fields = dm.qryForField();

    // Each field starts with the page's initial mark, in ReadPickFields order. The --mark options
    // then apply in command-line order, so a later option overrides an earlier mark on the same
    // column.
    TCodeRows rows;
    for (const TPickField& f : ReadPickFields(*fields))
        rows << TCodeRow{InitialMark(page), f.Name};
    for (const QString& option : a.values(QStringLiteral("mark")))
        applyMark(rows, page, pageName, option);

    const TGeneratedCode code =
        GenerateCode(page, table, rows, a.value(QStringLiteral("dataset"), kDefaultDataSetName));
    // The output is the SQL, a "--" line and the code, each ended by CR LF. A warning goes to
    // stderr so that it never mixes with the generated text.
    writeExact(code.Sql + kCrLf + QStringLiteral("--") + kCrLf + code.Code + kCrLf);
    if (!code.Warning.isEmpty())
        cliErr() << "zorlin-cli gen: " << code.Warning << '\n';
    return ExitOk;
}

int VerbSql2Code(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("dataset")});
    // No positional argument is accepted; the SQL comes only from standard input.
    if (!a.positional.isEmpty())
        throw CliUsageError(QStringLiteral("the SQL is read from standard input"));
    const QString text = readStdin();
    writeExact(SqlToCode(SplitLines(text), a.value(QStringLiteral("dataset"), kDefaultDataSetName)) + kCrLf);
    return ExitOk;
}
