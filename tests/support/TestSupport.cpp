#include "support/TestSupport.h"

#include "shell/FileDlg.h"
#include "text/ZorlinError.h"
#include "store/Records.h"
#include "store/CommentFileOps.h"
#include "store/CommentFileDb.h"
#include "store/DM.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

MsgBoxRecorder::MsgBoxRecorder()
{
    SetMsgBoxHook([this](TMsgKind kind, const QString& text, int def) {
        boxes << Box{kind, text, def, CurrentMsgBoxDetails()};
        if (onBox)
            onBox(boxes.constLast());
        if (kind != TMsgKind::Question)
            return int(mrOk);
        return answers.isEmpty() ? int(mrNo) : answers.takeFirst();
    });
}

MsgBoxRecorder::~MsgBoxRecorder() { SetMsgBoxHook({}); }

QStringList MsgBoxRecorder::texts() const
{
    QStringList t;
    for (const Box& b : boxes)
        t << b.text;
    return t;
}

FileDlgRecorder::FileDlgRecorder()
{
    SetFileDlgHook([this](QFileDialog& d) -> std::optional<QString> {
        const QStringList files = d.selectedFiles();
        seen << Seen{d.windowTitle(), d.nameFilters(), d.defaultSuffix(),
                     files.isEmpty() ? QString() : QFileInfo(files.constFirst()).fileName(),
                     d.labelText(QFileDialog::Accept), !d.testOption(QFileDialog::DontConfirmOverwrite),
                     d.directory().absolutePath()};
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    });
}

FileDlgRecorder::~FileDlgRecorder() { SetFileDlgHook({}); }

QString MakeCommentFile(const QString& dir, const QString& name, const QString& remark)
{
    const QString path = QDir(dir).filePath(name);
    TDM dm;
    TDbInfo info;
    if (CreateCommentFile(dm, path, remark, info) != TFileOpResult::Ok)
        throw ZorlinError(QStringLiteral("cannot create fixture ") + path);
    return path;
}

namespace {
template <typename F>
void withDb(const QString& file, F&& f)
{
    const QString conn = NewConnectionName("zorlin_test");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(file);
        if (!db.open())
            throw ZorlinError(db.lastError().text());
        f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}
} // namespace

void ExecSql(const QString& file, const QStringList& statements)
{
    withDb(file, [&](QSqlDatabase& db) {
        for (const QString& s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s))
                throw ZorlinError(q.lastError().text() + QStringLiteral(" in: ") + s);
        }
    });
}

QStringList QuerySql(const QString& file, const QString& sql)
{
    QStringList rows;
    withDb(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw ZorlinError(q.lastError().text() + QStringLiteral(" in: ") + sql);
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("<NULL>") : q.value(i).toString());
            rows << cols.join(u'|');
        }
    });
    return rows;
}

CliRun RunCli(const QStringList& args, const QByteArray& stdinData, const QStringList& extraEnv)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : extraEnv)
        env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZORLIN_CLI_PATH), args);
    p.waitForStarted();
    if (!stdinData.isEmpty())
        p.write(stdinData);
    p.closeWriteChannel();
    p.waitForFinished(600000);
    CliRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
