#pragma once
// A plain INI file held in memory: sections of "key=value" lines. Lines the program does not touch
// (comments, blank lines, other sections) are written back as they were read, so the same class
// can edit files that other programs share with us (the desktop's mimeapps.list) as well as our own
// history file. Section and key names match without regard to ASCII letter case, like Windows'
// profile functions; the first of two equal keys wins.
#include <QList>
#include <QString>
#include <QStringList>

// Equal texts when ASCII letters are compared without regard to case (other characters exactly).
bool AsciiSameText(QStringView a, QStringView b);

class TIniFile {
public:
    // A missing or unreadable file reads as an empty one: a history or association that cannot be
    // read must not keep the program from starting.
    static TIniFile Load(const QString& path);
    static TIniFile Parse(const QString& text);

    // A missing key reads as `def`. The value is everything after '=', leading blanks removed.
    QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
    // Replaces the first line of that key, or appends one to the section (created at the end).
    void WriteString(const QString& section, const QString& key, const QString& value);
    void DeleteKey(const QString& section, const QString& key);
    // Removes the section's header and every line under it.
    void EraseSection(const QString& section);
    bool SectionExists(const QString& section) const;
    // The section names in file order, and the keys of one section in its order (repeats kept),
    // for readers that refuse what they do not know.
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;
    bool IsEmpty() const;

    QString ToText(const QString& lineBreak) const;
    // Replaces the file in one step (a crash leaves the old or the new file, never half of one).
    // Throws ZorlinError naming the file when it cannot be written.
    void Save(const QString& path, const QString& lineBreak) const;

private:
    struct Section {
        QString name;  // empty for the lines above the first header
        QStringList lines;
        bool hasHeader = false;
    };
    QList<Section> m_sections;

    Section* findSection(const QString& section);
    const Section* findSection(const QString& section) const;
};
