#pragma once
// The main window's rules that need no widget: the table count text, the remark
// trimming and saving of the remark dialog, and the column grid's columns. zorlin-cli uses the
// same functions so that it prints and stores exactly what the window does.
#include <QList>
#include <QString>
#include <optional>

class TDM;
class TFieldQuery;
struct TFieldConflict;

// The count label under the table list.
QString TableCountText(qsizetype count);
// Whether `text` matches the list's search as the file's table search does (SQL LIKE with the
// search between two %: % any text, _ any one character, letter case aside); an empty search
// matches everything.
bool MatchesListSearch(const QString& text, const QString& search);

// The remark dialog's save: line breaks made CR LF, texts trimmed, then written through the
// store (cut to the limits of store/FileLimits.h there). The table's row is found by `tableName` as listed, so a remark never lands in a row
// of another name.
void SaveDbRemark(TDM& dm, const QString& formDb, const QString& remark);
void SaveTableRemark(TDM& dm, const QString& tableName, const QString& remark);
// A view's remark, found by its exact name; throws ZorlinError when the file has no such view.
void SaveViewRemark(TDM& dm, const QString& viewName, const QString& remark);
// The same for a dialog that read `readRemark` when it was shown: when the stored remark has
// changed since (another window, zorlin-cli) to something other than `remark`, nothing is written
// and the stored remark is returned, for the user to choose.
std::optional<QString> SaveDbRemarkIfUnchanged(TDM& dm, const QString& formDb, const QString& readRemark, const QString& remark);
std::optional<QString> SaveTableRemarkIfUnchanged(TDM& dm, const QString& tableName, const QString& readRemark,
                                                  const QString& remark);
std::optional<QString> SaveViewRemarkIfUnchanged(TDM& dm, const QString& viewName, const QString& readRemark,
                                                 const QString& remark);

// What a save meets when others wrote the same cells, for the question that lets the user choose:
// the text names each cell with both values (long ones cut), the details hold them whole.
QString FieldConflictText(const QList<TFieldConflict>& conflicts);
QString FieldConflictDetails(const QList<TFieldConflict>& conflicts);
// The same for one remark.
QString RemarkConflictText(const QString& what, const QString& stored, const QString& mine);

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
