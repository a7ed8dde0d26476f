#pragma once
// Writing the remarks of a comment file back to the server as column and table comments: a script
// of one ALTER TABLE per table, built from what the server has now (never from the file's copy of
// the structure), that changes nothing but comments, and its execution statement by statement.
// Widget-free: zorlin-cli, the window and the tests drive the same code.
#include "store/Records.h"
#include "sync/ConnectConfig.h"
#include "sync/SchemaSync.h"
#include "writeback/CreateTableText.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TServerBreaker;

// The texts of a write-back, as the progress dialog and the CLI show them.
namespace WriteBackText {
inline constexpr char Reading[] = "正在读取服务器上的表结构...";
inline constexpr char TableDone[] = "正在回写表 [%1], %2/%3";
inline constexpr char Resync[] = "正在重新同步注释文件...";
inline constexpr char Succeeded[] = "回写完成: 已修改 %1 张表, %2 列备注, %3 个表备注。";
inline constexpr char Nothing[] = "服务器上的注释与备注一致, 无需回写。";
inline constexpr char Failed[] = "回写出错！";
inline constexpr char StatementFailed[] = "回写出错！表 [%1] 的语句 (第 %2/%3 条) 执行失败, 此前的 %4 条已执行。";
inline constexpr char TableChanged[] =
    "回写出错！表 [%1] 的定义在生成脚本后已在服务器上改变, 未执行其语句 (此前的 %2 条已执行)。请重新生成脚本。";
inline constexpr char Cancelled[] = "已取消。已执行 %1 条语句, 其余未执行。";
inline constexpr char OtherDatabase[] = "注释文件记录的是数据库 [%1]，当前连接的是数据库 [%2]。未回写。";
inline constexpr char NotSynchronised[] = "注释文件还没有同步过数据库 [%1] 的表结构, 没有可回写的备注。";
} // namespace WriteBackText

// Why a remark is not written back.
enum class TWriteBackSkip {
    UnknownTable,          // the file does not document the table
    UnknownColumn,         // the file does not know the column
    ChangedSinceSync,      // the column's definition on the server changed since the last synchronisation
    CommentChangedSinceSync,  // someone changed the server's comment since the last synchronisation
    TooLong,               // longer than the server keeps
    FourByteCharacters,    // characters the server's comments cannot hold (emoji and the like)
    Unwritable,            // a character the server's sql_mode gives no way to write
    BlankRemark,           // a blank remark does not erase the server's comment unless asked
    NeedsTableCopy,        // the server rewrites the whole table for this column: left to the user
    NoDefinition,          // the column was not found in the server's CREATE TABLE text
};

struct TWriteBackNote {
    QString table;
    QString column;  // empty for the table's own remark or the whole table
    TWriteBackSkip reason = TWriteBackSkip::UnknownColumn;
    QString detail;
    // "orders.note: 备注超过服务器的上限 1024 字符 (1100 字符)"
    QString Text() const;
};

// One ALTER TABLE of the script.
struct TWriteBackStatement {
    QString table;
    QString sql;  // without the closing ';'
    QStringList columns;       // the columns whose comment it sets
    bool tableComment = false;  // it sets the table's comment
    // What the statement restates, as the server printed it when the script was made: checked
    // again right before the statement runs, so that a column changed meanwhile is never reverted.
    QList<TCreateColumn> basis;
    QString tableCommentBasis;
};

struct TWriteBackPlan {
    QString database;
    QString server;  // host:port
    QString serverVersion;
    // ", ALGORITHM=INSTANT, LOCK=NONE" and the like; empty when the server takes no such clause.
    QString inPlaceClause;
    bool backslashEscapes = true;
    QList<TWriteBackStatement> statements;
    // Statements the server can run only by copying the table: in the script, commented out.
    QList<TWriteBackStatement> copyStatements;
    QList<TWriteBackNote> notes;

    int ColumnCount() const;
    int TableCommentCount() const;
    // "修改 3 张表: 12 列备注, 2 个表备注"
    QString Summary() const;
    // The whole script: a header (database, server, `time`, `command`, the counts, what is not
    // written back and why), then the statements. CR LF line breaks. Everything but the time and
    // the command follows from the server and the file alone.
    QString Script(const QDateTime& time, const QString& command) const;
};

struct TWriteBackOptions {
    QStringList tables;  // empty: every table
    bool clearBlank = false;
};

// Connects with `config`, reads the tables concerned from the server and the remarks and the last
// synchronisation's view of them from the comment file `filePath`, and makes the plan. Throws
// ZorlinError with the program's words (a failed connection, a file of another database, a table
// the server does not have) and the server's or SQLite's own text.
TWriteBackPlan MakeWriteBackPlan(const TDBConnectConfig& config, const QString& filePath, const TWriteBackOptions& options,
                                 TServerBreaker* breaker = nullptr);

struct TWriteBackResult {
    TSyncOutcome outcome = TSyncOutcome::Failed;
    QString message;  // the outcome in the program's words
    QString detail;   // the server's own text after a failure
    int done = 0;     // statements run
    QString failedStatement;
    // The synchronisation that followed, when statements ran: what it recorded.
    bool resynced = false;
    TSyncResult resync;
};

// Runs the statements of `plan` one by one on a connection of its own, reporting each table
// (WriteBackText::TableDone), and stops at the first error with the server's text. Before each
// statement the columns it restates are read again: one the server changed since the plan was
// made stops the run unexecuted. `cancelled` is polled between statements. When any statement
// ran, the comment file is synchronised again (that run reports as a synchronisation does), so
// that its change log records the new comments. Never throws.
TWriteBackResult ApplyWriteBack(const TDBConnectConfig& config, const TDbInfo& dbInfo, const TWriteBackPlan& plan,
                                const TSyncReport& report, const TSyncCancelled& cancelled);

// The outcome as one result for the progress dialog: the write-back's own failure, or the
// synchronisation's outcome with its changes after a complete write-back.
TSyncResult WriteBackAsSyncResult(const TWriteBackResult& r);

// The report pattern of WriteBackText::TableDone read back, as ParseSyncReport reads the
// synchronisation's.
TSyncReportTables ParseWriteBackReport(const QString& text);
