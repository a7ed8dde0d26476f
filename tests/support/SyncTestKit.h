#pragma once
// Schemas on the private MariaDB for the synchronisation tests.
#include <QString>
#include <QStringList>

// A fresh schema `db` (utf8mb4) holding the tables the statements create.
void MakeSyncSchema(const QString& db, const QStringList& ddl);

// CREATE statements of tables t1..tN, each commented '表i', with columns c1..cM of `columnType`
// commented '第j列'.
QStringList NumberedTables(int tables, int columns, const QString& columnType = QStringLiteral("INT"));

// A schema with one of every kind of object the synchronisation documents: generated, invisible,
// ON UPDATE and JSON columns, a column in another character set, an empty-string default, prefix
// and descending index columns, FULLTEXT and HASH indexes, checks, a foreign key, a partitioned,
// a system-versioned and a MEMORY table, a sequence, triggers, views (one WITH CHECK OPTION),
// a procedure and a function; names with quotes, %, _, Chinese, and a 64-character table name
// with a 64-character column name and comments of 1,024 and 2,048 characters.
QStringList ProbeSchemaDdl();
QString ProbeLongTableName();
