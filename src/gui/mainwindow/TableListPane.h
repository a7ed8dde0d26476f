#pragma once
// The main window's left pane: the search box and the filter, the table list under the database
// node with its gone and coverage marks, and beside it the groups of the schema's sequences, views
// and routines; the table-as-class text, the count, and the remark coverage shown in the status
// line.
#include "report/RemarkCoverage.h"
#include "shell/BackgroundTask.h"
#include "store/Records.h"

#include <QList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSettings;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TDM;

// What a node of the list stands for.
enum class TListNodeKind { Database, Table, Sequence, View, Routine, Group };

struct TListObject {
    TListNodeKind Kind = TListNodeKind::Table;
    QString Name;
    QString RoutineKind;  // PROCEDURE or FUNCTION, for a routine
};

// A splitter's sizes as the layout file keeps them ("288,992"); a damaged text gives none.
QList<int> SplitterSizesFromText(const QString& text);
QString SplitterSizesToText(const QList<int>& sizes);

class TTableListPane : public QWidget {
    Q_OBJECT
public:
    explicit TTableListPane(TDM& dm, QWidget* parent = nullptr);
    // Waits for a coverage count still running: it reads the file and reports to this pane.
    ~TTableListPane() override;

    // The list with the database node alone.
    void Reset(const TDbInfo& db);
    // Adds the tables whose name or remark matches `search` (all when empty) under the database
    // node of the last Reset and sets the count; the matching sequences, views and routines go
    // into groups of their own below it ("序列", "视图", "存储过程与函数"), left out while the list
    // shows only the tables that lack remarks. Throws ZorlinError when the file cannot be read.
    void Fill(const QString& search);
    // No file: an empty list, no count, no coverage, no class text.
    void ShowNoFile();
    void SetCountText(const QString& text);
    // The search box's text, trimmed there too.
    QString TakeSearchText();
    void ClearSearch();
    // Shows `remark` as the database node's remark.
    void ShowDbRemark(const QString& remark);

    // The focused node: a table's (or sequence's) name, or nullopt for any other node or none.
    std::optional<QString> CurrentTable() const;
    // The focused node's object: a table, sequence, view or routine; nullopt for the database
    // node, a group or none.
    std::optional<TListObject> CurrentObject() const;
    bool DatabaseIsCurrent() const;
    // Focuses the node of the table (or sequence) `table`, without a signal; false when it is not
    // listed.
    bool MakeCurrent(const QString& table);
    // The same for any object of the list.
    bool MakeCurrent(const TListObject& object);
    // The focused table's remark as just read and its class text.
    void ShowTable(const QString& remark, const QString& classText);
    void ClearTableText();
    void FocusList();
    void FocusSearch();

    // Reads how much of the file is documented: the status line's share and the marks of the
    // listed tables. Throws ZorlinError when the file cannot be read.
    void RefreshCoverage();
    QLabel* CoverageLabel() const { return lblCoverage; }

    // Search box, search button, filter, list, class text: the order Tab walks them.
    QList<QWidget*> TabOrder() const;
    // The list's column widths and the split between list and class text, as the user left them.
    // `paneWidth` bounds the name column.
    void RestoreLayout(QSettings& ini, int paneWidth);
    void StoreLayout(QSettings& ini) const;

signals:
    // 搜索, or Enter in the search box.
    void SearchRequested();
    // "只看缺备注的表" switched.
    void FilterToggled();
    // A click or a list key on a node: the focused table is to be shown.
    void TableActivated();
    // A double click, Enter or F2 on a node: its remark is to be edited.
    void RemarkRequested();
    // "关系图" of the list's menu, on the focused node.
    void DiagramRequested();

private:
    void BuildWidgets();
    void ShowListMenu(const QPoint& at);
    std::optional<TRemarkCoverage> ReadCoverage();
    void ShowCoverage(const TRemarkCoverage& coverage);
    // Counting the remarks of every column takes longer than listing the tables of a large file,
    // so a list without the filter is shown first and counted on a thread of its own; the answer
    // is shown only if it still belongs to the list on screen.
    void CountCoverageInBackground();
    void CoverageCounted(const TTaskResult<TRemarkCoverage>& counted);
    // A count still running is not shown: the list it was for has been replaced.
    void ForgetCoverageRequests();
    // The groups below the database node, filled with what matches `search`.
    void FillGroups(const QString& search, const QStringList& sequences, const QList<TTableInfo>& tables);

    TDM& m_dm;
    QTreeWidgetItem* m_dbNode = nullptr;
    quint64 m_coverageRequest = 0;  // the count asked for last, started once the list is painted
    TBackgroundTask m_coverageTask{QThread::LowPriority};

    QLineEdit* edtTableName = nullptr;
    QCheckBox* chkLackRemark = nullptr;
    QTreeWidget* tlistTable = nullptr;
    QPlainTextEdit* memTableAsText = nullptr;
    QSplitter* Splitter2 = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblCoverage = nullptr;
};
