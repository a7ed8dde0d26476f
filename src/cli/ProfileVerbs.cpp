// profiles / profiles add / profiles remove / test-connection: the connection profiles of
// DbSources.xml and the connection test, as the connection dialog does them.
#include "shell/AppInfo.h"
#include "CliCommon.h"
#include "Verbs.h"
#include "CliConnection.h"
#include "sync/Profiles.h"
#include "sync/TestDBThread.h"

#include <QEventLoop>
#include <QPointer>

namespace {
int listProfiles()
{
    // A missing profiles file is not an error: it is reported on stderr and the verb exits 0.
    const QString file = AppInfo().DbSourcesFile();
    const TProfilesRead read = ReadProfilesFile(file);
    if (read.status == TProfilesRead::Missing) {
        cliErr() << "zorlin-cli profiles: no profiles saved yet (" << file << ")\n";
        return ExitOk;
    }
    // Never the password: this output ends up in terminals and logs.
    for (const TDBConfigForXML& p : read.profiles)
        cliOut() << p.Alias << '\t' << p.Server << '\t' << p.Port << '\t' << p.DBName << '\t' << p.UserName << '\n';
    // The profiles that were read are printed before any read error is raised, so a partly broken
    // file still lists what it could.
    if (!read.error.isEmpty())
        throw CliFailure(read.error);
    return ExitOk;
}

int addProfile(const QStringList& argv)
{
    // No option carries the password value itself; the password comes through CliPassword below.
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("database"),
                                          QStringLiteral("user"), QStringLiteral("password-env")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one ALIAS"));
    // Fields not given keep NewDefaultProfile's values. --port is parsed by CliPortArg only when
    // it is present.
    TDBConfigForXML p = NewDefaultProfile(a.positional.constFirst());
    p.Server = a.value(QStringLiteral("host"), p.Server);
    if (a.has(QStringLiteral("port")))
        p.Port = CliPortArg(a.value(QStringLiteral("port")));
    p.DBName = a.value(QStringLiteral("database"), p.DBName);
    p.UserName = a.value(QStringLiteral("user"), p.UserName);
    // The values are checked twice. The first check comes before the profiles are loaded and the
    // password asked for, so a bad host or port fails without a prompt. The second runs once the
    // password is set.
    if (const QString problem = ProfileValueProblem(p); !problem.isEmpty())
        throw CliUsageError(problem);
    CliProfiles profiles = CliLoadProfiles();
    p.Pass = CliPassword(a, QStringLiteral("Password for profile \"%1\" (Enter for none): ").arg(p.Alias));
    if (const QString problem = ProfileValueProblem(p); !problem.isEmpty())
        throw CliUsageError(problem);
    // The new profile goes after the existing ones, and the whole list is saved.
    profiles.list << p;
    CliSaveProfiles(profiles);
    return ExitOk;
}

int removeProfile(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one ALIAS"));
    CliProfiles profiles = CliLoadProfiles();
    const qsizetype i = CliFindProfile(profiles.list, a.positional.constFirst());
    if (i < 0)
        throw CliFailure(QStringLiteral("no profile \"%1\" in %2").arg(a.positional.constFirst(), AppInfo().DbSourcesFile()));
    // The last remaining profile cannot be removed, so the list always keeps at least one entry.
    if (profiles.list.size() == 1)
        throw CliFailure(QStringLiteral("必须保留一个数据连接!"));
    profiles.list.removeAt(i);
    CliSaveProfiles(profiles);
    return ExitOk;
}
} // namespace

int VerbProfiles(const QStringList& argv)
{
    // With no arguments the verb lists profiles; otherwise the first argument picks the subcommand
    // and the rest go to it.
    if (argv.isEmpty())
        return listProfiles();
    QStringList rest = argv;
    const QString sub = rest.takeFirst();
    if (sub == u"add")
        return addProfile(rest);
    if (sub == u"remove")
        return removeProfile(rest);
    throw CliUsageError(QStringLiteral("unknown subcommand \"%1\"").arg(sub));
}

int VerbTestConnection(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, CliConnectionOptions());
    if (!a.positional.isEmpty())
        throw CliUsageError(QStringLiteral("unexpected argument \"%1\"").arg(a.positional.constFirst()));
    const TDBConnectConfig config = CliConnectionFromArgs(a);

    // The same background test as the dialog's; this thread waits in an event loop for its report.
    QEventLoop loop;
    // Starts as rcError, so the test counts as failed unless the callback reports a connection.
    TTestDBThread::TResult result = TTestDBThread::rcError;
    QString reason;
    TTestDBThread* running = nullptr;
    // The callback stores the result and the reason, then quits the loop; the loop is also passed
    // as the callback's context.
    StartDBTest(
        config, running,
        [&](TTestDBThread* t, TTestDBThread::TResult r) {
            result = r;
            reason = ConnectFailureReason(t->ErrorText());
            loop.quit();
        },
        &loop);
    // QPointer notices if the thread object is deleted, so wait() is called only on a thread that
    // still exists, making sure it has finished before this function returns.
    QPointer<TTestDBThread> thread = running;
    loop.exec();
    if (thread)
        thread->wait();
    if (result == TTestDBThread::rcConnected) {
        cliOut() << QStringLiteral("数据库连接成功!") << '\n';
        return ExitOk;
    }
    // The failure line is flushed to stdout before the reason goes to stderr, keeping the two in
    // order on a terminal.
    cliOut() << QStringLiteral("Error:数据库连接失败!") << '\n';
    cliOut().flush();
    if (!reason.isEmpty())
        cliErr() << "zorlin-cli test-connection: " << reason << '\n';
    return ExitFailure;
}
