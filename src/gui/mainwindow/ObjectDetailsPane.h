#pragma once
// Under the column grid: what the shown object holds besides its columns, in tabs — a table's
// options, column details, indexes, constraints and triggers with their counts, a sequence's
// options, a view's definition. Read-only; the rows come from report/ObjectSections.
#include "relations/Relations.h"

#include <QTabWidget>
#include <optional>

class TDM;
struct TTableObjects;
struct TViewInfo;

class TObjectDetailsPane : public QTabWidget {
    Q_OBJECT
public:
    explicit TObjectDetailsPane(TDM& dm, QWidget* parent = nullptr);

    // Reads and shows the details of `table`. Throws ZorlinError when the file cannot be read.
    void ShowTable(const QString& table);
    void ShowTableObjects(const TTableObjects& objects);
    void ShowView(const TViewInfo& view);
    // Nothing shown.
    void ClearDetails();
    // The relations are read once per list and kept; the list was read anew (another file, a
    // synchronisation, a relation added), so they are read again when next needed.
    void ForgetRelations() { m_relations.reset(); }

private:
    void AddTextTab(const QString& title, const QString& text);

    TDM& m_dm;
    std::optional<QList<TRelation>> m_relations;
};
