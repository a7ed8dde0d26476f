#pragma once
// Remarks the schema already knows: for every column without a remark, the remark that columns of
// the same name carry elsewhere in the file (create_time 创建时间 in every table), or in other
// comment files or a glossary the user names. The most frequent remark wins; a tie is a conflict,
// shown with its candidates and never guessed.
#include "remarks/RemarkChanges.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDM;

struct TSuggestOptions {
    QString tableName;       // only the columns of this table (empty: every table)
    QStringList otherFiles;  // comment files asked, in this order, for names the file does not know
    QString glossary;        // CSV of "name,remark" lines, asked last
};

struct TRemarkCandidate {
    QString Remark;
    int Count = 0;
    bool operator==(const TRemarkCandidate&) const = default;
};

struct TRemarkSuggestion {
    QString TableName;
    QString FieldName;
    qint64 FieldID = 0;
    QString Stored;      // the column's blank remark as stored
    QString Suggestion;  // the winner; for a conflict the candidates joined by " / "
    QString Source;      // "file", "glossary", an other file's name, or "conflict"
    int Count = 0;       // columns (glossary lines) that carry the winner, or each tied candidate
    bool Conflict = false;
    // Every remark found for the name in that source, most frequent first: a winner's rivals are
    // shown beside it.
    QList<TRemarkCandidate> Candidates;
    // The change that writes it (Old is the blank stored remark).
    TRemarkChange Change() const;
};

inline constexpr char kSuggestSourceFile[] = "file";
inline constexpr char kSuggestSourceGlossary[] = "glossary";
inline constexpr char kSuggestSourceConflict[] = "conflict";

// Suggestions for the blank column remarks of the file open in `dm`, in the table list's order and
// each table's column order. Column names match whatever their letter case, as MySQL's do. Throws
// ZorlinError when a table, another file or the glossary cannot be read.
QList<TRemarkSuggestion> SuggestRemarks(TDM& dm, const TSuggestOptions& options);
