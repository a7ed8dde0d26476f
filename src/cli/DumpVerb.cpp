// dump: the documented model of a comment file as JSON on standard output.
#include "CliCommon.h"
#include "Verbs.h"
#include "report/ModelDump.h"
#include "store/DM.h"

#include <cstdio>

int VerbDump(const QStringList& argv)
{
    // Only --table is accepted; anything else starting with "--" is wrong usage.
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("table")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    const QString table = a.value(QStringLiteral("table"));
    if (a.has(QStringLiteral("table")) && table.isEmpty())
        throw CliUsageError(QStringLiteral("--table needs a table name"));
    const QString path = a.positional.constFirst();
    TDM dm;
    CliOpenCommentFile(dm, path);
    QByteArray json;
    try {
        // Errors from the dump are prefixed with the file's path.
        json = DumpModelJson(dm.Database(), table);
    } catch (const ZorlinError& e) {
        throw CliFailure(QStringLiteral("%1: %2").arg(path, e.text()));
    }
    // The bytes go through stdio unchanged, not through cliOut. A short write or a failed flush,
    // as on a closed pipe, exits 1.
    if (std::fwrite(json.constData(), 1, size_t(json.size()), stdout) != size_t(json.size()) || std::fflush(stdout) != 0)
        throw CliFailure(QStringLiteral("cannot write the standard output"));
    return ExitOk;
}
