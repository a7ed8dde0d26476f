#include "support/TestSupport.h"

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
        // A fixture needs no durability: without it every statement of a long setup waits for
        // the disk, and a report fixture of a few thousand rows took most of a minute.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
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
    r.outBytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.outBytes);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString MakeShopFile(const QString& dir, const QString& name)
{
    const QString path = MakeCommentFile(dir, name, QStringLiteral("商店"));
    ExecSql(path, {
        QStringLiteral("update DbInfo set FormDB='shop'"),
        QStringLiteral("insert into TableInfo (TableName, TableComment) values "
                       "('orders', '订单'), ('customers', '客户资料'), ('items', 'o''brien 的商品'), ('Records', '记录 ord')"),
        QStringLiteral("insert into FieldInfo (FieldID, TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, "
                       "WriteNull, DefValue, FieldComment, DATA_TYPE) values "
                       "(50, 'customers', 1, 'id', 'int(11)', '', '√', '√', 'not null', '', '编号', 'int'), "
                       "(10, 'customers', 2, 'name', 'varchar(50)', '', '', '', 'null', '', '姓名', 'varchar'), "
                       "(30, 'customers', 3, 'city', 'varchar(20)', '', '', '', 'null', '北京', '城市', 'varchar'), "
                       "(60, 'orders', 1, 'id', 'int(11)', '', '√', '√', 'not null', '', '订单号', 'int'), "
                       "(61, 'orders', 2, 'total', 'decimal(12,2)', '', '', '', 'not null', '0.00', '总额', 'decimal'), "
                       "(70, 'Records', 1, 'note', 'text', '', '', '', 'null', '', '', 'text')"),
    });
    return path;
}

QList<qint64> ChildProcesses(qint64 parent, const QString& name)
{
    QList<qint64> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks, so split after its last ')'.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (open > 0 && close > open && rest.size() > 1 && rest.at(0) != "Z" && rest.at(1).toLongLong() == parent &&
            text.mid(open + 1, close - open - 1) == name.toUtf8())
            out << pid;
    }
    return out;
}

