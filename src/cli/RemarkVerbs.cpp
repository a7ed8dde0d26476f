// suggest / remarks: filling many remarks at once, from what the schema already knows and from a
// spreadsheet colleagues edited.
#include "CliCommon.h"
#include "Verbs.h"
#include "remarks/RemarkSheet.h"
#include "remarks/RemarkSuggest.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"

#include <algorithm>

namespace {
// A table named with --table must be one of the list: a mistyped name would otherwise find nothing
// and look like a file with nothing to do.
QString tableOption(const CliArgs& a, TDM& dm, const QString& path)
{
    // Without --table the result is an empty name, which the callers pass on unchanged as the
    // export's table and as the suggestions' tableName.
    if (!a.has(QStringLiteral("table")))
        return {};
    const QString table = a.value(QStringLiteral("table"));
    // An option that is present but has an empty value is wrong usage. It is not read as a request
    // for every table.
    if (table.isEmpty())
        throw CliUsageError(QStringLiteral("--table needs a table name"));
    TTableInfo found;
    // The check below relies on ReadTableInfo leaving TableName empty when the file lists no such
    // table. A table that is found returns the name as it was typed.
    dm.ReadTableInfo(table, found);
    if (found.TableName.isEmpty())
        throw CliFailure(QStringLiteral("%1: no table named '%2' in TableInfo").arg(path, table));
    return table;
}

// Wraps ApplyRemarkChanges so that a ZorlinError leaves as a CliFailure: WriteFailureText's
// wording for the file, then the error's own text in brackets, then the note that nothing was
// written. Other exceptions pass through unchanged.
TRemarkApplyResult applyOrExplain(TDM& dm, const QString& path, const QList<TRemarkChange>& changes)
{
    try {
        return ApplyRemarkChanges(dm, changes);
    } catch (const ZorlinError& e) {
        throw CliFailure(QStringLiteral("%1 (%2); nothing was written").arg(WriteFailureText(path, e), e.text()));
    }
}

// Lists on stderr, by table and field, the changes that ApplyRemarkChanges handed back as stale.
// Both import and suggest call it after a write.
void printStale(const QList<TRemarkChange>& stale)
{
    for (const TRemarkChange& c : stale)
        cliErr() << "changed meanwhile, left as it is\t" << CliCell(c.TableName) << '\t' << CliCell(c.FieldName) << '\n';
}

// One stdout line per suggestion. The texts go through CliCell, and the count is printed as a
// plain number.
void printSuggestion(const TRemarkSuggestion& s)
{
    cliOut() << CliCell(s.TableName) << '\t' << CliCell(s.FieldName) << '\t' << CliCell(s.Suggestion) << '\t'
             << CliCell(s.Source) << '\t' << s.Count << '\n';
}

int remarksExport(const QStringList& argv)
{
    // Only --output and --table take values. A call with no positional or more than one is refused
    // just below.
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("output"), QStringLiteral("table")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    const QString output = a.value(QStringLiteral("output"));
    if (output.isEmpty())
        throw CliUsageError(QStringLiteral("--output is required (.xlsx or .csv)"));
    const QString path = a.positional.constFirst();
    TDM dm;
    CliOpenCommentFile(dm, path);
    const QString table = tableOption(a, dm, path);
    // Whatever is already buffered on stdout goes out before the export, which with --output -
    // writes the sheet to stdout.
    cliOut().flush();
    // rows is the count ExportRemarkSheet reports. With - as output the count line goes to stderr,
    // so stdout carries the sheet alone. For example, 1 row to - prints "-: 1 row" on stderr, and
    // 12 rows to a.csv print "a.csv: 12 rows" on stdout.
    const qsizetype rows = ExportRemarkSheet(dm, output, table);
    (output == QLatin1String("-") ? cliErr() : cliOut()) << output << ": " << rows << (rows == 1 ? " row\n" : " rows\n");
    return ExitOk;
}

int remarksImport(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {}, {QStringLiteral("dry-run"), QStringLiteral("partial"), QStringLiteral("force")});
    if (a.positional.size() != 2)
        throw CliUsageError(QStringLiteral("expected FILE and SHEET"));
    const QString path = a.positional.at(0);
    const QString sheetPath = a.positional.at(1);
    const bool dryRun = a.has(QStringLiteral("dry-run"));
    const bool force = a.has(QStringLiteral("force"));
    TDM dm;
    CliOpenCommentFile(dm, path);
    // The plan sorts the sheet's rows into Changes, Conflicts and Problems without writing
    // anything. Every write below goes through applyOrExplain.
    const TRemarkImportPlan plan = PlanRemarkImportFile(dm, sheetPath);
    if (plan.Format == u"csv")
        cliErr() << sheetPath << ": read as " << plan.Encoding << '\n';
    if (!plan.HasExportedRemarks)
        cliErr() << sheetPath << ": no column 导出时备注, so changes made in the file since the export cannot be told apart\n";

    QList<TRemarkChange> changes = plan.Changes;
    // With --force the conflicts are appended after the plain changes, so they are printed to
    // stdout and written like any other change.
    if (force)
        changes += plan.Conflicts;
    for (const TRemarkChange& c : changes)
        cliOut() << CliCell(c.TableName) << '\t' << CliCell(c.FieldName) << '\t' << CliCell(ComparableRemark(c.Old)) << '\t'
                 << CliCell(c.New) << '\n';
    // Flushed so that the change list is out before the conflict and problem lines that follow on
    // stderr.
    cliOut().flush();
    // Without --force each conflict is only reported, with the sheet row it came from, and it is
    // not in changes.
    if (!force)
        for (const TRemarkChange& c : plan.Conflicts)
            cliErr() << "conflict, row " << c.SheetRow << '\t' << CliCell(c.TableName) << '\t' << CliCell(c.FieldName) << '\t'
                     << CliCell(ComparableRemark(c.Old)) << '\t' << CliCell(c.New) << '\n';
    for (const TSheetProblem& p : plan.Problems)
        cliErr() << "row " << p.SheetRow << '\t' << CliCell(p.TableName) << '\t' << CliCell(p.FieldName) << '\t'
                 << SheetProblemText(p.Problem) << '\n';

    // Problem rows stop the write unless --partial is given; with --partial the known rows are
    // written.
    const bool blocked = !plan.Problems.isEmpty() && !a.has(QStringLiteral("partial"));
    // The exit code is a failure whenever any problem row exists, with or without --partial, or
    // when a conflict was not forced. For example, 0 problems and 2 conflicts give ExitOk with
    // --force and ExitFailure without it; 1 problem with --partial still gives ExitFailure after
    // writing.
    int rc = plan.Problems.isEmpty() && (force || plan.Conflicts.isEmpty()) ? ExitOk : ExitFailure;
    // --dry-run is tested first, so it reports even when the write would be blocked. rc keeps its
    // value, so problems or unforced conflicts still fail a dry run.
    if (dryRun) {
        cliErr() << changes.size() << (changes.size() == 1 ? " change" : " changes") << ", nothing written (--dry-run)\n";
    } else if (blocked) {
        cliErr() << plan.Problems.size() << (plan.Problems.size() == 1 ? " row names" : " rows name")
                 << " what the file does not know; nothing written (--partial writes the rest)\n";
    } else {
        // A stale change makes the run fail, even though the other changes were written.
        const TRemarkApplyResult result = applyOrExplain(dm, path, changes);
        printStale(result.stale);
        if (!result.stale.isEmpty())
            rc = ExitFailure;
        cliErr() << "wrote " << result.written.size() << (result.written.size() == 1 ? " remark" : " remarks");
        // The note appears only when conflicts were held back; with --force they were already in
        // changes.
        if (!force && !plan.Conflicts.isEmpty())
            cliErr() << "; " << plan.Conflicts.size() << (plan.Conflicts.size() == 1 ? " conflict" : " conflicts")
                     << " left as the file has them (--force writes the sheet's)";
        cliErr() << '\n';
    }
    return rc;
}
} // namespace

int VerbSuggest(const QStringList& argv)
{
    // --from may repeat, and values collects every occurrence in order. --apply is a flag.
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("table"), QStringLiteral("from"), QStringLiteral("glossary")},
                                   {QStringLiteral("apply")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    const QString path = a.positional.constFirst();
    TDM dm;
    CliOpenCommentFile(dm, path);
    TSuggestOptions options;
    options.tableName = tableOption(a, dm, path);
    options.otherFiles = a.values(QStringLiteral("from"));
    options.glossary = a.value(QStringLiteral("glossary"));
    // --glossary given with an empty value is wrong usage. When the option is left out, glossary
    // stays empty.
    if (a.has(QStringLiteral("glossary")) && options.glossary.isEmpty())
        throw CliUsageError(QStringLiteral("--glossary needs a file"));
    const QList<TRemarkSuggestion> suggestions = SuggestRemarks(dm, options);
    // Without --apply every suggestion is printed, conflicts included, and the run exits ok.
    if (!a.has(QStringLiteral("apply"))) {
        for (const TRemarkSuggestion& s : suggestions)
            printSuggestion(s);
        return ExitOk;
    }
    QList<TRemarkChange> changes;
    qsizetype conflicts = 0;
    // A conflicting suggestion is counted and never written. Each of the others becomes one
    // change, and all of them are applied together in one call.
    for (const TRemarkSuggestion& s : suggestions)
        if (s.Conflict)
            ++conflicts;
        else
            changes << s.Change();
    const TRemarkApplyResult result = applyOrExplain(dm, path, changes);
    // Only suggestions whose FieldID equals the RowID of a written change are printed, so a
    // suggestion that ApplyRemarkChanges did not write stays off stdout. The lookup scans
    // result.written once per suggestion.
    for (const TRemarkSuggestion& s : suggestions)
        if (!s.Conflict && std::any_of(result.written.cbegin(), result.written.cend(),
                                       [&](const TRemarkChange& c) { return c.RowID == s.FieldID; }))
            printSuggestion(s);
    cliOut().flush();
    printStale(result.stale);
    cliErr() << "wrote " << result.written.size() << (result.written.size() == 1 ? " remark" : " remarks");
    if (conflicts > 0)
        cliErr() << "; " << conflicts << (conflicts == 1 ? " conflict" : " conflicts") << " left for you to choose";
    cliErr() << '\n';
    // Only stale changes fail the run. Conflicts left for the user do not change the exit code.
    return result.stale.isEmpty() ? ExitOk : ExitFailure;
}

int VerbRemarks(const QStringList& argv)
{
    // argv.value(0) gives an empty string when no subcommand follows. The rest of argv goes to the
    // subcommand as its own argument list.
    const QString sub = argv.value(0);
    if (sub == u"export")
        return remarksExport(argv.mid(1));
    if (sub == u"import")
        return remarksImport(argv.mid(1));
    // An empty subcommand and an unknown one get different usage messages, and the unknown word is
    // quoted back.
    throw CliUsageError(sub.isEmpty() ? QStringLiteral("expected export or import") : QStringLiteral("unknown '%1': expected export or import").arg(sub));
}
