#pragma once
// How the tables of a comment file relate: the foreign keys the server declared (copied by the
// synchronisation), the links the user declared by hand, and the links inferred from column names.
// Declared and user relations live in the file's table RelationInfo, which the first write that
// needs it creates; inferred ones are worked out on every read, so they follow the columns.
#include "relations/RelationModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Reads the tables (TableInfo, plus tables that only FieldInfo knows) and their columns. Throws
// ZorlinError when the file cannot be read.
TSchemaModel ReadSchemaModel(QSqlDatabase db);

// The same model from parts read by the caller: TableInfo's rows (name, remark) ordered by name,
// then id (ReadTableRows); every table name FieldInfo holds; and the columns read of each, in
// FieldOrderNum order. A table whose columns were not all read has only those.
QList<std::pair<QString, QString>> ReadTableRows(QSqlDatabase db);
TSchemaModel AssembleSchemaModel(const QList<std::pair<QString, QString>>& tableRows, const QSet<QString>& fieldTables,
                                 const QHash<QString, QList<TSchemaColumn>>& columns);

// Declared and user relations as RelationInfo holds them (none when the table is not there yet),
// declared first, each in the order they were stored. Throws ZorlinError.
QList<TRelation> ReadStoredRelations(QSqlDatabase db);

// `stored` and the `inferred` links that are not `rejected`, sorted as ReadRelations sorts them.
QList<TRelation> MergeRelations(QList<TRelation> stored, const QList<TRelation>& inferred, const QList<TRelation>& rejected);

// Every relation of the file: stored ones and, when asked, the inferred ones the user did not
// reject; sorted by table, then kind (declared, user, inferred), then columns. Throws ZorlinError.
QList<TRelation> ReadRelations(QSqlDatabase db, const TSchemaModel& schema, bool withInferred = true);

// The subject area of each table that has one: its leading word with the underscore ("pms_" of
// "pms_product"), when at least three tables of the file start with it and not every table does.
QHash<QString, QString> SubjectAreaPrefixes(const TSchemaModel& schema);

// The names the user gave subject areas (prefix → name), from the file's table SubjectArea (none
// when it is not there yet). Throws ZorlinError.
QHash<QString, QString> ReadSubjectAreaNames(QSqlDatabase db);
// Names the frame of `prefix`, one of the file's subject areas; an empty name leaves the prefix
// alone as its label. Creates SubjectArea when missing. Throws ZorlinError with a message for the
// user (no such subject area, a name longer than 40 characters).
void NameSubjectArea(QSqlDatabase db, const QString& prefix, const QString& name);
extern const char* const kSubjectAreaCreateSql;

// Relations that start or end at `tableName`.
QList<TRelation> RelationsOfTable(const QList<TRelation>& relations, const QString& tableName);

// Tables within `depth` links of `tableName` (the table itself included), following relations in
// either direction; in order of distance, then name. Names of outside tables ("schema.table") are
// included as the relations title them.
QStringList TableNeighbourhood(const QList<TRelation>& relations, const QString& tableName, int depth);

// The user's own relations. Add checks that both tables and both columns exist and that the same
// relation is not there yet; Remove deletes a user relation and refuses a declared or inferred
// one. Both throw ZorlinError with a message for the user; RelationInfo is created when missing.
void AddUserRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                     const QString& refColumn);
void RemoveUserRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                        const QString& refColumn);

// The inferred links the user rejected, as RelationInfo holds them (kind "rejected"; one column
// each), sorted like ReadRelations. They stay across synchronisations. Throws ZorlinError.
QList<TRelation> ReadRejectedRelations(QSqlDatabase db);

// Rejects a link the names suggest, so that it is no longer inferred; refuses one that is not
// inferred now (declared, the user's own, already rejected or suggested by no rule). Unreject
// takes a rejection back. Both throw ZorlinError with a message for the user.
void RejectInferredRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                            const QString& refColumn);
void UnrejectRelation(QSqlDatabase db, const QString& table, const QString& column, const QString& refTable,
                      const QString& refColumn);

// Replaces the declared relations of the file with `declared` in one transaction; user relations
// stay. Creates RelationInfo when missing. Throws ZorlinError.
void ReplaceDeclaredRelations(QSqlDatabase db, const QList<TRelation>& declared);

// The table's CREATE statement, and whether a file has it.
extern const char* const kRelationInfoCreateSql;
bool HasRelationTable(QSqlDatabase db);
