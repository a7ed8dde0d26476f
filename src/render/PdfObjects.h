#pragma once
// The objects of the PDF documents that Qt's writer makes, read through the cross-reference table
// and written back, for joining such documents and adding to them (PdfJoin.h). Every object is
// found through the table and every stream skipped by its stated length, never by looking for
// keywords inside the data, so compressed page contents that happen to hold "endobj" cannot
// mislead a reader.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <utility>

inline bool IsPdfWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
inline bool IsPdfDelimiter(char c) { return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr; }

// A whole number written in plain digits, as object numbers, offsets and lengths are.
inline std::optional<qint64> PdfPlainInteger(QByteArrayView t)
{
    if (t.isEmpty() || t.size() > 15)
        return std::nullopt;
    qint64 v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}


// A value outside stream data. Numbers, booleans, null and names keep their bytes as written;
// only references are rewritten when the value is written out again.
struct TPdfValue {
    enum Kind { Atom, Name, String, Ref, Array, Dict };
    Kind kind = Atom;
    QByteArray text;  // Atom, Name (with its slash), String (with its delimiters)
    int ref = 0;
    QList<TPdfValue> items;
    QList<std::pair<QByteArray, TPdfValue>> entries;  // keys without the slash, in written order

    const TPdfValue* get(const char* key) const
    {
        for (const auto& [k, v] : entries)
            if (k == key)
                return &v;
        return nullptr;
    }
    bool isName(const char* name) const { return kind == Name && !text.isEmpty() && QByteArrayView(text).sliced(1) == QByteArrayView(name); }
    std::optional<qint64> integer() const { return kind == Atom ? PdfPlainInteger(text) : std::nullopt; }
};

// Values and tokens point into the document's bytes instead of copying them: a page of a long
// report is five small objects, and the copies were most of the time of a join.
class TPdfParser {
public:
    TPdfParser(const QByteArray& data, qsizetype pos) : m_d(data), m_pos(pos) {}

    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }
    bool atEnd() const { return m_pos >= m_d.size(); }

    void skipWhite()
    {
        while (m_pos < m_d.size()) {
            const char c = m_d.at(m_pos);
            if (IsPdfWhite(c)) {
                ++m_pos;
            } else if (c == '%') {
                while (m_pos < m_d.size() && m_d.at(m_pos) != '\n' && m_d.at(m_pos) != '\r')
                    ++m_pos;
            } else {
                break;
            }
        }
    }

    // A run of regular characters: a number, a keyword such as obj or R.
    QByteArrayView token()
    {
        skipWhite();
        const qsizetype start = m_pos;
        while (m_pos < m_d.size() && !IsPdfWhite(m_d.at(m_pos)) && !IsPdfDelimiter(m_d.at(m_pos)))
            ++m_pos;
        return slice(start, m_pos);
    }

    std::optional<qint64> integer() { return PdfPlainInteger(token()); }

    bool keyword(const char* word)
    {
        const qsizetype at = m_pos;
        if (token() == QByteArrayView(word))
            return true;
        m_pos = at;
        return false;
    }

    std::optional<TPdfValue> value(int depth = 0)
    {
        if (depth > 32)
            return std::nullopt;
        skipWhite();
        if (atEnd())
            return std::nullopt;
        const char c = m_d.at(m_pos);
        TPdfValue v;
        if (c == '/') {
            const qsizetype start = m_pos++;
            while (m_pos < m_d.size() && !IsPdfWhite(m_d.at(m_pos)) && !IsPdfDelimiter(m_d.at(m_pos)))
                ++m_pos;
            v.kind = TPdfValue::Name;
            v.text = raw(start, m_pos);
            return v;
        }
        if (c == '(') {
            const qsizetype start = m_pos++;
            int open = 1;
            while (m_pos < m_d.size() && open > 0) {
                const char s = m_d.at(m_pos++);
                if (s == '\\')
                    ++m_pos;
                else if (s == '(')
                    ++open;
                else if (s == ')')
                    --open;
            }
            if (open > 0 || m_pos > m_d.size())
                return std::nullopt;
            v.kind = TPdfValue::String;
            v.text = raw(start, m_pos);
            return v;
        }
        if (c == '<' && m_pos + 1 < m_d.size() && m_d.at(m_pos + 1) == '<') {
            m_pos += 2;
            v.kind = TPdfValue::Dict;
            for (;;) {
                skipWhite();
                if (m_pos + 1 < m_d.size() && m_d.at(m_pos) == '>' && m_d.at(m_pos + 1) == '>') {
                    m_pos += 2;
                    return v;
                }
                std::optional<TPdfValue> key = value(depth + 1);
                if (!key || key->kind != TPdfValue::Name)
                    return std::nullopt;
                std::optional<TPdfValue> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.entries.append({QByteArray::fromRawData(key->text.constData() + 1, key->text.size() - 1), std::move(*item)});
            }
        }
        if (c == '<') {
            const qsizetype end = m_d.indexOf('>', m_pos);
            if (end < 0)
                return std::nullopt;
            v.kind = TPdfValue::String;
            v.text = raw(m_pos, end + 1);
            m_pos = end + 1;
            return v;
        }
        if (c == '[') {
            ++m_pos;
            v.kind = TPdfValue::Array;
            for (;;) {
                skipWhite();
                if (atEnd())
                    return std::nullopt;
                if (m_d.at(m_pos) == ']') {
                    ++m_pos;
                    return v;
                }
                std::optional<TPdfValue> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.items.append(std::move(*item));
            }
        }
        if (IsPdfDelimiter(c))
            return std::nullopt;
        const QByteArrayView text = token();
        v.text = QByteArray::fromRawData(text.data(), text.size());
        // "12 0 R" is one value, a reference, not three.
        if (const std::optional<qint64> number = PdfPlainInteger(text)) {
            const qsizetype after = m_pos;
            const std::optional<qint64> generation = integer();
            if (generation && keyword("R")) {
                if (*generation != 0 || *number <= 0 || *number > std::numeric_limits<int>::max())
                    return std::nullopt;
                v.kind = TPdfValue::Ref;
                v.ref = int(*number);
                return v;
            }
            m_pos = after;
        }
        return v;
    }

private:
    QByteArrayView slice(qsizetype from, qsizetype to) const { return QByteArrayView(m_d.constData() + from, to - from); }
    QByteArray raw(qsizetype from, qsizetype to) const { return QByteArray::fromRawData(m_d.constData() + from, to - from); }

    const QByteArray& m_d;
    qsizetype m_pos;
};

// One indirect object: its value and, for a stream, where the stream's bytes lie.
struct TPdfObject {
    TPdfValue value;
    qsizetype begin = 0;          // "N 0 obj"
    qsizetype end = 0;            // just after "endobj"
    qsizetype streamBegin = -1;   // first byte of the stream data, -1 for none
    qsizetype streamLength = 0;
};

struct TPdfDocument {
    QByteArray bytes;
    std::map<int, qsizetype> offsets;  // object number -> where "N 0 obj" starts
    std::map<int, TPdfObject> objects;
    int root = 0;
    int info = 0;
    int pages = 0;
    QList<int> kids;
};

// The startxref offset of a document.
std::optional<qint64> PdfStartXref(const QByteArray& d);
// The cross-reference table and trailer of `doc.bytes` into `doc` (offsets, root, info); false
// for anything but one classic table without encryption or earlier revisions.
bool ReadPdfXref(TPdfDocument& doc);
// TPdfObject `number` at `offset` into doc.objects; false when it is not there as expected.
bool ReadPdfObject(TPdfDocument& doc, int number, qsizetype offset);
const TPdfValue* PdfDictOf(const TPdfDocument& doc, int number);
// A whole document of the plain kind: every object, one catalog, one flat page tree.
std::optional<TPdfDocument> ReadPdfDocument(const QByteArray& bytes);

// A font subset's name starts with six capitals and a plus sign that tell the subsets of one
// font apart; each painted part makes its own subsets, so the joined parts get tags of their own.
inline bool IsPdfSubsetName(const TPdfValue& v)
{
    if (v.kind != TPdfValue::Name || v.text.size() < 9 || v.text.at(7) != '+')
        return false;
    return std::all_of(v.text.begin() + 1, v.text.begin() + 7, [](char c) { return c >= 'A' && c <= 'Z'; });
}

class TPdfWriter {
public:
    bool failed = false;

    // `renumber` maps the part's object numbers to the joined ones; `tags` its subset tags to new ones.
    void write(QByteArray& out, const TPdfValue& v, const QHash<int, int>* renumber, const QHash<QByteArray, QByteArray>* tags)
    {
        switch (v.kind) {
        case TPdfValue::Atom:
        case TPdfValue::String:
            out += v.text;
            return;
        case TPdfValue::Name:
            if (tags && IsPdfSubsetName(v)) {
                out += '/';
                out += tags->value(v.text.mid(1, 6), v.text.mid(1, 6));
                out += v.text.mid(7);
            } else {
                out += v.text;
            }
            return;
        case TPdfValue::Ref: {
            int target = v.ref;
            if (renumber) {
                const auto it = renumber->constFind(v.ref);
                if (it == renumber->cend()) {
                    failed = true;  // a reference to something dropped or missing
                    return;
                }
                target = *it;
            }
            out += QByteArray::number(target);
            out += " 0 R";
            return;
        }
        case TPdfValue::Array:
            out += '[';
            for (qsizetype i = 0; i < v.items.size(); ++i) {
                if (i > 0)
                    out += ' ';
                write(out, v.items.at(i), renumber, tags);
            }
            out += ']';
            return;
        case TPdfValue::Dict:
            out += "<<\n";
            for (const auto& [key, item] : v.entries) {
                out += '/';
                out += key;
                out += ' ';
                write(out, item, renumber, tags);
                out += '\n';
            }
            out += ">>";
            return;
        }
    }
};
