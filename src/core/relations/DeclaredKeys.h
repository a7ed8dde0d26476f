#pragma once
// The foreign keys a MySQL schema declares, read from information_schema, and their copy into the
// comment file at the end of a synchronisation.
#include "relations/Relations.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// Every foreign key of the tables of `dbName`, one relation per constraint with its columns in key
// order and its update and delete rules; a key to a table of another schema names that schema.
// Throws ZorlinError with the server's text.
QList<TRelation> ReadDeclaredRelations(QSqlDatabase mysql, const QString& dbName);

// Reads the declared keys of `dbName` and replaces those of the comment file at `commentFilePath`
// with them, on a connection of its own and in one transaction; the user's relations stay.
// Throws ZorlinError.
void SyncDeclaredRelations(QSqlDatabase mysql, const QString& dbName, const QString& commentFilePath);
