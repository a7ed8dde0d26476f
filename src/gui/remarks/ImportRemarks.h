#pragma once
// "导出备注表格" / "导入备注表格": the remark spreadsheet written for colleagues, and read back
// with a preview (old → new, conflicts, rows the file does not know) before 应用 writes the ticked
// changes in one go.
#include "remarks/RemarkSheet.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class TDM;

class TfrmImportRemarks : public QDialog {
    Q_OBJECT
public:
    TfrmImportRemarks(TDM& dm, const QString& sheetPath, const TRemarkImportPlan& plan, QWidget* parent = nullptr);
    qsizetype WrittenCount() const { return m_written; }

private:
    void ShowCount();
    void btnApplyClick();

    TDM& m_dm;
    QList<TRemarkChange> m_rows;  // changes, then conflicts, in the tree's order
    qsizetype m_written = 0;
    QLabel* lblImportCount = nullptr;
    QTreeWidget* tvImport = nullptr;
    QPushButton* btnApply = nullptr;
};

// Asks where to write and writes the sheet of every table of the open file.
void ExportRemarkSheetCommand(QWidget* owner, TDM& dm);
// Asks for a sheet, shows what it would change and writes what the user applies; the number of
// remarks written.
qsizetype ImportRemarkSheetCommand(QWidget* owner, TDM& dm);
