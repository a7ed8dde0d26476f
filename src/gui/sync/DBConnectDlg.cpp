// The connection dialog's construction, its ways in and out, and the start of the synchronisation;
// the profiles are edited in DBConnectProfiles.cpp, the connection test runs from DBConnectTest.cpp.
#include "sync/DBConnectDlg.h"

#include "shell/AppInfo.h"
#include "shell/MsgBox.h"
#include "sync/TestDBThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

namespace {
const QString kRootCaption = QStringLiteral("数据连接列表");

QLineEdit* AddEdit(QWidget* parent, const char* name, const QString& label, int x, int y, int width, QPoint labelAt = {})
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(x, y, width, 21);
    auto* caption = new QLabel(label, parent);
    if (labelAt.isNull()) {
        caption->setGeometry(4, y, x - 6, 21);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        caption->move(labelAt);
    }
    caption->setBuddy(edit);
    return edit;
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, QRect geometry, bool flat)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // No button is the dialog's default, so Enter in a field ends nothing; Enter or Space on the
    // button that has the focus presses that one.
    button->setAutoDefault(true);
    button->setDefault(false);
    button->setFlat(flat);
    return button;
}
} // namespace

TDBConnectDlg::TDBConnectDlg(QWidget* parent, const TSyncTarget* target)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    if (target)
        m_target = *target;
    setObjectName(QStringLiteral("DBConnectDlg"));
    setWindowTitle(QStringLiteral("同步参数"));
    setFont(QFont(QStringLiteral("微软雅黑"), 9));
    setFixedSize(536, kDialogHeight);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 536, 225);

    cxTreeView1 = new QTreeWidget(Panel1);
    cxTreeView1->setObjectName(QStringLiteral("cxTreeView1"));
    cxTreeView1->setGeometry(0, 0, 144, 225);
    cxTreeView1->setHeaderHidden(true);
    cxTreeView1->setColumnCount(1);
    cxTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);

    Label1 = new QLabel(QStringLiteral("请选择左边的数据连接."), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(176, 32);
    Label1->adjustSize();
    Label1->hide();

    GroupBox1 = new QGroupBox(QStringLiteral("数据库连接信息"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(144, 0, 536 - 144, 225);
    edtAlias = AddEdit(GroupBox1, "edtAlias", QStringLiteral("别名："), 82, 24, 121);
    edtHost = AddEdit(GroupBox1, "edtHost", QStringLiteral("服务器："), 82, 56, 121);
    // Wide enough for every port number, 65535 included.
    edtPort = AddEdit(GroupBox1, "edtPort", QStringLiteral("端口："), 242, 56, 58, QPoint(206, 56));
    edtDBName = AddEdit(GroupBox1, "edtDBName", QStringLiteral("数据库："), 82, 92, 121);
    edtUser = AddEdit(GroupBox1, "edtUser", QStringLiteral("用户名："), 82, 128, 121);
    edtPass = AddEdit(GroupBox1, "edtPass", QStringLiteral("密码："), 82, 165, 121);
    // Masked, as anyone behind the user could read it; the profiles file is not changed by this.
    edtPass->setEchoMode(QLineEdit::Password);
    edtAlias->setMaxLength(kMaxProfileAliasChars);
    edtHost->setMaxLength(kMaxProfileServerChars);
    edtDBName->setMaxLength(kMaxProfileDBNameChars);
    edtUser->setMaxLength(kMaxProfileUserNameChars);
    edtPass->setMaxLength(kMaxProfilePassChars);
    chkShowPass = new QCheckBox(QStringLiteral("显示密码"), GroupBox1);
    chkShowPass->setObjectName(QStringLiteral("chkShowPass"));
    chkShowPass->setGeometry(212, 165, 110, 21);
    connect(chkShowPass, &QCheckBox::toggled, this,
            [this](bool shown) { edtPass->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    // Edits stay in the fields until "保存" (or "开始同步") puts them into the profile.
    lblUnsaved = new QLabel(QStringLiteral("● 未保存"), GroupBox1);
    lblUnsaved->setObjectName(QStringLiteral("lblUnsaved"));
    lblUnsaved->setGeometry(212, 24, 110, 21);
    lblUnsaved->setStyleSheet(QStringLiteral("color: #b04a00;"));
    lblUnsaved->hide();

    SpeedButton1 = AddButton(this, "SpeedButton1", QStringLiteral("添加(&A)"), {3, 234, 52, 25}, true);
    btnDel = AddButton(this, "btnDel", QStringLiteral("删除(&D)"), {57, 234, 52, 25}, true);
    btnSave = AddButton(this, "btnSave", QStringLiteral("保存(&S)"), {111, 234, 52, 25}, true);
    Button3 = AddButton(this, "Button3", TestCaption(), {172, 234, 147, 25}, false);
    btnSyn = AddButton(this, "btnSyn", QStringLiteral("开始同步(&Y)"), {325, 234, 93, 25}, false);
    btnClose = AddButton(this, "btnClose", QStringLiteral("关闭(&C)"), {424, 234, 93, 25}, false);
    btnSyn->setEnabled(false);
    btnSave->setEnabled(false);

    BuildStatusLine();

    // The profiles on the left, then the form as it reads, top to bottom and left to right, then
    // the buttons as they stand.
    const QList<QWidget*> order = {cxTreeView1, edtAlias, edtHost, edtPort, edtDBName, edtUser, edtPass, chkShowPass,
                                   SpeedButton1, btnDel, btnSave, Button3, btnSyn, btnClose};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(cxTreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { cxTreeView1Change(current, previous); });
    for (QLineEdit* edit : {edtAlias, edtHost, edtPort, edtDBName, edtUser, edtPass})
        connect(edit, &QLineEdit::textChanged, this, [this] { edtHostChange(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { SpeedButton1Click(); }); });
    connect(btnDel, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { btnDelClick(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { btnSaveClick(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { Button3Click(); }); });
    connect(btnSyn, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { btnSynClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TDBConnectDlg::~TDBConnectDlg() = default;

void TDBConnectDlg::done(int result)
{
    // "开始同步" has put the edits into their profile already; any other way out asks first.
    if (result != Accepted && m_shown && !ConfirmUnsavedEdits())
        return;
    // The profiles are written when the dialog closes, however it closes (关闭, 开始同步, Esc, the
    // window manager), while the dialog can still own the error box of a failed write.
    RunCommand(this, [this] { FormDestroy(); });
    QDialog::done(result);
}

void TDBConnectDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TDBConnectDlg::closeEvent(QCloseEvent* event)
{
    // The window manager may offer a close even without caption buttons; like "关闭", it has to
    // wait for a running test.
    if (m_testThread) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TDBConnectDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape does what "关闭" does, or stops a running test first, as the test button then says;
    // Enter ends nothing, as no button is the default.
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        if (m_testThread)
            CancelTest();
        else
            reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TDBConnectDlg::FormShow()
{
    cxTreeView1->clear();
    m_profileList.clear();
    m_rootNode = new QTreeWidgetItem(cxTreeView1, {kRootCaption});
    m_rootNode->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));

    m_fileRead = ReadProfilesFile(AppInfo().DbSourcesFile());
    const TProfilesRead& read = m_fileRead;
    for (const TDBConfigForXML& p : read.profiles)
        AddProfileNode(std::make_unique<TDBConfigForXML>(p));
    m_fileRead.profiles.clear();
    if (read.status == TProfilesRead::Damaged) {
        // What was read before the damage is shown; the damaged file itself is kept beside the
        // new one when the dialog closes.
        ShowErrorBox(this, read.error + QStringLiteral("\n\n关闭本窗口时, 无法读取的原文件将备份为 %1").arg(QFileInfo(read.backup).fileName()));
        return;
    }
    if (read.status == TProfilesRead::Refused)
        ShowErrorBox(this, read.error + QStringLiteral("\n\n本窗口中对数据连接的修改不会保存。"));
    if (m_rootNode->childCount() > 0) {
        qsizetype first = 0;
        if (m_target) {
            TProfileList profiles;
            for (int i = 0; i < m_rootNode->childCount(); ++i)
                profiles << *ProfileOf(m_rootNode->child(i));
            first = std::max<qsizetype>(0, PreselectedProfile(profiles, m_target->database, LastSyncProfile(m_target->filePath)));
        }
        cxTreeView1->setCurrentItem(m_rootNode->child(int(first)));
    }
    if (m_rootNode->childCount() == 0)
        AddProfile(QStringLiteral("缺省"));
    cxTreeView1->expandAll();
}

void TDBConnectDlg::FormDestroy()
{
    // A dialog that never showed its profiles has nothing to say about the file.
    if (!m_shown || !m_rootNode)
        return;
    // A file that was refused unread is left as it is; the user was told so when the dialog opened.
    if (m_fileRead.status == TProfilesRead::Refused)
        return;
    SaveProfilesOver(AppInfo().DbSourcesFile(), ListedProfiles(), m_fileRead);
}
























void TDBConnectDlg::btnSynClick()
{
    EditsToConfig();
    // A file that documents one database is not filled from another without the user's word.
    if (m_target) {
        const QString replaced = ReplacedDatabase(*m_target, m_config.DBName);
        if (!replaced.isEmpty() && ShowQuestionBox(this, ReplaceDatabaseQuestion(replaced, m_config.DBName)) != mrYes)
            return;
    }
    // The values used are kept in the profile they were edited for.
    if (m_editedNode) {
        EditsToProfile(m_editedNode);
        if (m_target)
            RememberSyncProfile(m_target->filePath, ProfileOf(m_editedNode)->Alias);
    }
    accept();
}

bool ShowDBConnectDlg(TDBConnectConfig& config, QWidget* owner, const TSyncTarget* target)
{
    if (!owner)
        owner = QApplication::activeWindow();
    bool accepted = false;
    TDBConnectConfig chosen;
    {
        TDBConnectDlg dlg(owner, target);
        accepted = dlg.exec() == QDialog::Accepted;
        chosen = dlg.Config();
    }
    if (accepted)
        config = chosen;
    return accepted;
}
