#pragma once
// "补全备注…": the suggestions for the blank column remarks of the open file, each with a check
// box (all ticked but the conflicts), its source and how many columns carry it. A suggestion may
// be edited before it is applied, which also settles a conflict. Other comment files and a
// glossary can be added as sources.
#include "remarks/RemarkSuggest.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDM;

class TfrmSuggestRemarks : public QDialog {
    Q_OBJECT
public:
    TfrmSuggestRemarks(TDM& dm, QWidget* parent = nullptr);
    // How many remarks 应用 wrote.
    qsizetype WrittenCount() const { return m_written; }

private:
    void Reload();
    void ShowCount();
    void itemChanged(QTreeWidgetItem* item, int column);
    void btnAddFromClick();
    void btnGlossaryClick();
    void btnApplyClick();

    TDM& m_dm;
    TSuggestOptions m_options;
    QList<TRemarkSuggestion> m_suggestions;
    qsizetype m_written = 0;
    bool m_filling = false;
    QLabel* lblSources = nullptr;
    QLabel* lblSuggestCount = nullptr;
    QTreeWidget* tvSuggestions = nullptr;
    QPushButton* btnApply = nullptr;
};

// Shows the window on the open file; the number of remarks written.
qsizetype ShowSuggestRemarks(QWidget* owner, TDM& dm);
