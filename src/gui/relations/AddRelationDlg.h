#pragma once
// The dialog behind the grid's "添加关系…": the column the relation starts from is given, the user
// picks the referenced table and column (the table's one-column key is proposed).
#include <QString>

class QWidget;
class TDM;

// Shows the dialog modally and adds the relation when the user confirms. True when one was added;
// a refused relation (already there, a column gone) is reported in a message box.
bool ShowAddRelationDlg(QWidget* parent, TDM& dm, const QString& table, const QString& column);
