#include "sync/ProgressDlg.h"

#include "shell/MsgBox.h"
#include "sync/GetDbStructThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QMessageBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

TProgressDlg::TProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Config(config), DbInfoRec(dbInfo)
{
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(QStringLiteral("正在同步..."));
    setFont(QFont(QStringLiteral("微软雅黑"), 9));
    setFixedSize(441, 165);

    auto* summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("pnlSummary"));
    summary->setGeometry(24, 10, 441 - 24 - 16, 72);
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
    lblTable->setText(QStringLiteral("-"));
    lblTableCount->setText(QStringLiteral("-"));

    lblTip = new QLabel(QStringLiteral("进度"), this);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->move(25, 88);
    // The label grows with its text up to the dialog's right edge; table names can be long.
    lblTip->setFixedWidth(width() - 25 - 8);

    ProgressBarDetail = new QProgressBar(this);
    ProgressBarDetail->setObjectName(QStringLiteral("ProgressBarDetail"));
    ProgressBarDetail->setGeometry(24, 121, 273, 16);
    ProgressBarDetail->setRange(0, 100);
    ProgressBarDetail->setValue(0);
    ProgressBarDetail->setTextVisible(false);

    Button1 = new QPushButton(QStringLiteral("取消"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(328, 115, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TProgressDlg::Button1Click);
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
    SyncThread = new TGetDbStructThread(Config, DbInfoRec);
    connect(SyncThread, &TGetDbStructThread::Progress, this, &TProgressDlg::ShowProgress, Qt::BlockingQueuedConnection);
    connect(SyncThread, &QThread::finished, this, &TProgressDlg::ThreadTerminate);
    SyncThread->start();
}

void TProgressDlg::ShowProgress(const QString& text, int position)
{
    lblTip->setText(text);
    ProgressBarDetail->setValue(position);
    const TSyncReportTables tables = ParseSyncReport(text);
    if (!tables.table.isEmpty()) {
        lblTable->setText(fontMetrics().elidedText(tables.table, Qt::ElideMiddle, lblTable->width()));
        lblTable->setToolTip(tables.table);
    }
    if (tables.total >= 0)
        lblTableCount->setText(QStringLiteral("%1 / %2 个表").arg(tables.done).arg(tables.total));
}

void TProgressDlg::ThreadTerminate()
{
    Button1->setText(QStringLiteral("关闭"));
    if (SyncThread) {
        const TSyncResult result = SyncThread->Result();
        if (result.outcome == TSyncOutcome::Succeeded)
            lblTip->setText(lblTip->text() + u'\n' + ChangeSummary(CountChanges(result.changes)));
        // The database's own words behind a failure, for whoever has to mend it.
        if (result.outcome != TSyncOutcome::Succeeded && result.outcome != TSyncOutcome::Cancelled
            && !result.detail.isEmpty()) {
            lblTip->setToolTip(result.detail);
            if (auto* form = qobject_cast<QFormLayout*>(lblTable->parentWidget()->layout()))
                if (auto* caption = qobject_cast<QLabel*>(form->labelForField(lblTable)))
                    caption->setText(QStringLiteral("原因:"));
            lblTable->setText(fontMetrics().elidedText(result.detail.simplified(), Qt::ElideRight, lblTable->width()));
            lblTable->setToolTip(result.detail);
        }
    }
    CloseCancelQuestion();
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
        if (ShowQuestionBox(this, QStringLiteral("是否取消同步?(Y/N)")) != mrYes)
            return;
        destroyWorker();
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
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressDlg::closeEvent(QCloseEvent* event)
{
    // Closing goes through Button1 (or reject() in code), which never passes here.
    event->ignore();
}

void ShowProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, QWidget* parent)
{
    TProgressDlg dlg(config, dbInfo, parent);
    dlg.exec();
}
