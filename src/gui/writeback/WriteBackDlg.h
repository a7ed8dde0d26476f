#pragma once
// "回写备注到数据库": the script that writes the open file's remarks back to a server as comments,
// made for the chosen connection profile and shown for review; copied, saved, or run ("执行")
// after a confirmation that names the server and the database, behind the progress dialog.
#include "shell/BackgroundTask.h"
#include "store/Records.h"
#include "sync/Profiles.h"
#include "sync/ServerBreaker.h"
#include "writeback/WriteBack.h"

#include <QDialog>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmWriteBack : public QDialog {
    Q_OBJECT
public:
    // For the comment file of `dbInfo` (its FormDB chooses the profile first shown).
    explicit TfrmWriteBack(const TDbInfo& dbInfo, QWidget* parent = nullptr);
    // A script still being made is cut off and awaited.
    ~TfrmWriteBack() override;

    // Whether 执行 ran statements on the server (the file was synchronised again since).
    bool Applied() const { return m_applied; }
    // The plan shown, if one is.
    const std::optional<TWriteBackPlan>& Plan() const { return m_plan; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void btnMakeClick();
    void btnCopyClick();
    void btnSaveClick();
    void btnApplyClick();
    void MakeFinished(const TTaskResult<TWriteBackPlan>& made);
    void ShowPlan();
    void StopMaking();
    TDBConnectConfig SelectedConfig() const;
    QString ScriptText() const;

    const TDbInfo DbInfoRec;
    TProfileList m_profiles;
    std::optional<TWriteBackPlan> m_plan;
    QString m_script;
    bool m_applied = false;

    // The script is made on a thread of its own: reading a large schema takes a while, and a
    // server that stops answering is cut off by the breaker.
    TBackgroundTask m_maker;
    QString m_makeError;

    QComboBox* cboProfile = nullptr;
    QCheckBox* chkClearBlank = nullptr;
    QPushButton* btnMake = nullptr;
    QLabel* lblCount = nullptr;
    QPlainTextEdit* memScript = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnClose = nullptr;
};

// Shows the dialog modally for the open file; true when statements ran on the server.
bool ShowWriteBackDlg(const TDbInfo& dbInfo, QWidget* parent = nullptr);
