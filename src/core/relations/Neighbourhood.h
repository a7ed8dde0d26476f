#pragma once
// One table's neighbourhood read from a large file: only the columns it needs, with the same
// result as reading the whole file.
#include "relations/Relations.h"

struct TRelationsView {
    TSchemaModel Schema;
    QList<TRelation> Relations;
};

// What BuildDiagramSpec(Schema, Relations, focus, depth) needs to draw the tables within `depth`
// links of `focus`, and gives the same diagram as on ReadSchemaModel and ReadRelations of the
// whole file: every table with its remark and key; every column of the tables within `depth`
// links; the stored relations; and the inferred ones (unless `withInferred` is false) that start
// at those tables or may end at them. A file of 10,000 tables is read in a small part. When
// `focus` names no table the model holds every table and no column beyond the keys. Throws
// ZorlinError when the file cannot be read.
TRelationsView ReadNeighbourhood(QSqlDatabase db, const QString& focus, int depth, bool withInferred = true);

// What a diagram is drawn from: the whole file for the whole database (`focus` empty), else
// ReadNeighbourhood.
TRelationsView ReadDiagramModel(QSqlDatabase db, const QString& focus, int depth, bool withInferred = true);
