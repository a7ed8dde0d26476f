/*
 * Keeps an INI file as ordered sections of raw lines, so loading and saving change only the lines
 * that are written or deleted, and comments, blank lines and spacing survive. Parse puts lines
 * before the first header into a headerless section at the front. Lookups match section and key
 * names ignoring ASCII case only, and ReadString takes the first matching key. Load yields an
 * empty file when the path cannot be opened, and Save writes through SaveOwnFile with the chosen
 * line break.
 */
#include "shell/IniFile.h"

#include "shell/OutputFile.h"
#include "text/ZorlinError.h"

#include <QFile>

// Only A–Z are folded, so "É" and "é" differ; views of different lengths never match.
bool AsciiSameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

namespace {

bool isComment(QStringView trimmed) { return trimmed.startsWith(u';') || trimmed.startsWith(u'#'); }

// The key of a "key=value" line, or an empty view for comments and lines without '='.
QStringView keyOf(const QString& line)
{
    // Comments are recognised after leading blanks, so "  ;x=1" is not a key.
    const QStringView t = QStringView(line).trimmed();
    if (t.isEmpty() || isComment(t))
        return {};
    // The '=' is searched in the untrimmed line, and a line starting with '=' has no key. Example:
    // " name = v " gives the key "name".
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return {};
    return QStringView(line).left(eq).trimmed();
}

QString valueOf(const QString& line)
{
    // Only blanks right after '=' are dropped and trailing ones stay: "k = v " yields "v ".
    QStringView v = QStringView(line).mid(line.indexOf(u'=') + 1);
    while (!v.isEmpty() && (v.front() == u' ' || v.front() == u'\t'))
        v = v.mid(1);
    return v.toString();
}

} // namespace

TIniFile TIniFile::Load(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file is an empty TIniFile, not an error.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return Parse(QString::fromUtf8(f.readAll()));
}

TIniFile TIniFile::Parse(const QString& text)
{
    TIniFile ini;
    // Lines before any header always go into this headerless front section, which ToText writes
    // without a header.
    ini.m_sections.append(Section{});
    QStringList lines = text.split(u'\n');
    // A final newline leaves an empty last element; dropping it keeps a blank line from being
    // added at each save.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        // CRLF input is accepted, and the '\r' is removed so that values do not carry it.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView t = QStringView(line).trimmed();
        const qsizetype close = t.indexOf(u']');
        // Text after ']' on a header line is dropped, and "[]" gives a section with an empty name.
        // A line such as "x[a]" is not a header.
        if (t.startsWith(u'[') && close > 0) {
            ini.m_sections.append(Section{t.mid(1, close - 1).trimmed().toString(), {}, true});
            continue;
        }
        ini.m_sections.last().lines.append(line);
    }
    return ini;
}

TIniFile::Section* TIniFile::findSection(const QString& section)
{
    for (Section& s : m_sections)
        if (s.hasHeader && AsciiSameText(s.name, section))
            return &s;
    return nullptr;
}

const TIniFile::Section* TIniFile::findSection(const QString& section) const
{
    // The const overload reuses the non-const search, which only reads.
    return const_cast<TIniFile*>(this)->findSection(section);
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = findSection(section))
        for (const QString& line : s->lines)
            if (AsciiSameText(keyOf(line), key))
                return valueOf(line);
    return def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + u'=' + value;
    Section* s = findSection(section);
    if (!s) {
        m_sections.append(Section{section, {}, true});
        s = &m_sections.last();
    }
    // lastKey tracks the last key line. Example: with the lines a=1, a blank and ;comment, a new
    // key goes in at index 1.
    qsizetype lastKey = -1;
    for (qsizetype i = 0; i < s->lines.size(); ++i) {
        const QStringView k = keyOf(s->lines[i]);
        if (AsciiSameText(k, key)) {
            // An existing key is replaced where it stands; only the first match changes.
            s->lines[i] = line;
            return;
        }
        if (!k.isEmpty())
            lastKey = i;
    }
    // Keep blank lines and comments that separate this section from the next one below the new key.
    s->lines.insert(lastKey + 1, line);
}

QStringList TIniFile::Sections() const
{
    QStringList out;
    for (const Section& s : m_sections)
        if (s.hasHeader)
            out << s.name;
    return out;
}

QStringList TIniFile::Keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const QString& line : s->lines)
            if (const QStringView k = keyOf(line); !k.isEmpty())
                out << k.toString();
    return out;
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    if (Section* s = findSection(section))
        s->lines.removeIf([&](const QString& line) { return AsciiSameText(keyOf(line), key); });
}

void TIniFile::EraseSection(const QString& section)
{
    // Removes every section of that name, since Parse keeps repeated headers as separate sections;
    // the headerless front section is never removed.
    m_sections.removeIf([&](const Section& s) { return s.hasHeader && AsciiSameText(s.name, section); });
}

bool TIniFile::SectionExists(const QString& section) const { return findSection(section) != nullptr; }

// The file is empty only when there is no headed section and the front section has no lines at
// all, comments and blanks included.
bool TIniFile::IsEmpty() const
{
    for (const Section& s : m_sections)
        if (s.hasHeader || !s.lines.isEmpty())
            return false;
    return true;
}

QString TIniFile::ToText(const QString& lineBreak) const
{
    QString text;
    for (const Section& s : m_sections) {
        // Each line, the last included, is followed by lineBreak.
        if (s.hasHeader)
            text += u'[' + s.name + u']' + lineBreak;
        for (const QString& line : s.lines)
            text += line + lineBreak;
    }
    return text;
}

void TIniFile::Save(const QString& path, const QString& lineBreak) const
{
    SaveOwnFile(path, ToText(lineBreak).toUtf8());
}
