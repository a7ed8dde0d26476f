#pragma once
// The differences between two documented databases — last month's file and today's, a file and
// its server, test and production — in the change log's words (table-added … comment) plus the
// kinds of what the log does not follow: remarks, indexes and relations.
#include "lint/DocModel.h"
#include "sync/ChangeLogRead.h"

#include <QList>
#include <QString>

namespace DiffKind {
// A remark that differs: a column's, a table's (no column) or the database's (no table either).
inline constexpr char Remark[] = "remark";
inline constexpr char IndexAdded[] = "index-added";
inline constexpr char IndexGone[] = "index-gone";
inline constexpr char IndexChanged[] = "index-changed";
inline constexpr char RelationAdded[] = "relation-added";
inline constexpr char RelationGone[] = "relation-gone";
inline constexpr char RelationChanged[] = "relation-changed";
} // namespace DiffKind

enum class TDiffScope { All, RemarksOnly, StructureOnly };

// One side of the comparison. A side read from a live server has the server's comments as its
// remarks, and neither a database remark nor relations of the user's own: those are compared only
// between two files.
struct TDiffSide {
    TDocModel Model;
    bool FromServer = false;
};

// What changed from `a` to `b`: the database remark first, then table by table in name order —
// the table itself, its columns (in b's order, then those gone), its indexes, its relations; a
// table added or gone is one change, without its columns, indexes and relations.
// Tables and columns are matched by exact name; indexes by name; declared relations by constraint
// name, user relations by their columns. Table options, column details and indexes are compared
// only when both sides hold them (both synchronised by a version that stores them).
QList<TSchemaChange> DiffDocModels(const TDiffSide& a, const TDiffSide& b, TDiffScope scope = TDiffScope::All);

bool IsRemarkChange(const TSchemaChange& change);

// The differences as a review comment in GitHub-flavoured Markdown: a heading naming both sides,
// the count, then a section per table (the database's remark first) with one list item per
// difference; every text escaped to render as written.
QString DiffMarkdown(const QList<TSchemaChange>& changes, const QString& titleA, const QString& titleB);
