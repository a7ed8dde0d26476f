#pragma once
// Remarks written in bulk, by suggestions and by a spreadsheet's import: the file's tables with
// their columns as both read them, how two remarks are compared, and the one write of a list of
// changes.
#include "store/Records.h"
#include "text/ZorlinError.h"

#include <QList>
#include <QString>

class TDM;

// A listed table with its column rows, in column order.
struct TDocumentedTable {
    TTableInfo info;
    QList<TFieldInfo> fields;
};
// Every table of the table list in its order, or the table of exactly that name. Throws ZorlinError.
QList<TDocumentedTable> ReadDocumentedTables(TDM& dm, const QString& tableName = {});

// A remark as it is compared: empty when it says nothing (IsBlankRemark), otherwise without the
// blanks around it and with LF line breaks, so that a spreadsheet's line breaks or a trailing
// space are no change.
QString ComparableRemark(const QString& remark);
// A remark as it is stored: trimmed, CR LF line breaks (a table's cut to its byte limit).
QString StoredColumnRemark(const QString& remark);
QString StoredTableRemark(const QString& remark);

struct TRemarkChange {
    QString TableName;  // as the table list names it
    QString FieldName;  // empty: the table's own remark
    qint64 RowID = 0;   // TableID, or the column's FieldID
    QString Old;        // the stored remark the change was measured against
    QString New;        // the remark to store
    int SheetRow = 0;   // the spreadsheet row it came from (1-based); 0 for a suggestion
};

struct TRemarkApplyResult {
    QList<TRemarkChange> written;
    // Changes whose remark was written by someone else after they were measured (another window,
    // zorlin-cli, a synchronisation): left as they are now, for the user to look at again.
    QList<TRemarkChange> stale;
};
// Writes `changes` in one transaction: all of them, or on an error none (ZorlinError).
TRemarkApplyResult ApplyRemarkChanges(TDM& dm, const QList<TRemarkChange>& changes);
