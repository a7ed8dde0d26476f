#pragma once
// The relations between tables and the schema they are judged and drawn from, as plain values:
// what the file's readers fill in, the naming rules infer from and the windows and the CLI show.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Rejected: an inferred link the user said is wrong; it is no longer inferred.
enum class TRelationKind { Declared, User, Inferred, Rejected };

// "declared", "user", "inferred" or "rejected": the text the CLI prints and RelationInfo stores.
QString RelationKindText(TRelationKind kind);
// The same in words for a reader: "外键", "手工关联", "推断关联", "已否决".
QString RelationKindWords(TRelationKind kind);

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
