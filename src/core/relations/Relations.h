#pragma once
// How the tables of a comment file relate: the foreign keys the server declared (copied by the
// synchronisation), the links the user declared by hand, and the links inferred from column names.
// Declared and user relations live in the file's table RelationInfo, which the first write that
// needs it creates; inferred ones are worked out on every read, so they follow the columns.
#include <QHash>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <bitset>
#include <memory>
#include <optional>

// Rejected: an inferred link the user said is wrong; it is no longer inferred.
enum class TRelationKind { Declared, User, Inferred, Rejected };

// "declared", "user", "inferred" or "rejected": the text the CLI prints and RelationInfo stores.
QString RelationKindText(TRelationKind kind);

struct TRelation {
    TRelationKind Kind = TRelationKind::Declared;
    QString TableName;
    QStringList FieldNames;      // in key order
    QString RefSchema;           // empty: the documented database itself
    QString RefTableName;
    QStringList RefFieldNames;   // in key order, one per FieldNames entry
    QString ConstraintName;      // declared relations only
    QString UpdateRule;          // declared relations only ("CASCADE", "RESTRICT", …)
    QString DeleteRule;
    QString Rule;                // inferred relations only: which naming rule found it

    // The referenced table as the CLI and the diagram name it: "schema.table" when it lies in
    // another database.
    QString RefTableTitle() const;
    bool IsOutside() const { return !RefSchema.isEmpty(); }
};

// The columns and remarks the relations are judged and drawn from, read from TableInfo and
// FieldInfo in one pass each.
struct TSchemaColumn {
    QString Name;
    QString Type;
    bool IsPK = false;
};
struct TSchemaTable {
    QString Name;
    QString Remark;
    QList<TSchemaColumn> Columns;  // in FieldOrderNum order
    // The one primary-key column, or empty when the key is missing or composite.
    QString SinglePrimaryKey() const;
    bool HasColumn(const QString& name) const;
};
struct TSchemaModel {
    QList<TSchemaTable> Tables;          // in TableInfo's name order
    QHash<QString, qsizetype> Index;     // table name → position in Tables

    const TSchemaTable* Find(const QString& name) const;
};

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

// The links the names suggest, each with the rule that found it (TRelation::Rule), tried in this
// order for a column:
//  - "tree": `parent_id`, `pid`, and `X_parent` in the table of the Xs point at the table's own key;
//  - for a column `X_id`, `XId` or `XID`: a table `X` (or a plural `Xs`, `Xes`, `Xies` for `Xy`;
//    for `XId` also the snake_case form of X), matched without regard to case, with a one-column
//    primary key. Tried nearest first: the source table's own leading words + X ("prefix":
//    `infra_file.config_id` → `infra_file_config`), X alone ("name"), then a prefix several
//    tables share + X when only one such table exists ("prefix": `sys_user.dept_id` →
//    `sys_dept`); leading role words are dropped until a table matches ("role":
//    `manager_staff_id` → `staff`);
//  - "key": the name of exactly one other table's one-column key that is no generic word like
//    `id`, `code`, `name`, `type` (`dept_emp.emp_no` → `employees.emp_no`);
//  - "table-key": a table's name joined with its key's (`city.CountryCode` → `country.Code`);
//  - "key-suffix": a key of six characters or more that ends the name at a word's start
//    (`salesRepEmployeeNumber` → `employees.employeeNumber`).
// Every rule wants the key of the same type family (whole numbers, text, …) as the column. A
// column that a declared or user relation of one column already starts from is left alone, and no
// column is linked to itself.
QList<TRelation> InferRelations(const TSchemaModel& schema, const QList<TRelation>& stored);

// The same rules asked column by column, for a reader that holds only some columns of most tables:
// a column's link depends on its own table's name and key and on every table's name and key, not
// on the other columns. `schema` must outlive the object and keep its tables where they are.
class TRelationInference {
public:
    TRelationInference(const TSchemaModel& schema, const QList<TRelation>& stored);
    ~TRelationInference();
    TRelationInference(const TRelationInference&) = delete;
    TRelationInference& operator=(const TRelationInference&) = delete;
    // The link of `column` of `table`, a table of the schema; none when no rule finds one.
    std::optional<TRelation> Infer(const TSchemaTable& table, const TSchemaColumn& column) const;

private:
    struct TFinders;
    std::unique_ptr<TFinders> m_finders;
    QSet<QString> m_covered;  // "table\0column" of the one-column stored relations
};

// Which column names the rules of InferRelations may lead to one of `tables`, told from the name
// alone: false only for a name no rule can link to them, whatever table holds it. Names with other
// than ASCII in them are always taken, since letter case beyond ASCII is not worth judging here.
class TInferenceTargets {
public:
    explicit TInferenceTargets(const QList<const TSchemaTable*>& tables);
    bool MayLinkTo(QByteArrayView utf8Name) const;

private:
    QSet<QByteArray> m_stemEnds;  // table names less a plural ending, and their endings after an underscore
    QSet<QByteArray> m_names;     // keys, and table names joined with their keys
    QSet<QByteArray> m_longKeys;  // keys of six characters or more
    std::bitset<256> m_nameSizes;  // the sizes in m_names, the longest counted as 255
    std::bitset<256> m_endSizes;   // the same of m_stemEnds
};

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
