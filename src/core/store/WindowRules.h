#pragma once
// The main window's rules that need no widget: the table count text, the remark
// trimming and saving of the remark dialog, and the column grid's columns. zorlin-cli uses the
// same functions so that it prints and stores exactly what the window does.
#include <QList>
#include <QString>

class TDM;
class TFieldQuery;

// The count label under the table list.
QString TableCountText(qsizetype count);

// The remark dialog's save: line breaks made CR LF, texts trimmed, then written through the
// store (cut to the limits of store/FileLimits.h there). The table's row is found by `tableName` as listed, so a remark never lands in a row
// of another name.
void SaveDbRemark(TDM& dm, const QString& formDb, const QString& remark);
void SaveTableRemark(TDM& dm, const QString& tableName, const QString& remark);

// The columns of the column grid, left to right.
struct TFieldGridColumn {
    QString name;     // objectName of the column
    QString caption;
    QString field;    // FieldInfo column it shows
    int width;
    bool hidden;
};
const QList<TFieldGridColumn>& FieldGridColumns();
// The text a grid cell shows: the row number (1-based position) in the first column, the field's
// text elsewhere.
QString FieldGridCellText(const TFieldQuery& query, int row, int gridColumn);
