/*
 * Turns the comment file's remarks into ALTER TABLE statements that change only column and table
 * comments on a MySQL or MariaDB server, and later runs them. MakeWriteBackPlan connects and reads
 * the server's version and session settings. It runs the synchronisation's change log as a dry run
 * to find what drifted since the last synchronisation, then lets TPlanner decide, per column and
 * table, whether a remark can be written. From each table's SHOW CREATE TABLE text, TPlanner
 * builds one in-place statement, plus a separate statement for stored generated columns. Script
 * renders the plan as an SQL file with its notes. ApplyWriteBack runs the in-place statements in
 * order, checking each table against the definitions recorded in the plan, and re-synchronises
 * when any statement ran.
 */
#include "writeback/WriteBack.h"

#include "store/CommentFileDb.h"
#include "store/RawStatement.h"
#include "store/SqlKit.h"
#include "sync/ChangeLog.h"
#include "sync/CommentFileWriter.h"
#include "sync/ServerReader.h"
#include "sync/ServerBreaker.h"
#include "sync/SyncTarget.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <memory>

namespace {

// The longest comments the server keeps, in characters (MySQL and MariaDB since 5.5).
constexpr int kColumnCommentChars = 1024;
// Both limits are counted by characters(), where a surrogate pair is one character.
constexpr int kTableCommentChars = 2048;
// An ALTER TABLE that waits for a table in use gives up after this long, well within the
// connection's read time-out: a statement the program has given up on must not run later.
constexpr int kLockWaitSeconds = 60;

struct TVersion {
    bool mariaDb = false;
    int major = 0, minor = 0;
    // Compares major first, then minor: 11.0 passes atLeast(10, 3), and so does 10.3; 10.2 does
    // not.
    bool atLeast(int ma, int mi) const { return major > ma || (major == ma && minor >= mi); }
};

// "5.5.5-10.6.12-MariaDB" gives mariaDb true, the prefix removed, and 10.6. A text without a
// leading number leaves 0.0, which passes none of the thresholds below.
TVersion versionOf(const QString& text)
{
    TVersion v;
    v.mariaDb = text.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
    QString s = text;
    // Replication-compatible MariaDB builds put a fake MySQL version in front.
    if (s.startsWith(QLatin1String("5.5.5-")))
        s = s.mid(6);
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)"));
    if (const QRegularExpressionMatch m = re.match(s); m.hasMatch()) {
        v.major = m.captured(1).toInt();
        v.minor = m.captured(2).toInt();
    }
    return v;
}

// A comment change touches only the table's definition; asked for so, the server refuses rather
// than rebuilds when it cannot do it in place. MySQL allows no LOCK clause beside INSTANT, so it
// gets INPLACE, which is metadata-only for a comment as well.
QString inPlaceClauseFor(const TVersion& v)
{
    // MariaDB 10.3 and later gets INSTANT, MariaDB 10.0 to 10.2 and MySQL 5.6 and later get
    // INPLACE, and anything older gets no clause, which Script then warns about.
    if (v.mariaDb && v.atLeast(10, 3))
        return QStringLiteral("ALGORITHM=INSTANT, LOCK=NONE");
    if ((v.mariaDb && v.atLeast(10, 0)) || (!v.mariaDb && v.atLeast(5, 6)))
        return QStringLiteral("ALGORITHM=INPLACE, LOCK=NONE");
    return {};
}

qsizetype characters(const QString& s)
{
    qsizetype n = 0;
    // "a😀" has three UTF-16 units but counts as two characters: the loop skips the low half of a
    // pair.
    for (qsizetype i = 0; i < s.size(); ++i, ++n)
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

bool hasFourByteCharacters(const QString& s)
{
    // Any surrogate, paired or not, marks a character outside the BMP, which takes four bytes in
    // UTF-8.
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.isSurrogate(); });
}

// A name or text inside a `--` line of the script: a line break there would end the comment and
// let the rest be read as SQL.
QString commentSafe(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        // Every control character and both Unicode line and paragraph separators are written
        // visibly: CR and LF as \r and \n, the others in hex, so a tab becomes \x09.
        if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c.unicode() < 0x20 || c == QChar(0x2028) || c == QChar(0x2029))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Failures go to ThrowSqlError with the query's last error.
void execText(QSqlQuery& q, const QString& sql)
{
    // Sent as text, as the mariadb client sends a script: no prepare round trip per statement.
    if (!q.exec(sql))
        ThrowSqlError(q.lastError());
}

struct TServerSettings {
    // These defaults stand when the settings query returns no row: backslashes are escapes, and
    // four-byte characters are refused.
    bool backslashEscapes = true;
    bool fourByteComments = false;
};

TServerSettings readSettings(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    execText(q, QStringLiteral("select @@SESSION.sql_mode, @@character_set_system"));
    TServerSettings s;
    if (SqlNext(q)) {
        s.backslashEscapes = !q.value(0).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"), Qt::CaseInsensitive);
        // A utf8mb4 system character set is taken to mean the server's comment metadata can hold
        // four-byte characters.
        s.fourByteComments = q.value(1).toString().startsWith(QLatin1String("utf8mb4"), Qt::CaseInsensitive);
    }
    return s;
}

QString showCreateTable(const QSqlDatabase& db, const QString& database, const QString& table)
{
    QSqlQuery q(db);
    execText(q, QStringLiteral("SHOW CREATE TABLE %1.%2").arg(SqlName(database), SqlName(table)));
    if (!SqlNext(q))
        throw ZorlinError(QStringLiteral("SHOW CREATE TABLE %1 returned no row").arg(table));
    // The second column of SHOW CREATE TABLE's row is the statement text; the first is the table's
    // name.
    return q.value(1).toString();
}

// The remarks of the file: the first row of each name, as every reader of the file takes it.
struct TFileRemarks {
    QHash<QString, QString> tables;
    QHash<QString, QHash<QString, QString>> columns;
};

TFileRemarks readRemarks(const QSqlDatabase& db)
{
    TFileRemarks r;
    TRawStatement tables(db, "select TableName, TableComment from TableInfo order by rowid");
    while (tables.Next()) {
        const QString name = tables.Text(0);
        // Rows are read in rowid order, so a later row with the same name is ignored.
        if (!r.tables.contains(name))
            r.tables.insert(name, tables.Text(1));
    }
    TRawStatement fields(db, "select TableName, FieldName, FieldComment from FieldInfo order by rowid");
    QString lastTable;
    QHash<QString, QString>* columns = nullptr;
    while (fields.Next()) {
        const QString table = fields.Text(0);
        // The pointer saves hashing the table name for every row. The outer hash is only inserted
        // into where the pointer is reassigned, so between reassignments it stays valid.
        if (!columns || table != lastTable) {
            lastTable = table;
            columns = &r.columns[table];
        }
        const QString name = fields.Text(1);
        if (!columns->contains(name))
            columns->insert(name, fields.Text(2));
    }
    return r;
}

// What the last synchronisation's view of a table differs in from the server now.
struct TTableDrift {
    QSet<QString> added;                     // columns the file does not know
    QHash<QString, QStringList> changed;     // column → kinds of definition change
    QSet<QString> commentChanged;            // columns whose server comment someone changed
    bool tableCommentChanged = false;
};

class TPlanner {
public:
    // The MariaDB flag comes from plan.serverVersion, which must already be filled in when the
    // planner is made.
    TPlanner(TWriteBackPlan& plan, const TServerSettings& settings, bool clearBlank)
        : m_plan(plan), m_settings(settings), m_clearBlank(clearBlank), m_mariaDb(versionOf(plan.serverVersion).mariaDb)
    {
    }

    // The literal for `remark` replacing `serverComment`, or nothing (with a note where the
    // remark is not simply the server's comment already).
    std::optional<QString> decide(const QString& table, const QString& column, const QString& remark,
                                  const QString& serverComment, bool driftedComment, int maxChars)
    {
        // Checked first so that a comment already equal to the remark produces no note at all. An
        // empty remark relies on plain equality alone.
        if (remark == serverComment || (!remark.isEmpty() && SameServerComment(remark, serverComment)))
            return std::nullopt;
        if (remark.trimmed().isEmpty() && !m_clearBlank) {
            note(table, column, TWriteBackSkip::BlankRemark, {});
            return std::nullopt;
        }
        // Drift is checked only after the blank test, so a blank remark is reported as blank even
        // on a drifted column.
        if (driftedComment) {
            note(table, column, TWriteBackSkip::CommentChangedSinceSync, serverComment);
            return std::nullopt;
        }
        // A whitespace-only remark, allowed through by clearBlank, is written as an empty literal,
        // which clears the comment.
        const QString text = remark.trimmed().isEmpty() ? QString() : remark;
        // A 1025-character column remark is noted with the detail "1025 / 1024".
        if (const qsizetype n = characters(text); n > maxChars) {
            note(table, column, TWriteBackSkip::TooLong, QStringLiteral("%1 / %2").arg(n).arg(maxChars));
            return std::nullopt;
        }
        if (!m_settings.fourByteComments && hasFourByteCharacters(text)) {
            note(table, column, TWriteBackSkip::FourByteCharacters, {});
            return std::nullopt;
        }
        // Without backslash escapes, NUL, CR and LF have no way to be written in a literal, so the
        // remark is noted as unwritable.
        if (!m_settings.backslashEscapes &&
            std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c == QChar(0) || c == u'\r' || c == u'\n'; })) {
            note(table, column, TWriteBackSkip::Unwritable, {});
            return std::nullopt;
        }
        return SqlTextLiteral(text, m_settings.backslashEscapes);
    }

    void note(const QString& table, const QString& column, TWriteBackSkip reason, const QString& detail)
    {
        m_plan.notes.append({table, column, reason, detail});
    }

    // The statements of one table from its CREATE TABLE text.
    void build(const QString& table, const QString& createSql, const QList<std::pair<QString, QString>>& columnLiterals,
               const std::optional<QString>& tableLiteral)
    {
        // When the text cannot be parsed, no column has a definition: each is noted NoDefinition,
        // and the table comment is left out.
        const std::optional<TCreateTable> create = ParseCreateTable(createSql);
        TWriteBackStatement inPlace, copy;
        inPlace.table = copy.table = table;
        QStringList inPlaceItems, copyItems;
        for (const auto& [column, literal] : columnLiterals) {
            const TCreateColumn* c = create ? create->Column(column) : nullptr;
            const std::optional<QString> def = c ? DefinitionWithComment(column, c->definition, literal, m_mariaDb) : std::nullopt;
            if (!def) {
                note(table, column, TWriteBackSkip::NoDefinition, {});
                continue;
            }
            // A stored generated column goes into the separate copy statement. Script prints that
            // statement commented out, and ApplyWriteBack runs only `statements`.
            const bool needsCopy = IsStoredGenerated(c->definition);
            TWriteBackStatement& s = needsCopy ? copy : inPlace;
            (needsCopy ? copyItems : inPlaceItems) << QStringLiteral("MODIFY COLUMN %1 %2").arg(SqlName(column), *def);
            s.columns << column;
            // The definition as read now becomes the basis that ApplyWriteBack compares against
            // before it runs the statement.
            s.basis << *c;
            if (needsCopy)
                note(table, column, TWriteBackSkip::NeedsTableCopy, {});
        }
        if (tableLiteral && create) {
            // The table comment always rides on the in-place statement. Its basis is the table's
            // printed literal, which is empty when the table has no comment.
            inPlaceItems << QStringLiteral("COMMENT = ") + *tableLiteral;
            inPlace.tableComment = true;
            inPlace.tableCommentBasis = create->commentLiteral;
        }
        const QString target = SqlName(m_plan.database) + u'.' + SqlName(table);
        if (!inPlaceItems.isEmpty()) {
            // The ALGORITHM and LOCK clause comes after every item. The copy statement never gets
            // one, since it cannot run in place.
            if (!m_plan.inPlaceClause.isEmpty())
                inPlaceItems << m_plan.inPlaceClause;
            // The result reads "ALTER TABLE `db`.`t`\r\n  MODIFY COLUMN `a` …,\r\n
            // ALGORITHM=INPLACE, LOCK=NONE". Script relies on these CR LF joins to comment out a
            // copy statement line by line.
            inPlace.sql = QStringLiteral("ALTER TABLE %1\r\n  %2").arg(target, inPlaceItems.join(QLatin1String(",\r\n  ")));
            m_plan.statements << inPlace;
        }
        if (!copyItems.isEmpty()) {
            copy.sql = QStringLiteral("ALTER TABLE %1\r\n  %2").arg(target, copyItems.join(QLatin1String(",\r\n  ")));
            m_plan.copyStatements << copy;
        }
    }

private:
    TWriteBackPlan& m_plan;
    const TServerSettings m_settings;
    const bool m_clearBlank;
    const bool m_mariaDb;
};

QHash<QString, TTableDrift> driftByTable(const QList<TSchemaChange>& changes)
{
    QHash<QString, TTableDrift> out;
    for (const TSchemaChange& c : changes) {
        // Every table with a change gets an entry, even when none of its kinds below applies.
        TTableDrift& d = out[c.table];
        if (c.kind == QLatin1String(SyncChangeKind::ColumnAdded))
            d.added.insert(c.column);
        else if (c.kind == QLatin1String(SyncChangeKind::Comment))
            d.commentChanged.insert(c.column);
        else if (c.kind == QLatin1String(SyncChangeKind::TableComment))
            d.tableCommentChanged = true;
        else if (!c.column.isEmpty())
            d.changed[c.column] << c.kind;
    }
    return out;
}

QString serverOf(const TDBConnectConfig& config)
{
    // An empty server and port 0 give "localhost:3306".
    return QStringLiteral("%1:%2").arg(config.Server.isEmpty() ? QStringLiteral("localhost") : config.Server,
                                       QString::number(config.Port == 0 ? 3306 : config.Port));
}

void connectOrThrow(TServerReader& dm, const TDBConnectConfig& config)
{
    // The driver's text is passed again as the reason, so e.reason() shows it without the
    // program's prefix.
    if (!dm.ConnectMySQL(config))
        throw ZorlinError(QString::fromUtf8(SyncText::ConnectFailed) + QStringLiteral(" 原因: ") + dm.LastMySqlError(), {},
                          dm.LastMySqlError());
}
} // namespace

QString TWriteBackNote::Text() const
{
    // A table-comment note has an empty column. Both parts go through commentSafe because each
    // note becomes a `--` line of the script.
    const QString where = column.isEmpty() ? table + QStringLiteral(" (表备注)") : table + u'.' + column;
    QString why;
    switch (reason) {
    case TWriteBackSkip::UnknownTable: why = QStringLiteral("注释文件中没有此表, 请先同步"); break;
    case TWriteBackSkip::UnknownColumn: why = QStringLiteral("注释文件中没有此列, 请先同步"); break;
    case TWriteBackSkip::ChangedSinceSync: why = QStringLiteral("上次同步后服务器上此列的定义已改变 (%1), 请先同步").arg(detail); break;
    case TWriteBackSkip::CommentChangedSinceSync:
        why = QStringLiteral("上次同步后服务器上的注释已被他人修改, 请先同步查看变更记录");
        break;
    case TWriteBackSkip::TooLong: why = QStringLiteral("备注超过服务器的长度上限 (%1 字符)").arg(detail); break;
    case TWriteBackSkip::FourByteCharacters:
        why = QStringLiteral("备注含 4 字节字符 (如 emoji), 服务器的注释只能保存 3 字节的 UTF-8 字符");
        break;
    case TWriteBackSkip::Unwritable:
        why = QStringLiteral("备注含换行或 NUL, 服务器的 sql_mode 含 NO_BACKSLASH_ESCAPES, 无法在语句中写出");
        break;
    case TWriteBackSkip::BlankRemark: why = QStringLiteral("备注为空, 不清除服务器上的注释 (需要时用 --clear-blank)"); break;
    case TWriteBackSkip::NeedsTableCopy:
        why = QStringLiteral("存储型生成列: 服务器只能复制整张表来修改, 语句在脚本中已注释掉, 不会执行");
        break;
    case TWriteBackSkip::NoDefinition: why = QStringLiteral("在服务器的 CREATE TABLE 中未找到此列的定义"); break;
    }
    return commentSafe(where) + QStringLiteral(": ") + commentSafe(why);
}

int TWriteBackPlan::ColumnCount() const
{
    int n = 0;
    // Only in-place statements are counted, so columns in copy statements are left out of the
    // summary.
    for (const TWriteBackStatement& s : statements)
        n += int(s.columns.size());
    return n;
}

int TWriteBackPlan::TableCommentCount() const
{
    return int(std::count_if(statements.cbegin(), statements.cend(), [](const TWriteBackStatement& s) { return s.tableComment; }));
}

QString TWriteBackPlan::Summary() const
{
    return QStringLiteral("修改 %1 张表: %2 列备注, %3 个表备注")
        .arg(statements.size())
        .arg(ColumnCount())
        .arg(TableCommentCount());
}

// The script is built in this order: header, notes, SET NAMES, each in-place statement ending in
// ';', then each copy statement with every line behind "-- ". The lines are joined with CR LF and
// end with one.
QString TWriteBackPlan::Script(const QDateTime& time, const QString& command) const
{
    QStringList lines{
        QStringLiteral("-- Zorlin 回写备注: 只修改注释的 ALTER TABLE 脚本"),
        QStringLiteral("-- 数据库: %1 (%2)").arg(commentSafe(database), commentSafe(server)),
        QStringLiteral("-- 服务器版本: %1").arg(commentSafe(serverVersion)),
        QStringLiteral("-- 时间: %1").arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
        QStringLiteral("-- 命令: %1").arg(commentSafe(command)),
        QStringLiteral("-- %1。").arg(Summary()),
        QStringLiteral("-- 每个 MODIFY COLUMN 照服务器上的定义重述该列 (类型、字符集、NULL、DEFAULT、ON UPDATE、"
                       "AUTO_INCREMENT、生成列、INVISIBLE), 只换注释; 列的顺序不变。"),
    };
    if (inPlaceClause.isEmpty())
        lines << QStringLiteral("-- 此服务器不支持 ALGORITHM/LOCK 子句: 修改注释时服务器可能复制整张表。");
    else
        lines << QStringLiteral("-- 语句要求原地修改 (%1): 服务器不能原地修改时拒绝执行, 表保持不变。").arg(inPlaceClause);
    lines << (backslashEscapes ? QStringLiteral("-- 字符串中的反斜杠为转义符 (服务器的 sql_mode 不含 NO_BACKSLASH_ESCAPES)。")
                               : QStringLiteral("-- 字符串中的反斜杠不是转义符 (服务器的 sql_mode 含 NO_BACKSLASH_ESCAPES)。"));
    if (!notes.isEmpty()) {
        lines << QStringLiteral("-- 未回写 %1 项:").arg(notes.size());
        for (const TWriteBackNote& n : notes)
            lines << QStringLiteral("--   ") + n.Text();
    }
    // SET NAMES utf8mb4 comes before every statement, so a client running the script sends the
    // literals, four-byte characters included, in that character set.
    lines << QString() << QStringLiteral("SET NAMES utf8mb4;");
    for (const TWriteBackStatement& s : statements)
        lines << QString() << s.sql + u';';
    for (const TWriteBackStatement& s : copyStatements) {
        lines << QString()
              << QStringLiteral("-- 以下语句会让服务器复制整张表 %1 (存储型生成列不能原地修改), 不会自动执行;")
                     .arg(commentSafe(SqlName(s.table)))
              << QStringLiteral("-- 确认可以重建此表后, 去掉各行开头的 \"-- \" 自行执行:");
        // Every line of the statement gets "-- ". A literal holds no raw CR LF: with backslash
        // escapes they are written as \r and \n, and without them decide refuses such remarks.
        for (const QString& line : (s.sql + u';').split(QStringLiteral("\r\n")))
            lines << QStringLiteral("-- ") + line;
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

TWriteBackPlan MakeWriteBackPlan(const TDBConnectConfig& config, const QString& filePath, const TWriteBackOptions& options,
                                 TServerBreaker* breaker)
{
    TWriteBackPlan plan;
    plan.database = config.DBName;
    plan.server = serverOf(config);
    if (config.DBName.trimmed().isEmpty())
        throw ZorlinError(QString::fromUtf8(SyncText::NoDatabase));
    if (!QFileInfo(filePath).isFile())
        throw ZorlinError(QString::fromUtf8(SyncText::OpenFileFailed) + QStringLiteral(" 原因: %1: no such file").arg(filePath));
    // Remarks of one database are never written into another.
    const TSyncTarget target = ReadSyncTarget(filePath);
    // The file must belong to this database and have synchronised tables under the same name
    // before any connection is made.
    if (!ReplacedDatabase(target, config.DBName).isEmpty())
        throw ZorlinError(QString::fromUtf8(WriteBackText::OtherDatabase).arg(target.database, config.DBName));
    if (target.tables == 0 || target.database != config.DBName)
        throw ZorlinError(QString::fromUtf8(WriteBackText::NotSynchronised).arg(config.DBName));

    auto dm = std::make_unique<TServerReader>();
    dm->SetBreaker(breaker);
    auto file = std::make_unique<TCommentFileWriter>();
    connectOrThrow(*dm, config);
    plan.serverVersion = dm->ServerVersion();
    const TVersion version = versionOf(plan.serverVersion);
    plan.inPlaceClause = inPlaceClauseFor(version);
    // The literals of the plan are written for the session settings read here, and the script
    // states which backslash rule they assume.
    const TServerSettings settings = readSettings(dm->db());
    plan.backslashEscapes = settings.backslashEscapes;

    if (!file->ConnectCommentFile(filePath))
        throw ZorlinError(QString::fromUtf8(SyncText::OpenFileFailed) + QStringLiteral(" 原因: ") + file->LastCommentFileError());
    if (!file->CheckCommentTables())
        throw ZorlinError(QString::fromUtf8(SyncText::BadFileFormat));

    QList<TMySqlTableRow> tables = dm->OpenTableList(config.DBName);
    // ALTER TABLE cannot give a view a comment, and the file keeps views apart from its tables.
    tables.removeIf([](const TMySqlTableRow& t) { return t.IsView(); });
    // Each requested table must exist among the non-view tables. Views are removed first, so
    // naming a view also fails. The list is then cut down to the requested tables.
    if (!options.tables.isEmpty()) {
        for (const QString& wanted : options.tables)
            if (std::none_of(tables.cbegin(), tables.cend(), [&](const TMySqlTableRow& t) { return t.TABLE_NAME == wanted; }))
                throw ZorlinError(QStringLiteral("服务器上的数据库 [%1] 中没有表 [%2]").arg(config.DBName, wanted));
        tables.erase(std::remove_if(tables.begin(), tables.end(),
                                    [&](const TMySqlTableRow& t) { return !options.tables.contains(t.TABLE_NAME); }),
                     tables.end());
    }
    // The script's order is the tables' names, whatever order the server lists them in.
    std::sort(tables.begin(), tables.end(), [](const TMySqlTableRow& a, const TMySqlTableRow& b) { return a.TABLE_NAME < b.TABLE_NAME; });
    // With no table left, the field lists are not read at all.
    QHash<QString, QList<TMySqlFieldRow>> columns = tables.isEmpty() ? QHash<QString, QList<TMySqlFieldRow>>()
                                                                      : dm->OpenSchemaFieldLists(config.DBName);
    const bool expressions = DefaultsAreExpressions(plan.serverVersion);

    // What changed on the server since the last synchronisation, compared as a dry run compares.
    file->LoadCommentIndex();
    // Each table is fed to the log between BeginTable and EndTable, as a synchronisation would
    // feed it, and Changes() is read only after every table.
    TChangeLog log(config, false);
    log.Load(file->CommentDb(), file->FileColumns());
    const TFileRemarks remarks = readRemarks(file->CommentDb());
    // Each table's CREATE TABLE is read once, for the json columns below and for the statement.
    QHash<QString, QString> createTexts;
    // SHOW CREATE TABLE runs at most once per table; build later reuses the text read here for the
    // JSON check.
    const auto createText = [&](const QString& table) -> const QString& {
        auto it = createTexts.find(table);
        if (it == createTexts.end())
            it = createTexts.insert(table, showCreateTable(dm->db(), config.DBName, table));
        return *it;
    };
    for (const TMySqlTableRow& t : tables) {
        // Tables the file does not know are passed over here and noted as UnknownTable in the
        // planning loop.
        if (!remarks.tables.contains(t.TABLE_NAME))
            continue;
        // The synchronisation stores MariaDB's JSON columns as json (it knows them by their
        // json_valid check); compared as longtext they would look changed since the last run.
        if (version.mariaDb) {
            // The retyping edits `columns` itself, so both the change log and the planner below
            // see the column as json.
            QList<TMySqlFieldRow>& rows = columns[t.TABLE_NAME];
            if (std::any_of(rows.cbegin(), rows.cend(), [](const TMySqlFieldRow& r) { return r.DATA_TYPE == QLatin1String("longtext"); }))
                if (const std::optional<TCreateTable> create = ParseCreateTable(createText(t.TABLE_NAME)))
                    for (TMySqlFieldRow& r : rows)
                        if (const TCreateColumn* c = create->Column(r.FieldName);
                            c && r.DATA_TYPE == QLatin1String("longtext") && MariaDbJsonDefinition(r.FieldName, c->definition))
                            r.FieldType = r.DATA_TYPE = QStringLiteral("json");
        }
        log.BeginTable();
        log.Table(t.TABLE_NAME, t.TABLE_COMMENT, ServerFieldRecords(t.TABLE_NAME, columns.value(t.TABLE_NAME), expressions));
        log.EndTable();
    }
    const QHash<QString, TTableDrift> drift = driftByTable(log.Changes());

    TPlanner planner(plan, settings, options.clearBlank);
    for (const TMySqlTableRow& t : tables) {
        const auto fileTable = remarks.tables.constFind(t.TABLE_NAME);
        if (fileTable == remarks.tables.cend()) {
            planner.note(t.TABLE_NAME, {}, TWriteBackSkip::UnknownTable, {});
            continue;
        }
        // value() gives an empty drift for a table without changes, so every test below passes.
        const TTableDrift d = drift.value(t.TABLE_NAME);
        const QHash<QString, QString> fileColumns = remarks.columns.value(t.TABLE_NAME);
        QList<std::pair<QString, QString>> columnLiterals;
        QList<TMySqlFieldRow> serverColumns = columns.value(t.TABLE_NAME);
        // The stable sort on FieldOrderNum makes the MODIFY items follow the table's column order,
        // whatever order the field list arrived in.
        std::stable_sort(serverColumns.begin(), serverColumns.end(),
                         [](const TMySqlFieldRow& a, const TMySqlFieldRow& b) { return a.FieldOrderNum < b.FieldOrderNum; });
        for (const TMySqlFieldRow& c : std::as_const(serverColumns)) {
            const auto remark = fileColumns.constFind(c.FieldName);
            // A column added since the synchronisation counts as unknown even when the file has a
            // remark under its name.
            if (remark == fileColumns.cend() || d.added.contains(c.FieldName)) {
                planner.note(t.TABLE_NAME, c.FieldName, TWriteBackSkip::UnknownColumn, {});
                continue;
            }
            // A column whose definition changed is never written. It is noted only when the remark
            // differs from the server's comment, because otherwise nothing is lost.
            if (const auto kinds = d.changed.constFind(c.FieldName); kinds != d.changed.cend()) {
                if (*remark != c.FieldComment)
                    planner.note(t.TABLE_NAME, c.FieldName, TWriteBackSkip::ChangedSinceSync, kinds->join(QLatin1String(", ")));
                continue;
            }
            if (const auto literal = planner.decide(t.TABLE_NAME, c.FieldName, *remark, c.FieldComment,
                                                    d.commentChanged.contains(c.FieldName), kColumnCommentChars))
                columnLiterals.append({c.FieldName, *literal});
        }
        // The table comment is decided with an empty column, so its notes read as the table's own
        // remark.
        const std::optional<QString> tableLiteral =
            planner.decide(t.TABLE_NAME, {}, *fileTable, t.TABLE_COMMENT, d.tableCommentChanged, kTableCommentChars);
        // A table with nothing to write gets no statement; build is not called and no note is
        // added.
        if (columnLiterals.isEmpty() && !tableLiteral)
            continue;
        planner.build(t.TABLE_NAME, createText(t.TABLE_NAME), columnLiterals, tableLiteral);
    }
    return plan;
}

namespace {
// Whether the server still has what `s` restates, as it had when the plan was made.
bool unchangedSincePlan(const QSqlDatabase& db, const QString& database, const TWriteBackStatement& s)
{
    // The CREATE TABLE text is read fresh for each statement, just before it runs.
    const std::optional<TCreateTable> now = ParseCreateTable(showCreateTable(db, database, s.table));
    if (!now)
        return false;
    for (const TCreateColumn& before : s.basis) {
        const TCreateColumn* c = now->Column(before.name);
        // A missing column or a definition that differs in any character counts as a change.
        if (!c || c->definition != before.definition)
            return false;
    }
    // The table comment's basis is compared as printed, so a comment changed since the plan stops
    // the statement.
    return !s.tableComment || now->commentLiteral == s.tableCommentBasis;
}
} // namespace

TWriteBackResult ApplyWriteBack(const TDBConnectConfig& config, const TDbInfo& dbInfo, const TWriteBackPlan& plan,
                                const TSyncReport& report, const TSyncCancelled& cancelled)
{
    TWriteBackResult r;
    // Progress is reported only when the caller passed a report callback.
    const auto say = [&](const TSyncProgress& progress) {
        if (report)
            report(progress);
    };
    const int total = int(plan.statements.size());
    bool stopped = false;
    try {
        TServerReader dm;
        connectOrThrow(dm, config);
        QSqlQuery q(dm.db());
        // Set before the first ALTER, so every statement of the run waits at most kLockWaitSeconds
        // for a table in use.
        execText(q, QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(kLockWaitSeconds));
        for (const TWriteBackStatement& s : plan.statements) {
            // Cancellation is checked only between statements; a statement already sent runs to
            // its end.
            if (cancelled && cancelled()) {
                stopped = true;
                break;
            }
            // The run stops at the first table that changed. Statements run before it stay
            // applied, and r.done says how many.
            if (!unchangedSincePlan(dm.db(), plan.database, s)) {
                r.message = QString::fromUtf8(WriteBackText::TableChanged).arg(s.table, QString::number(r.done));
                r.failedStatement = s.sql;
                break;
            }
            try {
                execText(q, s.sql);
            } catch (const ZorlinError& e) {
                // The arguments are the table, its position (r.done + 1), the total, and how many
                // statements succeeded before it.
                r.message = QString::fromUtf8(WriteBackText::StatementFailed)
                                .arg(s.table, QString::number(r.done + 1), QString::number(total), QString::number(r.done));
                r.detail = e.reason();
                r.failedStatement = s.sql;
                break;
            }
            ++r.done;
            say({QString::fromUtf8(WriteBackText::TableDone).arg(s.table, QString::number(r.done), QString::number(total)),
                 SyncPosition(r.done, total), s.table, r.done, total});
        }
    } catch (const ZorlinError& e) {
        // A failed connection, session setting or SHOW CREATE TABLE ends the run here, keeping
        // r.done as it stood.
        r.message = QString::fromUtf8(WriteBackText::Failed);
        r.detail = e.reason();
    } catch (const std::exception& e) {
        r.message = QString::fromUtf8(WriteBackText::Failed);
        r.detail = QString::fromLocal8Bit(e.what());
    }
    if (r.done > 0) {
        // The comments are the server's now: the synchronisation records them in the change log. It
        // runs to its end also after a cancellation, which meant the statements.
        say(SyncStep(QString::fromUtf8(WriteBackText::Resync)));
        // The re-synchronisation runs whenever at least one statement was applied, even after a
        // failure. After a cancellation it gets an empty cancel test, so it cannot be stopped
        // halfway.
        r.resync = RunSchemaSync(config, dbInfo, report, stopped ? TSyncCancelled() : cancelled);
        r.resynced = true;
    }
    // A failure message wins over cancellation, and cancellation wins over a failed
    // re-synchronisation. The success text for an empty plan differs from the one that reports
    // counts.
    if (!r.message.isEmpty())
        r.outcome = TSyncOutcome::Failed;
    else if (stopped)
        r.outcome = TSyncOutcome::Cancelled, r.message = QString::fromUtf8(WriteBackText::Cancelled).arg(r.done);
    else if (r.resynced && r.resync.outcome != TSyncOutcome::Succeeded)
        r.outcome = r.resync.outcome, r.message = r.resync.message, r.detail = r.resync.detail;
    else
        r.outcome = TSyncOutcome::Succeeded,
        r.message = total == 0 ? QString::fromUtf8(WriteBackText::Nothing)
                               : QString::fromUtf8(WriteBackText::Succeeded).arg(plan.statements.size()).arg(plan.ColumnCount()).arg(plan.TableCommentCount());
    return r;
}

TSyncResult WriteBackAsSyncResult(const TWriteBackResult& r)
{
    TSyncResult s;
    s.outcome = r.outcome;
    s.message = r.message;
    s.detail = r.detail;
    // Changes are passed on only when a re-synchronisation actually ran.
    if (r.resynced)
        s.changes = r.resync.changes;
    return s;
}
