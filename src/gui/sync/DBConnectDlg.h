#pragma once
// The connection dialog "同步参数": the saved profiles as a tree, their editing, and a connection
// test on a background thread that must succeed before "开始同步" can be pressed. Opened for a
// comment file, it starts on the profile of the file's database and asks before one database is
// synchronised into the file of another.
#include "sync/ConnectConfig.h"
#include "sync/Profiles.h"
#include "sync/SyncTarget.h"
#include "sync/TestDBThread.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class TDBConnectDlg : public QDialog {
    Q_OBJECT
public:
    // With a `target`, the synchronisation is chosen for that comment file.
    explicit TDBConnectDlg(QWidget* parent = nullptr, const TSyncTarget* target = nullptr);
    ~TDBConnectDlg() override;
    // Closing saves the profiles (FormDestroy); a failure is shown as the standard error box.
    void done(int result) override;

    // The values last read from the edit fields; what "开始同步" hands to the caller.
    const TDBConnectConfig& Config() const { return m_config; }
    // The test that is running, if any (only compared, never used).
    const TTestDBThread* TestThread() const { return m_testThread; }

    void ProfileToEdits(QTreeWidgetItem* node);
    void EditsToConfig();
    void EditsToProfile(QTreeWidgetItem* node);
    void AddProfile(const QString& alias);
    // The fields hold values the profile they were filled from does not (yet) have.
    bool HasUnsavedEdits() const;

    // The dialog's height while the status line needs no more than its two lines.
    static constexpr int kDialogHeight = 306;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The busy indicator and the status line below the buttons, and the timer that repeats a
    // cancellation until the test has reported.
    void BuildStatusLine();
    static QString TestCaption();
    void FormShow();
    void FormDestroy();
    void cxTreeView1Change(QTreeWidgetItem* node, QTreeWidgetItem* previous);
    // Before the fields are filled anew or the dialog closes: "是否保存对数据连接 [ALIAS] 的修改?"
    // 是 keeps the edits in their profile, 否 puts the profile's values back, 取消 (the default)
    // stays. False for 取消.
    bool ConfirmUnsavedEdits();
    void UpdateUnsavedMark();
    void CancelTest();
    // The status line's text; the dialog grows when it needs more than its two lines.
    void ShowStatus(const QString& text);
    void edtHostChange();
    void btnDelClick();
    void btnSaveClick();
    void SpeedButton1Click();
    // Takes the edits into the profile of `node` ("保存"); false, with the reason shown and the
    // profile as it was, when the file could not hold it or the program could not read it back.
    bool SaveEdits(QTreeWidgetItem* node);
    void Button3Click();
    void OnTestResult(TTestDBThread::TResult result, const QString& errorText);
    void btnSynClick();

    TDBConfigForXML* ProfileOf(QTreeWidgetItem* node) const;
    TProfileList ListedProfiles() const;  // the profiles under the root, in tree order
    QTreeWidgetItem* AddProfileNode(std::unique_ptr<TDBConfigForXML> profile);
    QTreeWidgetItem* SelectedProfileNode() const;
    void SetBusy(bool busy);
    // "开始同步" needs a successful test of the values on screen and a database to read.
    void UpdateStartButton();

    std::vector<std::unique_ptr<TDBConfigForXML>> m_profileList;  // ProfileList
    QTreeWidgetItem* m_rootNode = nullptr;                         // RootNode
    TDBConnectConfig m_config;                                     // Config
    TTestDBThread* m_testThread = nullptr;                         // TestThread
    bool m_shown = false;
    TProfilesRead m_fileRead;  // how the profiles file was read (its profiles are in the tree)
    std::optional<TSyncTarget> m_target;
    QTreeWidgetItem* m_editedNode = nullptr;  // the profile whose values the fields hold

    QFrame* Panel1;
    QTreeWidget* cxTreeView1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* edtAlias;
    QLineEdit* edtHost;
    QLineEdit* edtPort;
    QLineEdit* edtDBName;
    QLineEdit* edtUser;
    QLineEdit* edtPass;
    QCheckBox* chkShowPass;
    QPushButton* SpeedButton1;
    QPushButton* btnDel;
    QPushButton* btnSave;
    QPushButton* Button3;
    QPushButton* btnSyn;
    QPushButton* btnClose;
    QLabel* Image1;
    QLabel* lblValid;
    QLabel* lblUnsaved;
    QTimer* m_busyTimer;
    QTimer* m_cancelTimer;
    bool m_testCancelled = false;
    int m_busyFrame = 0;
    bool m_tested = false;  // the values on screen passed a test
    bool m_changedDuringTest = false;
};

// Shows the dialog modally. On "开始同步" copies its values into `config` and returns true;
// otherwise leaves `config` alone and returns false. The profiles are saved either way. With a
// `target` the profile chosen is remembered for that file.
bool ShowDBConnectDlg(TDBConnectConfig& config, QWidget* owner = nullptr, const TSyncTarget* target = nullptr);
