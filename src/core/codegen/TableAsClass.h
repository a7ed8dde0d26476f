#pragma once
// The outline of a table as a Delphi class: one commented field per column, its remark above it
// and its data type as a comment. For reading and copying only.
#include <QString>

class TFieldQuery;

// Built from the open field query's rows (FieldName, FieldComment, DATA_TYPE) in their order;
// every line ends in CR LF. Empty when the query is not open.
QString MakeTableAsClass(const QString& tableName, const TFieldQuery& fields);
