/*
 * Gives the tests shared helpers: creating comment files, running SQL on them through Qt's SQLite
 * driver, running the command-line program, and finding child processes. Two richer fixtures, the
 * shop file and the objects file, are built once per test program in a temporary template folder
 * and then copied for each caller. The objects file is the shop file plus schema-object tables and
 * their rows. ExecSql and QuerySql each open a connection of their own through withDb and remove
 * it before returning, so no connection stays open on a file between calls.
 */
#include "support/TestSupport.h"

#include "text/ZorlinError.h"
#include "store/Records.h"
#include "store/CommentFileOps.h"
#include "store/CommentFileDb.h"
#include "store/DM.h"
#include "store/SchemaObjects.h"
#include "relations/Relations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <filesystem>

QString MakeCommentFile(const QString& dir, const QString& name, const QString& remark)
{
    // CreateCommentFile's info result is not used; any outcome but Ok throws with the path.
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
    // A new connection name for each call keeps nested uses from sharing one QSqlDatabase entry.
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
        // Statements run in order, and the first failure throws with its text; the statements
        // before it stay applied, since no transaction surrounds them.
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
    // The write channel is always closed, so a program reading stdin sees end of input instead of
    // waiting.
    p.closeWriteChannel();
    p.waitForFinished(600000);
    CliRun r;
    // A crash reports exit code -1 rather than whatever code QProcess holds.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.outBytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.outBytes);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

namespace {
QString buildShopFile(const QString& dir, const QString& name)
{
    // The store creates the file with remark 商店, and raw inserts fill the rest. FieldIDs are given
    // out of field order (50, 10, 30 for customers), items has no fields, and the one field of
    // Records has an empty comment.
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

QString buildObjectsFile(const QString& dir, const QString& name)
{
    // Starts from the shop contents. The schema-object tables and RelationInfo are created before
    // the inserts that fill them, so the order of `sql` matters.
    const QString path = buildShopFile(dir, name);
    QStringList sql;
    for (const QString& table : SchemaObjectTableNames())
        sql << SchemaObjectCreateSql(table);
    sql << QString::fromUtf8(kRelationInfoCreateSql);
    // The partition list of orders is stored joined by char(31); v_old carries a GoneSince time
    // while v_order_total has null.
    sql << QStringLiteral("insert into TableInfo (TableName, TableComment) values ('seq_order_no', '订单号序列')")
        << QStringLiteral("insert into FieldInfo (FieldID, TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, "
                          "IsIdent, WriteNull, DefValue, FieldComment, DATA_TYPE) values "
                          "(62, 'orders', 3, 'customer_id', 'int(11)', '', '', '', 'not null', '', '客户', 'int'), "
                          "(63, 'orders', 4, 'updated_at', 'timestamp', '', '', '', 'not null', 'current_timestamp()', "
                          "'更新时间', 'timestamp'), "
                          "(64, 'orders', 5, 'note', 'varchar(200)', '', '', '', 'not null', '', '备注 a->b', 'varchar'), "
                          "(65, 'orders', 6, 'extra', 'json', '', '', '', 'null', '', '扩展', 'json')")
        << QStringLiteral("insert into TableDetail values "
                          "('orders', 'table', 'InnoDB', 'utf8mb4', 'utf8mb4_general_ci', 'DYNAMIC', 'RANGE', 'year(`created`)', "
                          "'p2025' || char(31) || 'pmax', 0, ''), "
                          "('customers', 'table', 'InnoDB', 'utf8mb4', 'utf8mb4_general_ci', '', '', '', '', 1, ''), "
                          "('seq_order_no', 'sequence', 'InnoDB', '', '', '', '', '', '', 0, "
                          "'START WITH 1000 INCREMENT BY 1 MINVALUE 1 MAXVALUE 9999999 CACHE 100 NOCYCLE')")
        << QStringLiteral("insert into ColumnDetail values "
                          "('orders', 'updated_at', 'current_timestamp()', '', '', 0, '', '', 0), "
                          "('orders', 'note', '', '', '', 1, 'latin1', 'latin1_bin', 1)")
        << QStringLiteral("insert into IndexInfo values "
                          "('orders', 'PRIMARY', 0, 1, 'BTREE', '', 0, 'id', 0, 0), "
                          "('orders', 'idx_customer_total', 1, 0, 'BTREE', '按客户查', 0, 'customer_id', 0, 0), "
                          "('orders', 'idx_customer_total', 1, 0, 'BTREE', '按客户查', 1, 'total', 0, 1), "
                          "('orders', 'ft_note', 2, 0, 'FULLTEXT', '', 0, 'note', 10, 0)")
        << QStringLiteral("insert into CheckInfo values ('orders', 'chk_total', '`total` >= 0 and `total` < 10 | 2', 0)")
        << QStringLiteral("insert into TriggerInfo values ('orders', 'trg_orders_touch', 'BEFORE', 'UPDATE', "
                          "'set new.note = concat(''*'', new.note)', 0)")
        << QStringLiteral("insert into ViewInfo (ViewID, ViewName, Definition, CheckOption, Updatable, Remark, GoneSince) values "
                          "(1, 'v_order_total', 'select `o`.`id` AS `id`, `o`.`total` AS `total` from `orders` `o`', 'NONE', 1, "
                          "'订单金额视图', null), "
                          "(2, 'v_old', 'select 1 AS `one`', 'CASCADED', 0, '', '2026-12-01T09:30:00')")
        << QStringLiteral("insert into ViewFieldInfo (FieldID, TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, "
                          "IsIdent, WriteNull, DefValue, FieldComment, DATA_TYPE) values "
                          "(1, 'v_order_total', 1, 'id', 'int(11)', '', '', '', 'not null', '0', '订单号', 'int'), "
                          "(2, 'v_order_total', 2, 'total', 'decimal(12,2)', '', '', '', 'not null', '', '', 'decimal')")
        << QStringLiteral("insert into RoutineInfo values "
                          "('p_close_orders', 'PROCEDURE', 'IN p_before date', '', '关闭旧订单', 0, 'MODIFIES SQL DATA', "
                          "'begin\n  update orders set note = ''closed'' where updated_at < p_before;\nend'), "
                          "('f_order_total', 'FUNCTION', 'p_id int(11)', 'decimal(12,2)', '', 1, 'READS SQL DATA', "
                          "'return (select total from orders where id = p_id)')")
        << QStringLiteral("insert into RelationInfo (Kind, TableName, ConstraintName, KeyOrder, FieldName, RefSchema, "
                          "RefTableName, RefFieldName, UpdateRule, DeleteRule) values "
                          "('declared', 'orders', 'fk_orders_customer', 1, 'customer_id', '', 'customers', 'id', 'RESTRICT', "
                          "'CASCADE')");
    ExecSql(path, sql);
    return path;
}

// A fixture built once per test program, in a folder of its own that lives as long as the program;
// every test gets a copy. Building goes through the store, which waits for the disk at every
// commit: a window test that built the shop file for each of its fifty cases spent most of its
// time there when other programs kept the disk busy.
QString copyOfTemplate(const QString& templatePath, const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    // Copied beside the target and moved over it, so a file already there is replaced whole.
    const QString copying = path + QStringLiteral(".copying");
    // Any leftover .copying file is removed first, because QFile::copy does not overwrite an
    // existing file.
    QFile::remove(copying);
    if (!QFile::copy(templatePath, copying))
        throw ZorlinError(QStringLiteral("cannot copy fixture to ") + copying);
    std::error_code failed;
    // std::filesystem::rename replaces an existing target, and the error_code form reports a
    // failure instead of throwing.
    std::filesystem::rename(std::filesystem::path(copying.toStdU16String()), std::filesystem::path(path.toStdU16String()),
                            failed);
    if (failed)
        throw ZorlinError(QStringLiteral("cannot move fixture to ") + path);
    return path;
}

const QTemporaryDir& templateDir()
{
    // One temporary folder per program, made on first use and removed when the program ends; if it
    // is invalid, every call throws.
    static const QTemporaryDir dir;
    if (!dir.isValid())
        throw ZorlinError(QStringLiteral("no folder for fixture templates"));
    return dir;
}
} // namespace

QString MakeShopFile(const QString& dir, const QString& name)
{
    // Built on the first call only, as a function-local static, and later calls just copy it. If
    // the build throws, the next call tries again.
    static const QString shop = buildShopFile(templateDir().path(), QStringLiteral("shop.zlnx"));
    return copyOfTemplate(shop, dir, name);
}

QString MakeObjectsFile(const QString& dir, const QString& name)
{
    // The objects template does not reuse the shop template: buildObjectsFile builds its own shop
    // base inside objects.zlnx.
    static const QString objects = buildObjectsFile(templateDir().path(), QStringLiteral("objects.zlnx"));
    return copyOfTemplate(objects, dir, name);
}

QList<qint64> ChildProcesses(qint64 parent, const QString& name)
{
    QList<qint64> out;
    // Scans Linux's /proc. A process that exits during the scan fails to open and is skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks, so split after its last ')'.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        // After ") " come the state and then the parent pid, so rest[0] is the state and rest[1]
        // the ppid; zombies (state Z) are left out.
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        // The name must equal comm exactly, and the kernel truncates comm to 15 characters, so a
        // longer program name never matches in full.
        if (open > 0 && close > open && rest.size() > 1 && rest.at(0) != "Z" && rest.at(1).toLongLong() == parent &&
            text.mid(open + 1, close - open - 1) == name.toUtf8())
            out << pid;
    }
    return out;
}

