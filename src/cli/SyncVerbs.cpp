// sync: fills a comment file from a live MySQL server, the same run as the window's "同步".
// Progress goes to stderr (one line rewriting itself on a terminal, one line per report
// otherwise), the last report to stdout. Ctrl-C asks the run to stop at its next check point;
// the tables finished so far stay in the file.
#include "CliCommon.h"
#include "Verbs.h"
#include "CliConnection.h"
#include "CliProgress.h"
#include "sync/ChangeLogRead.h"
#include "sync/GetDbStructThread.h"
#include "sync/SchemaSync.h"
#include "sync/SyncTarget.h"
#include "store/DM.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {
// A failure as the program says it, then the server's or SQLite's own reason.
QString failureNote(const TSyncResult& r)
{
    if (r.detail.isEmpty())
        return r.message;
    return r.message + QStringLiteral(" 原因: ") + r.detail;
}

// The comparison without the writes, on this thread: it only reads, so a Ctrl-C may end it at once.
int dryRun(const TDBConnectConfig& config, const TDbInfo& info)
{
    ProgressPrinter printer;
    const TSyncResult result = RunSchemaSync(
        config, info, [&](const TSyncProgress& progress) { printer.report(progress.text, progress.position); }, {}, nullptr, true);
    printer.finish();
    if (result.outcome != TSyncOutcome::Succeeded) {
        cliOut() << printer.last() << '\n';
        cliOut().flush();
        printer.note(failureNote(result));
        return ExitFailure;
    }
    for (const TSchemaChange& c : result.changes)
        cliOut() << CliChangeLine(c) << '\n';
    cliOut().flush();
    printer.note(QStringLiteral("dry run, nothing written: ") + ChangeSummary(CountChanges(result.changes)));
    return ExitOk;
}
} // namespace

int VerbSync(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, CliConnectionOptions(), {QStringLiteral("dry-run"), QStringLiteral("force")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    // Unlike test-connection, a run that writes the file is not started on the defaults alone.
    if (!CliHasConnection(a))
        throw CliUsageError(QStringLiteral("name the server: --profile ALIAS, or --host, --port, --database and --user"));
    const TDBConnectConfig config = CliConnectionFromArgs(a);
    TDbInfo info;
    info.FilePath = a.positional.constFirst();
    // A file documenting one database is not filled from another by a mistyped profile; a dry run
    // is refused too, as its changes would describe that mistake.
    if (!a.has(QStringLiteral("force"))) {
        const QString replaced = ReplacedDatabase(ReadSyncTarget(info.FilePath), config.DBName);
        if (!replaced.isEmpty())
            throw CliFailure(QStringLiteral("注释文件记录的是数据库 [%1]，当前连接的是数据库 [%2]。未同步; 确要用 [%2] 同步请加 --force")
                                 .arg(replaced, config.DBName));
    }
    if (a.has(QStringLiteral("dry-run")))
        return dryRun(config, info);

    ProgressPrinter printer;
    TGetDbStructThread worker(config, info);
    QObject receiver;
    // The run does not wait for each line to be printed: a thousand tables finished in one group
    // would otherwise cost a thousand hand-overs between the threads. Lines come in order all
    // the same, and the last ones are printed before the result.
    QObject::connect(&worker, &TGetDbStructThread::Progress, &receiver,
                     [&](const TSyncProgress& progress) { printer.report(progress.text, progress.position); },
                     Qt::QueuedConnection);
    SigintToCancel sigint;
    bool cancelRequested = false;
    sigint.onSignal(&receiver, [&] {
        if (cancelRequested || !worker.Running())
            return;
        cancelRequested = true;
        worker.Cancel();
        printer.note(QStringLiteral("cancelling after the current table (Ctrl-C again stops at once)"));
    });

    QEventLoop loop;
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    SigintToCancel::startShielded(worker);
    if (!worker.isFinished())
        loop.exec();
    worker.wait();
    QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);

    const TSyncResult result = worker.Result();
    printer.finish();
    cliOut() << printer.last() << '\n';
    if (result.outcome == TSyncOutcome::Succeeded)
        cliOut() << ChangeSummary(CountChanges(result.changes)) << '\n';
    cliOut().flush();
    switch (result.outcome) {
    case TSyncOutcome::Succeeded:
        return ExitOk;
    case TSyncOutcome::Cancelled:
        printer.note(QStringLiteral("cancelled; the tables synchronised so far are kept in %1").arg(info.FilePath));
        return ExitCancelled;
    default:
        printer.note(failureNote(result));
        return ExitFailure;
    }
}

int VerbChanges(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {}, {QStringLiteral("last")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    TDM dm;
    CliOpenCommentFile(dm, a.positional.constFirst());
    // A run's changes share its time, written once per run.
    qint64 run = -1;
    QString time;
    ForEachLoggedChangeInFile(a.positional.constFirst(), a.has(QStringLiteral("last")), [&](const TLoggedChange& l) {
        if (l.runId != run) {
            run = l.runId;
            time = l.time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        }
        cliOut() << time << '\t' << CliChangeLine(l.change) << '\n';
    });
    return ExitOk;
}
