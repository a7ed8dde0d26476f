#pragma once
// The links that column names suggest: the naming rules, asked of a whole schema or column by
// column, and which column names could lead to a given table at all.
#include "relations/RelationModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <bitset>
#include <memory>
#include <optional>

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
