/*
 * Collects each listed table with its column rows, puts remarks into one form for comparing and
 * one for storing, and writes a list of remark changes. ApplyRemarkChanges takes the write lock,
 * re-reads each target row and compares its remark with the change's Old through ComparableRemark.
 * Only a change that still matches has New written, in stored form; the others come back as stale.
 * All writes share one transaction.
 */
#include "remarks/RemarkChanges.h"

#include "report/RemarkCoverage.h"
#include "store/DM.h"
#include "store/FieldQuery.h"
#include "store/FileLimits.h"
#include "store/RawStatement.h"
#include "store/SqlKit.h"
#include "text/Text.h"

#include <QHash>
#include <algorithm>

QList<TDocumentedTable> ReadDocumentedTables(TDM& dm, const QString& tableName)
{
    // Columns are grouped under the table name FieldInfo spells, and each listed table finds its
    // group through FieldInfoTableName rather than by its own name.
    QHash<QString, QList<TFieldInfo>> byTable;
    for (TFieldInfo& f : dm.ExportAllFields())
        byTable[f.TableName].append(std::move(f));
    QList<TDocumentedTable> tables;
    for (TTableInfo& info : dm.ListTables()) {
        // An empty tableName keeps every table; any other keeps only an exact match, so the result
        // may be empty.
        if (!tableName.isEmpty() && info.TableName != tableName)
            continue;
        QList<TFieldInfo> fields = byTable.value(FieldInfoTableName(info.TableName, byTable));
        // A stable sort keeps FieldInfo's own order among columns with the same FieldOrderNum.
        std::stable_sort(fields.begin(), fields.end(),
                         [](const TFieldInfo& a, const TFieldInfo& b) { return a.FieldOrderNum < b.FieldOrderNum; });
        tables.append({std::move(info), std::move(fields)});
    }
    return tables;
}

QString ComparableRemark(const QString& remark)
{
    return IsBlankRemark(remark) ? QString() : LfText(TrimBlanks(remark));
}

QString StoredColumnRemark(const QString& remark)
{
    // An emptied remark is stored as an empty text, as the grid stores it, not as NULL.
    return IsBlankRemark(remark) ? QStringLiteral("") : CrLfText(TrimBlanks(remark));
}

QString StoredTableRemark(const QString& remark)
{
    // The byte limit applies to the trimmed CR LF form, since that is what is stored.
    return TruncateToBytes(StoredColumnRemark(remark), FileLimit::TableRemark);
}

TRemarkApplyResult ApplyRemarkChanges(TDM& dm, const QList<TRemarkChange>& changes)
{
    TRemarkApplyResult result;
    // An empty list returns at once, without taking the write lock.
    if (changes.isEmpty())
        return result;
    QSqlDatabase db = dm.Database();
    // The write lock first, so that nothing changes between a remark's check and its write.
    TSqlTransaction transaction(db, TSqlTransaction::TMode::Immediate);
    TRawStatement readField(db, "select FieldComment from FieldInfo where FieldID=?");
    TRawStatement readTable(db, "select TableComment from TableInfo where TableID=?");
    TRawStatement writeField(db, "update FieldInfo set FieldComment=? where FieldID=?");
    TRawStatement writeTable(db, "update TableInfo set TableComment=? where TableID=?");
    for (const TRemarkChange& change : changes) {
        const bool isTable = change.FieldName.isEmpty();
        TRawStatement& read = isTable ? readTable : readField;
        read.Bind(0, change.RowID);
        const bool exists = read.Next();
        const QString stored = exists ? read.Text(0) : QString();
        // Any further rows for the same ID are read through and ignored; only the first row's
        // remark counts.
        while (exists && read.Next()) {
        }
        // Comparison is on normalised text, so a stored "note\r\n" still matches an Old of "note
        // ". A row that is gone counts as stale, not as an error.
        if (!exists || ComparableRemark(stored) != ComparableRemark(change.Old)) {
            result.stale << change;
            continue;
        }
        TRawStatement& write = isTable ? writeTable : writeField;
        write.Bind(0, isTable ? StoredTableRemark(change.New) : StoredColumnRemark(change.New));
        write.Bind(1, change.RowID);
        write.Exec();
        result.written << change;
    }
    // Commit comes only after the loop, so an exception from any change leaves none written.
    transaction.Commit();
    return result;
}
