/*
 * Edits the remark of the database, a table or a view in a fixed-size dialog with one page per
 * kind. Load shows only the page for the target, reads the stored remark into m_readRemark and
 * records the memo's text in m_shownRemark. BitBtn1Click saves with a compare-and-write against
 * m_readRemark and loops on a conflict until the user settles it. reject compares the memo with
 * m_shownRemark before closing. ShowPropertySetting builds the dialog, loads it, runs it and
 * returns its result as a TMsgResult.
 */
#include "mainwindow/PropertySetting.h"

#include "shell/MsgBox.h"
#include "shell/UiLook.h"
#include "store/DM.h"
#include "store/Records.h"
#include "store/SchemaObjects.h"
#include "store/WindowRules.h"
#include "text/Text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// A read-only line that shows a name: no frame but its bottom edge, never focused.
QLineEdit* nameLine(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #7a7a7a; background: transparent; }"));
    return e;
}

// The height is fixed at 89 and only the width varies by page; Tab moves the focus on instead of
// typing a tab into the remark.
QPlainTextEdit* memo(const char* name, int width, QWidget* parent)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setFixedSize(width, 89);
    m->setTabChangesFocus(true);
    return m;
}

// The name line and the memo are handed back through the reference parameters, so the dialog's
// fields are set as each page is built; row 2 takes the spare height, which keeps both rows at the
// top.
QWidget* page(const char* name, const QString& nameLabel, QLineEdit*& line, const char* lineName,
              QPlainTextEdit*& text, const char* memoName, int memoWidth)
{
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(name));
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(16, 16, 16, 8);
    grid->setHorizontalSpacing(10);
    line = nameLine(lineName, w);
    text = memo(memoName, memoWidth, w);
    grid->addWidget(new QLabel(nameLabel, w), 0, 0, Qt::AlignRight);
    grid->addWidget(line, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("备注:"), w), 1, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(text, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    return w;
}
} // namespace

TfrmPropertySetting::TfrmPropertySetting(TDM& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_dm(dm)
{
    setObjectName(QStringLiteral("frmPropertySetting"));
    setWindowTitle(QStringLiteral("属性"));
    setFont(UiFont(TUiFontFamily::YaHei, 12));
    setFixedSize(460, 277);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The three pages differ only in label, widget names and a memo width of 355 or 357.
    tabDb = page("tabDb", QStringLiteral("数据库:"), edtDbName, "edtDbName", mmDbMemo, "mmDbMemo", 355);
    tabTable = page("tabTable", QStringLiteral("表名:"), edtTableName, "edtTableName", mmTableMemo, "mmTableMemo", 357);
    tabView = page("tabView", QStringLiteral("视图名:"), edtViewName, "edtViewName", mmViewMemo, "mmViewMemo", 357);
    // The pages in the order of TRemarkTarget.
    PageControl1->addTab(tabDb, QStringLiteral("数据库属性"));
    PageControl1->addTab(tabTable, QStringLiteral("表属性"));
    PageControl1->addTab(tabView, QStringLiteral("视图属性"));

    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(ThemeIcon(QStringLiteral("document-save"), QStyle::SP_DialogSaveButton));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Save runs inside RunCommand, while Close is connected to the overridden reject, so closing
    // by the button gets the same unsaved-text question as Esc.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmPropertySetting::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);
}

void TfrmPropertySetting::Load(TRemarkTarget target, const QString& name)
{
    m_target = target;
    m_name = name;
    // int(target) is used as the tab index, so the tabs must be added in TRemarkTarget order; for
    // a table, index 1 is the only visible tab.
    const QList<QWidget*> pages{tabDb, tabTable, tabView};
    for (int i = 0; i < pages.size(); ++i)
        PageControl1->setTabVisible(i, i == int(target));
    PageControl1->setCurrentIndex(int(target));
    // A read-only file shows its remarks; nothing typed here could be saved.
    const bool readOnly = m_dm.IsReadOnly();
    // All three memos and lines are cleared, not just the target's, so nothing from an earlier
    // Load stays on a hidden page.
    for (QPlainTextEdit* memo : {mmDbMemo, mmTableMemo, mmViewMemo}) {
        memo->clear();
        memo->setReadOnly(readOnly);
    }
    for (QLineEdit* line : {edtDbName, edtTableName, edtViewName})
        line->clear();
    // With saving disabled, reject never asks about unsaved text, because its check starts with
    // BitBtn1->isEnabled().
    BitBtn1->setEnabled(!readOnly);
    switch (target) {
    case TRemarkTarget::Database: {
        TDbInfo info;
        m_dm.ReadDbInfo(info);
        edtDbName->setText(info.FormDB);
        m_readRemark = info.DBComment;
        break;
    }
    case TRemarkTarget::Table: {
        TTableInfo info;
        m_dm.ReadTableInfo(name, info);
        // A table whose row has gone since the list was filled still shows the name it is saved under.
        edtTableName->setText(info.TableName.isEmpty() ? name : info.TableName);
        m_readRemark = info.TableComment;
        break;
    }
    case TRemarkTarget::View:
        edtViewName->setText(name);
        // A view without a stored remark reads as empty.
        m_readRemark = ReadViewRemark(m_dm.Database(), name).value_or(QString());
        break;
    }
    // m_shownRemark is taken back from the memo after LfText, so reject compares like with like
    // and an untouched remark never counts as an edit.
    Memo()->setPlainText(LfText(m_readRemark));
    m_shownRemark = Memo()->toPlainText();
    Memo()->setFocus();
}

QLineEdit* TfrmPropertySetting::NameLine() const
{
    // Any target that is neither Database nor Table falls through to the view widgets; Memo uses
    // the same rule.
    return m_target == TRemarkTarget::Database ? edtDbName : m_target == TRemarkTarget::Table ? edtTableName : edtViewName;
}

QPlainTextEdit* TfrmPropertySetting::Memo() const
{
    return m_target == TRemarkTarget::Database ? mmDbMemo : m_target == TRemarkTarget::Table ? mmTableMemo : mmViewMemo;
}

// The database is named by the text in its line, which Load filled from the file; a table or view
// is named by m_name. The View case breaks out to the return after the switch.
QString TfrmPropertySetting::What() const
{
    switch (m_target) {
    case TRemarkTarget::Database:
        return QStringLiteral("数据库 [%1]").arg(edtDbName->text());
    case TRemarkTarget::Table:
        return QStringLiteral("表 [%1]").arg(m_name);
    case TRemarkTarget::View:
        break;
    }
    return QStringLiteral("视图 [%1]").arg(m_name);
}

void TfrmPropertySetting::BitBtn1Click()
{
    QLineEdit* name = NameLine();
    QPlainTextEdit* memo = Memo();
    // The trimmed text is written back into the widgets, so what stays on screen is exactly what
    // was saved.
    name->setText(TrimBlanks(name->text()));
    memo->setPlainText(TrimBlanks(memo->toPlainText()));
    const QString remark = memo->toPlainText();
    // Another window or zorlin-cli may have written the remark since it was read here.
    for (;;) {
        // A value here means the file no longer held m_readRemark, and the value is the remark it
        // holds now; an empty optional means the remark was written. For example, if "A" was read,
        // the user typed "C" and the file now holds "B", the call returns "B". Choosing to keep
        // mine retries the save against "B".
        const std::optional<QString> stored =
            m_target == TRemarkTarget::Database ? SaveDbRemarkIfUnchanged(m_dm, name->text(), m_readRemark, remark)
            : m_target == TRemarkTarget::Table  ? SaveTableRemarkIfUnchanged(m_dm, m_name, m_readRemark, remark)
                                                : SaveViewRemarkIfUnchanged(m_dm, m_name, m_readRemark, remark);
        if (!stored)
            break;
        const TMsgResult choice = ShowChoiceBox(this, RemarkConflictText(What() + u' ', *stored, remark),
                                                QStringLiteral("文件中:\n%1\n\n我的:\n%2").arg(*stored, remark),
                                                QStringLiteral("保留我的"), QStringLiteral("采用文件中的"),
                                                TDefaultButton::Cancel, true);
        // Cancel leaves the dialog open, with the typed text still in place.
        if (choice == mrCancel)
            return;
        // This is set before the branch, so a retry compares against the latest remark in the
        // file, and taking the file's version leaves the memo matching it.
        m_readRemark = *stored;
        if (choice == mrNo) {
            memo->setPlainText(LfText(*stored));
            break;
        }
    }
    // A saved database remark ends the dialog with mrYes, while a table or view remark ends it
    // with mrOk.
    done(m_target == TRemarkTarget::Database ? mrYes : mrOk);
}

void TfrmPropertySetting::reject()
{
    // Esc, 关闭 and the title bar's button all come here: typed text is not dropped unasked.
    if (BitBtn1->isEnabled() && Memo()->toPlainText() != m_shownRemark) {
        // Yes saves through BitBtn1Click, which closes the dialog itself only when the save goes
        // through. If the conflict question inside it is cancelled, the dialog stays open, and the
        // return keeps done(mrCancel) from running.
        const TMsgResult answer = ShowQuestionBox(this, QStringLiteral("是否保存对%1 备注的修改?").arg(What()), TDefaultButton::Cancel, true);
        if (answer == mrCancel)
            return;
        if (answer == mrYes) {
            RunCommand(this, [this] { BitBtn1Click(); });
            return;
        }
    }
    done(mrCancel);
}

TMsgResult ShowPropertySetting(QWidget* parent, TDM& dm, TRemarkTarget target, const QString& name)
{
    // Load must run before exec; the dialog lives on the stack only for this call.
    TfrmPropertySetting dlg(dm, parent);
    dlg.Load(target, name);
    return TMsgResult(dlg.exec());
}
