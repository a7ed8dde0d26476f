#pragma once
// The recent-files list without its menu: the order, the limit, the duplicate rule and the INI
// section it is kept in. The menu side lives in MRUfiles.h.
#include <QString>
#include <QStringList>

class TMRUList {
public:
    int MaxEntries = 9;  // at least 1 is used whatever is set
    QString Prefix = QStringLiteral("File");

    const QStringList& Items() const { return m_items; }

    // Puts `fileName` on top; an entry naming the same file (ASCII letter case aside) goes, and the
    // oldest goes when the list is full. Returns false (nothing changed) for an empty name and for
    // the name already on top as written.
    bool Add(const QString& fileName);
    void Clear() { m_items.clear(); }
    // Takes out the entry naming `fileName` (ASCII letter case aside); false when there is none.
    bool Remove(const QString& fileName);

    // Replaces the list by the section's Prefix1, Prefix2, ... up to the first empty one, skipping
    // repeats. A missing file or section gives an empty list.
    void LoadFromIni(const QString& iniFileName, const QString& section);
    // Rewrites the section from the list (no section at all for an empty list). Throws ZorlinError
    // naming the file when it cannot be written; the list is not touched either way.
    void SaveToIni(const QString& iniFileName, const QString& section) const;

    // Menu caption of the entry at `index` (0-based): "&<n> <path>" with every '&' of the path
    // doubled so that it shows literally and the number's first digit becomes the accelerator.
    static QString Caption(int index, const QString& fileName, bool numbered = true, bool fullPath = true);
    static bool SameFile(const QString& a, const QString& b);

private:
    int limit() const { return MaxEntries < 1 ? 1 : MaxEntries; }
    QStringList m_items;
};
