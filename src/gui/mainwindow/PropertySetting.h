#pragma once
// The remark dialog: the remark of the documented database, of one table or of one view, read
// from the file when shown and written back on "保存".
#include "shell/MsgBox.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDM;

// Whose remark the dialog edits.
enum class TRemarkTarget { Database, Table, View };

class TfrmPropertySetting : public QDialog {
    Q_OBJECT
public:
    TfrmPropertySetting(TDM& dm, QWidget* parent = nullptr);

    // Shows only the page of `target` (the table or view `name`), with the values in the file.
    void Load(TRemarkTarget target, const QString& name);

private:
    void BitBtn1Click();
    void reject() override;
    QLineEdit* NameLine() const;
    QPlainTextEdit* Memo() const;
    // "数据库 [shop]", "表 [orders]", "视图 [v_total]"
    QString What() const;

    TDM& m_dm;
    TRemarkTarget m_target = TRemarkTarget::Table;
    QString m_name;      // the table or view as listed
    QString m_readRemark;  // the remark as the file held it when it was shown
    QString m_shownRemark; // and as the memo showed it then
    QTabWidget* PageControl1;
    QWidget* tabDb;
    QWidget* tabTable;
    QWidget* tabView;
    QLineEdit* edtDbName;
    QPlainTextEdit* mmDbMemo;
    QLineEdit* edtTableName;
    QPlainTextEdit* mmTableMemo;
    QLineEdit* edtViewName;
    QPlainTextEdit* mmViewMemo;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

// Runs the dialog once: mrYes when the database remark was saved, mrOk when the table's or view's
// remark was saved, mrCancel when it was closed without saving. Throws when the file cannot be read.
TMsgResult ShowPropertySetting(QWidget* parent, TDM& dm, TRemarkTarget target, const QString& name);
