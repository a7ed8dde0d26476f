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

// Empties `list` and appends the profiles of the file in document order. Any root and element
// names are read; a profile whose Port is not a decimal integer is dropped silently. Throws
// ZorlinError with the reader's message when the file cannot be read or is malformed; the
// profiles read before the damage are then in `list`.
void LoadProfiles(const QString& fileName, TProfileList& list);

// The whole file as written: BOM, declaration, CR LF, two spaces per level, no final line break.
// Throws ZorlinError naming the value when one holds a character that XML text cannot carry.
QByteArray ProfilesToXml(const TProfileList& list);

// Writes the file in one piece: the document is built first, so an error leaves the old file as
// it was, and the new one replaces it atomically, readable by its owner only. With
// keepOriginalAsBackup (the file could not be read), the existing file is first copied to
// "DbSources.xml.bak" (or "DbSources.xml.bak2", ... when that name holds something else) so that
// no profile the reader missed is lost. Throws ZorlinError on failure.
void SaveProfiles(const QString& fileName, const TProfileList& list, bool keepOriginalAsBackup = false);
