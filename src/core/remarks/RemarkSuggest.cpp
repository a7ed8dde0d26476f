/*
 * Tallies remarks per lower-cased column name from up to three kinds of source: the open file's
 * own columns, each other comment file, and a glossary sheet. Every tally is built before any
 * column is looked at. Then each column with a blank remark asks the sources in that order, and
 * the first source with candidates decides. Within that source the highest count wins, and equal
 * highest counts make a conflict.
 */
#include "remarks/RemarkSuggest.h"

#include "remarks/SheetFile.h"
#include "report/RemarkCoverage.h"
#include "store/CommentFileDb.h"
#include "store/DM.h"
#include "store/RawStatement.h"

#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <algorithm>

namespace {
// The remarks one source holds for each column name (lower case): distinct remarks, in the order
// they were first met, with how often each occurs.
class TRemarkTally {
public:
    void Add(const QString& name, const QString& remark)
    {
        // Blank names and blank remarks never count, so a column without a remark cannot vote for
        // itself.
        if (name.isEmpty() || IsBlankRemark(remark))
            return;
        // Remarks that ComparableRemark makes equal count as one, kept in the form first met.
        QList<TRemarkCandidate>& list = m_byName[name.toLower()];
        const QString comparable = ComparableRemark(remark);
        for (TRemarkCandidate& c : list)
            if (ComparableRemark(c.Remark) == comparable) {
                ++c.Count;
                return;
            }
        list.append({StoredColumnRemark(remark), 1});
    }
    // Most frequent first; equal counts keep the order they were met in.
    QList<TRemarkCandidate> Of(const QString& name) const
    {
        QList<TRemarkCandidate> list = m_byName.value(name.toLower());
        // stable_sort keeps ties in the order met, e.g. counts A1, B3, C3 come out B3, C3, A1.
        std::stable_sort(list.begin(), list.end(), [](const TRemarkCandidate& a, const TRemarkCandidate& b) { return a.Count > b.Count; });
        return list;
    }

private:
    QHash<QString, QList<TRemarkCandidate>> m_byName;
};

struct TSource {
    QString name;
    TRemarkTally tally;
};

TRemarkTally tallyOtherFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw ZorlinError(QStringLiteral("%1: 文件不存在").arg(path));
    const QString conn = NewConnectionName("zorlin_suggest");
    // This guard is declared before the inner block, so it runs after that block has closed and
    // dropped its QSqlDatabase copy; removeDatabase needs no copy still in use.
    const auto drop = qScopeGuard([&] { QSqlDatabase::removeDatabase(conn); });
    TRemarkTally tally;
    {
        if (!OpenCommentFileConnection(conn, path, true))
            throw ZorlinError(QStringLiteral("%1: %2").arg(path, QSqlDatabase::database(conn, false).lastError().text()));
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        const auto close = qScopeGuard([&] { db.close(); });
        try {
            // A file with no FieldInfo table, in any letter case, is rejected before it is
            // queried.
            if (!ListCommentFileTables(db).contains(QStringLiteral("FieldInfo"), Qt::CaseInsensitive))
                throw ZorlinError(QStringLiteral("不是注释文件"));
            TRawStatement rows(db, "select FieldName, FieldComment from FieldInfo");
            while (rows.Next())
                tally.Add(rows.Text(0), rows.Text(1));
        } catch (const ZorlinError& e) {
            // Rethrown with the path in front, keeping the native code.
            throw ZorlinError(QStringLiteral("%1: %2").arg(path, e.text()), e.nativeCode());
        }
    }
    return tally;
}

TRemarkTally tallyGlossary(const QString& path)
{
    const TSheetCells sheet = ReadSheetFile(path);
    TRemarkTally tally;
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const QStringList& row = sheet.rows.at(r);
        // A row needs at least a name and a remark cell.
        if (row.size() < 2)
            continue;
        const QString name = row.at(0).trimmed();
        // A header line of the glossary's own, if it has one.
        if (r == 0 && (name.compare(u"name", Qt::CaseInsensitive) == 0 || name == u"字段名"))
            continue;
        tally.Add(name, row.at(1));
    }
    return tally;
}
} // namespace

TRemarkChange TRemarkSuggestion::Change() const { return {TableName, FieldName, FieldID, Stored, Suggestion, 0}; }

QList<TRemarkSuggestion> SuggestRemarks(TDM& dm, const TSuggestOptions& options)
{
    const QList<TDocumentedTable> tables = ReadDocumentedTables(dm);
    QList<TSource> sources;
    // The open file goes first, so its own remarks outrank the other files and the glossary.
    TSource& own = sources.emplace_back();
    own.name = QString::fromLatin1(kSuggestSourceFile);
    for (const TDocumentedTable& t : tables)
        for (const TFieldInfo& f : t.fields)
            own.tally.Add(f.FieldName, f.FieldComment);
    for (const QString& path : options.otherFiles)
        sources.append({QFileInfo(path).fileName(), tallyOtherFile(path)});
    if (!options.glossary.isEmpty())
        sources.append({QString::fromLatin1(kSuggestSourceGlossary), tallyGlossary(options.glossary)});

    QList<TRemarkSuggestion> suggestions;
    for (const TDocumentedTable& t : tables) {
        // The table filter limits only which columns get suggestions; the tallies still count
        // every table.
        if (!options.tableName.isEmpty() && t.info.TableName != options.tableName)
            continue;
        for (const TFieldInfo& f : t.fields) {
            if (!IsBlankRemark(f.FieldComment))
                continue;
            // The first source that knows the name decides.
            for (const TSource& source : sources) {
                const QList<TRemarkCandidate> candidates = source.tally.Of(f.FieldName);
                if (candidates.isEmpty())
                    continue;
                TRemarkSuggestion s;
                s.TableName = t.info.TableName;
                s.FieldName = f.FieldName;
                s.FieldID = f.FieldID;
                s.Stored = f.FieldComment;
                s.Candidates = candidates;
                // With candidates 创建时间 ×5, 建立时间 ×5, 时间 ×1, Count is 5, both fives are tied,
                // Conflict is true, Suggestion is "创建时间 / 建立时间" and Source is "conflict".
                s.Count = candidates.constFirst().Count;
                QStringList tied;
                for (const TRemarkCandidate& c : candidates)
                    if (c.Count == s.Count)
                        tied << c.Remark;
                s.Conflict = tied.size() > 1;
                s.Suggestion = tied.join(QStringLiteral(" / "));
                s.Source = s.Conflict ? QString::fromLatin1(kSuggestSourceConflict) : source.name;
                suggestions << s;
                // A conflict also stops the search; later sources are not asked to break the tie.
                break;
            }
        }
    }
    return suggestions;
}
