// The schema's other objects merged into the comment file: each kind compared with what the file
// holds, the differences logged and, in a run that writes, the rows replaced.
#include "sync/SchemaDetails.h"
#include "sync/SchemaDetailsParts.h"

#include "store/RawStatement.h"
#include "store/SqlKit.h"
#include "sync/ChangeLog.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using namespace SchemaDetailsParts;

namespace {
using Kinds = std::array<const char*, 3>;  // added, gone, changed

// The statements of one object table: delete an object's rows, insert one row.
struct Writer {
    // A Writer serves one kind of object at a time: MergeServerObjects resets it before preparing
    // the next kind's pair, and holds it in an optional so that nothing is prepared in a run that
    // does not write.
    Writer(QSqlDatabase db, const char* eraseSql, const char* insertSql) : erase(db, eraseSql), insert(db, insertSql) {}
    TRawStatement erase, insert;
};

// A table's options have no name of their own, so the log gets the table's name only and an empty
// object name.
QString objectName(const TTableDetail&) { return {}; }
QString objectName(const TColumnDetail& o) { return o.FieldName; }
QString objectName(const TIndexInfo& o) { return o.IndexName; }
QString objectName(const TCheckInfo& o) { return o.CheckName; }
QString objectName(const TTriggerInfo& o) { return o.TriggerName; }

// Binds the values at places 0, 1, 2… in the order they are passed; the comma fold evaluates left
// to right, so `i++` follows the arguments. For example, run(q, a, b) binds a at 0 and b at 1,
// then executes.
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
    // Only the file's objects of tables the server lists now are compared. Objects of tables that
    // went are never looked at or erased. With two old rows under one key, the later one wins.
    for (qsizetype i = 0; i < old.size(); ++i)
        if (scope.contains(old.at(i).TableName))
            before.insert(keyOf(old.at(i)), i);
    // Indexed by place in `old`. Whatever stays false after the first loop is gone from the
    // server.
    std::vector<bool> seen(size_t(old.size()), false);
    for (const T& o : now) {
        const auto at = before.constFind(keyOf(o));
        // Points into `old`, which outlives the loop.
        const T* was = at == before.cend() ? nullptr : &old.at(*at);
        if (was)
            seen[size_t(*at)] = true;
        // Equal values describe equally; the texts are made only for what may have changed.
        if (was && *was == o)
            continue;
        const QString text = describe(o);
        // Two objects that differ only in fields the description leaves out count as unchanged.
        // They are neither logged nor rewritten.
        if (was && describe(*was) == text)
            continue;
        // kinds[2] is used when the object existed before and kinds[0] when it is new. Objects of
        // a table new to the file are written but not logged one by one.
        if (known.contains(o.TableName))
            log.Object(was ? kinds[2] : kinds[0], o.TableName, objectName(o), was ? describe(*was) : QString(), text);
        // A changed object is erased before its new rows go in, so rows the server no longer has
        // for it do not remain.
        if (write) {
            if (was)
                erase(*was);
            insert(o);
        }
    }
    // Each object in scope that the server did not return is logged under kinds[1] and, when
    // writing, erased.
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
// Each table's objects numbered in the server's order.
template <typename T>
QHash<QString, int> positions(const QList<T>& objects)
{
    // Counts per table, so interleaved tables number independently. For example, t.PRIMARY, u.ix,
    // t.ix_a give t.PRIMARY→0, u.ix→0, t.ix_a→1.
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
    // Only a reference is kept, so `objects` must outlive this; MergeServerObjects passes lists of
    // `now`.
    explicit Positions(const QList<T>& objects) : m_objects(objects) {}
    qint64 of(const T& o)
    {
        // The numbering is built on the first call only, that is, on the first insert of the kind.
        if (!m_places)
            m_places = positions(m_objects);
        // An object not in the list gets 0.
        return m_places->value(key(o.TableName, objectName(o)));
    }

private:
    const QList<T>& m_objects;
    std::optional<QHash<QString, int>> m_places;
};

void mergeViews(QSqlDatabase file, const TServerObjects& now, TChangeLog& log, bool had, bool write)
{
    // Local time to the second. It is stamped into GoneSince of each view that went in this run.
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The definition alone when there is no check option or it is NONE; otherwise, for example,
    // "select 1 WITH CASCADED CHECK OPTION".
    const auto describe = [](const TViewInfo& v) {
        return v.CheckOption.isEmpty() || v.CheckOption == QLatin1String("NONE") ? v.Definition
                                                                                 : v.Definition + QStringLiteral(" WITH ") + v.CheckOption + QStringLiteral(" CHECK OPTION");
    };
    QHash<QString, TViewInfo> before;
    for (const TViewInfo& v : ReadViews(file))
        before.insert(v.ViewName, v);
    // Prepared only when writing, and dereferenced only under `write`.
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
    // Pointers into `now.viewFields`, which stays unchanged for the whole call.
    QHash<QString, QList<const TFieldInfo*>> fieldsOf;
    for (const TFieldInfo& f : now.viewFields)
        fieldsOf[f.TableName] << &f;
    QSet<QString> seen;
    for (const TViewInfo& v : now.views) {
        seen.insert(v.ViewName);
        const auto was = before.constFind(v.ViewName);
        const bool exists = was != before.cend();
        // A view that was marked gone and is listed again counts as changed. The update then
        // clears its GoneSince.
        if (!exists || describe(*was) != describe(v) || !was->GoneSince.isEmpty()) {
            // Adds and changes are logged only when the file held schema objects before this run.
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
        // A view's columns are merged only when writing, and their differences are never logged.
        if (!write)
            continue;
        // The columns: structure follows the server, the remark stays the user's.
        QHash<QString, TFieldInfo> stored;
        // When the file holds a name twice, the first row read is the one compared and updated.
        for (const TFieldInfo& f : ReadViewFields(file, v.ViewName))
            if (!stored.contains(f.FieldName))
                stored.insert(f.FieldName, f);
        // Only the server's columns are inserted or updated. Columns the file holds that the view
        // no longer has are left in place.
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
    // Views already marked gone are skipped, so a view is logged as gone once. Unlike adds and
    // changes, this log does not depend on `had`.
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
    // Keyed by kind and name, so a function and a procedure of the same name are separate entries.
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
        // Routines are compared only through RoutineText, so a difference it does not show is
        // neither logged nor written.
        if (exists && RoutineText(*was) == RoutineText(r))
            continue;
        if (had)
            log.Object(exists ? SyncChangeKind::RoutineChanged : SyncChangeKind::RoutineAdded, r.RoutineName, r.Kind,
                       exists ? RoutineText(*was) : QString(), RoutineText(r));
        if (write) {
            // Delete then insert, for new routines too, where the delete finds nothing.
            run(*erase, r.Kind, r.RoutineName);
            run(*insert, r.RoutineName, r.Kind, r.Parameters, r.Returns, r.Comment, qint64(r.Deterministic), r.DataAccess,
                r.Body);
        }
    }
    // Routines that went are deleted outright, whereas views are only marked gone.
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
    // Read before the create statements below run.
    const bool had = HasSchemaObjects(file);
    if (write) {
        // Each time, not only on the first run: a file synchronised before a table joined the
        // list gets it now.
        QSqlQuery q(file);
        // Runs on every writing run, ahead of any statement that touches these tables.
        for (const QString& name : SchemaObjectTableNames())
            SqlExec(q, SchemaObjectCreateSql(name));
        // Written only when the server reported a version and it differs from the file's.
        if (!now.serverVersion.isEmpty() && ReadServerVersion(file) != now.serverVersion)
            WriteServerVersion(file, now.serverVersion);
    }
    // The tables and sequences the server lists now. Every kind compared below is limited to them.
    QSet<QString> scope;
    for (auto it = now.tables.cbegin(); it != now.tables.cend(); ++it)
        scope.insert(it.key());
    // Table details and indexes come from `stored`, read before the run's first write. Column
    // details and triggers are read from the file here.
    const QList<TTableDetail> oldDetails = stored.details.values();
    // Tables the file already had details for; only their objects' differences are logged.
    QSet<QString> known;
    for (const TTableDetail& d : oldDetails)
        if (scope.contains(d.TableName))
            known.insert(d.TableName);
    // QHash hands out values in no set order. Sorting by name makes inserts and log entries follow
    // table names.
    QList<TTableDetail> details = now.tables.values();
    std::sort(details.begin(), details.end(), [](const TTableDetail& a, const TTableDetail& b) { return a.TableName < b.TableName; });

    // Added, gone and changed table options are all logged under one kind.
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

    // The previous kind's statements are released before the next pair is prepared.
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
    // IndexOrder is the index's place among its table's indexes in the server's order.
    Positions indexOrder(now.indexes);
    mergeKind(
        stored.indexes, now.indexes, scope, known, log,
        Kinds{SyncChangeKind::IndexAdded, SyncChangeKind::IndexGone, SyncChangeKind::IndexChanged}, write,
        [](const TIndexInfo& i) { return key(i.TableName, i.IndexName); }, [](const TIndexInfo& i) { return IndexText(i); },
        [&](const TIndexInfo& i) { run(w->erase, i.TableName, i.IndexName); },
        [&](const TIndexInfo& i) {
            // One row per index column, each carrying the same order and the column's place as
            // ColumnOrder. An index without columns writes no row.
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
            // CheckOrder is the check's place among its table's checks in `now.checks`.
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
    // Released so that no statement of the table objects stays prepared while views and routines
    // are merged.
    w.reset();

    // Views and routines are not limited to `scope`. They are compared with everything the file
    // holds of them.
    mergeViews(file, now, log, had, write);
    mergeRoutines(file, now, log, had, write);
}
