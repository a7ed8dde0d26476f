#pragma once
// What the verbs that reach a MySQL server share: the profiles file as the connection dialog sees
// it, connection values from options or a profile, and passwords that never appear as arguments.
#include "sync/ConnectConfig.h"
#include "CliCommon.h"
#include "sync/Profiles.h"

// The options CliConnectionFromArgs reads: --profile ALIAS, or --host/--port/--database/--user;
// either with --password-env VAR.
QStringList CliConnectionOptions();

// The profiles file as the dialog opens it: the file's profiles, or the default profile "缺省"
// when there is no file or it holds none. A damaged file is reported on stderr and its profiles
// before the damage are used, as the dialog shows them; a refused one (not a regular
// file) ends the verb (CliFailure) without touching it.
struct CliProfiles {
    TProfileList list;
    TProfilesRead read;  // how the file was read (its profiles are in `list`)
};
CliProfiles CliLoadProfiles();

// Writes `profiles.list` as the dialog does when it closes: a damaged original is kept as a
// backup first (said on stderr).
void CliSaveProfiles(const CliProfiles& profiles);

// Index of the first profile named `alias`, or -1.
qsizetype CliFindProfile(const TProfileList& list, const QString& alias);

// A port given on the command line; wrong usage when it is not a TCP port (1 to 65535).
int CliPortArg(const QString& text);

// The password named by --password-env VAR (wrong usage when VAR is not set); otherwise asked on
// the terminal without echo when stdin is one (`prompt` goes to stderr); otherwise `fallback`.
QString CliPassword(const CliArgs& args, const QString& prompt, const QString& fallback = {});

// Whether the arguments name a connection at all (--profile, or one of --host/--port/--database/--user).
bool CliHasConnection(const CliArgs& args);

// Connection values from --profile ALIAS (its stored password unless --password-env is given) or
// from --host/--port/--database/--user with the defaults of a new profile.
TDBConnectConfig CliConnectionFromArgs(const CliArgs& args);
