/*
 * Builds a MySQL connection config from a saved profile or from explicit options, and loads and
 * saves the profiles file. The password comes from an environment variable, from a prompt on the
 * terminal with echo off, or from a fallback. While echo is off, handlers for the usual ending
 * signals put the terminal settings back before the signal takes its default action.
 * CliConnectionFromArgs is the entry point; it uses CliLoadProfiles, CliFindProfile, CliPortArg
 * and CliPassword.
 */
#include "CliConnection.h"

#include "shell/AppInfo.h"

#include <QDir>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {
// These names are both handed to ParseCliArgs through CliConnectionOptions and looked up
// afterwards, so the spellings must match.
const QString kProfile = QStringLiteral("profile");
const QString kHost = QStringLiteral("host");
const QString kPort = QStringLiteral("port");
const QString kDatabase = QStringLiteral("database");
const QString kUser = QStringLiteral("user");
const QString kPasswordEnv = QStringLiteral("password-env");

// The terminal settings to put back if a signal ends the process while echo is off.
termios savedTerminal;
// Set only between saving and restoring the settings, so the handler restores only settings that
// tcgetattr has filled in.
volatile std::sig_atomic_t echoOff = 0;

// Restores the terminal, resets the signal to its default and raises it again, so that once the
// handler returns the signal's default action ends or stops the process.
extern "C" void restoreTerminalAndDie(int sig)
{
    if (echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

QString readPasswordFromTerminal(const QString& prompt)
{
    // The prompt goes to stderr so that stdout carries only the verb's output.
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        throw CliFailure(QStringLiteral("cannot read the terminal settings"));
    termios silent = savedTerminal;
    silent.c_lflag &= ~tcflag_t(ECHO);
    // ECHO off hides the typed characters, while ECHONL still echoes the final newline so that
    // later output starts on a row of its own.
    silent.c_lflag |= ECHONL;
    // The handlers are installed before echo is turned off, so there is no moment when a signal
    // could leave echo off.
    const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    for (int sig : kSignals)
        std::signal(sig, restoreTerminalAndDie);
    echoOff = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    QByteArray line;
    char c = 0;
    // Reads byte by byte until a newline, end of input or an error; the newline is not kept.
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoOff = 0;
    for (int sig : kSignals)
        std::signal(sig, SIG_DFL);
    // Drops the carriage return of a CRLF line ending.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}
} // namespace

QStringList CliConnectionOptions() { return {kProfile, kHost, kPort, kDatabase, kUser, kPasswordEnv}; }

CliProfiles CliLoadProfiles()
{
    CliProfiles p;
    p.read = ReadProfilesFile(AppInfo().DbSourcesFile());
    // A refused file ends the verb before its contents are used.
    if (p.read.status == TProfilesRead::Refused)
        throw CliFailure(p.read.error);
    // The profiles are moved out so that `read` carries only how the file was read.
    p.list = std::move(p.read.profiles);
    p.read.profiles.clear();
    // A damaged file keeps whatever profiles came before the damage, possibly none, and gets no
    // default profile. The default is added only to a readable file that holds none.
    if (p.read.status == TProfilesRead::Damaged)
        cliErr() << "zorlin-cli: " << p.read.error << '\n';
    else if (p.list.isEmpty())
        p.list << NewDefaultProfile(QStringLiteral("缺省"));
    return p;
}

void CliSaveProfiles(const CliProfiles& profiles)
{
    QString backup;
    try {
        // `profiles.read` lets the save tell whether the original was damaged; a non-empty return
        // is the backup's path.
        backup = SaveProfilesOver(AppInfo().DbSourcesFile(), profiles.list, profiles.read);
    } catch (const ZorlinError& e) {
        throw CliFailure(e.text());
    }
    if (!backup.isEmpty())
        cliErr() << "zorlin-cli: the damaged file was kept as " << QDir::toNativeSeparators(backup) << '\n';
}

qsizetype CliFindProfile(const TProfileList& list, const QString& alias)
{
    // An exact, case-sensitive comparison; among duplicates the first one wins.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).Alias == alias)
            return i;
    return -1;
}

int CliPortArg(const QString& text)
{
    bool ok = false;
    const int port = PortFromText(text, 0, &ok);
    // The range check also rejects a parsed 0 or a value like 70000.
    if (!ok || port < 1 || port > 65535)
        throw CliUsageError(QStringLiteral("--port needs a TCP port from 1 to 65535, not \"%1\"").arg(text));
    return port;
}

QString CliPassword(const CliArgs& args, const QString& prompt, const QString& fallback)
{
    if (args.has(kPasswordEnv)) {
        const QString var = args.value(kPasswordEnv);
        // "--password-env=" gives an empty name, which is wrong usage. A variable that is set but
        // empty is accepted and yields an empty password.
        if (var.isEmpty() || !qEnvironmentVariableIsSet(var.toLocal8Bit().constData()))
            throw CliUsageError(QStringLiteral("environment variable \"%1\" (--password-env) is not set").arg(var));
        return qEnvironmentVariable(var.toLocal8Bit().constData());
    }
    // Piped stdin is never read for a password; the fallback is used instead.
    if (::isatty(STDIN_FILENO))
        return readPasswordFromTerminal(prompt);
    return fallback;
}

bool CliHasConnection(const CliArgs& args)
{
    // --password-env alone does not count as naming a connection.
    for (const QString& name : {kProfile, kHost, kPort, kDatabase, kUser})
        if (args.has(name))
            return true;
    return false;
}

TDBConnectConfig CliConnectionFromArgs(const CliArgs& args)
{
    if (args.has(kProfile)) {
        // --password-env may still be given with --profile.
        for (const QString& explicitValue : {kHost, kPort, kDatabase, kUser})
            if (args.has(explicitValue))
                throw CliUsageError(QStringLiteral("--profile cannot be combined with --%1").arg(explicitValue));
        const CliProfiles profiles = CliLoadProfiles();
        const QString alias = args.value(kProfile);
        const qsizetype i = CliFindProfile(profiles.list, alias);
        if (i < 0)
            throw CliFailure(QStringLiteral("no profile \"%1\" in %2").arg(alias, AppInfo().DbSourcesFile()));
        TDBConnectConfig c = profiles.list.at(i).ToConnectConfig();
        // Only reached when --password-env is given, so the empty prompt is never shown.
        if (args.has(kPasswordEnv))
            c.Pass = CliPassword(args, {});
        return c;
    }
    // Each option that is not given keeps the new profile's default; the port is parsed only when
    // given.
    TDBConnectConfig c = NewDefaultProfile({}).ToConnectConfig();
    c.Server = args.value(kHost, c.Server);
    if (args.has(kPort))
        c.Port = CliPortArg(args.value(kPort));
    c.DBName = args.value(kDatabase, c.DBName);
    c.UserName = args.value(kUser, c.UserName);
    // The prompt names the user and host after the options are applied. Without --password-env or
    // a terminal, the password is empty.
    c.Pass = CliPassword(args, QStringLiteral("Password for %1@%2: ").arg(c.UserName, c.Server));
    return c;
}
