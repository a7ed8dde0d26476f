// The main window's relation commands: "关系图" (tool button, table list menu, Ctrl+R) opens the
// diagram window on the selected table; the grid's menu adds a relation from the current column
// or removes one the user added.
#include "mainwindow/FieldGrid.h"
#include "mainwindow/MainForm.h"
#include "relations/AddRelationDlg.h"
#include "relations/RelationDiagram.h"
#include "relations/Relations.h"
#include "shell/MsgBox.h"
#include "store/DM.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSqlDatabase>
#include <QTreeWidget>

namespace {
QString tr8(const char* text) { return QString::fromUtf8(text); }
} // namespace

void TMainForm::InstallRelationCommands()
{
    // Ctrl+R is the key of the tool button's action (see BuildMenuBar).
    tlistTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlistTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* node = tlistTable->itemAt(at);
        if (!node)
            return;
        if (node != tlistTable->currentItem()) {
            tlistTable->setCurrentItem(node);
            tlistTableClick();
        }
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("PopupTableList"));
        QAction* diagram = menu.addAction(tr8("关系图"));
        diagram->setObjectName(QStringLiteral("actTableDiagram"));
        if (menu.exec(tlistTable->viewport()->mapToGlobal(at)) == diagram)
            RunCommand(this, [this] { btnDiagramClick(); });
    });

    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { RunCommand(this, [this, at] { ShowGridRelationMenu(cxGrid1->viewport()->mapToGlobal(at)); }); });
}

QString TMainForm::CurrentGridColumnName() const
{
    const QModelIndex current = cxGrid1->currentIndex();
    if (!current.isValid())
        return {};
    return m_dm.qryForField()->Value(current.row(), QStringLiteral("FieldName")).toString();
}

void TMainForm::ShowGridRelationMenu(const QPoint& globalPos)
{
    const QString table = m_selectedTable;
    const QString column = CurrentGridColumnName();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopupFieldGrid"));
    QAction* add = menu.addAction(tr8("添加关系…"));
    add->setObjectName(QStringLiteral("actAddRelation"));
    add->setEnabled(!table.isEmpty() && !column.isEmpty());
    QList<TRelation> own;
    if (!table.isEmpty() && !column.isEmpty()) {
        for (const TRelation& r : ReadStoredRelations(m_dm.Database()))
            if (r.Kind == TRelationKind::User && r.TableName == table && r.FieldNames == QStringList{column})
                own << r;
    }
    QList<QAction*> removes;
    for (const TRelation& r : own) {
        QAction* remove = menu.addAction(tr8("删除关系 → %1.%2").arg(r.RefTableName, r.RefFieldNames.constFirst()));
        remove->setObjectName(QStringLiteral("actRemoveRelation"));
        removes << remove;
    }
    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    bool changed = false;
    if (chosen == add) {
        changed = ShowAddRelationDlg(this, m_dm, table, column);
    } else if (const qsizetype i = removes.indexOf(chosen); i >= 0) {
        const TRelation& r = own.at(i);
        RemoveUserRelation(m_dm.Database(), r.TableName, r.FieldNames.constFirst(),
                           r.RefTableName, r.RefFieldNames.constFirst());
        changed = true;
    }
    if (changed && m_diagram && m_diagram->isVisible())
        m_diagram->Redraw();
}

void TMainForm::btnDiagramClick()
{
    if (!CheckFileOpen())
        return;
    if (!m_diagram) {
        m_diagram = new TfrmRelationDiagram(m_dm, this);
        connect(m_diagram, &TfrmRelationDiagram::TableClicked, this, [this](const QString& table) { SelectListedTable(table); });
    }
    // Without a selected table the whole database is the useful picture.
    if (m_selectedTable.isEmpty())
        m_diagram->ShowWholeDatabase();
    else
        m_diagram->ShowTable(m_selectedTable);
    m_diagram->show();
    m_diagram->raise();
    m_diagram->activateWindow();
}

void TMainForm::SelectListedTable(const QString& table)
{
    if (!m_dbNode)
        return;
    for (int i = 0; i < m_dbNode->childCount(); ++i) {
        QTreeWidgetItem* node = m_dbNode->child(i);
        if (node->text(0) == table) {
            tlistTable->setCurrentItem(node);
            tlistTable->scrollToItem(node);
            tlistTableClick();
            return;
        }
    }
}
