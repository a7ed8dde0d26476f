#pragma once
// The progress dialog of a synchronisation: the worker's latest report and a bar, one button that
// cancels while the worker runs and closes once it has ended; then the outcome, whole.
#include "store/Records.h"
#include "sync/ConnectConfig.h"
#include "sync/GetDbStructThread.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TGetDbStructThread;

// A run other than the synchronisation shown by the same dialog: what it runs, its words, and how
// its reports name the table finished.
struct TProgressJob {
    TSyncJob run;
    QString running;     // the caption while it runs ("正在同步...")
    QString succeeded;   // the captions at the end
    QString failed;
    QString cancelled;
    QString cancelQuestion;
    QString cancelling;
    TSyncReportTables (*parse)(const QString& text) = nullptr;
};

class TProgressDlg : public QDialog {
    Q_OBJECT
public:
    // The run it will start once shown: `config`'s database into the comment file of `dbInfo`.
    TProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, QWidget* parent = nullptr);
    // The dialog of another run: `job`'s words, its outcome's message shown whole at the end.
    TProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, TProgressJob job, QWidget* parent = nullptr);
    // Destroys a worker still running: termination is requested and its run awaited.
    ~TProgressDlg() override;

    // The worker of the run; null before the dialog is shown. It stays until the dialog goes, so
    // that the outcome can be read.
    TGetDbStructThread* Worker() const { return SyncThread; }

public slots:
    // A report of the worker, delivered through a blocking queued call.
    void ShowProgress(const QString& text, int position);
    // The worker's end-of-run notification.
    void ThreadTerminate();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    // While the run lasts Button1 (or Escape, asking as it does) is the only way out; once it has
    // ended Enter, Escape and the window manager's close end the dialog too.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const TDBConnectConfig Config;
    const TDbInfo DbInfoRec;
    const TProgressJob m_job;
    TGetDbStructThread* SyncThread = nullptr;

    // The run at a glance: what is read from where, the table just finished and the count.
    QLabel* lblSource = nullptr;
    QLabel* lblTable = nullptr;
    QLabel* lblTableCount = nullptr;
    // The latest step, and at the end the outcome in the program's words; after a failure the
    // database's own words beneath it.
    QLabel* lblTip = nullptr;
    QLabel* lblDetail = nullptr;
    QProgressBar* ProgressBarDetail = nullptr;
    QPushButton* Button1 = nullptr;
    bool m_finished = false;

    // A step that takes long (the column list of a large schema) shows how long it has taken.
    QString m_stepText;
    QElapsedTimer m_stepClock;
    QTimer* m_ticker = nullptr;
    // The cancellation is repeated until the run has ended: a connection still being set up has
    // no call to cut off yet.
    QTimer* m_cancelRetry = nullptr;
    QString m_lastTable;
    int m_tablesDone = 0;

    void FormShow();
    void destroyWorker();
    void ShowStep(const QString& text);
    void ShowElapsed();
    // The dialog keeps its width and grows to show its texts whole.
    void FitHeight();
    // A cancel question still open when the run ends is answered No: there is nothing left to
    // cancel, and the outcome is to be read.
    void CloseCancelQuestion();
};

// Runs one synchronisation with `config` into the file of `dbInfo` behind the modal dialog and
// returns once the user has closed it.
void ShowProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, QWidget* parent = nullptr);
// The same for another run; returns its outcome.
TSyncResult ShowProgressDlg(const TDBConnectConfig& config, const TDbInfo& dbInfo, const TProgressJob& job,
                            QWidget* parent = nullptr);
