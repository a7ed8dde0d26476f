#pragma once
// The code generator window: the selected table's columns in four pick lists (Select, Insert,
// Update, Delete), each with its marking buttons and "生成代码", plus a page that turns free SQL
// into a Delphi assignment. The texts themselves come from codegen/CodeBuilders.
#include "codegen/CodeBuilders.h"

#include <QColor>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTreeWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class TFieldQuery;

// A multi-line box whose text, read back or copied, carries CR LF line breaks like every text the
// program produces (the editor itself keeps lines as blocks).
class TCodeMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TCodeMemo(QWidget* parent = nullptr);
    QString Text() const;
    void SetText(const QString& text);

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

// One pick list: top-level rows only, columns check / mark / name / type / remark. Every cell of a
// row is coloured by the row's mark alone.
class TPickList : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { ColChk = 0, ColFlag, ColName, ColType, ColMark };
    // `whereIsBlue`: the Select and Update lists show where columns blue on white text.
    TPickList(const QString& name, const QStringList& columnNames, bool whereIsBlue, QWidget* parent = nullptr);
    bool WhereIsBlue() const { return m_whereIsBlue; }
    // Rows as the statement builders take them, in list order.
    TCodeRows Rows() const;
    // Posts and closes a cell editor that is still open.
    void CommitOpenEditor();

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;

private:
    bool m_whereIsBlue;
};

struct TRowColours {
    QColor Background;
    QColor Text;
};
TRowColours MarkColours(bool whereIsBlue, const QString& mark);

class TfrmSqlCodeMake : public QDialog {
    Q_OBJECT
public:
    TfrmSqlCodeMake(const QString& tableName, const QString& tableMark, const TFieldQuery* fieldDataSet,
                    QWidget* parent = nullptr);

    void LoadFieldList(TPickList* list, const QString& initialMark);
    static void SetMark(TPickList* list, const QString& mark);
    static void CheckAll(TPickList* list, bool checked);

    void btnMake_SClick();
    void btnMake_IClick();
    void btnMake_UClick();
    void btnMake_DClick();
    void SpeedButton1Click();

    TPickList* ListSelect = nullptr;
    TPickList* List_I = nullptr;
    TPickList* List_U = nullptr;
    TPickList* List_D = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_tableName;
    QString m_tableMark;
    const TFieldQuery* m_fieldDataSet;
    // The controls of one statement page.
    struct TStatementPage {
        TCodePage Page;
        TPickList* List = nullptr;
        QWidget* Panel = nullptr;
        QSplitter* Split = nullptr;
        TCodeMemo* SqlBox = nullptr;
        QLineEdit* DataSet = nullptr;
        TCodeMemo* CodeBox = nullptr;
        QLabel* Warning = nullptr;  // beside the page's title, shown while the marks call for it
    };
    struct TMarkButton {
        QString Caption;
        QString Mark;
        QString Name;
    };
    struct TPageSpec {
        TCodePage Page;
        QString TabCaption;
        QString ListName;
        QStringList ColumnNames;
        QString CheckBoxName;
        QList<TMarkButton> Buttons;
        QString MakeName;
        QString Title;
        QString SqlBoxName;
        QString DataSetName;
        QString CodeBoxName;
    };

    void FormShow();
    void AddStatementPage(QTabWidget* tabs, const TPageSpec& spec);
    void AddSqlPage(QTabWidget* tabs);
    void Generate(const TStatementPage& page);
    void ShowWarning(const TStatementPage& page);
    // The split between list and texts that the user sets on one statement page, the other pages
    // take over, so that nothing jumps when the page changes (the lists' columns follow it).
    void ShareLayoutBetweenPages(QTabWidget* tabs);

    QList<TStatementPage> m_pages;
    QLineEdit* m_tableLine = nullptr;
    QLineEdit* m_remarkLine = nullptr;
    TCodeMemo* Memo_Sql = nullptr;
    QLineEdit* edtDataset_Other = nullptr;
    TCodeMemo* Memo_delphi = nullptr;
    bool m_shown = false;
};

// Opens the generator modally for one table over the column dataset and frees it afterwards.
void ShowSqlCodeMake(const QString& TableName, const QString& TableMark, const TFieldQuery* FieldDataSet);
