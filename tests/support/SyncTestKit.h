#pragma once
// Schemas on the private MariaDB for the synchronisation tests.
#include <QString>
#include <QStringList>

// A fresh schema `db` (utf8mb4) holding the tables the statements create.
void MakeSyncSchema(const QString& db, const QStringList& ddl);

// CREATE statements of tables t1..tN, each commented '表i', with columns c1..cM of `columnType`
// commented '第j列'.
QStringList NumberedTables(int tables, int columns, const QString& columnType = QStringLiteral("INT"));
