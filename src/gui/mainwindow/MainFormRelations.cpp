// The main window's relation commands: "关系图" (tool button, table list menu, Ctrl+R) opens the
// diagram window on the selected table, and a click in the diagram selects the table in the
// list; the grid's menu adds a relation from the current column or removes one the user added.
#include "mainwindow/ColumnEditorPane.h"
#include "mainwindow/MainForm.h"
#include "relations/AddRelationDlg.h"
#include "relations/RelationDiagram.h"
#include "relations/Relations.h"
#include "shell/MsgBox.h"
#include "store/DM.h"

#include <QAction>
#include <QMenu>
#include <QSqlDatabase>

void TMainForm::ShowGridRelationMenu(const QPoint& globalPos)
{
    const QString table = SelectedTable();
    const QString column = m_editor->CurrentColumnName();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopupFieldGrid"));
    QAction* add = menu.addAction(QStringLiteral("添加关系…"));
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
        QAction* remove = menu.addAction(QStringLiteral("删除关系 → %1.%2").arg(r.RefTableName, r.RefFieldNames.constFirst()));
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
    RunCommand(this, [this] {
        if (!CheckFileOpen())
            return;
        if (!m_diagram) {
            m_diagram = new TfrmRelationDiagram(m_dm, this);
            connect(m_diagram, &TfrmRelationDiagram::TableClicked, this, [this](const QString& table) { SelectListedTable(table); });
        }
        // Without a selected table the whole database is the useful picture.
        if (SelectedTable().isEmpty())
            m_diagram->ShowWholeDatabase();
        else
            m_diagram->ShowTable(SelectedTable());
        m_diagram->show();
        m_diagram->raise();
        m_diagram->activateWindow();
    });
}
