/*
 * Holds the widget-free rules behind the main window: the table count label, a LIKE-style list
 * search, remark saving, conflict messages and the column grid's layout. A remark save first
 * normalises the text (CR LF breaks, trimmed). The IfUnchanged variants re-read the stored remark
 * inside an immediate transaction and write only when no other writer has changed it in between.
 * Conflict texts share one value formatter and take captions from the same static column table
 * that grid cells are read through.
 */
#include "text/Text.h"
#include "store/WindowRules.h"

#include <QRegularExpression>

#include "store/Records.h"
#include "text/Text.h"
#include "store/FieldQuery.h"
#include "store/DM.h"
#include "store/FileLimits.h"
#include "store/SchemaObjects.h"
#include "store/SqlKit.h"

#include <functional>


QString TableCountText(qsizetype count) { return QStringLiteral("表数量: ") + QString::number(count); }

bool MatchesListSearch(const QString& text, const QString& search)
{
    if (search.isEmpty())
        return true;
    // Each % becomes .* and each _ becomes ., and every other character is escaped. For example,
    // "a%b_" becomes "a.*b.". The pattern is not anchored, so it may match anywhere in `text`.
    QString pattern;
    for (const QChar c : search)
        pattern += c == u'%' ? QStringLiteral(".*") : c == u'_' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
    // DotMatchesEverything lets % and _ also match across line breaks inside a remark or name.
    const QRegularExpression like(pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return like.match(text).hasMatch();
}

void SaveDbRemark(TDM& dm, const QString& formDb, const QString& remark)
{
    TDbInfo info;
    info.FormDB = TrimBlanks(formDb);
    // Breaks are made CR LF before trimming, so that trailing blank lines are trimmed too.
    info.DBComment = TrimBlanks(CrLfText(remark));
    dm.WriteDbInfo(info);
}

void SaveTableRemark(TDM& dm, const QString& tableName, const QString& remark)
{
    TTableInfo info;
    info.TableName = tableName;
    info.TableComment = TrimBlanks(CrLfText(remark));
    dm.WriteTableRemark(info);
}

void SaveViewRemark(TDM& dm, const QString& viewName, const QString& remark)
{
    WriteViewRemark(dm.Database(), viewName, TrimBlanks(CrLfText(remark)));
}

namespace {
// Runs `save` unless the stored remark moved away from `readRemark` to something other than what
// would be stored (the remark cut to `limit` bytes, as the store writes it); the write lock is held
// from the comparison to the write.
std::optional<QString> saveIfUnchanged(TDM& dm, const QString& readRemark, const QString& remark, int limit,
                                       const std::function<QString()>& storedNow, const std::function<void()>& save)
{
    // An immediate transaction takes the write lock before the read, so no other writer can slip
    // in between the check and the save. The early return leaves without Commit.
    TSqlTransaction transaction(dm.Database(), TSqlTransaction::TMode::Immediate);
    const QString stored = storedNow();
    // For example, if the dialog read "a" and another window stored "b", a user typing "b" gets a
    // save, while a user typing "c" gets "b" back. The comparison uses the same truncation the
    // store applies, so a remark cut by the limit still counts as equal.
    if (stored != readRemark && stored != TruncateToBytes(TrimBlanks(CrLfText(remark)), limit))
        return stored;
    save();
    transaction.Commit();
    return std::nullopt;
}
} // namespace

std::optional<QString> SaveDbRemarkIfUnchanged(TDM& dm, const QString& formDb, const QString& readRemark, const QString& remark)
{
    return saveIfUnchanged(
        dm, readRemark, remark, FileLimit::DbRemark,
        [&] {
            TDbInfo info;
            dm.ReadDbInfo(info);
            return info.DBComment;
        },
        [&] { SaveDbRemark(dm, formDb, remark); });
}

std::optional<QString> SaveTableRemarkIfUnchanged(TDM& dm, const QString& tableName, const QString& readRemark,
                                                  const QString& remark)
{
    return saveIfUnchanged(
        dm, readRemark, remark, FileLimit::TableRemark,
        [&] {
            TTableInfo info;
            dm.ReadTableInfo(tableName, info);
            return info.TableComment;
        },
        [&] { SaveTableRemark(dm, tableName, remark); });
}

std::optional<QString> SaveViewRemarkIfUnchanged(TDM& dm, const QString& viewName, const QString& readRemark,
                                                 const QString& remark)
{
    return saveIfUnchanged(
        dm, readRemark, remark, FileLimit::ViewRemark,
        // A view no longer in the file is no conflict to choose on: the save says it is gone.
        [&] { return ReadViewRemark(dm.Database(), viewName).value_or(readRemark); },
        [&] { SaveViewRemark(dm, viewName, remark); });
}

namespace {
QString captionOf(const QString& field)
{
    // This is a case-insensitive linear scan of the grid columns. An unknown field is shown under
    // its own name.
    for (const TFieldGridColumn& c : FieldGridColumns())
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return c.caption;
    return field;
}

// A null value and an empty text both show as "(空)". CR LF is replaced before a lone LF, so each
// break becomes exactly one space. With a cut of 60, a 100-character value shows its first 60
// characters plus "…"; a cut of 0 keeps the whole value.
QString shownValue(const QVariant& v, qsizetype cut)
{
    if (v.isNull())
        return QStringLiteral("(空)");
    QString text = v.toString();
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ');
    if (cut > 0 && text.size() > cut)
        text = text.left(cut) + QStringLiteral("…");
    return text.isEmpty() ? QStringLiteral("(空)") : text;
}

QString conflictLines(const QList<TFieldConflict>& conflicts, qsizetype cut)
{
    QStringList lines;
    for (const TFieldConflict& k : conflicts) {
        // A deleted row has no cell values to show, so only the field name is listed.
        if (k.rowGone) {
            lines << QStringLiteral("字段 [%1]: 已从文件中删除, 我修改了它").arg(k.fieldName);
            continue;
        }
        const QString what = QStringLiteral("字段 [%1] 的%2").arg(k.fieldName, captionOf(k.column));
        if (k.deletedByMe)
            lines << QStringLiteral("%1: 我删除了这一行, 文件中已改为: %2").arg(what, shownValue(k.theirs, cut));
        else
            lines << QStringLiteral("%1:\n    文件中: %2\n    我的: %3").arg(what, shownValue(k.theirs, cut), shownValue(k.mine, cut));
    }
    return lines.join(u'\n');
}
} // namespace

QString FieldConflictText(const QList<TFieldConflict>& conflicts)
{
    // A long list of cells would make a box taller than the screen; the details hold them all.
    constexpr qsizetype kShown = 8;
    // Values in the message are cut at 60 characters. For example, 11 conflicts show 8 lines
    // followed by "另有 3 处".
    QString text = QStringLiteral("保存时发现冲突: 以下内容在读取后已被其他程序 (另一个窗口、同步或 zorlin-cli) 修改.\n\n") +
                   conflictLines(conflicts.mid(0, kShown), 60);
    if (conflicts.size() > kShown)
        text += QStringLiteral("\n…… 另有 %1 处, 见详情").arg(conflicts.size() - kShown);
    return text + QStringLiteral("\n\n\"保留我的\": 用我的值覆盖文件中的值; \"采用文件中的\": 放弃我对这些内容的修改.");
}

// A cut of 0 keeps every value whole.
QString FieldConflictDetails(const QList<TFieldConflict>& conflicts) { return conflictLines(conflicts, 0); }

QString RemarkConflictText(const QString& what, const QString& stored, const QString& mine)
{
    // Both remarks are cut at 200 characters and have their line breaks flattened.
    return QStringLiteral("保存时发现冲突: %1的备注在打开本窗口后已被其他程序 (另一个窗口或 zorlin-cli) 修改.\n\n"
                          "    文件中: %2\n    我的: %3\n\n"
                          "\"保留我的\": 用我的备注覆盖文件中的; \"采用文件中的\": 放弃我的修改.")
        .arg(what, shownValue(stored, 200), shownValue(mine, 200));
}

const QList<TFieldGridColumn>& FieldGridColumns()
{
    // The list order is the grid's column order, which FieldGridCellText indexes by position. The
    // last flag hides the column, and only FieldSize is hidden.
    static const QList<TFieldGridColumn> columns = {
        {QStringLiteral("Column_ID"), QStringLiteral("序号"), QStringLiteral("FieldID"), 56, false},
        {QStringLiteral("col_FieldName"), QStringLiteral("字段名"), QStringLiteral("FieldName"), 147, false},
        {QStringLiteral("col_FieldType"), QStringLiteral("类型"), QStringLiteral("FieldType"), 127, false},
        {QStringLiteral("col_FieldSize"), QStringLiteral("长度"), QStringLiteral("FieldSize"), 84, true},
        {QStringLiteral("col_Ident"), QStringLiteral("是否自增"), QStringLiteral("IsIdent"), 65, false},
        {QStringLiteral("col_IsPK"), QStringLiteral("是否主键"), QStringLiteral("IsPK"), 65, false},
        {QStringLiteral("col_WriteNull"), QStringLiteral("可空"), QStringLiteral("WriteNull"), 95, false},
        {QStringLiteral("col_defaultValue"), QStringLiteral("缺省值"), QStringLiteral("DefValue"), 106, false},
        {QStringLiteral("col_FieldComment"), QStringLiteral("注释"), QStringLiteral("FieldComment"), 299, false},
    };
    return columns;
}

QString FieldGridCellText(const TFieldQuery& query, int row, int gridColumn)
{
    // The first column shows the position, counting from 1, rather than the stored FieldID.
    if (gridColumn == 0)
        return QString::number(row + 1);
    return query.Value(row, FieldGridColumns().at(gridColumn).field).toString();
}
