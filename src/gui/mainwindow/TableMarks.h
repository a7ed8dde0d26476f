#pragma once
// The marks of the table list: a table that lacks a remark carries a warning sign in its remark
// cell, and the tips say what it lacks.
#include "report/RemarkCoverage.h"

class QDateTime;
class QIcon;
class QTreeWidgetItem;

// Marks `node` (or clears its mark) after `coverage`; a node whose mark would not change is left
// untouched, so a refresh of a long list costs the view nothing.
void MarkTableNode(QTreeWidgetItem* node, const TTableCoverage& coverage);
// The remark cell's tip: `remark`, and under it what the table lacks.
void SetTableRemarkTip(QTreeWidgetItem* node, const QString& remark);
// Greys `node`: the server no longer had the table at the synchronisation of `lastSync`. The tip
// of its name says so, above what the table lacks.
void MarkGoneTableNode(QTreeWidgetItem* node, const QDateTime& lastSync);
// The empty stand-in of the sign, so that all remarks start in one column.
const QIcon& NoTableMarkIcon();
