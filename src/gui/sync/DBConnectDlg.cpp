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
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
const QString kRootCaption = QStringLiteral("数据连接列表");
constexpr int kBusyFrames = 8;
constexpr int kBusyFrameMs = 60;
// The status line under the buttons: room for the result and the server's reason beneath it.
constexpr int kDialogHeight = 306;
constexpr int kStatusTop = 264;
constexpr int kStatusLeft = 50;
constexpr int kStatusHeight = kDialogHeight - kStatusTop - 4;
const QString kTestCaption = QStringLiteral("测试数据库连接(&T)");

// The busy indicator: eight dots on a ring, the darkest one a step further in each frame.
QPixmap BusyFrame(int frame)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kBusyFrames; ++i) {
        const double angle = 2 * M_PI * i / kBusyFrames;
        const int age = (frame - i + kBusyFrames) % kBusyFrames;
        p.setBrush(QColor(40, 90, 160, 255 - age * 28));
        p.drawEllipse(QPointF(16 + 11 * std::sin(angle), 16 - 11 * std::cos(angle)), 3.2, 3.2);
    }
    return pm;
}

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
    Button3 = AddButton(this, "Button3", kTestCaption, {172, 234, 147, 25}, false);
    btnSyn = AddButton(this, "btnSyn", QStringLiteral("开始同步(&Y)"), {325, 234, 93, 25}, false);
    btnClose = AddButton(this, "btnClose", QStringLiteral("关闭(&C)"), {424, 234, 93, 25}, false);
    btnSyn->setEnabled(false);
    btnSave->setEnabled(false);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, kStatusTop + (kStatusHeight - 32) / 2, 32, 32);
    Image1->hide();
    m_busyTimer = new QTimer(this);
    m_busyTimer->setInterval(kBusyFrameMs);
    connect(m_busyTimer, &QTimer::timeout, this, [this] {
        m_busyFrame = (m_busyFrame + 1) % kBusyFrames;
        Image1->setPixmap(BusyFrame(m_busyFrame));
    });

    // A failure's reason can be long (the server names user and host): it wraps, and the dialog
    // grows to show it whole.
    lblValid = new QLabel(this);
    lblValid->setObjectName(QStringLiteral("lblValid"));
    lblValid->setGeometry(kStatusLeft, kStatusTop, width() - kStatusLeft - 12, kStatusHeight);
    lblValid->setTextFormat(Qt::PlainText);
    lblValid->setWordWrap(true);
    lblValid->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblValid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblValid->hide();
    // A test still connecting has no socket to cut yet; the cancellation is repeated until the
    // test has reported.
    m_cancelTimer = new QTimer(this);
    m_cancelTimer->setInterval(100);
    connect(m_cancelTimer, &QTimer::timeout, this, [this] {
        if (m_testThread)
            m_testThread->Cancel();
    });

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

void TDBConnectDlg::edtHostChange()
{
    m_tested = false;
    UpdateStartButton();
    UpdateUnsavedMark();
    // A result belongs to the values it was tested with; a running test keeps its line, and its
    // result will not count.
    if (m_testThread) {
        m_changedDuringTest = true;
    } else if (lblValid->isVisible()) {
        lblValid->hide();
        setFixedSize(width(), kDialogHeight);
    }
}

void TDBConnectDlg::UpdateStartButton()
{
    btnSyn->setEnabled(m_tested && !m_testThread && !edtDBName->text().trimmed().isEmpty());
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

void TDBConnectDlg::SetBusy(bool busy)
{
    Image1->setVisible(busy);
    if (busy) {
        m_busyFrame = 0;
        Image1->setPixmap(BusyFrame(0));
        m_busyTimer->start();
    } else {
        m_busyTimer->stop();
    }
}

void TDBConnectDlg::Button3Click()
{
    // While a test runs the button cancels it.
    if (m_testThread) {
        CancelTest();
        return;
    }
    if (!SelectedProfileNode()) {
        ShowInfoBox(this, QStringLiteral("请选择一个数据连接."));
        return;
    }
    EditsToConfig();
    SetBusy(true);
    ShowStatus(QStringLiteral("正在连接数据库..."));
    m_tested = false;
    m_changedDuringTest = false;
    m_testCancelled = false;
    btnSyn->setEnabled(false);
    btnClose->setEnabled(false);
    Button3->setText(QStringLiteral("取消测试(&T)"));
    StartDBTest(m_config, m_testThread, [this](TTestDBThread* thread, TTestDBThread::TResult result) { OnTestResult(thread, result); }, this);
}

void TDBConnectDlg::CancelTest()
{
    if (!m_testThread || m_testCancelled)
        return;
    m_testCancelled = true;
    ShowStatus(QStringLiteral("正在取消测试..."));
    m_testThread->Cancel();
    m_cancelTimer->start();
}

void TDBConnectDlg::ShowStatus(const QString& text)
{
    lblValid->setText(text);
    // The dialog grows below the buttons when the text needs more lines than the status line has.
    const int needed = lblValid->heightForWidth(lblValid->width());
    const int height = std::max(kStatusHeight, needed);
    lblValid->resize(lblValid->width(), height);
    setFixedSize(width(), kStatusTop + height + 4);
    Image1->move(Image1->x(), kStatusTop + (height - 32) / 2);
    lblValid->show();
}

void TDBConnectDlg::OnTestResult(TTestDBThread* thread, TTestDBThread::TResult result)
{
    m_testThread = nullptr;
    m_cancelTimer->stop();
    SetBusy(false);
    Button3->setText(kTestCaption);
    const bool cancelled = std::exchange(m_testCancelled, false);
    const bool connected = result == TTestDBThread::rcConnected && !cancelled;
    QString text;
    if (cancelled) {
        text = QStringLiteral("已取消测试.");
    } else if (connected) {
        text = QStringLiteral("数据库连接成功!");
        // Without a database there is nothing to synchronise, and the file would lose its name.
        if (edtDBName->text().trimmed().isEmpty())
            text += QStringLiteral(" 请填写数据库.");
    } else {
        text = QStringLiteral("Error:数据库连接失败!");
        // The server's reason on the line below, so that the user knows what to mend.
        const QString reason = thread ? ConnectFailureReason(thread->ErrorText()) : QString();
        if (!reason.isEmpty())
            text += u'\n' + reason;
    }
    ShowStatus(text);
    lblValid->setVisible(!m_changedDuringTest);
    m_tested = connected && !m_changedDuringTest;
    UpdateStartButton();
    btnClose->setEnabled(true);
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
