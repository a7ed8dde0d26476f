// The main window's relation commands: "关系图" (tool button, table list menu, Ctrl+R) opens the
// diagram window on the selected table, and a click in the diagram selects the table in the
// list; the grid's menu adds a relation from the current column, removes one the user added,
// rejects a link inferred from its name or takes the rejection back.
#include "mainwindow/ColumnEditorPane.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ObjectDetailsPane.h"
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
    // The column's own relations can be removed, its inferred links rejected, its rejections taken back.
    QList<TRelation> own;
    if (!table.isEmpty() && !column.isEmpty()) {
        QSqlDatabase db = m_dm.Database();
        for (const TRelation& r : ReadRelations(db, ReadSchemaModel(db)) + ReadRejectedRelations(db))
            if (r.Kind != TRelationKind::Declared && r.TableName == table && r.FieldNames == QStringList{column})
                own << r;
    }
    QList<QAction*> choices;
    for (const TRelation& r : own) {
        const char* text = r.Kind == TRelationKind::User       ? "删除关系 → %1.%2"
                           : r.Kind == TRelationKind::Inferred ? "否决推断的关系 → %1.%2"
                                                               : "撤销否决 → %1.%2";
        const char* name = r.Kind == TRelationKind::User       ? "actRemoveRelation"
                           : r.Kind == TRelationKind::Inferred ? "actRejectRelation"
                                                               : "actUnrejectRelation";
        QAction* action = menu.addAction(QString::fromUtf8(text).arg(r.RefTableName, r.RefFieldNames.constFirst()));
        action->setObjectName(QString::fromUtf8(name));
        choices << action;
    }
    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    bool changed = false;
    if (chosen == add) {
        changed = ShowAddRelationDlg(this, m_dm, table, column);
    } else if (const qsizetype i = choices.indexOf(chosen); i >= 0) {
        const TRelation& r = own.at(i);
        const auto call = r.Kind == TRelationKind::User       ? &RemoveUserRelation
                          : r.Kind == TRelationKind::Inferred ? &RejectInferredRelation
                                                              : &UnrejectRelation;
        call(m_dm.Database(), r.TableName, r.FieldNames.constFirst(), r.RefTableName, r.RefFieldNames.constFirst());
        changed = true;
    }
    if (!changed)
        return;
    // The details under the grid list the table's relations.
    m_details->ForgetRelations();
    m_details->ShowTable(table);
    if (m_diagram && m_diagram->isVisible())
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
