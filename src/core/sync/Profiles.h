#pragma once
// The saved connection profiles and their file, DbSources.xml. Widget-free: the connection dialog
// and zorlin-cli both go through these functions.
#include "text/ZorlinError.h"
#include "sync/ConnectConfig.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One saved connection profile. The password is stored as plain text, like every other value.
struct TDBConfigForXML {
    QString Alias;
    QString Server;
    int Port = 0;
    QString DBName;
    QString UserName;
    QString Pass;

    TDBConnectConfig ToConnectConfig() const;
};

using TProfileList = QList<TDBConfigForXML>;

// A profile as "添加" creates it: 127.0.0.1, port 3306, user root, no database, no password.
TDBConfigForXML NewDefaultProfile(const QString& alias);

// A port typed or stored as text: optional sign and decimal digits within 32 bits (blanks around
// it are ignored). Anything else gives `fallback` and, when asked, ok = false.
int PortFromText(const QString& text, int fallback, bool* ok = nullptr);

// What reading the profiles file found. The dialog and zorlin-cli both decide from it what to
// show and whether the file may be written over.
struct TProfilesRead {
    enum Status {
        Missing,  // no file: nothing read, nothing to keep
        Whole,    // read to the end of its root element
        Damaged,  // read up to a damage or the size limit; `profiles` holds the complete ones before it
        Refused,  // not read at all (not a regular file, unreadable): never written over
    };
    Status status = Missing;
    TProfileList profiles;
    QString error;   // why the file was not read whole; empty for Missing and Whole
    QString backup;  // Damaged: where the original is kept before the file is written
};

// The largest profiles file that is read; a file of a few profiles takes a few hundred bytes. A
// larger file is read up to the limit, as a damaged one.
constexpr qint64 kMaxProfilesFileBytes = 1024 * 1024;

// The longest values a saved profile takes, in characters: an alias is a name, the others what
// DNS and MySQL/MariaDB allow (a host name of 255, identifiers of 64, user names of 80), the
// password with room to spare.
constexpr int kMaxProfileAliasChars = 64;
constexpr int kMaxProfileServerChars = 255;
constexpr int kMaxProfileDBNameChars = 64;
constexpr int kMaxProfileUserNameChars = 80;
constexpr int kMaxProfilePassChars = 1024;

// Why `p` cannot be saved as it is (an empty alias, a value longer than its field takes), in the
// words of the dialog; empty when it can.
QString ProfileValueProblem(const TDBConfigForXML& p);

// Throws ZorlinError when the file of `list` would be larger than the program reads back.
void CheckProfilesFit(const TProfileList& list);

// Reads the file by the profiles' rules: any root and element names, the first child named like a
// property sets it, a profile whose Port is not a decimal integer is dropped silently. The reading
// is linear in the file's size and bounded in depth, so no file can crash or stall it. Never
// throws: failures are in the result.
TProfilesRead ReadProfilesFile(const QString& fileName);

// Empties `list` and appends the profiles of the file in document order. Throws ZorlinError with
// the reader's message when the file cannot be read or is damaged; the profiles read before the
// damage are then in `list`.
void LoadProfiles(const QString& fileName, TProfileList& list);

// The whole file as written: BOM, declaration, CR LF, two spaces per level, no final line break.
// Throws ZorlinError naming the value when one holds a character that XML text cannot carry.
QByteArray ProfilesToXml(const TProfileList& list);

// Writes the file in one piece: the document is built first, so an error leaves the old file as
// it was, and the new one replaces it atomically, readable by its owner only. A document over
// kMaxProfilesFileBytes is refused (ZorlinError) before anything is touched. With
// keepOriginalAsBackup (the file could not be read), the existing file is first copied to
// "DbSources.xml.bak" (or "DbSources.xml.bak2", ... when that name holds something else) so that
// no profile the reader missed is lost; the name used is returned. Throws ZorlinError on failure.
QString SaveProfiles(const QString& fileName, const TProfileList& list, bool keepOriginalAsBackup = false);

// Writes `list` over a file that was read as `read`: a damaged original is kept as a backup first
// (its name returned), a refused one is never written over (ZorlinError, the file untouched).
QString SaveProfilesOver(const QString& fileName, const TProfileList& list, const TProfilesRead& read);
