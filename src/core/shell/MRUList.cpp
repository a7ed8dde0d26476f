/*
 * Keeps the recent-files list in memory and moves it to and from one INI section as keys Prefix1,
 * Prefix2 and so on. Saving loads the whole file first, so other sections and lines survive, and
 * rewrites only this section.
 */
#include "shell/MRUList.h"

#include "shell/IniFile.h"

#include <QFileInfo>
#include <algorithm>

bool TMRUList::SameFile(const QString& a, const QString& b) { return AsciiSameText(a, b); }

bool TMRUList::Remove(const QString& fileName)
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (SameFile(m_items.at(i), fileName)) {
            m_items.removeAt(i);
            return true;
        }
    return false;
}

bool TMRUList::Add(const QString& fileName)
{
    // The top check compares exactly, so adding "A.txt" over "a.txt" still replaces the stored
    // spelling.
    if (fileName.isEmpty() || (!m_items.isEmpty() && m_items.constFirst() == fileName))
        return false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (SameFile(m_items[i], fileName)) {
            m_items.removeAt(i);
            break;
        }
    }
    // Trimming comes after the duplicate is removed, so re-adding a listed file to a full list
    // drops nothing else.
    while (m_items.size() >= limit())
        m_items.removeLast();
    m_items.prepend(fileName);
    return true;
}

void TMRUList::LoadFromIni(const QString& iniFileName, const QString& section)
{
    m_items.clear();
    const TIniFile ini = TIniFile::Load(iniFileName);
    for (int n = 1; n <= limit(); ++n) {
        const QString value = ini.ReadString(section, Prefix + QString::number(n));
        // Loading stops at the first gap: with File1 and File3 only File1 is read.
        if (value.isEmpty())
            break;
        const bool known = std::any_of(m_items.cbegin(), m_items.cend(),
                                       [&](const QString& item) { return SameFile(item, value); });
        if (!known)
            m_items.append(value);
    }
}

void TMRUList::SaveToIni(const QString& iniFileName, const QString& section) const
{
    TIniFile ini = TIniFile::Load(iniFileName);
    const bool existed = QFileInfo::exists(iniFileName);
    ini.EraseSection(section);
    int n = 0;
    for (const QString& item : m_items) {
        // A line break inside a name (possible on Linux) would end the value early and turn the
        // rest into a bogus line; such an entry stays in the menu for this run only.
        if (item.contains(u'\n') || item.contains(u'\r'))
            continue;
        // `n` counts written entries only, so a skipped name leaves no gap that would cut the next
        // load short.
        ini.WriteString(section, Prefix + QString::number(++n), item);
    }
    // No file is created only to hold an empty list.
    if (!existed && ini.IsEmpty())
        return;
    ini.Save(iniFileName, QStringLiteral("\r\n"));
}

QString TMRUList::Caption(int index, const QString& fileName, bool numbered, bool fullPath)
{
    QString shown = fullPath ? fileName : QFileInfo(fileName).fileName();
    shown.replace(u'&', QStringLiteral("&&"));
    if (!numbered)
        return shown;
    // Index 0 gives "&1 name".
    return u'&' + QString::number(index + 1) + u' ' + shown;
}
