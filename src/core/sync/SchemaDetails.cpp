/*
 * Reads a MySQL or MariaDB schema's objects from information_schema: indexes, triggers, routines
 * and views by plain queries, and checks, partitions, row formats and index kinds a slice of
 * tables at a time, since those make the server open each table. TServerObjectReader runs one
 * thread that connects, reads the column lists, then waits for AskTables to name the tables whose
 * opened objects it reads. WaitColumns and WaitTables take each result under the shared State's
 * mutex, in that order. The destructor sets quit and breaks the thread's breaker, so the thread
 * stops at either stage and is joined. CompleteServerObjects merges table rows and column lists
 * into table and column details, turning checks on longtext columns that isJsonCheck accepts into
 * json columns.
 */
#include "sync/SchemaDetails.h"
#include "sync/SchemaDetailsParts.h"

#include "store/RawStatement.h"
#include "store/SqlKit.h"
#include "sync/ChangeLog.h"
#include "sync/ServerBreaker.h"
#include "text/StringPool.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <condition_variable>
#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

using namespace SchemaDetailsParts;

namespace {
// Runs `sql` with :DbName bound to dbName and calls `each` for every row in the server's order;
// unlike readChecks there is no probe first, so a failing query goes through SqlExec's own
// handling.
template <typename Each>
void readRequired(QSqlDatabase mysql, const QString& sql, const QString& dbName, Each each)
{
    QSqlQuery q(mysql);
    SqlExec(q, sql, {{QStringLiteral(":DbName"), dbName}});
    while (SqlNext(q))
        each(q);
}

// The indexes with what the server knows of them without opening the tables: names, uniqueness,
// columns with their prefixes, comments. The kind and the columns' direction are not among that.
void readIndexes(QSqlDatabase mysql, const QString& dbName, QList<TIndexInfo>& out)
{
    // The server gives each table's indexes in its own order (primary key first) and each index's
    // columns in order; that order is kept.
    QHash<std::pair<QString, QString>, qsizetype> at;
    // `at` maps (table, index) to the index's position in `out`, so the rows of one index gather
    // into one TIndexInfo whatever order the server interleaves them in.
    readRequired(mysql,
                 QStringLiteral("select TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, SUB_PART, INDEX_COMMENT "
                                "from information_schema.STATISTICS where TABLE_SCHEMA = :DbName"),
                 dbName, [&](const QSqlQuery& q) {
                     const std::pair<QString, QString> key{text(q, 0), text(q, 1)};
                     auto it = at.find(key);
                     if (it == at.end()) {
                         it = at.insert(key, out.size());
                         // NON_UNIQUE 0 means unique; the fourth field stays empty here because
                         // the kind needs the opened tables.
                         out << TIndexInfo{key.first, key.second, q.value(2).toInt() == 0, QString(), text(q, 6), {}};
                     }
                     TIndexInfo& index = out[*it];
                     const int seq = q.value(3).toInt();
                     // SUB_PART is null for an index on the whole column and is stored as 0.
                     const TIndexColumn column{text(q, 4), q.value(5).isNull() ? 0 : q.value(5).toInt(), false};
                     // SEQ_IN_INDEX is 1-based; a row fitting within the columns gathered so far
                     // is inserted at its place, others appended. Rows arriving as 3, 1, 2 give
                     // [c3], then [c1, c3], then [c1, c2, c3].
                     if (seq >= 1 && seq <= index.Columns.size())
                         index.Columns.insert(seq - 1, column);
                     else
                         index.Columns << column;
                 });
}


void readChecks(QSqlDatabase mysql, const QString& dbName, bool mariaDb, const QStringList& tables, QList<TCheckInfo>& out)
{
    // MySQL's view has no table name; it comes from the table constraints. A server without the
    // view (MySQL before 8.0.16) has no checks to show.
    const QString sql = mariaDb ? QStringLiteral("select TABLE_NAME, CONSTRAINT_NAME, CHECK_CLAUSE from "
                                                 "information_schema.CHECK_CONSTRAINTS where CONSTRAINT_SCHEMA = :DbName "
                                                 "and TABLE_NAME in (%1)")
                                : QStringLiteral("select tc.TABLE_NAME, cc.CONSTRAINT_NAME, cc.CHECK_CLAUSE from "
                                                 "information_schema.CHECK_CONSTRAINTS cc join information_schema.TABLE_CONSTRAINTS tc "
                                                 "on tc.CONSTRAINT_SCHEMA = cc.CONSTRAINT_SCHEMA and tc.CONSTRAINT_NAME = "
                                                 "cc.CONSTRAINT_NAME and tc.CONSTRAINT_TYPE = 'CHECK' "
                                                 "where cc.CONSTRAINT_SCHEMA = :DbName and tc.TABLE_NAME in (%1)");
    // A query with limit 0 tests only that the view exists; if it fails the function returns with
    // no checks and no error.
    QSqlQuery probe(mysql);
    if (!probe.exec(QStringLiteral("select 1 from information_schema.CHECK_CONSTRAINTS limit 0")))
        return;
    // Releases the probe's result before the next query runs on the same connection.
    probe.finish();
    SqlExecForTables(mysql, sql, dbName, tables,
                  [&](const QSqlQuery& q) { out << TCheckInfo{text(q, 0), text(q, 1), text(q, 2)}; });
}

// Only rows of a partition's first subpartition (or of a partition without subpartitions) are
// taken, so each partition name is listed once, in partition order.
void readPartitions(QSqlDatabase mysql, const QString& dbName, const QStringList& tables, QHash<QString, TTableDetail>& out)
{
    SqlExecForTables(mysql,
                  QStringLiteral("select TABLE_NAME, PARTITION_NAME, PARTITION_METHOD, PARTITION_EXPRESSION, SUBPARTITION_METHOD, "
                                 "SUBPARTITION_EXPRESSION from information_schema.PARTITIONS where TABLE_SCHEMA = :DbName "
                                 "and TABLE_NAME in (%1) and PARTITION_NAME is not null and (SUBPARTITION_ORDINAL_POSITION "
                                 "is null or SUBPARTITION_ORDINAL_POSITION = 1) order by TABLE_NAME, PARTITION_ORDINAL_POSITION"),
                  dbName, tables, [&](const QSqlQuery& q) {
                      TTableDetail& p = out[text(q, 0)];
                      p.TableName = text(q, 0);
                      // Method and expression come from the table's first partition row. With
                      // subpartitions, expression "year(d)", method HASH and "id" become "year(d))
                      // SUBPARTITION BY HASH (id", which reads whole once set between parentheses.
                      if (p.PartitionNames.isEmpty()) {
                          p.PartitionMethod = text(q, 2);
                          p.PartitionExpression = text(q, 3);
                          if (!q.value(4).isNull())
                              p.PartitionExpression += QStringLiteral(") SUBPARTITION BY %1 (%2").arg(text(q, 4), text(q, 5));
                      }
                      p.PartitionNames << text(q, 1);
                  });
}

void readTriggers(QSqlDatabase mysql, const QString& dbName, QList<TTriggerInfo>& out)
{
    // Ordered by ACTION_ORDER within each table, so triggers keep the order in which the server
    // fires them.
    readRequired(mysql,
                 QStringLiteral("select EVENT_OBJECT_TABLE, TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, ACTION_STATEMENT "
                                "from information_schema.TRIGGERS where TRIGGER_SCHEMA = :DbName "
                                "order by EVENT_OBJECT_TABLE, ACTION_ORDER, TRIGGER_NAME"),
                 dbName, [&](const QSqlQuery& q) {
                     out << TTriggerInfo{text(q, 0), text(q, 1), text(q, 2), text(q, 3), text(q, 4)};
                 });
}

} // namespace

void ReadServerViews(QSqlDatabase mysql, const QString& dbName, QList<TViewInfo>& out)
{
    readRequired(mysql,
                 QStringLiteral("select TABLE_NAME, VIEW_DEFINITION, CHECK_OPTION, IS_UPDATABLE from information_schema.VIEWS "
                                "where TABLE_SCHEMA = :DbName order by TABLE_NAME"),
                 dbName, [&](const QSqlQuery& q) {
                     TViewInfo v;
                     v.ViewName = text(q, 0);
                     v.Definition = text(q, 1);
                     v.CheckOption = text(q, 2);
                     // Only the exact text "YES" counts as updatable.
                     v.Updatable = text(q, 3) == QLatin1String("YES");
                     out << v;
                 });
}

namespace {

// Parameters are gathered first, keyed by (routine type, name), so that each routine row can pick
// up its list; ORDINAL_POSITION 0 is a function's return value and is left out.
void readRoutines(QSqlDatabase mysql, const QString& dbName, QList<TRoutineInfo>& out)
{
    QHash<std::pair<QString, QString>, QStringList> parameters;
    readRequired(mysql,
                 QStringLiteral("select SPECIFIC_NAME, ROUTINE_TYPE, PARAMETER_MODE, PARAMETER_NAME, DTD_IDENTIFIER from "
                                "information_schema.PARAMETERS where SPECIFIC_SCHEMA = :DbName and ORDINAL_POSITION > 0 "
                                "order by SPECIFIC_NAME, ROUTINE_TYPE, ORDINAL_POSITION"),
                 dbName, [&](const QSqlQuery& q) {
                     // A function's parameters have no mode (MariaDB still reports IN).
                     const QString mode = text(q, 1) == QLatin1String("FUNCTION") ? QString() : text(q, 2);
                     // Each entry reads like "IN a INT" for a procedure, "a INT" for a function.
                     parameters[{text(q, 1), text(q, 0)}]
                         << (mode.isEmpty() ? QString() : mode + u' ') + QStringLiteral("%1 %2").arg(text(q, 3), text(q, 4));
                 });
    // ROUTINE_TYPE desc lists procedures before functions.
    readRequired(mysql,
                 QStringLiteral("select ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER, ROUTINE_COMMENT, IS_DETERMINISTIC, "
                                "SQL_DATA_ACCESS, ROUTINE_DEFINITION from information_schema.ROUTINES where ROUTINE_SCHEMA = "
                                ":DbName and ROUTINE_TYPE in ('PROCEDURE', 'FUNCTION') order by ROUTINE_TYPE desc, ROUTINE_NAME"),
                 dbName, [&](const QSqlQuery& q) {
                     TRoutineInfo r;
                     r.RoutineName = text(q, 0);
                     r.Kind = text(q, 1);
                     // A routine with no parameter rows gets an empty string.
                     r.Parameters = parameters.value({r.Kind, r.RoutineName}).join(QLatin1String(", "));
                     r.Returns = r.IsFunction() ? text(q, 2) : QString();
                     r.Comment = text(q, 3);
                     r.Deterministic = text(q, 4) == QLatin1String("YES");
                     r.DataAccess = text(q, 5);
                     r.Body = text(q, 6);
                     out << r;
                 });
}

} // namespace

// What the reader's thread hands over; shared so that the thread never outlives it.
struct TServerObjectReader::State {
    // Handed to the thread's connection; breaking it cuts off the thread's queries.
    TServerBreaker breaker;
    std::mutex mutex;
    std::condition_variable changed;
    // Set once the column lists (or their failure) are in; tablesDone does the same for the
    // tables' objects.
    bool done = false;  // the columns
    bool failed = false;
    QString error;
    QHash<QString, QList<TMySqlFieldRow>> columns;
    // Unset until AskTables; an empty list still counts as asked.
    std::optional<QStringList> asked;
    // Set by the destructor so that the thread stops waiting for tables.
    bool quit = false;
    bool tablesDone = false;
    TOpenedTableObjects tableObjects;
    std::thread thread;

    // Stores the outcome and sets `flag` last under the lock, so a waiter that sees the flag also
    // sees failed and error.
    void finish(bool& flag, bool failedNow, const QString& errorNow)
    {
        std::lock_guard lock(mutex);
        failed = failedNow;
        error = errorNow;
        flag = true;
        changed.notify_all();
    }
    // Waits for `flag`; false when `cancel` is broken first, and then the reading is cut off too.
    bool waitFor(const bool& flag, const TServerBreaker* cancel)
    {
        // The wait has a 50 ms timeout because `cancel` is a separate breaker that never notifies
        // this condition variable; it is polled between waits.
        std::unique_lock lock(mutex);
        while (!flag) {
            if (cancel && cancel->Broken()) {
                lock.unlock();
                // Breaking the state's breaker after unlocking stops the thread's query in
                // progress rather than letting it run on after the caller gave up.
                breaker.Break();
                return false;
            }
            changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        // A failure in the thread is raised here, in the caller's thread, with the thread's
        // message.
        if (failed)
            throw ZorlinError(error);
        return true;
    }
};

namespace {
// Runs `read`, turning its failure into the text that `State::finish` hands over.
template <typename Read>
bool attempt(Read read, QString& error)
{
    try {
        read();
        return true;
    } catch (const ZorlinError& e) {
        error = e.reason();
    } catch (...) {
        // Any other exception becomes UnknownErrorText, so no exception leaves the thread, where
        // it would end the program.
        error = UnknownErrorText();
    }
    return false;
}
} // namespace

TServerObjectReader::TServerObjectReader(const TDBConnectConfig& config, const QString& dbName)
    : m_state(std::make_shared<State>())
{
    // The thread holds its own copy of the shared state and copies of config and dbName, so none
    // of them depends on the caller's objects.
    m_state->thread = std::thread([state = m_state, config, dbName] {
        QHash<QString, QList<TMySqlFieldRow>> columns;
        QString error;
        // The connection is opened and used only on this thread.
        TServerReader dm;
        dm.SetBreaker(&state->breaker);
        bool ok = dm.ConnectMySQL(config);
        if (!ok)
            error = dm.LastMySqlError();
        else
            ok = attempt([&] { columns = dm.OpenSchemaFieldLists(dbName); }, error);
        {
            std::lock_guard lock(state->mutex);
            // The columns are stored before finish sets done, so WaitColumns finds them once it
            // sees the flag.
            state->columns = std::move(columns);
        }
        state->finish(state->done, !ok, error);
        if (!ok)
            return;
        QStringList tables;
        {
            std::unique_lock lock(state->mutex);
            // No timeout here: only AskTables or the destructor wakes this wait.
            state->changed.wait(lock, [&] { return state->quit || state->asked; });
            if (state->quit)
                return;
            tables = *state->asked;
        }
        TOpenedTableObjects read;
        ok = attempt(
            [&] {
                // An empty list runs no queries but still sets tablesDone, so WaitTables returns.
                if (!tables.isEmpty())
                    ReadTableObjects(dm.db(), dbName, dm.ServerVersion().contains(QLatin1String("MariaDB"), Qt::CaseInsensitive),
                                     tables, read);
            },
            error);
        {
            std::lock_guard lock(state->mutex);
            state->tableObjects = std::move(read);
        }
        state->finish(state->tablesDone, !ok, error);
    });
}

// Setting quit wakes the thread's wait for tables; breaking the breaker cuts off a query in
// progress; only then is the join sure to end.
TServerObjectReader::~TServerObjectReader()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
        m_state->changed.notify_all();
    }
    m_state->breaker.Break();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

bool TServerObjectReader::WaitColumns(QHash<QString, QList<TMySqlFieldRow>>& into, const TServerBreaker* cancel)
{
    // The columns are moved out, so they are handed over once.
    if (!m_state->waitFor(m_state->done, cancel))
        return false;
    std::lock_guard lock(m_state->mutex);
    into = std::move(m_state->columns);
    return true;
}

// The objects readable without opening tables; the others come from ReadTableObjects.
void ReadServerObjects(QSqlDatabase mysql, const QString& dbName, TServerObjects& into)
{
    readIndexes(mysql, dbName, into.indexes);
    readTriggers(mysql, dbName, into.triggers);
    readRoutines(mysql, dbName, into.routines);
}

// The thread reads `asked` once, so only a call made before it takes the list has any effect.
void TServerObjectReader::AskTables(const QStringList& tables)
{
    std::lock_guard lock(m_state->mutex);
    m_state->asked = tables;
    m_state->changed.notify_all();
}

bool TServerObjectReader::WaitTables(TOpenedTableObjects& into, const TServerBreaker* cancel)
{
    // Waits until AskTables has been answered; without AskTables this returns only when `cancel`
    // is broken.
    if (!m_state->waitFor(m_state->tablesDone, cancel))
        return false;
    std::lock_guard lock(m_state->mutex);
    into = std::move(m_state->tableObjects);
    return true;
}

QHash<QString, QString> ReadSequenceOptions(QSqlDatabase mysql, const QString& dbName, const QStringList& sequences)
{
    QHash<QString, QString> out;
    if (sequences.isEmpty())
        return out;
    // Each row names its sequence by its place in the list.
    QStringList parts;
    // One union query reads all sequences; the first column is the sequence's index in the list,
    // e.g. ["s1", "s2"] gives "select 0, ... from db.s1 union all select 1, ... from db.s2", with
    // names passed through identifier.
    for (qsizetype i = 0; i < sequences.size(); ++i)
        parts << QStringLiteral("select %1, start_value, increment, minimum_value, maximum_value, cache_size, cycle_option "
                                "from %2.%3")
                     .arg(i)
                     .arg(identifier(dbName), identifier(sequences.at(i)));
    QSqlQuery q(mysql);
    SqlExec(q, parts.join(QLatin1String(" union all ")));
    while (SqlNext(q))
        out.insert(sequences.value(q.value(0).toInt()), QStringLiteral("START WITH %1 INCREMENT BY %2 MINVALUE %3 MAXVALUE %4 CACHE %5 %6")
                                   .arg(text(q, 1), text(q, 2), text(q, 3), text(q, 4), text(q, 5),
                                        q.value(6).toInt() ? QStringLiteral("CYCLE") : QStringLiteral("NOCYCLE")));
    return out;
}

namespace {
// Takes the text before the first underscore: "utf8mb4_general_ci" gives "utf8mb4".
QString charsetOf(const QString& collation) { return collation.section(u'_', 0, 0); }

TColumnDetail columnDetail(const QString& table, const QString& tableCollation, const TMySqlFieldRow& r, bool expressions)
{
    // Captures everything after "on update" to the end: "DEFAULT_GENERATED on update
    // CURRENT_TIMESTAMP" gives "CURRENT_TIMESTAMP".
    static const QRegularExpression onUpdate(QStringLiteral("\\bon update (.+)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression invisible(QStringLiteral("\\bINVISIBLE\\b"), QRegularExpression::CaseInsensitiveOption);
    TColumnDetail d;
    d.TableName = table;
    d.FieldName = r.FieldName;
    // IsIdent carries the column's extra text here.
    const QString& extra = r.IsIdent;
    // Most columns have no extra at all; the patterns run only where their word is.
    if (extra.contains(QLatin1String("on update"), Qt::CaseInsensitive))
        if (const QRegularExpressionMatch m = onUpdate.match(extra); m.hasMatch())
            d.OnUpdate = m.captured(1).trimmed();
    // "STORED GENERATED" or "PERSISTENT" mean a stored column; otherwise "VIRTUAL" means a virtual
    // one, and only then is the expression kept.
    if (extra.contains(QLatin1String("STORED GENERATED"), Qt::CaseInsensitive) ||
        extra.contains(QLatin1String("PERSISTENT"), Qt::CaseInsensitive))
        d.Generated = QStringLiteral("STORED");
    else if (extra.contains(QLatin1String("VIRTUAL"), Qt::CaseInsensitive))
        d.Generated = QStringLiteral("VIRTUAL");
    if (!d.Generated.isEmpty())
        d.Expression = r.GenerationExpression;
    d.Invisible = extra.contains(QLatin1String("INVISIBLE"), Qt::CaseInsensitive) && invisible.match(extra).hasMatch();
    // A json column's binary collation is part of the type.
    if (!r.Collation.isEmpty() && r.Collation != tableCollation && r.DATA_TYPE != QLatin1String("json")) {
        d.Charset = r.Charset;
        d.Collation = r.Collation;
    }
    // With defaults given as expressions, an empty string default appears as the quoted text '';
    // otherwise it is a non-null empty value.
    d.EmptyDefault = expressions ? r.DefValue.toString() == QLatin1String("''") : (!r.DefValue.isNull() && r.DefValue.toString().isEmpty());
    return d;
}

bool hasDetail(const TColumnDetail& d)
{
    // A column with none of these details adds no entry to objects.columns.
    return !d.OnUpdate.isEmpty() || !d.Generated.isEmpty() || d.Invisible || !d.Collation.isEmpty() || d.EmptyDefault;
}
} // namespace

void CompleteServerObjects(TServerObjects& objects, const QList<TMySqlTableRow>& tableRows,
                           QHash<QString, QList<TMySqlFieldRow>>& columns, bool defaultsAreExpressions,
                           const QHash<QString, QString>& sequences)
{
    QSet<std::pair<QString, QString>> jsonColumns;
    // The index advances only when nothing was removed, so the check after a removed one is not
    // skipped.
    for (qsizetype i = 0; i < objects.checks.size();) {
        const TCheckInfo& c = objects.checks.at(i);
        const auto table = columns.find(c.TableName);
        bool json = false;
        if (table != columns.end() && isJsonCheck(c)) {
            for (TMySqlFieldRow& r : *table) {
                // A check named like a longtext column of its table marks that column as json: the
                // type is rewritten in `columns` itself and the check dropped.
                if (r.FieldName == c.CheckName && r.DATA_TYPE == QLatin1String("longtext")) {
                    r.FieldType = r.DATA_TYPE = QStringLiteral("json");
                    json = true;
                }
            }
        }
        if (json) {
            jsonColumns.insert({c.TableName, c.CheckName});
            objects.checks.removeAt(i);
        } else {
            ++i;
        }
    }
    for (const TMySqlTableRow& row : tableRows) {
        if (row.IsView())
            continue;
        // operator[] creates the table's entry or reuses one already there.
        TTableDetail& d = objects.tables[row.TABLE_NAME];
        d.TableName = row.TABLE_NAME;
        d.Kind = row.TABLE_TYPE == QLatin1String("SEQUENCE") ? QStringLiteral("sequence") : QStringLiteral("table");
        d.Versioned = row.TABLE_TYPE == QLatin1String("SYSTEM VERSIONED");
        d.Engine = row.ENGINE;
        d.Collation = row.TABLE_COLLATION;
        d.Charset = charsetOf(row.TABLE_COLLATION);
        d.Options = sequences.value(row.TABLE_NAME);
        // Sequences take only their options; no column details are read for them.
        if (d.IsSequence())
            continue;
        const auto it = columns.constFind(row.TABLE_NAME);
        if (it == columns.cend())
            continue;
        for (const TMySqlFieldRow& r : *it)
            if (const TColumnDetail c = columnDetail(row.TABLE_NAME, row.TABLE_COLLATION, r, defaultsAreExpressions); hasDetail(c))
                objects.columns << c;
    }
}

void ReadTableObjects(QSqlDatabase mysql, const QString& dbName, bool mariaDb, const QStringList& tables, TOpenedTableObjects& out)
{
    // What these tell makes the server open each table it lists, so the tables are asked a slice
    // at a time for all three questions: a slice small enough for the server's cache of open
    // tables is opened once, not once per question.
    constexpr qsizetype kSlice = 200;
    // 450 tables give slices of 0–199, 200–399 and 400–449, each asked all four queries before the
    // next slice.
    for (qsizetype from = 0; from < tables.size(); from += kSlice) {
        const QStringList slice = tables.mid(from, kSlice);
        readChecks(mysql, dbName, mariaDb, slice, out.checks);
        readPartitions(mysql, dbName, slice, out.partitions);
        SqlExecForTables(mysql,
                      QStringLiteral("select TABLE_NAME, ROW_FORMAT from information_schema.TABLES where TABLE_SCHEMA = :DbName "
                                     "and TABLE_NAME in (%1)"),
                      dbName, slice, [&](const QSqlQuery& q) { out.rowFormats.insert(text(q, 0), text(q, 1)); });
        SqlExecForTables(mysql,
                      QStringLiteral("select TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLLATION, INDEX_TYPE from "
                                     "information_schema.STATISTICS where TABLE_SCHEMA = :DbName and TABLE_NAME in (%1)"),
                      dbName, slice, [&](const QSqlQuery& q) {
                          // Keyed by (table, index); `descending` grows to the highest seq seen.
                          // Seq 3 arriving first gives [false, false, D], where D is COLLATION
                          // "D", and later rows fill the lower places.
                          TOpenedTableObjects::Kind& entry = out.indexKinds[{text(q, 0), text(q, 1)}];
                          entry.kind = text(q, 4);
                          const int seq = q.value(2).toInt();
                          if (seq >= 1) {
                              if (entry.descending.size() < seq)
                                  entry.descending.resize(seq);
                              entry.descending[seq - 1] = text(q, 3) == QLatin1String("D");
                          }
                      });
    }
}
