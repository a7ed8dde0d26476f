#include "sync/SchemaSync.h"

#include "relations/DeclaredKeys.h"
#include "sync/CommentFileWriter.h"
#include "sync/ServerReader.h"
#include "sync/SchemaDetails.h"
#include "sync/ServerBreaker.h"

#include <QElapsedTimer>
#include <functional>
#include <QRegularExpression>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The text of one single-quoted SQL literal, or nothing when `s` is anything else (an expression,
// two literals, an unbalanced quote).
std::optional<QString> unquoteLiteral(const QString& s)
{
    if (s.size() < 2 || s.front() != u'\'' || s.back() != u'\'')
        return std::nullopt;
    const qsizetype end = s.size() - 1;
    QString out;
    out.reserve(end);
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = s.at(i);
        if (c == u'\'') {
            if (i + 1 < end && s.at(i + 1) == u'\'') {
                out += u'\'';
                ++i;
                continue;
            }
            return std::nullopt;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (i + 1 >= end)
            return std::nullopt;
        const QChar e = s.at(++i);
        switch (e.unicode()) {
        case u'0': out += QChar(0); break;
        case u'b': out += QChar(8); break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'Z': out += QChar(0x1A); break;
        // MySQL keeps the backslash of these two, for LIKE patterns.
        case u'%':
        case u'_': out += u'\\'; out += e; break;
        default: out += e; break;
        }
    }
    return out;
}

TFieldInfo fieldRecord(const QString& tableName, const TMySqlFieldRow& r, bool defaultsAreExpressions)
{
    TFieldInfo f;
    f.TableName = tableName;
    f.FieldName = r.FieldName;
    f.FieldType = r.FieldType;
    f.FieldOrderNum = r.FieldOrderNum;
    f.IsPK = r.IsPK == u"PRI" ? QStringLiteral("√") : QString();
    f.WriteNull = r.WriteNull == u"YES" ? QStringLiteral("null") : QStringLiteral("not null");
    f.IsIdent = r.IsIdent == u"auto_increment" ? QStringLiteral("√") : QString();
    f.DefValue = ColumnDefaultText(r.DefValue, defaultsAreExpressions);
    f.FieldComment = r.FieldComment;
    f.DATA_TYPE = r.DATA_TYPE;
    return f;
}

} // namespace

namespace {

// The report of a finished table. One arg() call for all three: a table name holding "%2" must
// not take the count's place.
TSyncProgress tableDone(const QString& name, int done, int total)
{
    return {QString::fromUtf8(SyncText::TableDone).arg(name, QString::number(done), QString::number(total)), SyncPosition(done, total), name,
            done, total};
}

// Finished tables are committed together, about every kGroupMillis, at a cancellation, after an
// error and at the end: a commit per table would cost a file sync per table. A cancellation or an
// error keeps every finished table; a kill loses at most the group in progress, which the next run
// writes again. Inside a group each table's writes can be undone on their own. A table is
// reported once its group is committed, so a count shown never claims a table the file lacks.
class Group {
public:
    static constexpr int kGroupMillis = 200;

    // `load` reads the file's rows before the first write. `saveName` writes the database name; it
    // goes with the first table stored (or with a complete run of an empty schema), so a run that
    // stores nothing leaves the name alone.
    Group(TSyncReport say, TCommentFileWriter& file, TChangeLog& log, int total, std::function<void()> load,
          std::function<void()> saveName)
        : m_say(std::move(say)), m_file(file), m_log(log), m_total(total), m_load(std::move(load)),
          m_saveName(std::move(saveName))
    {
    }

    void beginTable()
    {
        begin();
        m_table.emplace(m_file.TableWrites());
        m_log.BeginTable();
        // Inside the table's own writes, so that an undone table takes the name with it.
        m_nameInTable = !m_nameSaved;
        saveName();
    }
    void undoTable()
    {
        m_file.UndoTableWrites(*m_table);
        m_table.reset();
        m_log.UndoTable();
        if (m_nameInTable)
            m_nameSaved = false;
    }
    void endTable(const QString& name, int done)
    {
        m_table->Release();
        m_table.reset();
        m_log.EndTable();
        m_done.append({name, done});
        if (m_clock.elapsed() >= kGroupMillis)
            commit();
    }
    // After the last table: the tables the server no longer lists, marked in the last group, and
    // `lastWrites` (the schema's other objects) with them.
    void finish(bool complete, const std::function<void()>& lastWrites)
    {
        if (complete) {
            begin();
            saveName();
            m_log.Gone();
            lastWrites();
        }
        commit();
    }
    // After an error: the table in progress is undone and the finished ones are committed, when
    // the file still allows it; otherwise the whole group is lost. Nothing is reported: the
    // failure is what the user hears of next.
    void abandon()
    {
        m_done.clear();
        try {
            if (m_file.InCommentTransaction()) {
                if (m_table)
                    undoTable();
                commit();
            }
        } catch (...) {
            m_table.reset();
            try {
                m_file.RollbackCommentTransaction();
            } catch (...) {
            }
        }
    }

private:
    void begin()
    {
        if (m_file.InCommentTransaction())
            return;
        m_file.BeginCommentTransaction();
        if (!m_indexed) {
            // Read under the write lock, so nobody changes the rows between reading and using.
            m_load();
            m_indexed = true;
        }
        m_clock.start();
    }
    void saveName()
    {
        if (m_nameSaved)
            return;
        m_saveName();
        m_nameSaved = true;
    }
    void commit()
    {
        if (m_file.InCommentTransaction())
            m_file.CommitCommentTransaction();
        const QList<std::pair<QString, int>> done = std::exchange(m_done, {});
        for (const auto& [name, count] : done)
            m_say(tableDone(name, count, m_total));
    }

    const TSyncReport m_say;
    TCommentFileWriter& m_file;
    TChangeLog& m_log;
    const int m_total;
    const std::function<void()> m_load;
    const std::function<void()> m_saveName;
    bool m_indexed = false;
    // The writes of the table in progress, undone unless the table is finished.
    std::optional<TSqlSavepoint> m_table;
    bool m_nameSaved = false;
    bool m_nameInTable = false;
    // Finished tables of the group in progress, reported once it is committed.
    QList<std::pair<QString, int>> m_done;
    QElapsedTimer m_clock;
};

// Thrown at a check point before anything is written; the run ends as cancelled.
struct TRunCancelled {};

TSyncResult cancelledResult(QList<TSchemaChange> changes = {}) { return {TSyncOutcome::Cancelled, {}, {}, std::move(changes)}; }

class Run {
public:
    Run(const TSyncReport& report, const TSyncCancelled& cancelled, bool dryRun, const TServerBreaker* breaker)
        : m_report(report), m_cancelled(cancelled), m_dryRun(dryRun), m_breaker(breaker)
    {
    }

    void say(const TSyncProgress& progress) const
    {
        if (m_report)
            m_report(progress);
    }
    bool stop() const { return m_cancelled && m_cancelled(); }
    // A check point before anything is written: a cancellation ends the run there.
    void checkpoint() const
    {
        if (stop())
            throw TRunCancelled{};
    }
    // What the run was doing when an error came: the program's words for the failure.
    const char* failureText() const { return m_failure; }

    TSyncResult steps(TServerReader& server, TCommentFileWriter& file, const TDBConnectConfig& config, TDbInfo& dbInfo)
    {
        if (std::optional<TSyncResult> failure = open(server, file, config, dbInfo))
            return *failure;
        const bool expressions = DefaultsAreExpressions(server.ServerVersion());
        dbInfo.FormDB = config.DBName;
        m_failure = SyncText::ReadServerFailed;
        // The columns, and later the tables' checks and the like, are read on a connection of their
        // own meanwhile.
        TServerObjectReader objectReader(config, dbInfo.FormDB);
        const QList<TMySqlTableRow> rows = server.OpenTableList(dbInfo.FormDB);
        QList<TMySqlTableRow> tables;
        QStringList views, sequences;
        for (const TMySqlTableRow& row : rows) {
            if (row.IsView())
                views << row.TABLE_NAME;
            else
                tables << row;
            if (row.TABLE_TYPE == QLatin1String("SEQUENCE"))
                sequences << row.TABLE_NAME;
        }
        const int total = int(tables.size());
        say({QString::fromUtf8(SyncText::TablesFound).arg(total), 0, {}, 0, total});
        checkpoint();
        // While the reader brings every table's columns in one query, the rest is read here.
        const QHash<QString, QString> sequenceOptions = ReadSequenceOptions(server.db(), dbInfo.FormDB, sequences);
        TServerObjects objects;
        objects.serverVersion = server.ServerVersion();
        if (!views.isEmpty())
            ReadServerViews(server.db(), dbInfo.FormDB, objects.views);
        ReadServerObjects(server.db(), dbInfo.FormDB, objects);
        // In a large schema not every table is opened to learn its partitions and index kinds; InnoDB's
        // dictionary tells which tables must be.
        const TInnoDbShapes innodb = PlanReadsEveryTable(rows.size()) ? TInnoDbShapes{} : ReadInnoDbShapes(server.db(), dbInfo.FormDB);
        const TStoredObjects stored = ReadStoredObjects(file.CommentDb());
        QHash<QString, QList<TMySqlFieldRow>> columns;
        if (!objectReader.WaitColumns(columns, m_breaker))
            return cancelledResult();
        // The tables' checks, partitions and index kinds make the server open each table asked: only
        // the checks that may turn a column into json are needed before the columns are written; the
        // rest is read by the object reader meanwhile.
        const TTableObjectsPlan plan = PlanTableObjects(rows, columns, stored, objects.indexes, innodb);
        objectReader.AskTables(plan.other);
        TOpenedTableObjects early;
        ReadTableObjects(server.db(), dbInfo.FormDB, server.ServerVersion().contains(QLatin1String("MariaDB"), Qt::CaseInsensitive),
                         plan.beforeColumns, early);
        ApplyTableObjects(objects, std::move(early), rows, stored, nullptr);
        CompleteServerObjects(objects, rows, columns, expressions, sequenceOptions);
        for (const QString& view : std::as_const(views))
            objects.viewFields << fieldRecords(view, columns.take(view), expressions);
        m_failure = SyncText::WriteFileFailed;
        TChangeLog log(config, !m_dryRun);
        const auto load = [&] {
            file.LoadCommentIndex();
            log.Load(file.CommentDb(), file.FileColumns(), file.HealCutNames(tables, columns, !m_dryRun));
        };
        if (m_dryRun)
            return compareOnly(load, log, tables, columns, expressions, objects, stored, file, [&] {
                return readTableObjects(objectReader, objects, rows, stored, plan);
            });
        Group group([this](const TSyncProgress& progress) { say(progress); }, file, log, total, load,
                    [&] { file.SaveDbInfo(dbInfo); });
        int done = 0;
        bool objectsRead = false;
        try {
            done = writeTables(group, file, log, tables, columns, expressions);
            // The gone tables and the other objects only after a whole run.
            objectsRead = done == total && !stop() && readTableObjects(objectReader, objects, rows, stored, plan);
            group.finish(objectsRead, [&] { MergeServerObjects(file.CommentDb(), objects, stored, log, true); });
        } catch (...) {
            // The table in progress goes; the finished ones of its group are kept, as they would
            // have been with a transaction of their own.
            group.abandon();
            throw;
        }
        if (done != total || !objectsRead)
            return cancelledResult(log.Changes());
        // The foreign keys once all tables are in, read and written apart from the tables.
        m_failure = SyncText::ReadServerFailed;
        SyncDeclaredRelations(server.db(), dbInfo.FormDB, dbInfo.FilePath);
        say(SyncStep(QString::fromUtf8(SyncText::Succeeded), 100));
        return {TSyncOutcome::Succeeded, {}, {}, log.Changes()};
    }

private:
    // Connects to the server and opens the file, with a check point before each; the failure when
    // either cannot be used.
    std::optional<TSyncResult> open(TServerReader& server, TCommentFileWriter& file, const TDBConnectConfig& config,
                                    const TDbInfo& dbInfo) const
    {
        checkpoint();
        // Without a database the server happily connects and lists no tables: the run would
        // "succeed" and blank the file's database name, after which the file no longer counts as
        // open. Refused before anything is opened, so the file stays as it was.
        if (config.DBName.trimmed().isEmpty())
            return failed(TSyncOutcome::Failed, SyncText::Failed, QString::fromUtf8(SyncText::NoDatabase));
        if (!server.ConnectMySQL(config)) {
            checkpoint();
            return failed(TSyncOutcome::ConnectFailed, SyncText::ConnectFailed, server.LastMySqlError());
        }
        checkpoint();
        if (!file.ConnectCommentFile(dbInfo.FilePath))
            return failed(TSyncOutcome::OpenFileFailed, SyncText::OpenFileFailed, file.LastCommentFileError());
        checkpoint();
        if (!file.CheckCommentTables())
            return failed(TSyncOutcome::BadFileFormat, SyncText::BadFileFormat,
                          QStringLiteral("DbInfo, TableInfo or FieldInfo is missing in %1").arg(dbInfo.FilePath));
        checkpoint();
        return std::nullopt;
    }

    // Each table's row and columns in the server's order, until all are written or the run is
    // cancelled; the count written.
    int writeTables(Group& group, TCommentFileWriter& file, TChangeLog& log, const QList<TMySqlTableRow>& tables,
                    QHash<QString, QList<TMySqlFieldRow>>& columns, bool expressions) const
    {
        int done = 0;
        for (const TMySqlTableRow& row : tables) {
            if (stop())
                break;
            group.beginTable();
            TTableInfo table;
            table.TableName = row.TABLE_NAME;
            table.TableComment = row.TABLE_COMMENT;
            file.SaveTableInfo(table, log.LastServerComment(row.TABLE_NAME));
            if (stop()) {
                // Cancelled before its columns began: the table is not finished, so none of it
                // is kept (a listed table without its columns would look synchronised).
                group.undoTable();
                break;
            }
            // Taken out of the server's list, so that the schema is held once: what is still
            // to write, and what the file's index holds of what was written.
            // A sequence's inner columns are no columns of the documentation.
            const QList<TFieldInfo> fields = row.TABLE_TYPE == QLatin1String("SEQUENCE")
                                                 ? (columns.remove(row.TABLE_NAME), QList<TFieldInfo>())
                                                 : fieldRecords(row.TABLE_NAME, columns.take(row.TABLE_NAME), expressions);
            log.Table(row.TABLE_NAME, row.TABLE_COMMENT, fields);
            for (const TFieldInfo& f : fields)
                file.SaveFieldInfo(f);
            group.endTable(row.TABLE_NAME, ++done);
        }
        return done;
    }

    // The rest of the tables' objects, from the object reader, as a server read. False when the
    // run was cancelled meanwhile.
    bool readTableObjects(TServerObjectReader& reader, TServerObjects& objects, const QList<TMySqlTableRow>& rows,
                          const TStoredObjects& stored, const TTableObjectsPlan& plan)
    {
        const char* failure = std::exchange(m_failure, SyncText::ReadServerFailed);
        TOpenedTableObjects read;
        if (!reader.WaitTables(read, m_breaker))
            return false;
        ApplyTableObjects(objects, std::move(read), rows, stored, &plan);
        m_failure = failure;
        return true;
    }

    static QList<TFieldInfo> fieldRecords(const QString& table, const QList<TMySqlFieldRow>& rows, bool expressions)
    {
        return ServerFieldRecords(table, rows, expressions);
    }

    // The comparison alone: the file is read, never written.
    template <typename Load, typename ReadRest>
    TSyncResult compareOnly(const Load& load, TChangeLog& log, const QList<TMySqlTableRow>& tables,
                            QHash<QString, QList<TMySqlFieldRow>>& columns, bool expressions, const TServerObjects& objects,
                            const TStoredObjects& stored, TCommentFileWriter& file, const ReadRest& readRest) const
    {
        const int total = int(tables.size());
        load();
        int done = 0;
        for (const TMySqlTableRow& row : tables) {
            if (stop())
                return cancelledResult(log.Changes());
            log.BeginTable();
            const QList<TMySqlFieldRow> rows = columns.take(row.TABLE_NAME);
            log.Table(row.TABLE_NAME, row.TABLE_COMMENT,
                      row.TABLE_TYPE == QLatin1String("SEQUENCE") ? QList<TFieldInfo>() : fieldRecords(row.TABLE_NAME, rows, expressions));
            log.EndTable();
            ++done;
            say(tableDone(row.TABLE_NAME, done, total));
        }
        log.Gone();
        if (!readRest())
            return cancelledResult(log.Changes());
        MergeServerObjects(file.CommentDb(), objects, stored, log, false);
        say(SyncStep(QString::fromUtf8(SyncText::Succeeded), 100));
        return {TSyncOutcome::Succeeded, {}, {}, log.Changes()};
    }

    TSyncResult failed(TSyncOutcome outcome, const char* text, const QString& detail) const
    {
        say(SyncStep(QString::fromUtf8(text)));
        return {outcome, QString::fromUtf8(text), detail, {}};
    }

    const TSyncReport& m_report;
    const TSyncCancelled& m_cancelled;
    const bool m_dryRun;
    const TServerBreaker* m_breaker;
    const char* m_failure = SyncText::Failed;
};
} // namespace

QList<TFieldInfo> ServerFieldRecords(const QString& table, const QList<TMySqlFieldRow>& rows, bool defaultsAreExpressions)
{
    QList<TFieldInfo> fields;
    fields.reserve(rows.size());
    for (const TMySqlFieldRow& f : rows)
        fields << fieldRecord(table, f, defaultsAreExpressions);
    return fields;
}

TSyncResult RunSchemaSync(const TDBConnectConfig& config, TDbInfo dbInfo, const TSyncReport& report,
                          const TSyncCancelled& cancelled, TServerBreaker* breaker, bool dryRun)
{
    Run run(report, cancelled, dryRun, breaker);
    run.say(SyncStep(QString::fromUtf8(SyncText::Starting)));
    QString detail;
    try {
        auto server = std::make_unique<TServerReader>();
        server->SetBreaker(breaker);
        auto file = std::make_unique<TCommentFileWriter>();
        try {
            return run.steps(*server, *file, config, dbInfo);
        } catch (...) {
            // The connections go first: closing the file rolls back the table in progress before
            // anyone is told about the failure and looks at the file.
            file.reset();
            server.reset();
            // A server call cut off by the cancellation fails like a lost connection; it is the
            // cancellation the user asked for, not an error.
            if (breaker && breaker->Broken() && run.stop())
                return cancelledResult();
            throw;
        }
    } catch (const TRunCancelled&) {
        return cancelledResult();
    } catch (const ZorlinError& e) {
        detail = e.reason();
    } catch (const std::exception& e) {
        detail = QString::fromLocal8Bit(e.what());
    } catch (...) {
        detail = QStringLiteral("unknown error");
    }
    try {
        run.say(SyncStep(QString::fromUtf8(SyncText::Failed)));
    } catch (...) {
        // A report that fails cannot be reported either; the outcome still says what happened.
    }
    return {TSyncOutcome::Failed, QString::fromUtf8(run.failureText()), detail, {}};
}

int SyncPosition(int done, int total)
{
    // Integer arithmetic: 29/100 must give 29, which 0.29 * 100 in floating point does not.
    return total > 0 ? int(qint64(done) * 100 / total) : 100;
}

bool DefaultsAreExpressions(const QString& serverVersion)
{
    if (!serverVersion.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive))
        return false;
    QString v = serverVersion;
    // Replication-compatible builds put a fake MySQL version in front.
    if (v.startsWith(QLatin1String("5.5.5-")))
        v = v.mid(6);
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = re.match(v);
    if (!m.hasMatch())
        return false;
    const int parts[3] = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    const int since[3] = {10, 2, 7};
    return std::lexicographical_compare(since, since + 3, parts, parts + 3) || std::equal(since, since + 3, parts);
}

QString ColumnDefaultText(const QVariant& columnDefault, bool asExpression)
{
    if (columnDefault.isNull())
        return {};
    const QString s = columnDefault.toString();
    if (!asExpression)
        return s;
    if (s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    if (const std::optional<QString> literal = unquoteLiteral(s))
        return *literal;
    return s;
}
