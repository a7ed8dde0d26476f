#pragma once
// The program's message boxes. Every window goes through these helpers so that the caption, the
// default button and the test hook live in one place.
#include <QString>
#include <functional>

class QWidget;

enum TMsgResult { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum class TMsgKind { Info, Question, Error };

// The button a question box gives the focus to, i.e. what Enter answers.
enum class TDefaultButton { Yes = 1, No = 2, Cancel = 3 };

void ShowInfoBox(QWidget* owner, const QString& text);
// The same box with the reason behind it (the database's own error text, a file's path) under
// "显示详情..."; the text itself stays as every caller knows it.
void ShowInfoBox(QWidget* owner, const QString& text, const QString& details);
// Cancel is the default only when the box has one (a question whose safe answer is to stay where one
// is); otherwise a Cancel default falls back to No. The result is mrYes, mrNo or mrCancel.
TMsgResult ShowQuestionBox(QWidget* owner, const QString& text, TDefaultButton defaultButton = TDefaultButton::No,
                           bool withCancel = false);
// A question whose Yes and No buttons carry the caller's words (two ways forward, each named),
// with the reason or the full values under "显示详情...". Answers as ShowQuestionBox.
TMsgResult ShowChoiceBox(QWidget* owner, const QString& text, const QString& details, const QString& yesText,
                         const QString& noText, TDefaultButton defaultButton, bool withCancel);
// The application's standard error report.
void ShowErrorBox(QWidget* owner, const QString& text);

// Tests install a hook that sees every box instead of the user and answers it (the result is
// ignored for info and error boxes). An empty function removes the hook.
// An info or error box reaches it with the default button Yes (its one button).
using TMsgBoxHook = std::function<TMsgResult(TMsgKind kind, const QString& text, TDefaultButton defaultButton)>;
void SetMsgBoxHook(TMsgBoxHook hook);
// While a hook runs: the details of the box it answers (empty for a box without).
QString CurrentMsgBoxDetails();

// Runs one GUI command: any exception it throws ends the command with the standard error box, so
// that no exception ever crosses the event loop.
void RunCommand(QWidget* owner, const std::function<void()>& command);
