#pragma once
// The new-file dialog: where the new comment file goes and the remark it starts with. It only
// collects and checks these; the main window's New creates the file.
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmCreateCommentFile : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCreateCommentFile(QWidget* parent = nullptr);

    QString FileName() const;
    QString Remark() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PickFile();
    void cxButton1Click();

    QLineEdit* edtFileName;
    QPlainTextEdit* memMark;
    QPushButton* cxButton1;
    QPushButton* cxButton2;
};

struct TCreateCommentFileResult {
    bool confirmed = false;
    QString path;    // not empty when confirmed; no file is left there
    QString remark;  // as typed, line breaks as CR LF
};

TCreateCommentFileResult ShowCreateCommentFile(QWidget* parent);
