#include "sync/SchemaDetails.h"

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

namespace {
QString text(const QSqlQuery& q, int column) { return q.value(column).toString(); }

// Runs `sql` for the schema; a server that lacks the view (an older MySQL has no CHECK_CONSTRAINTS)
// answers with none rather than failing the run.
template <typename Each>
void readOptional(QSqlDatabase mysql, const QString& sql, const QString& dbName, Each each)
{
    QSqlQuery q(mysql);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return;
    q.bindValue(QStringLiteral(":DbName"), dbName);
    if (!q.exec())
        return;
    while (SqlNext(q))
        each(q);
}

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
    readRequired(mysql,
                 QStringLiteral("select TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, SUB_PART, INDEX_COMMENT "
                                "from information_schema.STATISTICS where TABLE_SCHEMA = :DbName"),
                 dbName, [&](const QSqlQuery& q) {
                     const std::pair<QString, QString> key{text(q, 0), text(q, 1)};
                     auto it = at.find(key);
                     if (it == at.end()) {
                         it = at.insert(key, out.size());
                         out << TIndexInfo{key.first, key.second, q.value(2).toInt() == 0, QString(), text(q, 6), {}};
                     }
                     TIndexInfo& index = out[*it];
                     const int seq = q.value(3).toInt();
                     const TIndexColumn column{text(q, 4), q.value(5).isNull() ? 0 : q.value(5).toInt(), false};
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
    QSqlQuery probe(mysql);
    if (!probe.exec(QStringLiteral("select 1 from information_schema.CHECK_CONSTRAINTS limit 0")))
        return;
    probe.finish();
    SqlExecForTables(mysql, sql, dbName, tables,
                  [&](const QSqlQuery& q) { out << TCheckInfo{text(q, 0), text(q, 1), text(q, 2)}; });
}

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
                     v.Updatable = text(q, 3) == QLatin1String("YES");
                     out << v;
                 });
}

namespace {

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
                     parameters[{text(q, 1), text(q, 0)}]
                         << (mode.isEmpty() ? QString() : mode + u' ') + QStringLiteral("%1 %2").arg(text(q, 3), text(q, 4));
                 });
    readRequired(mysql,
                 QStringLiteral("select ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER, ROUTINE_COMMENT, IS_DETERMINISTIC, "
                                "SQL_DATA_ACCESS, ROUTINE_DEFINITION from information_schema.ROUTINES where ROUTINE_SCHEMA = "
                                ":DbName and ROUTINE_TYPE in ('PROCEDURE', 'FUNCTION') order by ROUTINE_TYPE desc, ROUTINE_NAME"),
                 dbName, [&](const QSqlQuery& q) {
                     TRoutineInfo r;
                     r.RoutineName = text(q, 0);
                     r.Kind = text(q, 1);
                     r.Parameters = parameters.value({r.Kind, r.RoutineName}).join(QLatin1String(", "));
                     r.Returns = r.IsFunction() ? text(q, 2) : QString();
                     r.Comment = text(q, 3);
                     r.Deterministic = text(q, 4) == QLatin1String("YES");
                     r.DataAccess = text(q, 5);
                     r.Body = text(q, 6);
                     out << r;
                 });
}

QString identifier(const QString& name) { return u'`' + QString(name).replace(u'`', QLatin1String("``")) + u'`'; }

// MariaDB keeps JSON as longtext with a check json_valid(`column`) named after the column.
bool isJsonCheck(const TCheckInfo& c)
{
    return QString(c.Expression).remove(u' ') == QStringLiteral("json_valid(%1)").arg(identifier(c.CheckName));
}
} // namespace

// What the reader's thread hands over; shared so that the thread never outlives it.
struct TServerObjectReader::State {
    TServerBreaker breaker;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;  // the columns
    bool failed = false;
    QString error;
    QHash<QString, QList<TMySqlFieldRow>> columns;
    std::optional<QStringList> asked;
    bool quit = false;
    bool tablesDone = false;
    TOpenedTableObjects tableObjects;
    std::thread thread;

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
        std::unique_lock lock(mutex);
        while (!flag) {
            if (cancel && cancel->Broken()) {
                lock.unlock();
                breaker.Break();
                return false;
            }
            changed.wait_for(lock, std::chrono::milliseconds(50));
        }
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
        error = UnknownErrorText();
    }
    return false;
}
} // namespace

TServerObjectReader::TServerObjectReader(const TDBConnectConfig& config, const QString& dbName)
    : m_state(std::make_shared<State>())
{
    m_state->thread = std::thread([state = m_state, config, dbName] {
        QHash<QString, QList<TMySqlFieldRow>> columns;
        QString error;
        TServerReader dm;
        dm.SetBreaker(&state->breaker);
        bool ok = dm.ConnectMySQL(config);
        if (!ok)
            error = dm.LastMySqlError();
        else
            ok = attempt([&] { columns = dm.OpenSchemaFieldLists(dbName); }, error);
        {
            std::lock_guard lock(state->mutex);
            state->columns = std::move(columns);
        }
        state->finish(state->done, !ok, error);
        if (!ok)
            return;
        QStringList tables;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->quit || state->asked; });
            if (state->quit)
                return;
            tables = *state->asked;
        }
        TOpenedTableObjects read;
        ok = attempt(
            [&] {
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
    if (!m_state->waitFor(m_state->done, cancel))
        return false;
    std::lock_guard lock(m_state->mutex);
    into = std::move(m_state->columns);
    return true;
}

void ReadServerObjects(QSqlDatabase mysql, const QString& dbName, TServerObjects& into)
{
    readIndexes(mysql, dbName, into.indexes);
    readTriggers(mysql, dbName, into.triggers);
    readRoutines(mysql, dbName, into.routines);
}

void TServerObjectReader::AskTables(const QStringList& tables)
{
    std::lock_guard lock(m_state->mutex);
    m_state->asked = tables;
    m_state->changed.notify_all();
}

bool TServerObjectReader::WaitTables(TOpenedTableObjects& into, const TServerBreaker* cancel)
{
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
QString charsetOf(const QString& collation) { return collation.section(u'_', 0, 0); }

TColumnDetail columnDetail(const QString& table, const QString& tableCollation, const TMySqlFieldRow& r, bool expressions)
{
    static const QRegularExpression onUpdate(QStringLiteral("\\bon update (.+)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression invisible(QStringLiteral("\\bINVISIBLE\\b"), QRegularExpression::CaseInsensitiveOption);
    TColumnDetail d;
    d.TableName = table;
    d.FieldName = r.FieldName;
    const QString& extra = r.IsIdent;
    // Most columns have no extra at all; the patterns run only where their word is.
    if (extra.contains(QLatin1String("on update"), Qt::CaseInsensitive))
        if (const QRegularExpressionMatch m = onUpdate.match(extra); m.hasMatch())
            d.OnUpdate = m.captured(1).trimmed();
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
    d.EmptyDefault = expressions ? r.DefValue.toString() == QLatin1String("''") : (!r.DefValue.isNull() && r.DefValue.toString().isEmpty());
    return d;
}

bool hasDetail(const TColumnDetail& d)
{
    return !d.OnUpdate.isEmpty() || !d.Generated.isEmpty() || d.Invisible || !d.Collation.isEmpty() || d.EmptyDefault;
}
} // namespace

void CompleteServerObjects(TServerObjects& objects, const QList<TMySqlTableRow>& tableRows,
                           QHash<QString, QList<TMySqlFieldRow>>& columns, bool defaultsAreExpressions,
                           const QHash<QString, QString>& sequences)
{
    QSet<std::pair<QString, QString>> jsonColumns;
    for (qsizetype i = 0; i < objects.checks.size();) {
        const TCheckInfo& c = objects.checks.at(i);
        const auto table = columns.find(c.TableName);
        bool json = false;
        if (table != columns.end() && isJsonCheck(c)) {
            for (TMySqlFieldRow& r : *table) {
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
        TTableDetail& d = objects.tables[row.TABLE_NAME];
        d.TableName = row.TABLE_NAME;
        d.Kind = row.TABLE_TYPE == QLatin1String("SEQUENCE") ? QStringLiteral("sequence") : QStringLiteral("table");
        d.Versioned = row.TABLE_TYPE == QLatin1String("SYSTEM VERSIONED");
        d.Engine = row.ENGINE;
        d.Collation = row.TABLE_COLLATION;
        d.Charset = charsetOf(row.TABLE_COLLATION);
        d.Options = sequences.value(row.TABLE_NAME);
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

namespace {
using Kinds = std::array<const char*, 3>;  // added, gone, changed

// The statements of one object table: delete an object's rows, insert one row.
struct Writer {
    Writer(QSqlDatabase db, const char* eraseSql, const char* insertSql) : erase(db, eraseSql), insert(db, insertSql) {}
    TRawStatement erase, insert;
};

QString objectName(const TTableDetail&) { return {}; }
QString objectName(const TColumnDetail& o) { return o.FieldName; }
QString objectName(const TIndexInfo& o) { return o.IndexName; }
QString objectName(const TCheckInfo& o) { return o.CheckName; }
QString objectName(const TTriggerInfo& o) { return o.TriggerName; }

template <typename... Values>
void run(TRawStatement& q, const Values&... values)
{
    int i = 0;
    (q.Bind(i++, values), ...);
    q.Exec();
}

// Compares the objects of one kind: those the file holds for the tables in `scope` with those the
// server has now. Differences are logged under `kinds` when the file knew the table's objects
// before (a first reading, or a table new to the file, is one change already), and written with
// `write`: an object that differs loses its rows and gets the server's.
template <typename T, typename KeyOf, typename Describe, typename Erase, typename Insert>
void mergeKind(const QList<T>& old, const QList<T>& now, const QSet<QString>& scope, const QSet<QString>& known,
               TChangeLog& log, const Kinds& kinds, bool write, KeyOf keyOf, Describe describe, Erase erase, Insert insert)
{
    // By key, the place in `old` of the object; and whether the server still has it.
    QHash<QString, qsizetype> before;
    for (qsizetype i = 0; i < old.size(); ++i)
        if (scope.contains(old.at(i).TableName))
            before.insert(keyOf(old.at(i)), i);
    std::vector<bool> seen(size_t(old.size()), false);
    for (const T& o : now) {
        const auto at = before.constFind(keyOf(o));
        const T* was = at == before.cend() ? nullptr : &old.at(*at);
        if (was)
            seen[size_t(*at)] = true;
        // Equal values describe equally; the texts are made only for what may have changed.
        if (was && *was == o)
            continue;
        const QString text = describe(o);
        if (was && describe(*was) == text)
            continue;
        if (known.contains(o.TableName))
            log.Object(was ? kinds[2] : kinds[0], o.TableName, objectName(o), was ? describe(*was) : QString(), text);
        if (write) {
            if (was)
                erase(*was);
            insert(o);
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (seen[size_t(*it)])
            continue;
        const T& gone = old.at(*it);
        if (known.contains(gone.TableName))
            log.Object(kinds[1], gone.TableName, objectName(gone), describe(gone), {});
        if (write)
            erase(gone);
    }
}
} // namespace

namespace {
QString key(const QString& table, const QString& name) { return table + QChar(0x1f) + name; }

// Each table's objects numbered in the server's order.
template <typename T>
QHash<QString, int> positions(const QList<T>& objects)
{
    QHash<QString, int> out;
    QHash<QString, int> next;
    for (const T& o : objects)
        out.insert(key(o.TableName, objectName(o)), next[o.TableName]++);
    return out;
}

// An object's place among its table's, numbered once something is written: an unchanged schema
// needs none.
template <typename T>
class Positions {
public:
    explicit Positions(const QList<T>& objects) : m_objects(objects) {}
    qint64 of(const T& o)
    {
        if (!m_places)
            m_places = positions(m_objects);
        return m_places->value(key(o.TableName, objectName(o)));
    }

private:
    const QList<T>& m_objects;
    std::optional<QHash<QString, int>> m_places;
};

void mergeViews(QSqlDatabase file, const TServerObjects& now, TChangeLog& log, bool had, bool write)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const auto describe = [](const TViewInfo& v) {
        return v.CheckOption.isEmpty() || v.CheckOption == QLatin1String("NONE") ? v.Definition
                                                                                 : v.Definition + QStringLiteral(" WITH ") + v.CheckOption + QStringLiteral(" CHECK OPTION");
    };
    QHash<QString, TViewInfo> before;
    for (const TViewInfo& v : ReadViews(file))
        before.insert(v.ViewName, v);
    std::optional<TRawStatement> insertView, updateView, goneView, insertField, updateField;
    if (write) {
        insertView.emplace(file, "insert into ViewInfo (ViewName, Definition, CheckOption, Updatable, Remark) values (?, ?, ?, ?, '')");
        updateView.emplace(file, "update ViewInfo set Definition=?, CheckOption=?, Updatable=?, GoneSince=null where ViewName=?");
        goneView.emplace(file, "update ViewInfo set GoneSince=? where ViewName=?");
        insertField.emplace(file, "insert into ViewFieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, "
                                  "IsIdent, WriteNull, DefValue, FieldComment, DATA_TYPE) values (?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?)");
        updateField.emplace(file, "update ViewFieldInfo set FieldOrderNum=?, FieldType=?, IsPK=?, IsIdent=?, WriteNull=?, "
                                  "DefValue=?, DATA_TYPE=? where FieldID=?");
    }
    QHash<QString, QList<const TFieldInfo*>> fieldsOf;
    for (const TFieldInfo& f : now.viewFields)
        fieldsOf[f.TableName] << &f;
    QSet<QString> seen;
    for (const TViewInfo& v : now.views) {
        seen.insert(v.ViewName);
        const auto was = before.constFind(v.ViewName);
        const bool exists = was != before.cend();
        if (!exists || describe(*was) != describe(v) || !was->GoneSince.isEmpty()) {
            if (had)
                log.Object(!exists ? SyncChangeKind::ViewAdded : SyncChangeKind::ViewChanged, v.ViewName, {},
                           exists ? describe(*was) : QString(), describe(v));
            if (write) {
                if (exists)
                    run(*updateView, v.Definition, v.CheckOption, qint64(v.Updatable), v.ViewName);
                else
                    run(*insertView, v.ViewName, v.Definition, v.CheckOption, qint64(v.Updatable));
            }
        }
        if (!write)
            continue;
        // The columns: structure follows the server, the remark stays the user's.
        QHash<QString, TFieldInfo> stored;
        for (const TFieldInfo& f : ReadViewFields(file, v.ViewName))
            if (!stored.contains(f.FieldName))
                stored.insert(f.FieldName, f);
        for (const TFieldInfo* f : fieldsOf.value(v.ViewName)) {
            const auto s = stored.constFind(f->FieldName);
            if (s == stored.cend()) {
                run(*insertField, f->TableName, f->FieldOrderNum, f->FieldName, f->FieldType, f->IsPK, f->IsIdent, f->WriteNull,
                    f->DefValue, f->FieldComment, f->DATA_TYPE);
            } else if (s->FieldOrderNum != f->FieldOrderNum || s->FieldType != f->FieldType || s->IsPK != f->IsPK ||
                       s->IsIdent != f->IsIdent || s->WriteNull != f->WriteNull || s->DefValue != f->DefValue ||
                       s->DATA_TYPE != f->DATA_TYPE) {
                run(*updateField, f->FieldOrderNum, f->FieldType, f->IsPK, f->IsIdent, f->WriteNull, f->DefValue, f->DATA_TYPE,
                    s->FieldID);
            }
        }
    }
    for (const TViewInfo& v : std::as_const(before)) {
        if (seen.contains(v.ViewName) || !v.GoneSince.isEmpty())
            continue;
        log.Object(SyncChangeKind::ViewGone, v.ViewName, {}, describe(v), {});
        if (write)
            run(*goneView, time, v.ViewName);
    }
}

void mergeRoutines(QSqlDatabase file, const TServerObjects& now, TChangeLog& log, bool had, bool write)
{
    QHash<QString, TRoutineInfo> before;
    for (const TRoutineInfo& r : ReadRoutines(file))
        before.insert(key(r.Kind, r.RoutineName), r);
    std::optional<TRawStatement> erase, insert;
    if (write) {
        erase.emplace(file, "delete from RoutineInfo where Kind=? and RoutineName=?");
        insert.emplace(file, "insert into RoutineInfo (RoutineName, Kind, Parameters, Returns, Comment, Deterministic, "
                             "DataAccess, Body) values (?, ?, ?, ?, ?, ?, ?, ?)");
    }
    QSet<QString> seen;
    for (const TRoutineInfo& r : now.routines) {
        const QString k = key(r.Kind, r.RoutineName);
        seen.insert(k);
        const auto was = before.constFind(k);
        const bool exists = was != before.cend();
        if (exists && RoutineText(*was) == RoutineText(r))
            continue;
        if (had)
            log.Object(exists ? SyncChangeKind::RoutineChanged : SyncChangeKind::RoutineAdded, r.RoutineName, r.Kind,
                       exists ? RoutineText(*was) : QString(), RoutineText(r));
        if (write) {
            run(*erase, r.Kind, r.RoutineName);
            run(*insert, r.RoutineName, r.Kind, r.Parameters, r.Returns, r.Comment, qint64(r.Deterministic), r.DataAccess,
                r.Body);
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (seen.contains(it.key()))
            continue;
        log.Object(SyncChangeKind::RoutineGone, it->RoutineName, it->Kind, RoutineText(*it), {});
        if (write)
            run(*erase, it->Kind, it->RoutineName);
    }
}
} // namespace

void MergeServerObjects(QSqlDatabase file, const TServerObjects& now, const TStoredObjects& stored, TChangeLog& log,
                        bool write)
{
    const bool had = HasSchemaObjects(file);
    if (write) {
        // Each time, not only on the first run: a file synchronised before a table joined the
        // list gets it now.
        QSqlQuery q(file);
        for (const QString& name : SchemaObjectTableNames())
            SqlExec(q, SchemaObjectCreateSql(name));
        if (!now.serverVersion.isEmpty() && ReadServerVersion(file) != now.serverVersion)
            WriteServerVersion(file, now.serverVersion);
    }
    QSet<QString> scope;
    for (auto it = now.tables.cbegin(); it != now.tables.cend(); ++it)
        scope.insert(it.key());
    const QList<TTableDetail> oldDetails = stored.details.values();
    QSet<QString> known;
    for (const TTableDetail& d : oldDetails)
        if (scope.contains(d.TableName))
            known.insert(d.TableName);
    QList<TTableDetail> details = now.tables.values();
    std::sort(details.begin(), details.end(), [](const TTableDetail& a, const TTableDetail& b) { return a.TableName < b.TableName; });

    const Kinds tableKinds{SyncChangeKind::TableOptions, SyncChangeKind::TableOptions, SyncChangeKind::TableOptions};
    std::optional<Writer> w;
    if (write)
        w.emplace(file, "delete from TableDetail where TableName=?",
                  "insert into TableDetail (TableName, Kind, Engine, Charset, Collation, RowFormat, PartitionMethod, "
                  "PartitionExpression, PartitionNames, Versioned, Options) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    mergeKind(
        oldDetails, details, scope, known, log, tableKinds, write,
        [](const TTableDetail& d) { return d.TableName; },
        [](const TTableDetail& d) { return d.Kind + u' ' + TableOptionsText(d); },
        [&](const TTableDetail& d) { run(w->erase, d.TableName); },
        [&](const TTableDetail& d) {
            run(w->insert, d.TableName, d.Kind, d.Engine, d.Charset, d.Collation, d.RowFormat, d.PartitionMethod,
                d.PartitionExpression, JoinPartitionNames(d.PartitionNames), qint64(d.Versioned), d.Options);
        });

    w.reset();
    if (write)
        w.emplace(file, "delete from ColumnDetail where TableName=? and FieldName=?",
                  "insert into ColumnDetail (TableName, FieldName, OnUpdate, Generated, Expression, Invisible, Charset, "
                  "Collation, EmptyDefault) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    mergeKind(
        ReadColumnDetails(file), now.columns, scope, known, log,
        Kinds{SyncChangeKind::ColumnDetail, SyncChangeKind::ColumnDetail, SyncChangeKind::ColumnDetail}, write,
        [](const TColumnDetail& d) { return key(d.TableName, d.FieldName); },
        [](const TColumnDetail& d) {
            return ColumnDetailLogText(d);
        },
        [&](const TColumnDetail& d) { run(w->erase, d.TableName, d.FieldName); },
        [&](const TColumnDetail& d) {
            run(w->insert, d.TableName, d.FieldName, d.OnUpdate, d.Generated, d.Expression, qint64(d.Invisible), d.Charset,
                d.Collation, qint64(d.EmptyDefault));
        });

    w.reset();
    if (write)
        w.emplace(file, "delete from IndexInfo where TableName=? and IndexName=?",
                  "insert into IndexInfo (TableName, IndexName, IndexOrder, IsUnique, IndexKind, IndexComment, ColumnOrder, "
                  "FieldName, SubPart, Descending) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Positions indexOrder(now.indexes);
    mergeKind(
        stored.indexes, now.indexes, scope, known, log,
        Kinds{SyncChangeKind::IndexAdded, SyncChangeKind::IndexGone, SyncChangeKind::IndexChanged}, write,
        [](const TIndexInfo& i) { return key(i.TableName, i.IndexName); }, [](const TIndexInfo& i) { return IndexText(i); },
        [&](const TIndexInfo& i) { run(w->erase, i.TableName, i.IndexName); },
        [&](const TIndexInfo& i) {
            const qint64 order = indexOrder.of(i);
            for (qsizetype c = 0; c < i.Columns.size(); ++c)
                run(w->insert, i.TableName, i.IndexName, order, qint64(i.IsUnique), i.IndexKind, i.IndexComment, qint64(c),
                    i.Columns.at(c).FieldName, qint64(i.Columns.at(c).SubPart), qint64(i.Columns.at(c).Descending));
        });

    w.reset();
    if (write)
        w.emplace(file, "delete from CheckInfo where TableName=? and CheckName=?",
                  "insert into CheckInfo (TableName, CheckName, Expression, CheckOrder) values (?, ?, ?, ?)");
    Positions checkOrder(now.checks);
    mergeKind(
        stored.checks, now.checks, scope, known, log,
        Kinds{SyncChangeKind::CheckAdded, SyncChangeKind::CheckGone, SyncChangeKind::CheckChanged}, write,
        [](const TCheckInfo& c) { return key(c.TableName, c.CheckName); }, [](const TCheckInfo& c) { return c.Expression; },
        [&](const TCheckInfo& c) { run(w->erase, c.TableName, c.CheckName); },
        [&](const TCheckInfo& c) {
            run(w->insert, c.TableName, c.CheckName, c.Expression, checkOrder.of(c));
        });

    w.reset();
    if (write)
        w.emplace(file, "delete from TriggerInfo where TableName=? and TriggerName=?",
                  "insert into TriggerInfo (TableName, TriggerName, Timing, Event, Statement, TriggerOrder) "
                  "values (?, ?, ?, ?, ?, ?)");
    Positions triggerOrder(now.triggers);
    mergeKind(
        ReadTriggers(file), now.triggers, scope, known, log,
        Kinds{SyncChangeKind::TriggerAdded, SyncChangeKind::TriggerGone, SyncChangeKind::TriggerChanged}, write,
        [](const TTriggerInfo& t) { return key(t.TableName, t.TriggerName); },
        [](const TTriggerInfo& t) { return TriggerWhenText(t) + u'\n' + t.Statement; },
        [&](const TTriggerInfo& t) { run(w->erase, t.TableName, t.TriggerName); },
        [&](const TTriggerInfo& t) {
            run(w->insert, t.TableName, t.TriggerName, t.Timing, t.Event, t.Statement,
                triggerOrder.of(t));
        });
    w.reset();

    mergeViews(file, now, log, had, write);
    mergeRoutines(file, now, log, had, write);
}

namespace {
// Up to this many tables, checks, partitions and index kinds are read for every table on each run;
// a larger schema has them read for the tables that are new, changed or hold checks or partitions.
constexpr qsizetype kReadAllTables = 300;

// What the cheap reading tells of an index: a kind or direction may differ only when this differs.
bool sameShape(const TIndexInfo& a, const TIndexInfo& b)
{
    if (a.IndexName != b.IndexName || a.IsUnique != b.IsUnique || a.IndexComment != b.IndexComment ||
        a.Columns.size() != b.Columns.size())
        return false;
    for (qsizetype c = 0; c < a.Columns.size(); ++c)
        if (a.Columns.at(c).FieldName != b.Columns.at(c).FieldName || a.Columns.at(c).SubPart != b.Columns.at(c).SubPart)
            return false;
    return true;
}

// Each table's indexes, in the order of `indexes`.
QHash<QString, QList<const TIndexInfo*>> indexesByTable(const QList<TIndexInfo>& indexes)
{
    QHash<QString, QList<const TIndexInfo*>> out;
    QString lastTable;
    QList<const TIndexInfo*>* into = nullptr;
    for (const TIndexInfo& i : indexes) {
        if (!into || i.TableName != lastTable) {
            lastTable = i.TableName;
            into = &out[lastTable];
        }
        into->append(&i);
    }
    return out;
}

bool sameShapes(const QList<const TIndexInfo*>& a, const QList<const TIndexInfo*>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const TIndexInfo* x, const TIndexInfo* y) { return sameShape(*x, *y); });
}
} // namespace

bool PlanReadsEveryTable(qsizetype tables) { return tables <= kReadAllTables; }

QString InnoDbName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_') {
            out += c;
            continue;
        }
        // The ranges the server writes with two characters of a table of its own, and the halves
        // of characters beyond the first plane, are not known here.
        if ((u >= 0x00C0 && u <= 0x05FF) || (u >= 0x1E00 && u <= 0x1FFF) || (u >= 0x2160 && u <= 0x217F) ||
            (u >= 0x24B0 && u <= 0x24EF) || (u >= 0xFF20 && u <= 0xFF5F) || c.isSurrogate())
            return {};
        out += QStringLiteral("@%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

namespace {
// Runs `sql`, with `db` for :Db when given; false when the server refused it.
template <typename Each>
bool tryRead(QSqlDatabase mysql, const QString& sql, const QString& db, Each each)
{
    QSqlQuery q(mysql);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return false;
    if (!db.isNull())
        q.bindValue(QStringLiteral(":Db"), db);
    if (!q.exec())
        return false;
    while (SqlNext(q))
        each(q);
    return true;
}
} // namespace

TInnoDbShapes ReadInnoDbShapes(QSqlDatabase mysql, const QString& dbName)
{
    TInnoDbShapes out;
    out.database = InnoDbName(dbName);
    if (out.database.isEmpty())
        return out;
    // MariaDB and MySQL 5.7 name the views one way, MySQL 8 another; a user without the PROCESS
    // privilege may read neither.
    for (const auto& [tablesView, indexesView] : {std::pair{"INNODB_SYS_TABLES", "INNODB_SYS_INDEXES"},
                                                  std::pair{"INNODB_TABLES", "INNODB_INDEXES"}}) {
        QHash<qint64, QString> tables;
        const bool tablesRead = tryRead(
            mysql,
            QStringLiteral("select TABLE_ID, NAME from information_schema.%1 where substring_index(NAME, '/', 1) = :Db")
                .arg(QLatin1String(tablesView)),
            out.database, [&](const QSqlQuery& q) {
                // A partition is a table of its own: "db/t#P#p0", "db/t#P#p0#SP#p0sp0" (MySQL 8: #p#).
                QString name = text(q, 1);
                const qsizetype part = name.indexOf(QLatin1String("#P#"), 0, Qt::CaseInsensitive);
                if (part >= 0) {
                    name.truncate(part);
                    out.partitioned.insert(name);
                }
                tables.insert(q.value(0).toLongLong(), name);
            });
        if (!tablesRead)
            continue;
        // FULLTEXT is 32, SPATIAL 64 among the index's flags.
        out.known = tryRead(mysql,
                            QStringLiteral("select TABLE_ID, NAME, TYPE from information_schema.%1 where TYPE & 96 <> 0")
                                .arg(QLatin1String(indexesView)),
                            QString(), [&](const QSqlQuery& q) {
                                const auto table = tables.constFind(q.value(0).toLongLong());
                                if (table != tables.cend())
                                    out.specialIndexes[*table].insert(
                                        ((q.value(2).toInt() & 32) ? QStringLiteral("FULLTEXT ") : QStringLiteral("SPATIAL ")) +
                                        text(q, 1));
                            });
        if (!out.known) {
            out.partitioned.clear();
            out.specialIndexes.clear();
        }
        return out;
    }
    return out;
}

TStoredObjects ReadStoredObjects(QSqlDatabase file)
{
    TStoredObjects stored;
    stored.indexes = ReadIndexes(file);
    stored.checks = ReadChecks(file);
    for (const TTableDetail& d : ReadTableDetails(file))
        stored.details.insert(d.TableName, d);
    // In the file's order, which the runs write table by table and column by column: sorted only
    // where a table's rows are not in order already.
    struct Row {
        qint64 order, id;
        TStoredColumn column;
    };
    QHash<QString, QList<Row>> rows;
    // Column names and types repeat across the tables.
    TStringPool pool;
    TRawStatement q(file, "select TableName, FieldOrderNum, FieldID, FieldName, FieldType from FieldInfo");
    QByteArray lastTable;
    QList<Row>* into = nullptr;
    while (q.Next()) {
        if (!into || q.Utf8(0) != lastTable) {
            lastTable = q.Utf8(0).toByteArray();
            into = &rows[q.Text(0)];
        }
        into->append({q.Integer(1), q.Integer(2), {q.Text(3, pool), q.Text(4, pool)}});
    }
    stored.columns.reserve(rows.size());
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const auto before = [](const Row& a, const Row& b) { return a.order < b.order || (a.order == b.order && a.id < b.id); };
        if (!std::is_sorted(it->begin(), it->end(), before))
            std::sort(it->begin(), it->end(), before);
        QList<TStoredColumn>& list = stored.columns[it.key()];
        list.reserve(it->size());
        for (const Row& r : std::as_const(*it))
            list.append(r.column);
    }
    return stored;
}

bool TStoredObjects::IsJson(const QString& table, const QString& column) const
{
    const auto it = columns.constFind(table);
    return it != columns.cend() && std::any_of(it->cbegin(), it->cend(), [&](const TStoredColumn& c) {
               return c.name == column && c.type == QLatin1String("json");
           });
}

TTableObjectsPlan PlanTableObjects(const QList<TMySqlTableRow>& tables, QHash<QString, QList<TMySqlFieldRow>>& columns,
                                   const TStoredObjects& stored, const QList<TIndexInfo>& serverIndexes,
                                   const TInnoDbShapes& innodb)
{
    // What the file holds of the same: its FULLTEXT and SPATIAL indexes by table.
    QHash<QString, QSet<QString>> storedSpecial;
    if (innodb.known)
        for (const TIndexInfo& i : stored.indexes)
            if (i.IndexKind == QLatin1String("FULLTEXT") || i.IndexKind == QLatin1String("SPATIAL"))
                storedSpecial[i.TableName].insert(i.IndexKind + u' ' + i.IndexName);
    // Whether InnoDB's dictionary shows the table's partitioning or its FULLTEXT and SPATIAL indexes
    // otherwise than the file.
    const auto innoDbDiffers = [&](const TMySqlTableRow& t, bool storedPartitioned) {
        if (!innodb.known || t.ENGINE.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) != 0)
            return false;
        const QString name = InnoDbName(t.TABLE_NAME);
        if (name.isEmpty())
            return false;
        const QString key = innodb.database + u'/' + name;
        return innodb.partitioned.contains(key) != storedPartitioned ||
               innodb.specialIndexes.value(key) != storedSpecial.value(t.TABLE_NAME);
    };
    const QHash<QString, QList<const TIndexInfo*>> shapes = indexesByTable(serverIndexes);
    const QHash<QString, QList<const TIndexInfo*>> storedShapes = indexesByTable(stored.indexes);
    QSet<QString> withChecks;
    for (const TCheckInfo& c : stored.checks)
        withChecks.insert(c.TableName);
    const bool askAll = tables.size() <= kReadAllTables;
    TTableObjectsPlan plan;
    for (const TMySqlTableRow& t : tables) {
        if (t.IsView() || t.TABLE_TYPE == QLatin1String("SEQUENCE"))
            continue;
        const auto detail = stored.details.constFind(t.TABLE_NAME);
        QList<TMySqlFieldRow>& rows = columns[t.TABLE_NAME];
        bool mayBeJson = false;
        for (TMySqlFieldRow& r : rows) {
            if (r.DATA_TYPE == QLatin1String("longtext")) {
                // A json column the file knows: its check is not asked again, and it stays json.
                if (!askAll && stored.IsJson(t.TABLE_NAME, r.FieldName))
                    r.FieldType = r.DATA_TYPE = QStringLiteral("json");
                else
                    mayBeJson = true;
            }
        }
        const auto ask = [&] {
            if (askAll || detail == stored.details.cend() || !detail->PartitionMethod.isEmpty() || withChecks.contains(t.TABLE_NAME) ||
                innoDbDiffers(t, false))
                return true;
            const QList<TStoredColumn> was = stored.columns.value(t.TABLE_NAME);
            const bool sameColumns = std::equal(rows.cbegin(), rows.cend(), was.cbegin(), was.cend(),
                                                [](const TMySqlFieldRow& r, const TStoredColumn& c) {
                                                    return r.FieldName == c.name && r.FieldType == c.type;
                                                });
            return !sameColumns || !sameShapes(shapes.value(t.TABLE_NAME), storedShapes.value(t.TABLE_NAME));
        };
        if (ask())
            (mayBeJson ? plan.beforeColumns : plan.other) << t.TABLE_NAME;
    }
    return plan;
}

void ReadTableObjects(QSqlDatabase mysql, const QString& dbName, bool mariaDb, const QStringList& tables, TOpenedTableObjects& out)
{
    // What these tell makes the server open each table it lists, so the tables are asked a slice
    // at a time for all three questions: a slice small enough for the server's cache of open
    // tables is opened once, not once per question.
    constexpr qsizetype kSlice = 200;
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

void ApplyTableObjects(TServerObjects& objects, TOpenedTableObjects read, const QList<TMySqlTableRow>& tableRows,
                       const TStoredObjects& stored, const TTableObjectsPlan* last)
{
    // The check of a json column the file knows (see PlanTableObjects) is part of its type; the
    // other json columns' checks are read first and taken by CompleteServerObjects.
    for (const TCheckInfo& c : std::as_const(read.checks))
        if (!last || !isJsonCheck(c) || !stored.IsJson(c.TableName, c.CheckName))
            objects.checks << c;
    if (!read.checks.isEmpty()) {
        // Read in two parts; the log and the file see them in the order of the table list.
        QHash<QString, qsizetype> place;
        for (qsizetype i = 0; i < tableRows.size(); ++i)
            place.insert(tableRows.at(i).TABLE_NAME, i);
        std::stable_sort(objects.checks.begin(), objects.checks.end(), [&](const TCheckInfo& a, const TCheckInfo& b) {
            return place.value(a.TableName) < place.value(b.TableName);
        });
    }
    for (auto it = read.partitions.cbegin(); it != read.partitions.cend(); ++it) {
        TTableDetail& d = objects.tables[it.key()];
        d.TableName = it.key();
        d.PartitionMethod = it->PartitionMethod;
        d.PartitionExpression = it->PartitionExpression;
        d.PartitionNames = it->PartitionNames;
    }
    for (auto it = read.rowFormats.cbegin(); it != read.rowFormats.cend(); ++it) {
        TTableDetail& d = objects.tables[it.key()];
        d.TableName = it.key();
        d.RowFormat = *it;
    }
    if (last) {
        QSet<QString> asked(last->beforeColumns.cbegin(), last->beforeColumns.cend());
        asked.unite(QSet<QString>(last->other.cbegin(), last->other.cend()));
        for (const TMySqlTableRow& t : tableRows)
            if (const auto detail = stored.details.constFind(t.TABLE_NAME);
                detail != stored.details.cend() && !asked.contains(t.TABLE_NAME) && !detail->IsSequence() && !t.IsView())
                objects.tables[t.TABLE_NAME].RowFormat = detail->RowFormat;
    }
    QHash<QString, const TIndexInfo*> storedIndex;
    if (last)
        for (const TIndexInfo& i : stored.indexes)
            storedIndex.insert(key(i.TableName, i.IndexName), &i);
    for (TIndexInfo& i : objects.indexes) {
        if (const auto it = read.indexKinds.constFind({i.TableName, i.IndexName}); it != read.indexKinds.cend()) {
            i.IndexKind = it->kind;
            for (qsizetype c = 0; c < i.Columns.size() && c < it->descending.size(); ++c)
                i.Columns[c].Descending = it->descending.at(c);
        } else if (const TIndexInfo* was = storedIndex.value(key(i.TableName, i.IndexName));
                   was && i.IndexKind.isEmpty() && was->Columns.size() == i.Columns.size()) {
            i.IndexKind = was->IndexKind;
            for (qsizetype c = 0; c < i.Columns.size(); ++c)
                i.Columns[c].Descending = was->Columns.at(c).Descending;
        }
    }
}
