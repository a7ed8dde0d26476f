#include "sync/ProgressDlg.h"

#include "shell/MsgBox.h"
#include "sync/GetDbStructThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kWidth = 441;
constexpr int kMinHeight = 165;
constexpr int kLeft = 24;
constexpr int kRight = 16;
constexpr int kTextWidth = kWidth - kLeft - kRight;
const QString kNoTable = QStringLiteral("-");

TProgressJob synchronisation()
{
    TProgressJob job;
    job.running = QStringLiteral("正在同步...");
    job.succeeded = QStringLiteral("同步完成");
    job.failed = QStringLiteral("同步失败");
    job.cancelled = QStringLiteral("同步已取消");
    job.cancelQuestion = QStringLiteral("是否取消同步?(Y/N)");
    job.cancelling = QStringLiteral("正在取消, 当前表完成后停止...");
    job.parse = ParseSyncReport;
    return job;
}
} // namespace

TProgressDlg::TProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, QWidget* parent)
    : TProgressDlg(config, dbInfo, synchronisation(), parent)
{
}

TProgressDlg::TProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, TProgressJob job, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Config(config), DbInfoRec(dbInfo),
      m_job(std::move(job))
{
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(m_job.running);
    setFont(QFont(QStringLiteral("微软雅黑"), 9));
    setFixedSize(kWidth, kMinHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kLeft, 10, kRight, 14);
    layout->setSpacing(6);

    auto* summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("pnlSummary"));
    auto* form = new QFormLayout(summary);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(4);
    form->setLabelAlignment(Qt::AlignRight);
    const auto addLine = [&](const char* name, const QString& caption) {
        auto* value = new QLabel(summary);
        value->setObjectName(QLatin1String(name));
        value->setTextFormat(Qt::PlainText);
        value->setMinimumWidth(1);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        form->addRow(caption, value);
        return value;
    };
    lblSource = addLine("lblSource", QStringLiteral("数据库:"));
    lblTable = addLine("lblTable", QStringLiteral("当前表:"));
    lblTableCount = addLine("lblTableCount", QStringLiteral("已完成:"));
    lblTable->setText(kNoTable);
    lblTableCount->setText(kNoTable);
    layout->addWidget(summary);

    // One line while the run goes on, so the dialog does not jump with every table name; the
    // outcome at the end is shown whole, over as many lines as it needs.
    lblTip = new QLabel(QStringLiteral("进度"), this);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setTextFormat(Qt::PlainText);
    lblTip->setMinimumWidth(1);
    lblTip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(lblTip);

    lblDetail = new QLabel(this);
    lblDetail->setObjectName(QStringLiteral("lblDetail"));
    lblDetail->setTextFormat(Qt::PlainText);
    lblDetail->setWordWrap(true);
    lblDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDetail->setStyleSheet(QStringLiteral("color: #555555;"));
    lblDetail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblDetail->hide();
    layout->addWidget(lblDetail);
    layout->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(31);
    ProgressBarDetail = new QProgressBar(this);
    ProgressBarDetail->setObjectName(QStringLiteral("ProgressBarDetail"));
    ProgressBarDetail->setFixedHeight(16);
    ProgressBarDetail->setRange(0, 100);
    ProgressBarDetail->setValue(0);
    ProgressBarDetail->setTextVisible(false);
    row->addWidget(ProgressBarDetail, 1);

    Button1 = new QPushButton(QStringLiteral("取消"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TProgressDlg::Button1Click);
    row->addWidget(Button1);
    row->addSpacing(22);
    layout->addLayout(row);

    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &TProgressDlg::ShowElapsed);
    m_cancelRetry = new QTimer(this);
    m_cancelRetry->setInterval(100);
    connect(m_cancelRetry, &QTimer::timeout, this, [this] {
        if (SyncThread)
            SyncThread->Cancel();
    });
}

TProgressDlg::~TProgressDlg() { destroyWorker(); }

void TProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !SyncThread)
        FormShow();
}

void TProgressDlg::FormShow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    const QString server = Config.Server.isEmpty() ? QStringLiteral("localhost") : Config.Server;
    lblSource->setText(QStringLiteral("%1  (%2:%3)").arg(Config.DBName, server, QString::number(Config.Port == 0 ? 3306 : Config.Port)));
    lblSource->setToolTip(QStringLiteral("同步到 %1").arg(QDir::toNativeSeparators(DbInfoRec.FilePath)));
    SyncThread = m_job.run ? new TGetDbStructThread(Config, DbInfoRec, m_job.run) : new TGetDbStructThread(Config, DbInfoRec);
    connect(SyncThread, &TGetDbStructThread::Progress, this, &TProgressDlg::ShowProgress, Qt::BlockingQueuedConnection);
    connect(SyncThread, &QThread::finished, this, &TProgressDlg::ThreadTerminate);
    m_ticker->start();
    SyncThread->start();
}

void TProgressDlg::ShowStep(const QString& text)
{
    m_stepText = text;
    m_stepClock.start();
    lblTip->setText(fontMetrics().elidedText(text, Qt::ElideMiddle, kTextWidth));
    lblTip->setToolTip(text == lblTip->text() ? QString() : text);
}

void TProgressDlg::ShowElapsed()
{
    // Reports come table by table; a step without one for seconds is a slow read of the server.
    const qint64 seconds = m_stepClock.isValid() ? m_stepClock.elapsed() / 1000 : 0;
    if (seconds < 1 || m_stepText.isEmpty())
        return;
    const QString text = QStringLiteral("%1 (已用 %2 秒)").arg(m_stepText).arg(seconds);
    lblTip->setText(fontMetrics().elidedText(text, Qt::ElideMiddle, kTextWidth));
}

void TProgressDlg::ShowProgress(const QString& text, int position)
{
    ProgressBarDetail->setValue(position);
    const TSyncReportTables tables = m_job.parse(text);
    if (!tables.table.isEmpty()) {
        m_lastTable = tables.table;
        m_tablesDone = tables.done;
        lblTable->setText(fontMetrics().elidedText(tables.table, Qt::ElideMiddle, std::max(1, lblTable->width())));
        lblTable->setToolTip(tables.table);
    }
    if (tables.total >= 0)
        lblTableCount->setText(QStringLiteral("%1 / %2 个表").arg(tables.done).arg(tables.total));
    // After the table list comes the column list of the whole schema in one read, which on a
    // large schema or a slow link is most of the run.
    if (tables.table.isEmpty() && tables.total > 0)
        ShowStep(text + QStringLiteral(" 正在读取列信息..."));
    else
        ShowStep(text);
}

void TProgressDlg::ThreadTerminate()
{
    m_ticker->stop();
    m_cancelRetry->stop();
    Button1->setText(QStringLiteral("关闭"));
    Button1->setEnabled(true);
    // From now on Enter and Escape close the dialog, as the one button says.
    m_finished = true;
    Button1->setDefault(true);
    CloseCancelQuestion();
    if (!SyncThread)
        return;
    const TSyncResult result = SyncThread->Result();
    QString outcome;
    switch (result.outcome) {
    case TSyncOutcome::Succeeded:
        setWindowTitle(m_job.succeeded);
        outcome = (m_job.run ? result.message : m_stepText) + u'\n' + ChangeSummary(CountChanges(result.changes));
        break;
    case TSyncOutcome::Cancelled:
        setWindowTitle(m_job.cancelled);
        outcome = m_job.run ? result.message : QStringLiteral("已取消。本次同步的 %1 个表已保存在注释文件中。").arg(m_tablesDone);
        break;
    default:
        setWindowTitle(m_job.failed);
        // The program's words first (what failed, when the run knows it); the database's own
        // text, whole, beneath them.
        outcome = result.message.isEmpty() ? m_stepText : result.message;
        if (!result.detail.isEmpty()) {
            lblDetail->setText(result.detail);
            lblDetail->show();
        }
        break;
    }
    // No table is in progress any more: the line names the last one finished (the server's order,
    // so not necessarily the last by name), or none.
    if (auto* form = qobject_cast<QFormLayout*>(lblTable->parentWidget()->layout()))
        if (auto* caption = qobject_cast<QLabel*>(form->labelForField(lblTable)))
            caption->setText(QStringLiteral("最后完成:"));
    lblTable->setText(m_lastTable.isEmpty() ? kNoTable
                                            : fontMetrics().elidedText(m_lastTable, Qt::ElideMiddle, std::max(1, lblTable->width())));
    m_stepText.clear();
    lblTip->setToolTip({});
    lblTip->setWordWrap(true);
    lblTip->setText(outcome);
    FitHeight();
}

void TProgressDlg::FitHeight()
{
    layout()->activate();
    setFixedHeight(std::max(kMinHeight, layout()->totalHeightForWidth(kWidth)));
}

void TProgressDlg::CloseCancelQuestion()
{
    for (QMessageBox* box : findChildren<QMessageBox*>())
        if (box->isVisible())
            box->done(QMessageBox::No);
}

void TProgressDlg::Button1Click()
{
    if (SyncThread && SyncThread->Running()) {
        if (ShowQuestionBox(this, m_job.cancelQuestion) != mrYes)
            return;
        // The run may have ended while the question was open.
        if (!SyncThread || !SyncThread->Running())
            return;
        // The run stops after the table in progress; the dialog stays to say what was kept.
        Button1->setEnabled(false);
        ShowStep(m_job.cancelling);
        SyncThread->Cancel();
        m_cancelRetry->start();
        return;
    }
    reject();
}

void TProgressDlg::destroyWorker()
{
    if (!SyncThread)
        return;
    TGetDbStructThread* worker = SyncThread;
    // The wait lasts up to one table's columns; the worker's reports keep arriving meanwhile.
    const bool busy = worker->Running();
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    worker->TerminateAndWait();
    if (busy)
        QApplication::restoreOverrideCursor();
    SyncThread = nullptr;
    delete worker;
}

void TProgressDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        // A running synchronisation is stopped only by Escape, which asks first as "取消" does;
        // an Enter meant for another window must not end it.
        if ((m_finished || key == Qt::Key_Escape) && Button1->isEnabled())
            Button1Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressDlg::closeEvent(QCloseEvent* event)
{
    // While the run lasts, closing goes through Button1 (or reject() in code) only.
    event->ignore();
    if (m_finished)
        Button1Click();
}

void ShowProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, QWidget* parent)
{
    TProgressDlg dlg(config, dbInfo, parent);
    dlg.exec();
}

TSyncResult ShowProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, const TProgressJob& job, QWidget* parent)
{
    TProgressDlg dlg(config, dbInfo, job, parent);
    dlg.exec();
    return dlg.Worker() ? dlg.Worker()->Result() : TSyncResult{};
}
