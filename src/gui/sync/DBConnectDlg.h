#pragma once
// The connection dialog "同步参数": the saved profiles as a tree, their editing, and a connection
// test on a background thread that must succeed before "开始同步" can be pressed.
#include "sync/ConnectConfig.h"
#include "sync/Profiles.h"

#include <QDialog>
#include <memory>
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
class TTestDBThread;

class TDBConnectDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDBConnectDlg(QWidget* parent = nullptr);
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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void FormDestroy();
    void cxTreeView1Change(QTreeWidgetItem* node);
    void edtHostChange();
    void btnDelClick();
    void btnSaveClick();
    void SpeedButton1Click();
    void Button3Click();
    void OnTestResult(TTestDBThread* thread, int result);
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
    QTimer* m_busyTimer;
    int m_busyFrame = 0;
    bool m_tested = false;  // the values on screen passed a test
    bool m_changedDuringTest = false;
};

// Shows the dialog modally. On "开始同步" copies its values into `config` and returns true;
// otherwise leaves `config` alone and returns false. The profiles are saved either way.
bool ShowDBConnectDlg(TDBConnectConfig& config, QWidget* owner = nullptr);
