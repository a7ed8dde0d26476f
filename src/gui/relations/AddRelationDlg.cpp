/*
 * Builds a modal dialog from one read of the database's schema. It pre-selects a referenced table
 * by running relation inference on a copy of that schema, and refills the column list each time
 * the referenced table's text changes. On OK it passes the four names to AddUserRelation. A
 * ZorlinError from there is shown in a message box and the function returns false; returning true
 * means a relation was added.
 */
#include "relations/AddRelationDlg.h"

#include "relations/RelationInference.h"
#include "relations/Relations.h"
#include "shell/MsgBox.h"
#include "store/DM.h"
#include "text/ZorlinError.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>

bool ShowAddRelationDlg(QWidget* parent, TDM& dm, const QString& table, const QString& column)
{
    QSqlDatabase db = dm.Database();
    // This snapshot feeds the table list, the fillColumns lambda and the inference below, so all
    // three see the same schema.
    const TSchemaModel schema = ReadSchemaModel(db);

    QDialog dlg(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dlg.setObjectName(QStringLiteral("frmAddRelation"));
    dlg.setWindowTitle(QStringLiteral("添加关系"));
    auto* form = new QFormLayout(&dlg);
    auto* from = new QLabel(QStringLiteral("%1.%2").arg(table, column), &dlg);
    from->setObjectName(QStringLiteral("lblFromColumn"));
    auto* cboRefTable = new QComboBox(&dlg);
    cboRefTable->setObjectName(QStringLiteral("cboRefTable"));
    // Editable so a table name can be typed; NoInsert keeps typed text out of the list. A typed
    // name matching no table leaves the column list empty.
    cboRefTable->setEditable(true);
    cboRefTable->setInsertPolicy(QComboBox::NoInsert);
    auto* cboRefColumn = new QComboBox(&dlg);
    cboRefColumn->setObjectName(QStringLiteral("cboRefColumn"));
    for (const TSchemaTable& t : schema.Tables)
        cboRefTable->addItem(t.Name);
    form->addRow(QStringLiteral("列:"), from);
    form->addRow(QStringLiteral("引用表:"), cboRefTable);
    form->addRow(QStringLiteral("引用列:"), cboRefColumn);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);

    // Clears the column list, then fills it from the table named by the current text. An unknown
    // name returns with the list empty. When the table has a one-column primary key, that key is
    // selected.
    const auto fillColumns = [&] {
        cboRefColumn->clear();
        const TSchemaTable* t = schema.Find(cboRefTable->currentText());
        if (!t)
            return;
        for (const TSchemaColumn& c : t->Columns)
            cboRefColumn->addItem(c.Name);
        const QString key = t->SinglePrimaryKey();
        if (!key.isEmpty())
            cboRefColumn->setCurrentText(key);
    };
    // Connected only after the tables were added, so adding the first item did not fill the
    // columns; the explicit call after the inference covers that.
    QObject::connect(cboRefTable, &QComboBox::currentTextChanged, &dlg, fillColumns);
    // Propose the table the column's name points to, when it points anywhere.
    TSchemaModel lone = schema;
    for (TSchemaTable& t : lone.Tables)
        if (t.Name == table)
            t.Columns = {TSchemaColumn{column, {}, false}};
    for (const TRelation& r : InferRelations(lone, {}))
        if (r.TableName == table)
            cboRefTable->setCurrentText(r.RefTableName);
    fillColumns();

    if (dlg.exec() != QDialog::Accepted)
        return false;
    try {
        // Throws ZorlinError when the relation is refused.
        AddUserRelation(db, table, column, cboRefTable->currentText(), cboRefColumn->currentText());
    } catch (const ZorlinError& e) {
        ShowInfoBox(parent, e.text());
        return false;
    }
    return true;
}
