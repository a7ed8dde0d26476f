#pragma once
// Helpers shared by the tests: message-box and file-dialog answers, temp folders, fixtures.
#include "shell/MsgBox.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

// Records every message box while alive and answers questions with the queued answers (No when
// the queue is empty, like a user pressing Enter on the default).
class MsgBoxRecorder {
public:
    MsgBoxRecorder();
    ~MsgBoxRecorder();
    struct Box {
        TMsgKind kind;
        QString text;
        int defaultButton;
        QString details;  // shown under "显示详细信息"; empty for most boxes
    };
    QList<Box> boxes;
    QList<int> answers;
    QStringList texts() const;
    // Called when a box appears, before it is answered (e.g. to inspect window state).
    std::function<void(const Box&)> onBox;
};

// Answers file dialogs with queued paths (nothing = Cancel) while alive; remembers the dialogs'
// titles, filters, suffixes, proposed names and accept labels.
class FileDlgRecorder {
public:
    FileDlgRecorder();
    ~FileDlgRecorder();
    struct Seen {
        QString title;
        QStringList filters;
        QString defaultSuffix;
        QString proposedName;
        QString acceptLabel;
        bool confirmOverwrite;
        QString directory;  // the folder the dialog starts in
    };
    QList<Seen> seen;
    QList<std::optional<QString>> answers;
};

// A fresh comment file with the three tables and a DbInfo row, created through the store.
QString MakeCommentFile(const QString& dir, const QString& name = QStringLiteral("demo.zlnx"),
                        const QString& remark = {});
// Runs sqlite3-free SQL on a file through a private connection (fixtures); throws on error.
void ExecSql(const QString& file, const QStringList& statements);
// One column of the rows of a query on a file, as text.
QStringList QuerySql(const QString& file, const QString& sql);

// Runs zorlin-cli with arguments; returns exit code, stdout and stderr (UTF-8).
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};
CliRun RunCli(const QStringList& args, const QByteArray& stdinData = {}, const QStringList& extraEnv = {});
