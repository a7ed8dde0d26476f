// coverage: how much of a comment file is documented, one line per table in the list's order and
// a total; with --min it is a gate for CI that fails while the total lies under the minimum.
#include "CliCommon.h"
#include "Verbs.h"
#include "report/RemarkCoverage.h"
#include "store/DM.h"

#include <cmath>

namespace {
// "80", "80.5" or "80%": a share between 0 and 100.
double parseMinimum(const QString& text)
{
    QString number = text.trimmed();
    if (number.endsWith(u'%'))
        number.chop(1);
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > 100)
        throw CliUsageError(QStringLiteral("--min needs a percentage from 0 to 100, not '%1'").arg(text));
    return value;
}
} // namespace

int VerbCoverage(const QStringList& argv)
{
    // No flag options are passed, so any "--name" without a value is wrong usage.
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("table"), QStringLiteral("min")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    const QString table = a.value(QStringLiteral("table"));
    // Catches "--table=" and "--table ''", whose empty value would otherwise mean all tables.
    if (a.has(QStringLiteral("table")) && table.isEmpty())
        throw CliUsageError(QStringLiteral("--table needs a table name"));
    const bool gated = a.has(QStringLiteral("min"));
    const double minimum = gated ? parseMinimum(a.value(QStringLiteral("min"))) : 0;

    const QString path = a.positional.constFirst();
    TDM dm;
    CliOpenCommentFile(dm, path);
    const TRemarkCoverage coverage = ReadRemarkCoverage(dm, table);
    // A non-empty name that yields no tables is a failure, unlike an empty name, which covers the
    // whole file.
    if (!table.isEmpty() && coverage.Tables.isEmpty())
        throw CliFailure(QStringLiteral("%1: no table named '%2' in TableInfo").arg(path, table));
    for (const TTableCoverage& t : coverage.Tables)
        cliOut() << CliCell(t.TableName) << '\t' << t.Documented << '\t' << t.Columns << '\t'
                 << CoveragePercentText(t.Documented, t.Columns) << '\t' << (t.HasRemark ? "yes" : "no") << '\n';
    const QString percent = CoveragePercentText(coverage.Documented, coverage.Columns);
    // The total line is printed before the gate is checked, so it appears even when the gate
    // fails.
    cliOut() << QStringLiteral("总计") << '\t' << coverage.Documented << '\t' << coverage.Columns << '\t' << percent << '\n';
    if (gated && CoverageBelow(coverage.Documented, coverage.Columns, minimum)) {
        // Flushes stdout first so that the table comes before the stderr message when both show on
        // one terminal.
        cliOut().flush();
        cliErr() << "zorlin-cli coverage: " << percent << "% of the columns documented, under the minimum of "
                 << QString::number(minimum) << "%\n";
        return ExitFailure;
    }
    return ExitOk;
}
