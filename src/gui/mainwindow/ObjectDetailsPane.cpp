/*
 * Shows, under the column grid, tabs of what a table or view holds besides its columns. ShowTable
 * reads the relations once into m_relations, keeps them until ForgetRelations clears them, and
 * passes the table's objects to ShowTableObjects. That method builds one read-only list per
 * section with sectionList. Every Show first empties the pane with ClearDetails, which also hides
 * it, and shows it again once the new tabs are in place. A view gets a single fixed-font text tab
 * with its definition.
 */
#include "mainwindow/ObjectDetailsPane.h"

#include "mainwindow/FieldGrid.h"
#include "report/ObjectSections.h"
#include "shell/UiLook.h"
#include "store/DM.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {
// Name-like cells stay whole; the cell that holds a definition takes the rest and shows the
// whole text in its tip.
QTreeWidget* sectionList(const TObjectSection& section, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("tvDetails"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegate(new TSingleLineDelegate(list));
    list->setHeaderLabels(section.Captions);
    list->header()->setStretchLastSection(true);
    for (const QStringList& row : section.Rows) {
        // Each cell repeats its whole text as its tip, because the single-line delegate may not
        // show all of it.
        auto* item = new QTreeWidgetItem(list, row);
        for (int c = 0; c < row.size(); ++c)
            item->setToolTip(c, row.at(c));
    }
    // Each column but the last is fitted to its contents plus 12 pixels, up to 320; a 100-pixel
    // column becomes 112 and a 350-pixel one 320. The last column stretches over what is left.
    for (int c = 0; c + 1 < section.Captions.size(); ++c) {
        list->resizeColumnToContents(c);
        list->setColumnWidth(c, qMin(list->columnWidth(c) + 12, 320));
    }
    return list;
}
} // namespace

TObjectDetailsPane::TObjectDetailsPane(TDM& dm, QWidget* parent) : QTabWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PageControlDetails"));
    setDocumentMode(true);
    setFont(UiFont(TUiFontFamily::YaHei, 12));
    setMinimumHeight(90);
}

void TObjectDetailsPane::ClearDetails()
{
    // Without details the grid (or a routine's text) takes the whole height.
    hide();
    // removeTab does not delete the page widget, so each page is deleted here; index 0 is removed
    // until no tab is left.
    while (count() > 0) {
        QWidget* page = widget(0);
        removeTab(0);
        delete page;
    }
}

void TObjectDetailsPane::ShowTable(const QString& table)
{
    QSqlDatabase db = m_dm.Database();
    // The relations are read only when nothing is cached, so browsing from table to table reads
    // them once.
    if (!m_relations)
        m_relations = ReadRelations(db, ReadSchemaModel(db));
    ShowTableObjects(ReadTableObjectsOf(db, table, *m_relations));
}

void TObjectDetailsPane::ShowTableObjects(const TTableObjects& objects)
{
    // The index is taken before ClearDetails removes every tab, so it can be restored afterwards
    // if the new set has that many tabs.
    const int was = currentIndex();
    ClearDetails();
    for (const TObjectSection& section : TableObjectSections(objects)) {
        // A table without the details a synchronisation of this version stores has only its columns.
        QWidget* page = sectionList(section, this);
        addTab(page, QStringLiteral("%1 (%2)").arg(section.Title).arg(section.Rows.size()));
        // A section with no rows still gets its tab, with the count 0 and the tip 无.
        setTabToolTip(count() - 1, section.Rows.isEmpty() ? QStringLiteral("无") : section.Title);
    }
    // Browsing from table to table keeps the tab the user looks at.
    if (was >= 0 && was < count())
        setCurrentIndex(was);
    show();
}

void TObjectDetailsPane::ShowView(const TViewInfo& view)
{
    ClearDetails();
    QString text = view.Definition;
    // A check option is appended unless it is empty or NONE; CASCADED, for example, adds a line
    // "WITH CASCADED CHECK OPTION".
    if (!view.CheckOption.isEmpty() && view.CheckOption != QLatin1String("NONE"))
        text += QStringLiteral("\nWITH %1 CHECK OPTION").arg(view.CheckOption);
    AddTextTab(QStringLiteral("视图定义"), text);
    show();
}

void TObjectDetailsPane::AddTextTab(const QString& title, const QString& text)
{
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memDefinition"));
    memo->setReadOnly(true);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setPlainText(text);
    memo->setTabChangesFocus(true);
    addTab(memo, title);
}
