// writeback: the remarks of a comment file as column and table comments on the server. Without
// --apply it only writes the script (stdout or --output) and changes nothing; with --apply it runs
// the statements one by one, then synchronises the file so that its change log records them.
// What is not written back, and why, goes to stderr.
#include "CliCommon.h"
#include "CliConnection.h"
#include "CliProgress.h"
#include "Verbs.h"
#include "shell/OutputFile.h"
#include "store/CommentFileDb.h"
#include "writeback/WriteBack.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <memory>

namespace {
// The command as typed, for the script's header; a password never is an argument.
QString commandLine()
{
    QStringList parts{QStringLiteral("zorlin-cli")};
    for (const QString& a : QCoreApplication::arguments().mid(1)) {
        const bool plain = !a.isEmpty() && std::all_of(a.cbegin(), a.cend(), [](QChar c) {
            return c.isLetterOrNumber() || QStringLiteral("-_./=:,@%+").contains(c);
        });
        parts << (plain ? a : u'\'' + QString(a).replace(u'\'', QLatin1String("'\\''")) + u'\'');
    }
    return parts.join(u' ');
}

int apply(const TDBConnectConfig& config, const QString& file, const TWriteBackPlan& plan)
{
    ProgressPrinter printer("writeback");
    TDbInfo info;
    info.FilePath = file;
    std::atomic<bool> cancel{false};
    TWriteBackResult result;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = ApplyWriteBack(config, info, plan, [&](const QString& text, int position) {
            QMetaObject::invokeMethod(qApp, [&printer, text, position] { printer.report(text, position); },
                                      Qt::BlockingQueuedConnection);
        }, [&] { return cancel.load(); });
    }));
    QObject receiver;
    SigintToCancel sigint;
    sigint.onSignal(&receiver, [&] {
        if (cancel.exchange(true))
            return;
        printer.note(QStringLiteral("cancelling after the current statement (Ctrl-C again stops at once)"));
    });
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    SigintToCancel::startShielded(*worker);
    if (!worker->isFinished())
        loop.exec();
    worker->wait();
    printer.finish();

    cliOut().flush();
    if (!result.failedStatement.isEmpty())
        printer.note(QStringLiteral("statement not executed:\n") + result.failedStatement);
    if (result.resynced && result.resync.outcome == TSyncOutcome::Succeeded)
        cliErr() << ChangeSummary(CountChanges(result.resync.changes)) << '\n';
    printer.note(result.detail.isEmpty() ? result.message : result.message + QStringLiteral(" 原因: ") + result.detail);
    switch (result.outcome) {
    case TSyncOutcome::Succeeded:
        return ExitOk;
    case TSyncOutcome::Cancelled:
        return ExitCancelled;
    default:
        return ExitFailure;
    }
}
} // namespace

int VerbWriteBack(const QStringList& argv)
{
    QStringList valueOptions = CliConnectionOptions();
    valueOptions << QStringLiteral("table") << QStringLiteral("output");
    const CliArgs a =
        ParseCliArgs(argv, valueOptions, {QStringLiteral("clear-blank"), QStringLiteral("apply")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    if (!CliHasConnection(a))
        throw CliUsageError(QStringLiteral("name the server: --profile ALIAS, or --host, --port, --database and --user"));
    if (a.options.contains(QStringLiteral("output")) && a.value(QStringLiteral("output")).isEmpty())
        throw CliUsageError(QStringLiteral("--output needs a file name (or - for stdout)"));
    const QString file = a.positional.constFirst();
    const QString output = a.value(QStringLiteral("output"), QStringLiteral("-"));
    CheckOutputTarget(output, file);
    const bool applying = a.has(QStringLiteral("apply"));
    // The synchronisation that records the applied comments writes the file: a file that cannot be
    // written is found out before the server is changed, not after.
    if (applying && !CommentFileWritable(file))
        throw CliFailure(QStringLiteral("%1 is read-only: the change log could not record the write-back; nothing done").arg(file));
    const TDBConnectConfig config = CliConnectionFromArgs(a);

    TWriteBackOptions options;
    options.tables = a.values(QStringLiteral("table"));
    options.clearBlank = a.has(QStringLiteral("clear-blank"));
    ProgressPrinter printer("writeback");
    printer.report(QString::fromUtf8(WriteBackText::Reading), 0);
    const TWriteBackPlan plan = MakeWriteBackPlan(config, file, options);
    printer.finish();
    SaveOutputFile(output, plan.Script(QDateTime::currentDateTime(), commandLine()).toUtf8());
    for (const TWriteBackNote& n : plan.notes)
        printer.note(QStringLiteral("未回写 ") + n.Text());
    printer.note(plan.Summary() + (applying ? QString() : QStringLiteral("; 未执行 (--apply 执行)")));
    if (!applying)
        return ExitOk;
    if (plan.statements.isEmpty()) {
        printer.note(QString::fromUtf8(WriteBackText::Nothing));
        return ExitOk;
    }
    return apply(config, file, plan);
}
