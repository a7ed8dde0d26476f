#pragma once
// "文档检查": the findings of the checks on the open comment file, grouped by rule, with the count
// and the rules that could not judge this file. A double click (or Enter) on a finding asks the
// main window to show its table and column.
#include "lint/Lint.h"

#include <QDialog>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TDM;

class TfrmDocCheck : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDocCheck(TDM& dm, QWidget* parent = nullptr);

    // Reads the open file again and lists what the checks find. Throws ZorlinError.
    void Recheck();
    const TLintResult& Result() const { return m_result; }

signals:
    void FindingActivated(const QString& table, const QString& column);

private:
    void tlistFindingsDblClick(QTreeWidgetItem* item);

    TDM& m_dm;
    TLintResult m_result;
    QLabel* lblSummary = nullptr;
    QTreeWidget* tlistFindings = nullptr;
};
