#pragma once
// The remark dialog: the remark of the documented database or of one table, read from the file
// when shown and written back on "保存".
#include "shell/MsgBox.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDM;

class TfrmPropertySetting : public QDialog {
    Q_OBJECT
public:
    TfrmPropertySetting(TDM& dm, QWidget* parent = nullptr);

    // Shows the database page or the table page of `tableName`, with the values in the file.
    void Load(bool isDatabase, const QString& tableName);

private:
    void BitBtn1Click();
    void reject() override;

    TDM& m_dm;
    bool m_isDatabase = false;
    QString m_tableName;
    QString m_readRemark;  // the remark as the file held it when it was shown
    QString m_shownRemark; // and as the memo showed it then
    QTabWidget* PageControl1;
    QWidget* tabDb;
    QWidget* tabTable;
    QLineEdit* edtDbName;
    QPlainTextEdit* mmDbMemo;
    QLineEdit* edtTableName;
    QPlainTextEdit* mmTableMemo;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

// Runs the dialog once: mrYes when the database remark was saved, mrOk when the table remark was
// saved, mrCancel when it was closed without saving. Throws when the file cannot be read.
TMsgResult ShowPropertySetting(QWidget* parent, TDM& dm, bool isDatabase, const QString& tableName);
