#pragma once
// What a table holds besides its columns, as captioned rows for people: its options, the details
// of its columns, its indexes, its constraints (checks and the relations to its parents and
// children) and its triggers. The window's details and the Markdown document show the same rows.
#include "relations/Relations.h"
#include "store/SchemaObjects.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct TObjectSection {
    QString Title;              // "索引"
    QStringList Captions;       // one per cell of a row
    QList<QStringList> Rows;
};

// One table's objects as the file holds them.
struct TTableObjects {
    QString TableName;
    TTableDetail Detail;
    QList<TColumnDetail> Columns;
    QList<TIndexInfo> Indexes;
    QList<TCheckInfo> Checks;
    QList<TTriggerInfo> Triggers;
    QList<TRelation> Relations;  // those that start or end at the table
};

// Reads the objects of `table`; `relations` are the file's (RelationsOfTable picks the table's).
// Throws ZorlinError.
TTableObjects ReadTableObjectsOf(QSqlDatabase db, const QString& table, const QList<TRelation>& relations);
// The same for every table at once, by table name, so that a document of all tables reads each
// object table once. Throws ZorlinError.
QHash<QString, TTableObjects> ReadAllTableObjects(QSqlDatabase db, const QList<TRelation>& relations);

// 表选项: the kind, engine, character set, collation, row format, partitioning, system versioning
// and other options the file knows; no rows when it knows none.
TObjectSection TableOptionsSection(const TTableObjects& objects);
// 字段属性: each column with ON UPDATE, a generation, INVISIBLE, a character set of its own or an
// empty default.
TObjectSection ColumnDetailSection(const TTableObjects& objects);
TObjectSection IndexSection(const TTableObjects& objects);
// 约束: the CHECK constraints, then the relations to the tables it refers to, then those of the
// tables that refer to it, each with its kind.
TObjectSection ConstraintSection(const TTableObjects& objects);
TObjectSection TriggerSection(const TTableObjects& objects);
// The five above in that order.
QList<TObjectSection> TableObjectSections(const TTableObjects& objects);

// A view's or routine's kind in words: "视图", "存储过程", "函数".
QString RoutineKindText(const TRoutineInfo& routine);
