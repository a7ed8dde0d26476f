#pragma once
// Fixtures shared by every test: comment files on disk, SQL on them, runs of zorlin-cli. Links
// only the core library, so core tests stay free of widgets.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

// A fresh comment file with the three tables and a DbInfo row, created through the store.
QString MakeCommentFile(const QString& dir, const QString& name = QStringLiteral("demo.zlnx"),
                        const QString& remark = {});
// A comment file "shop" with the tables Records, customers, items (no columns), orders and their
// remarks; customers has three columns whose FieldIDs run against their order.
QString MakeShopFile(const QString& dir, const QString& name = QStringLiteral("shop.zlnx"));
// The shop file with what a schema holds besides columns, as a synchronisation stores it: orders
// has a customer_id (a declared foreign key to customers), updated_at (ON UPDATE), note (an empty
// default), its options (InnoDB, utf8mb4, DYNAMIC, partitioned by RANGE), three indexes, a check
// and a trigger; seq_order_no is a sequence; v_order_total a view with two columns (one with a
// remark), v_old a view the last synchronisation no longer found; p_close_orders a procedure and
// f_order_total a function.
QString MakeObjectsFile(const QString& dir, const QString& name = QStringLiteral("objects.zlnx"));
// Runs sqlite3-free SQL on a file through a private connection (fixtures); throws on error.
void ExecSql(const QString& file, const QStringList& statements);
// One column of the rows of a query on a file, as text.
QStringList QuerySql(const QString& file, const QString& sql);

// Process ids of the running children of `parent` called `name`, from /proc.
QList<qint64> ChildProcesses(qint64 parent, const QString& name);

// Runs zorlin-cli with arguments; returns exit code, stdout and stderr (UTF-8).
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes;  // stdout as written, for binary output
};
CliRun RunCli(const QStringList& args, const QByteArray& stdinData = {}, const QStringList& extraEnv = {});
