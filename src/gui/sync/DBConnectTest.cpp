// The connection dialog's test of the values on screen: the test thread, its cancellation, the busy
// indicator and the status line that tells the outcome, and the start button that depends on it.
#include "sync/DBConnectDlg.h"

#include "shell/MsgBox.h"
#include "sync/TestDBThread.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr int kBusyFrames = 8;
constexpr int kBusyFrameMs = 60;
// The status line under the buttons: room for the result and the server's reason beneath it.
constexpr int kStatusTop = 264;
constexpr int kStatusLeft = 50;
constexpr int kStatusHeight = TDBConnectDlg::kDialogHeight - kStatusTop - 4;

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
} // namespace

QString TDBConnectDlg::TestCaption() { return QStringLiteral("测试数据库连接(&T)"); }

void TDBConnectDlg::BuildStatusLine()
{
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
    m_testThread = new TTestDBThread(m_config);
    // The test waits until its outcome has been shown; a dialog gone meanwhile never hears of it.
    connect(m_testThread, &TTestDBThread::TestDone, this, &TDBConnectDlg::OnTestResult, Qt::BlockingQueuedConnection);
    m_testThread->start();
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

void TDBConnectDlg::OnTestResult(TTestDBThread::TResult result, const QString& errorText)
{
    m_testThread = nullptr;
    m_cancelTimer->stop();
    SetBusy(false);
    Button3->setText(TestCaption());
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
        const QString reason = ConnectFailureReason(errorText);
        if (!reason.isEmpty())
            text += u'\n' + reason;
    }
    ShowStatus(text);
    lblValid->setVisible(!m_changedDuringTest);
    m_tested = connected && !m_changedDuringTest;
    UpdateStartButton();
    btnClose->setEnabled(true);
}
