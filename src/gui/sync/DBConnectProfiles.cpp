// The connection dialog's profiles: the tree, the fields they fill, their unsaved edits and the
// buttons 添加, 删除 and 保存.
#include "sync/DBConnectDlg.h"

#include "shell/MsgBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

TProfileList TDBConnectDlg::ListedProfiles() const
{
    TProfileList list;
    for (int i = 0; i < m_rootNode->childCount(); ++i)
        list << *ProfileOf(m_rootNode->child(i));
    return list;
}

TDBConfigForXML* TDBConnectDlg::ProfileOf(QTreeWidgetItem* node) const
{
    if (!node || node == m_rootNode)
        return nullptr;
    return reinterpret_cast<TDBConfigForXML*>(node->data(0, Qt::UserRole).value<quintptr>());
}

QTreeWidgetItem* TDBConnectDlg::AddProfileNode(std::unique_ptr<TDBConfigForXML> profile)
{
    auto* node = new QTreeWidgetItem(m_rootNode, {profile->Alias});
    node->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
    node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(profile.get())));
    m_profileList.push_back(std::move(profile));
    return node;
}

QTreeWidgetItem* TDBConnectDlg::SelectedProfileNode() const
{
    QTreeWidgetItem* node = cxTreeView1->currentItem();
    return ProfileOf(node) ? node : nullptr;
}

void TDBConnectDlg::cxTreeView1Change(QTreeWidgetItem* node, QTreeWidgetItem* previous)
{
    if (!node)
        return;
    // The root only hides the fields; what they hold stays for the profile they came from.
    if (node == m_rootNode) {
        GroupBox1->hide();
        Label1->show();
        return;
    }
    if (node != m_editedNode && !ConfirmUnsavedEdits()) {
        // Back to where the user was, without asking again; once the click that moved the
        // selection has been handled, or it would select the clicked node after all.
        const bool fromRoot = previous == m_rootNode;
        QTimer::singleShot(0, this, [this, fromRoot] {
            QTreeWidgetItem* back = fromRoot ? m_rootNode : m_editedNode;
            if (!back)
                return;
            const QSignalBlocker quiet(cxTreeView1);
            cxTreeView1->setCurrentItem(back);
        });
        return;
    }
    GroupBox1->show();
    Label1->hide();
    if (node != m_editedNode) {
        m_editedNode = node;
        ProfileToEdits(node);
    }
}

bool TDBConnectDlg::HasUnsavedEdits() const
{
    const TDBConfigForXML* p = ProfileOf(m_editedNode);
    if (!p)
        return false;
    // Compared as "保存" would store them, so a port typed as "03306" is no change.
    return p->Server != edtHost->text() || p->DBName != edtDBName->text() || p->Port != PortFromText(edtPort->text(), 1433)
        || p->UserName != edtUser->text() || p->Pass != edtPass->text() || p->Alias != edtAlias->text();
}

bool TDBConnectDlg::ConfirmUnsavedEdits()
{
    if (!HasUnsavedEdits())
        return true;
    const QString alias = ProfileOf(m_editedNode)->Alias;
    switch (ShowQuestionBox(this, QStringLiteral("是否保存对数据连接 [%1] 的修改?").arg(alias), TDefaultButton::Cancel, true)) {
    case mrYes:
        if (!SaveEdits(m_editedNode))
            return false;
        UpdateUnsavedMark();
        return true;
    case mrNo:
        ProfileToEdits(m_editedNode);
        return true;
    default:
        return false;
    }
}

void TDBConnectDlg::UpdateUnsavedMark()
{
    const bool unsaved = HasUnsavedEdits();
    lblUnsaved->setVisible(unsaved);
    btnSave->setEnabled(unsaved);
}

void TDBConnectDlg::ProfileToEdits(QTreeWidgetItem* node)
{
    const TDBConfigForXML* p = ProfileOf(node);
    if (!p)
        return;
    edtHost->setText(p->Server);
    edtDBName->setText(p->DBName);
    edtPort->setText(QString::number(p->Port));
    edtUser->setText(p->UserName);
    edtPass->setText(p->Pass);
    edtAlias->setText(p->Alias);
}

void TDBConnectDlg::EditsToConfig()
{
    m_config.Server = edtHost->text();
    m_config.Port = PortFromText(edtPort->text(), 0);
    m_config.DBName = edtDBName->text();
    m_config.UserName = edtUser->text();
    m_config.Pass = edtPass->text();
}

void TDBConnectDlg::EditsToProfile(QTreeWidgetItem* node)
{
    TDBConfigForXML* p = ProfileOf(node);
    if (!p)
        return;
    p->Server = edtHost->text();
    p->DBName = edtDBName->text();
    p->Port = PortFromText(edtPort->text(), 1433);
    p->UserName = edtUser->text();
    p->Pass = edtPass->text();
    p->Alias = edtAlias->text();
    node->setText(0, p->Alias);
}

void TDBConnectDlg::AddProfile(const QString& alias)
{
    QTreeWidgetItem* node = AddProfileNode(std::make_unique<TDBConfigForXML>(NewDefaultProfile(alias)));
    cxTreeView1->setCurrentItem(node);
}

void TDBConnectDlg::btnDelClick()
{
    QTreeWidgetItem* node = cxTreeView1->currentItem();
    if (!node)
        return;
    if (node == m_rootNode) {
        ShowInfoBox(this, QStringLiteral("请删掉需要删掉的数据连接!"));
        return;
    }
    if (m_rootNode->childCount() <= 1) {
        ShowInfoBox(this, QStringLiteral("必须保留一个数据连接!"));
        return;
    }
    const TDBConfigForXML* profile = ProfileOf(node);
    // Its edits go with it, unasked.
    if (node == m_editedNode)
        m_editedNode = nullptr;
    delete node;  // the tree makes a neighbour current, which fills the edits
    if (QTreeWidgetItem* current = cxTreeView1->currentItem())
        current->setSelected(true);
    std::erase_if(m_profileList, [profile](const auto& p) { return p.get() == profile; });
}

void TDBConnectDlg::btnSaveClick()
{
    if (QTreeWidgetItem* node = SelectedProfileNode())
        SaveEdits(node);
    UpdateUnsavedMark();
}

bool TDBConnectDlg::SaveEdits(QTreeWidgetItem* node)
{
    // The profiles are written when the dialog closes; a value the file cannot hold, or one that
    // would make the file larger than the program reads back, is refused now, while it can be
    // mended, and the profile keeps its saved values.
    TDBConfigForXML* profile = ProfileOf(node);
    if (!profile)
        return true;
    const TDBConfigForXML saved = *profile;
    EditsToProfile(node);
    QString problem = ProfileValueProblem(*profile);
    const bool valueProblem = !problem.isEmpty();
    try {
        if (!valueProblem)
            CheckProfilesFit(ListedProfiles());
    } catch (const ZorlinError& e) {
        problem = e.text();
    }
    if (problem.isEmpty())
        return true;
    *profile = saved;
    node->setText(0, profile->Alias);
    if (valueProblem)
        ShowInfoBox(this, problem);
    else
        ShowErrorBox(this, problem);
    return false;
}

void TDBConnectDlg::SpeedButton1Click()
{
    if (!ConfirmUnsavedEdits())
        return;
    TProfileList list = ListedProfiles();
    list << NewDefaultProfile(QStringLiteral("newdb"));
    CheckProfilesFit(list);
    AddProfile(QStringLiteral("newdb"));
}
