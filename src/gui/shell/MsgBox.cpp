/*
 * Shows the program's info, question and error boxes through QMessageBox. When a test hook is
 * installed, each box goes to the hook instead, which returns its answer. ShowQuestionBox and
 * ShowChoiceBox share askQuestion, which maps the pressed button to mrYes, mrNo or mrCancel. A
 * box's details sit in shared state only while the hook runs, for CurrentMsgBoxDetails. RunCommand
 * turns a command's exceptions into an error box.
 */
#include "shell/MsgBox.h"

#include "shell/AppInfo.h"
#include "text/ZorlinError.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
// This is a function-local static, so it exists on first use whatever order globals are
// initialised in.
TMsgBoxHook& hook()
{
    static TMsgBoxHook h;
    return h;
}

const QString kCaption = QStringLiteral("提示");

// It is set just before a hook call and cleared right after, so it is empty whenever no hook is
// answering a box with details.
QString& currentDetails()
{
    static QString d;
    return d;
}
} // namespace

QString CurrentMsgBoxDetails() { return currentDetails(); }

void SetMsgBoxHook(TMsgBoxHook h) { hook() = std::move(h); }

void ShowInfoBox(QWidget* owner, const QString& text)
{
    if (hook()) {
        hook()(TMsgKind::Info, text, TDefaultButton::Yes);
        return;
    }
    QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, owner);
    box.exec();
}

void ShowInfoBox(QWidget* owner, const QString& text, const QString& details)
{
    if (hook()) {
        currentDetails() = details;
        hook()(TMsgKind::Info, text, TDefaultButton::Yes);
        currentDetails().clear();
        return;
    }
    QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, owner);
    box.setDetailedText(details);
    box.exec();
}

namespace {
TMsgResult askQuestion(QWidget* owner, const QString& text, const QString& details, const QString& yesText,
                       const QString& noText, TDefaultButton defaultButton, bool withCancel)
{
    if (hook()) {
        currentDetails() = details;
        const TMsgResult answer = hook()(TMsgKind::Question, text, defaultButton);
        currentDetails().clear();
        return answer;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, kCaption, text, buttons, owner);
    // A Cancel default without a Cancel button falls through to No, as does an explicit No.
    if (defaultButton == TDefaultButton::Yes)
        box.setDefaultButton(QMessageBox::Yes);
    else if (defaultButton == TDefaultButton::Cancel && withCancel)
        box.setDefaultButton(QMessageBox::Cancel);
    else
        box.setDefaultButton(QMessageBox::No);
    // Escape and closing the window answer Cancel when the box has one, and No otherwise.
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    if (!details.isEmpty())
        box.setDetailedText(details);
    if (!yesText.isEmpty())
        box.button(QMessageBox::Yes)->setText(yesText);
    if (!noText.isEmpty())
        box.button(QMessageBox::No)->setText(noText);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::Cancel:
        return mrCancel;
    // Any other exec() result counts as No.
    default:
        return mrNo;
    }
}
} // namespace

TMsgResult ShowQuestionBox(QWidget* owner, const QString& text, TDefaultButton defaultButton, bool withCancel)
{
    return askQuestion(owner, text, {}, {}, {}, defaultButton, withCancel);
}

TMsgResult ShowChoiceBox(QWidget* owner, const QString& text, const QString& details, const QString& yesText,
                         const QString& noText, TDefaultButton defaultButton, bool withCancel)
{
    return askQuestion(owner, text, details, yesText, noText, defaultButton, withCancel);
}

void ShowErrorBox(QWidget* owner, const QString& text)
{
    if (hook()) {
        hook()(TMsgKind::Error, text, TDefaultButton::Yes);
        return;
    }
    // Unlike the other boxes, this one takes the application title as its caption.
    QMessageBox box(QMessageBox::Critical, kAppTitle, text, QMessageBox::Ok, owner);
    box.exec();
}

void RunCommand(QWidget* owner, const std::function<void()>& command)
{
    try {
        command();
    } catch (const ZorlinError& e) {
        ShowErrorBox(owner, e.text());
    } catch (const std::exception& e) {
        ShowErrorBox(owner, QString::fromUtf8(e.what()));
    }
}
