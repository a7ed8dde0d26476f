/*
 * Builds the dialog that makes a write-back script for one connection profile, shows it read-only,
 * and lets it be copied, saved or run. The making runs on the background task m_maker.
 * btnMakeClick starts it with copies of the current settings, MakeFinished stores the plan, the
 * error and the rendered script, and ShowPlan sets the text, the count label and the buttons from
 * m_plan and m_makeError alone. Changing the profile or the blank-clearing option drops the plan
 * unless a making is pending. Closing or destroying the dialog stops a pending making first, and
 * running the plan ends by making the script again.
 */
#include "writeback/WriteBackDlg.h"

#include "shell/AppInfo.h"
#include "shell/FileDlg.h"
#include "shell/MsgBox.h"
#include "shell/OutputFile.h"
#include "shell/UiLook.h"
#include "sync/ProgressDlg.h"
#include "sync/SyncTarget.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Formats host and port for the label and the confirmation. An empty server shows as localhost and
// a zero port as 3306, so a profile with no server and port 0 reads "localhost:3306".
QString serverText(const TDBConnectConfig& c)
{
    return QStringLiteral("%1:%2").arg(c.Server.isEmpty() ? QStringLiteral("localhost") : c.Server,
                                       QString::number(c.Port == 0 ? 3306 : c.Port));
}

// The statements behind the progress dialog, then the synchronisation that logs them. A statement
// in progress is never cut off: cancelling stops before the next one.
TProgressJob writeBackJob(const TDBConnectConfig& config, const TDbInfo& info, const TWriteBackPlan& plan)
{
    TProgressJob job;
    // The lambda holds its own copies of the configuration, the file record and the plan, so the
    // job reads neither the dialog nor m_plan while it runs.
    job.run = [config, info, plan](const TSyncReport& report, const TSyncCancelled& cancelled, TServerBreaker*) {
        return WriteBackAsSyncResult(ApplyWriteBack(config, info, plan, report, cancelled));
    };
    // These are the texts the progress dialog shows for running, success, failure, cancellation,
    // the cancel question and the wait after a cancel.
    job.running = QStringLiteral("正在回写...");
    job.succeeded = QStringLiteral("回写完成");
    job.failed = QStringLiteral("回写失败");
    job.cancelled = QStringLiteral("回写已取消");
    job.cancelQuestion = QStringLiteral("是否取消回写? 已执行的语句不会撤销。(Y/N)");
    job.cancelling = QStringLiteral("正在取消, 当前语句完成后停止...");
    return job;
}
} // namespace

// Lays the widgets out top to bottom (profile row, count label, script, button row), wires them,
// then fills the profile list and selects one. DbInfoRec is a copy of the record passed in.
TfrmWriteBack::TfrmWriteBack(const TDbInfo& dbInfo, QWidget* parent) : QDialog(parent), DbInfoRec(dbInfo)
{
    setObjectName(QStringLiteral("frmWriteBack"));
    setWindowTitle(QStringLiteral("回写备注到数据库"));
    setFont(UiFont(TUiFontFamily::YaHei, 12));
    resize(900, 620);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("数据连接(&P):"), this);
    cboProfile = new QComboBox(this);
    cboProfile->setObjectName(QStringLiteral("cboProfile"));
    cboProfile->setMinimumWidth(320);
    caption->setBuddy(cboProfile);
    chkClearBlank = new QCheckBox(QStringLiteral("空白备注清除服务器上的注释(&B)"), this);
    chkClearBlank->setObjectName(QStringLiteral("chkClearBlank"));
    btnMake = new QPushButton(QStringLiteral("生成脚本(&G)"), this);
    btnMake->setObjectName(QStringLiteral("btnMake"));
    top->addWidget(caption);
    top->addWidget(cboProfile, 1);
    top->addWidget(chkClearBlank);
    top->addWidget(btnMake);
    layout->addLayout(top);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setTextFormat(Qt::PlainText);
    lblCount->setWordWrap(true);
    layout->addWidget(lblCount);

    memScript = new QPlainTextEdit(this);
    memScript->setObjectName(QStringLiteral("memScript"));
    memScript->setReadOnly(true);
    // Long statements scroll sideways instead of wrapping, so each one stays on one line.
    memScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The statements line up by their blanks.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Keeps the system fixed font but never lets it drop below 10 points.
    fixed.setPointSize(qMax(fixed.pointSize(), 10));
    memScript->setFont(fixed);
    layout->addWidget(memScript, 1);

    auto* buttons = new QHBoxLayout;
    btnCopy = new QPushButton(QStringLiteral("复制(&C)"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnSave = new QPushButton(QStringLiteral("保存(&S)..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnApply = new QPushButton(QStringLiteral("执行(&E)"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, pressing Enter in the dialog does not press Copy, Save, Execute or
    // Close.
    for (QPushButton* b : {btnCopy, btnSave, btnApply, btnClose})
        b->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnMake, &QPushButton::clicked, this, &TfrmWriteBack::btnMakeClick);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmWriteBack::btnCopyClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmWriteBack::btnSaveClick);
    connect(btnApply, &QPushButton::clicked, this, &TfrmWriteBack::btnApplyClick);
    // Close goes through reject, so it stops a pending making just as Esc does.
    connect(btnClose, &QPushButton::clicked, this, &TfrmWriteBack::reject);
    // A script made for one profile says nothing about another.
    connect(cboProfile, &QComboBox::currentIndexChanged, this, [this] {
        // While a script is being made, the state is left alone: starting the making already
        // cleared the plan, and the making keeps the configuration it was started with.
        if (!m_maker.IsPending()) {
            m_plan.reset();
            ShowPlan();
        }
    });
    // The option changes what the script contains, so the old plan is dropped the same way.
    connect(chkClearBlank, &QCheckBox::toggled, this, [this] {
        if (!m_maker.IsPending()) {
            m_plan.reset();
            ShowPlan();
        }
    });

    // The profiles as the connection dialog shows them; the file's database chooses the first.
    m_profiles = ReadProfilesFile(AppInfo().DbSourcesFile()).profiles;
    // A file with no profiles still leaves one default profile, so the combo box always has an
    // item and index 0 is valid.
    if (m_profiles.isEmpty())
        m_profiles << NewDefaultProfile(QStringLiteral("缺省"));
    for (const TDBConfigForXML& p : std::as_const(m_profiles))
        cboProfile->addItem(QStringLiteral("%1  (%2 @ %3)").arg(p.Alias, p.DBName, serverText(p.ToConnectConfig())));
    // The choice made from the file's FormDB and its last synchronised profile is clamped to 0, so
    // a negative result selects the first profile.
    cboProfile->setCurrentIndex(
        int(std::max<qsizetype>(0, PreselectedProfile(m_profiles, DbInfoRec.FormDB, LastSyncProfile(DbInfoRec.FilePath)))));
    // With no plan and no error yet, this shows the hint to press 生成脚本 and leaves Copy, Save and
    // Execute disabled.
    ShowPlan();
}

// Stops and waits for a pending making before the members it reports to are destroyed.
TfrmWriteBack::~TfrmWriteBack() { StopMaking(); }

void TfrmWriteBack::showEvent(QShowEvent* event)
{
    // Only a show the program asks for, not a spontaneous one from the window system, starts a
    // making. It also needs neither a plan nor a pending making, so restoring the window does not
    // make the script again.
    QDialog::showEvent(event);
    // The script of the preselected profile is made at once: reviewing it is why the window opens.
    if (!event->spontaneous() && !m_plan && !m_maker.IsPending())
        btnMakeClick();
}

void TfrmWriteBack::reject()
{
    // Stopping before the base reject means the dialog never closes with a making still running.
    StopMaking();
    QDialog::reject();
}

TDBConnectConfig TfrmWriteBack::SelectedConfig() const
{
    // An index outside the profile list, such as -1, yields a default-constructed configuration.
    const int i = cboProfile->currentIndex();
    return i >= 0 && i < m_profiles.size() ? m_profiles.at(i).ToConnectConfig() : TDBConnectConfig{};
}

// Toggles between two actions. With a making pending, the same button cancels it and clears the
// shown state; otherwise it starts a new making for the selected profile and option.
void TfrmWriteBack::btnMakeClick()
{
    if (m_maker.IsPending()) {
        // The button reads 取消 while a script is being made.
        StopMaking();
        m_plan.reset();
        ShowPlan();
        lblCount->setText(QStringLiteral("已取消。"));
        return;
    }
    // The configuration and options are read here on the GUI thread; the work lambda gets copies
    // and never touches the dialog.
    const TDBConnectConfig config = SelectedConfig();
    TWriteBackOptions options;
    options.clearBlank = chkClearBlank->isChecked();
    m_plan.reset();
    m_makeError.clear();
    // A server that stops answering is cut off by the breaker when the making is cancelled.
    const auto breaker = std::make_shared<TServerBreaker>();
    const QString file = DbInfoRec.FilePath;
    // The first function makes the plan from the copies. The second hands its result to
    // MakeFinished. The third breaks the server call through the shared breaker.
    m_maker.Start<TWriteBackPlan>([config, options, breaker, file] { return MakeWriteBackPlan(config, file, options, breaker.get()); },
                                  [this](const TTaskResult<TWriteBackPlan>& made) { MakeFinished(made); },
                                  [breaker] { breaker->Break(); });
    btnMake->setText(QStringLiteral("取消(&G)"));
    lblCount->setText(QStringLiteral("%1  (%2 的数据库 %3)")
                          .arg(QString::fromUtf8(WriteBackText::Reading), serverText(config), config.DBName));
    // The old script is cleared and the buttons that act on it are disabled at once. ShowPlan is
    // not called, so the label keeps the reading message until MakeFinished.
    memScript->clear();
    for (QPushButton* b : {btnCopy, btnSave, btnApply})
        b->setEnabled(false);
}

// Stores the plan and the error as delivered; either may be empty.
void TfrmWriteBack::MakeFinished(const TTaskResult<TWriteBackPlan>& made)
{
    btnMake->setText(QStringLiteral("生成脚本(&G)"));
    m_plan = made.value;
    m_makeError = made.error;
    // The script is rendered once, stamped with the current time and a header naming the selected
    // profile's alias and the comment file, so display, copy and save all use the same text.
    if (m_plan)
        m_script = m_plan->Script(QDateTime::currentDateTime(),
                                  QStringLiteral("zorlin 回写备注到数据库 (数据连接 %1, 注释文件 %2)")
                                      .arg(cboProfile->currentIndex() >= 0 ? m_profiles.at(cboProfile->currentIndex()).Alias : QString(),
                                           QDir::toNativeSeparators(DbInfoRec.FilePath)));
    ShowPlan();
}

void TfrmWriteBack::StopMaking()
{
    // With nothing pending there is nothing to wait for, and the button text is already right.
    if (!m_maker.IsPending())
        return;
    // The making only reads and reports nothing more: its server call is cut off and waited for.
    m_maker.Drop();
    // Wait blocks the GUI thread until the cut-off call returns, so the wait cursor shows for that
    // time.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_maker.Wait();
    QApplication::restoreOverrideCursor();
    // Restores the label that btnMakeClick changed to 取消.
    btnMake->setText(QStringLiteral("生成脚本(&G)"));
}

// Sets the script view, the label and the buttons from m_plan and m_makeError only. For example, a
// plan with 3 statements and 2 notes shows its Summary plus "; 未回写 2 项 (见脚本开头)". A plan with no
// statements and no notes shows its Summary plus "。" and the WriteBackText::Nothing text.
void TfrmWriteBack::ShowPlan()
{
    if (!m_plan) {
        memScript->clear();
        for (QPushButton* b : {btnCopy, btnSave, btnApply})
            b->setEnabled(false);
        lblCount->setText(m_makeError.isEmpty() ? QStringLiteral("选择数据连接后按“生成脚本”。")
                                                : QStringLiteral("生成脚本失败: ") + m_makeError);
        return;
    }
    memScript->setPlainText(m_script);
    QString count = m_plan->Summary();
    if (!m_plan->notes.isEmpty())
        count += QStringLiteral("; 未回写 %1 项 (见脚本开头)").arg(m_plan->notes.size());
    if (m_plan->statements.isEmpty())
        count += m_plan->notes.isEmpty() ? QStringLiteral("。") + QString::fromUtf8(WriteBackText::Nothing)
                                         : QStringLiteral("。没有可执行的语句。");
    lblCount->setText(count);
    // Copy and Save stay available even with no statements, since the script still lists the
    // notes; Execute needs at least one statement.
    btnCopy->setEnabled(true);
    btnSave->setEnabled(true);
    btnApply->setEnabled(!m_plan->statements.isEmpty());
}

void TfrmWriteBack::btnCopyClick()
{
    // Copies the script rendered in MakeFinished, not a fresh rendering.
    if (m_plan)
        QApplication::clipboard()->setText(m_script);
}

void TfrmWriteBack::btnSaveClick()
{
    // The whole save runs inside RunCommand with the dialog as parent. A missing plan or a
    // cancelled file dialog just returns.
    RunCommand(this, [this] {
        if (!m_plan)
            return;
        TFileDlgOptions o;
        o.title = QStringLiteral("保存回写脚本");
        o.filter = QStringLiteral("SQL 脚本(*.sql)");
        o.defaultSuffix = QStringLiteral("sql");
        // For database "sales", the proposed name is "sales_回写备注.sql".
        o.proposedName = m_plan->database + QStringLiteral("_回写备注.sql");
        o.confirmOverwrite = true;
        o.save = true;
        const std::optional<QString> path = ExecFileDialog(this, o);
        if (!path)
            return;
        // The chosen path goes to CheckOutputTarget together with the comment file's path before
        // the script is written as UTF-8.
        CheckOutputTarget(*path, DbInfoRec.FilePath);
        SaveOutputFile(*path, m_script.toUtf8(), TPipeWait::FailWithoutReader);
        // The saved path is appended to the current count text rather than replacing it.
        lblCount->setText(lblCount->text() + QStringLiteral("  已保存到 ") + QDir::toNativeSeparators(*path));
    });
}

void TfrmWriteBack::btnApplyClick()
{
    RunCommand(this, [this] {
        // Nothing runs without a plan that has statements.
        if (!m_plan || m_plan->statements.isEmpty())
            return;
        const TDBConnectConfig config = SelectedConfig();
        const QString question =
            QStringLiteral("将在服务器 [%1] 的数据库 [%2] 上执行 %3 条 ALTER TABLE 语句 (%4), 然后重新同步注释文件。是否执行?(Y/N)")
                .arg(serverText(config), m_plan->database)
                .arg(m_plan->statements.size())
                .arg(m_plan->Summary());
        // Any answer but Yes leaves the server untouched.
        if (ShowQuestionBox(this, question) != mrYes)
            return;
        // The job receives its own copy of the plan, so making the script again afterwards does
        // not change what ran.
        ShowProgressDlg(config, DbInfoRec, writeBackJob(config, DbInfoRec, *m_plan), this);
        // m_applied is set once the progress dialog returns, and ShowWriteBackDlg reports it.
        m_applied = true;
        // What is left to do (nothing, or what was not written) is shown anew.
        btnMakeClick();
    });
}

bool ShowWriteBackDlg(const TDbInfo& dbInfo, QWidget* parent)
{
    // Runs modally; the return value ignores how the dialog was closed and reports only Applied.
    TfrmWriteBack dlg(dbInfo, parent);
    dlg.exec();
    return dlg.Applied();
}
