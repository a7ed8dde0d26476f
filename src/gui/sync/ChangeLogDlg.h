#pragma once
// "变更记录": the synchronisations recorded in the comment file, newest first, each with the
// changes it made (by table, the kinds in words); a filter keeps the changes of the tables whose
// name contains its text.
#include <QDialog>

class QLineEdit;
class QTreeWidget;

class TChangeLogDlg : public QDialog {
    Q_OBJECT
public:
    TChangeLogDlg(const QString& filePath, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter(const QString& text);
    void FitColumns();

    QLineEdit* m_filter = nullptr;
    QTreeWidget* m_tree = nullptr;
    bool m_fitted = false;
};
