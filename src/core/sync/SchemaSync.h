#pragma once
// One synchronisation run: the table and column structure of a MySQL database merged into a
// comment file. Widget-free, so that the worker thread, zorlin-cli and the tests drive the same
// code; it reports each step through a callback and polls a cancellation check at fixed points.
#include "store/Records.h"
#include "sync/ChangeLog.h"
#include "sync/ConnectConfig.h"

#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <functional>

// The texts of the run, as the progress dialog and the CLI show them.
namespace SyncText {
inline constexpr char Starting[] = "准备开始同步...";
inline constexpr char TablesFound[] = "找到数据表 %1 个！";
inline constexpr char TableDone[] = "正在同步表 [%1], %2/%3";
inline constexpr char Succeeded[] = "恭喜,数据表结构同步成功!";
inline constexpr char ConnectFailed[] = "连接MySql数据库失败！";
inline constexpr char OpenFileFailed[] = "打开注释文件失败！";
inline constexpr char BadFileFormat[] = "注释文件格式错误！";
inline constexpr char Failed[] = "同步出错！";
// The reason given with Failed when the connection values name no database.
inline constexpr char NoDatabase[] = "未指定数据库：请在连接设置的“数据库”中填写要同步的数据库名。";
// What failed, in the program's words, before the database's own text.
inline constexpr char ReadServerFailed[] = "同步出错！读取服务器上的表结构失败。";
inline constexpr char WriteFileFailed[] = "同步出错！写入注释文件失败，已同步的表保留在文件中。";
} // namespace SyncText

class TServerBreaker;

// What a report of the run tells about its tables: the table just finished (empty when none) and
// the count done of the total; total is -1 for a report that names no count.
struct TSyncReportTables {
    QString table;
    int done = 0;
    int total = -1;
};
TSyncReportTables ParseSyncReport(const QString& text);
// A report text with its %1, %2, … turned into the regular expression `groups` (anchored at both
// ends), for reading reports back.
QRegularExpression ReportPattern(const char* text, const QStringList& groups);

enum class TSyncOutcome {
    Succeeded,
    ConnectFailed,   // the MySQL connection could not be opened
    OpenFileFailed,  // the comment file could not be opened
    BadFileFormat,   // a table of the comment file is missing
    Failed,          // an error while reading or writing
    Cancelled,       // stopped at a check point; what was finished stays written
};

struct TSyncResult {
    TSyncOutcome outcome = TSyncOutcome::Failed;
    // A failure in the program's own words: the outcome's text, for a failure while reading or
    // writing also what failed (empty when the run did not fail).
    QString message;
    // The reason behind a failure: the server's or SQLite's own text without the driver's tag, or
    // the program's reason when no database gave one (empty otherwise). Shown after `message`.
    QString detail;
    // What the run changed (or, in a dry run, would change), compared with the file before it.
    QList<TSchemaChange> changes;
};

// Called for every report with its text and bar position (0..100). Runs on the caller's thread.
using TSyncReport = std::function<void(const QString& text, int position)>;
// Polled at the check points: before each step, before each table and at the start of a table's
// columns. Never inside a table's column loop, so a table whose columns have begun is finished.
using TSyncCancelled = std::function<bool()>;

// Runs the whole synchronisation on the calling thread with connections of its own. `dbInfo` is
// the open file's record (FilePath names the file; DBComment becomes the remark of a file whose
// DbInfo table is empty). A table's row and columns are committed together with the tables
// finished shortly before it, and a table is reported once it is committed; after an error the
// table in progress is rolled back and the tables before it stay. Never throws.
// With a `breaker`, a cancellation that calls its Break() also ends a wait on a server that
// stopped answering; the run then ends as Cancelled, with what was finished kept.
// With `dryRun` the run compares only: nothing is written to the file, and `changes` of the
// result lists what a run would change.
TSyncResult RunSchemaSync(const TDBConnectConfig& config, TDbInfo dbInfo, const TSyncReport& report,
                          const TSyncCancelled& cancelled, TServerBreaker* breaker = nullptr, bool dryRun = false);

// The bar position after `done` of `total` tables: the integer part of done/total × 100.
int SyncPosition(int done, int total);

struct TMySqlFieldRow;
// The server's columns of `table` as the file stores them (the marks, the default as text).
QList<TFieldInfo> ServerFieldRecords(const QString& table, const QList<TMySqlFieldRow>& rows, bool defaultsAreExpressions);

// MariaDB from 10.2.7 on reports COLUMN_DEFAULT as an SQL expression (NULL, 'quoted', functions);
// MySQL reports the bare value. Decided from the server's version string.
bool DefaultsAreExpressions(const QString& serverVersion);

// The default value as the comment file stores it: what MySQL reports for the column, that is
// SQL NULL → empty; for expression-style servers also the bare text NULL → empty and a single
// quoted literal → its text unquoted and unescaped; anything else as the server gives it.
QString ColumnDefaultText(const QVariant& columnDefault, bool asExpression);
