/*
 * A modal dialog that collects the path of a new comment file and the remark it starts with. The
 * path box takes no typing: its ellipsis action, and the keys caught in eventFilter, open a
 * save-style file picker that fills in an absolute path. On OK an empty path is refused, and an
 * existing file is deleted only after the user agrees, so an accepted dialog leaves nothing at the
 * path. ShowCreateCommentFile runs the dialog and packs the path and remark into its result.
 */
#include "mainwindow/CreateCommentFile.h"

#include "shell/FileDlg.h"
#include "shell/MsgBox.h"
#include "shell/UiLook.h"
#include "text/Text.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCreateCommentFile::TfrmCreateCommentFile(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmCreateCommentFile"));
    setWindowTitle(QStringLiteral("新建备注文件"));
    setFont(UiFont(TUiFontFamily::SimSun, 14));
    // The size is fixed, matching the fixed-size remark box below.
    setFixedSize(598, 290);

    auto* group = new QGroupBox(QStringLiteral("文件信息"), this);
    group->setObjectName(QStringLiteral("cxGroupBox1"));
    edtFileName = new QLineEdit(group);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    // The path comes from the picker only, so it always names a place the user has seen.
    edtFileName->setReadOnly(true);
    // The trailing action draws the ellipsis button inside the box; clicking it runs PickFile.
    QAction* ellipsis = edtFileName->addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
    ellipsis->setObjectName(QStringLiteral("edtFileNameEllipsis"));
    ellipsis->setToolTip(QStringLiteral("选择文件"));
    connect(ellipsis, &QAction::triggered, this, &TfrmCreateCommentFile::PickFile);
    // The box takes no typing, so its keys open the picker instead (see eventFilter).
    edtFileName->setToolTip(QStringLiteral("按空格键或 F4 选择文件"));
    edtFileName->installEventFilter(this);
    memMark = new QPlainTextEdit(group);
    memMark->setObjectName(QStringLiteral("memMark"));
    // A fixed size for the remark box. Tab moves to the next control instead of being typed into
    // the text.
    memMark->setFixedSize(402, 89);
    memMark->setTabChangesFocus(true);

    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(20, 20, 20, 16);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(14);
    // The &F and &M mnemonics with their buddies let Alt+F and Alt+M focus the two fields.
    auto* fileLabel = new QLabel(QStringLiteral("文件名称(&F)："), group);
    fileLabel->setBuddy(edtFileName);
    auto* markLabel = new QLabel(QStringLiteral("备注信息(&M)："), group);
    markLabel->setBuddy(memMark);
    grid->addWidget(fileLabel, 0, 0, Qt::AlignRight);
    grid->addWidget(edtFileName, 0, 1);
    grid->addWidget(markLabel, 1, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(memMark, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnStretch(1, 1);

    cxButton1 = new QPushButton(QStringLiteral("确定"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setDefault(true);
    cxButton2 = new QPushButton(QStringLiteral("取消"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    // OK runs through RunCommand, while Cancel rejects directly because it has nothing to check.
    connect(cxButton1, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { cxButton1Click(); }); });
    connect(cxButton2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    setTabOrder(edtFileName, memMark);
    setTabOrder(memMark, cxButton1);
    setTabOrder(cxButton1, cxButton2);
    edtFileName->setFocus();
}

// Only key presses on the path box are handled; everything else goes to the base class. Enter with
// a path already filled is not a pick key, so it gets the usual handling and can reach the default
// button 确定.
bool TfrmCreateCommentFile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edtFileName || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Space and F4 as on a drop-down box, Alt+Down too; Enter while no file is chosen yet, as
    // there is nothing to confirm before.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool pick = key->key() == Qt::Key_Space || key->key() == Qt::Key_F4 ||
                      (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) ||
                      (enter && edtFileName->text().trimmed().isEmpty());
    if (!pick)
        return QDialog::eventFilter(watched, event);
    PickFile();
    // Returning true consumes the key, so Space or F4 is not passed on after the picker closes.
    return true;
}

QString TfrmCreateCommentFile::FileName() const { return edtFileName->text(); }
QString TfrmCreateCommentFile::Remark() const { return memMark->toPlainText(); }

// Overwrite confirmation is off here because cxButton1Click asks itself and deletes the old file.
// Cancelling the picker leaves the box as it was.
void TfrmCreateCommentFile::PickFile()
{
    TFileDlgOptions o;
    o.title = QStringLiteral("请输入数据库备注文件的名称");
    o.filter = QStringLiteral("数据库注释文件(*.zlnx)");
    o.defaultSuffix = QStringLiteral("zlnx");
    o.acceptLabel = QStringLiteral("新建");
    o.save = true;
    o.confirmOverwrite = false;
    if (const auto chosen = ExecFileDialog(this, o))
        edtFileName->setText(QFileInfo(*chosen).absoluteFilePath());
}

void TfrmCreateCommentFile::cxButton1Click()
{
    // The trimmed text is written back, so the box shows exactly the path that is checked and
    // returned.
    edtFileName->setText(TrimBlanks(edtFileName->text()));
    const QString path = edtFileName->text();
    if (path.isEmpty()) {
        ShowInfoBox(this, QStringLiteral("请填写文件保存路径及文件名."));
        return;
    }
    if (QFileInfo::exists(path)) {
        if (ShowQuestionBox(this, QStringLiteral("文件已存在,是否覆盖(Y/N)")) != mrYes)
            return;
        // A file that stays would be taken over with its old tables as if it were new.
        if (!QFile::remove(path)) {
            ShowInfoBox(this, QStringLiteral("无法删除已存在的文件,请确认该文件没有被其他程序占用,或另选一个文件名."));
            return;
        }
    }
    accept();
}

// When cancelled, the result keeps confirmed false and an empty path and remark.
TCreateCommentFileResult ShowCreateCommentFile(QWidget* parent)
{
    TfrmCreateCommentFile dlg(parent);
    TCreateCommentFileResult result;
    if (dlg.exec() == QDialog::Accepted) {
        result.confirmed = true;
        result.path = dlg.FileName();
        result.remark = CrLfText(dlg.Remark());
    }
    return result;
}
