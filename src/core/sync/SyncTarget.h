#pragma once
// Which database a synchronisation puts into which comment file: the guard against merging one
// database into the documentation of another, and the profile a file's synchronisation starts on.
#include "sync/Profiles.h"

#include <QString>

class TDM;

// What a comment file says about the database it documents: the name DbInfo records and whether
// the file holds tables (a new file holds none).
struct TSyncTarget {
    QString filePath;
    QString database;
    qsizetype tables = 0;
};
// Read through the store of the open file. Throws ZorlinError.
TSyncTarget ReadSyncTarget(TDM& dm);
// Read from the file at `path` on a connection of its own, without creating or changing anything:
// a missing file, or one without the comment file's tables, gives an empty target (the run itself
// reports those). Throws ZorlinError when the file cannot be read as a database.
TSyncTarget ReadSyncTarget(const QString& path);

// The database whose place a run from `dbName` would take: the name the file records when it
// already holds a synchronised database of another name; empty when the run replaces nothing (a
// new file, the same database).
QString ReplacedDatabase(const TSyncTarget& target, const QString& dbName);
// "注释文件记录的是数据库 [A]，当前连接的是数据库 [B]。确定要用 [B] 同步吗?"
QString ReplaceDatabaseQuestion(const QString& fileDatabase, const QString& dbName);

// The profile a synchronisation of the file starts on: one whose database is the file's (the one
// last used for the file when several are), else the one last used for the file, else the first.
// -1 for an empty list.
qsizetype PreselectedProfile(const TProfileList& profiles, const QString& fileDatabase, const QString& lastAlias);
// The alias of the profile last used to synchronise the file at `filePath` (empty when none), kept
// in the program's layout file, and its recording. A layout file that cannot be written costs only
// the preselection, so it is not reported.
QString LastSyncProfile(const QString& filePath);
void RememberSyncProfile(const QString& filePath, const QString& alias);
