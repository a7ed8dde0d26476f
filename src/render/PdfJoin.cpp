// Joining the documents of Qt's PDF writer. Every object is found through the cross-reference
// table and every stream skipped by its stated length, never by looking for keywords inside the
// data, so compressed page contents that happen to hold "endobj" cannot mislead it. Anything that
// does not look exactly as expected makes the join give up rather than write a damaged file.
#include "PdfJoin.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

namespace {
bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) { return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr; }

// A whole number written in plain digits, as object numbers, offsets and lengths are.
std::optional<qint64> plainInteger(QByteArrayView t)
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
struct Value {
    enum Kind { Atom, Name, String, Ref, Array, Dict };
    Kind kind = Atom;
    QByteArray text;  // Atom, Name (with its slash), String (with its delimiters)
    int ref = 0;
    QList<Value> items;
    QList<std::pair<QByteArray, Value>> entries;  // keys without the slash, in written order

    const Value* get(const char* key) const
    {
        for (const auto& [k, v] : entries)
            if (k == key)
                return &v;
        return nullptr;
    }
    bool isName(const char* name) const { return kind == Name && !text.isEmpty() && QByteArrayView(text).sliced(1) == QByteArrayView(name); }
    std::optional<qint64> integer() const { return kind == Atom ? plainInteger(text) : std::nullopt; }
};

// Values and tokens point into the document's bytes instead of copying them: a page of a long
// report is five small objects, and the copies were most of the time of a join.
class Parser {
public:
    Parser(const QByteArray& data, qsizetype pos) : m_d(data), m_pos(pos) {}

    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }
    bool atEnd() const { return m_pos >= m_d.size(); }

    void skipWhite()
    {
        while (m_pos < m_d.size()) {
            const char c = m_d.at(m_pos);
            if (isWhite(c)) {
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
        while (m_pos < m_d.size() && !isWhite(m_d.at(m_pos)) && !isDelimiter(m_d.at(m_pos)))
            ++m_pos;
        return slice(start, m_pos);
    }

    std::optional<qint64> integer() { return plainInteger(token()); }

    bool keyword(const char* word)
    {
        const qsizetype at = m_pos;
        if (token() == QByteArrayView(word))
            return true;
        m_pos = at;
        return false;
    }

    std::optional<Value> value(int depth = 0)
    {
        if (depth > 32)
            return std::nullopt;
        skipWhite();
        if (atEnd())
            return std::nullopt;
        const char c = m_d.at(m_pos);
        Value v;
        if (c == '/') {
            const qsizetype start = m_pos++;
            while (m_pos < m_d.size() && !isWhite(m_d.at(m_pos)) && !isDelimiter(m_d.at(m_pos)))
                ++m_pos;
            v.kind = Value::Name;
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
            v.kind = Value::String;
            v.text = raw(start, m_pos);
            return v;
        }
        if (c == '<' && m_pos + 1 < m_d.size() && m_d.at(m_pos + 1) == '<') {
            m_pos += 2;
            v.kind = Value::Dict;
            for (;;) {
                skipWhite();
                if (m_pos + 1 < m_d.size() && m_d.at(m_pos) == '>' && m_d.at(m_pos + 1) == '>') {
                    m_pos += 2;
                    return v;
                }
                std::optional<Value> key = value(depth + 1);
                if (!key || key->kind != Value::Name)
                    return std::nullopt;
                std::optional<Value> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.entries.append({QByteArray::fromRawData(key->text.constData() + 1, key->text.size() - 1), std::move(*item)});
            }
        }
        if (c == '<') {
            const qsizetype end = m_d.indexOf('>', m_pos);
            if (end < 0)
                return std::nullopt;
            v.kind = Value::String;
            v.text = raw(m_pos, end + 1);
            m_pos = end + 1;
            return v;
        }
        if (c == '[') {
            ++m_pos;
            v.kind = Value::Array;
            for (;;) {
                skipWhite();
                if (atEnd())
                    return std::nullopt;
                if (m_d.at(m_pos) == ']') {
                    ++m_pos;
                    return v;
                }
                std::optional<Value> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.items.append(std::move(*item));
            }
        }
        if (isDelimiter(c))
            return std::nullopt;
        const QByteArrayView text = token();
        v.text = QByteArray::fromRawData(text.data(), text.size());
        // "12 0 R" is one value, a reference, not three.
        if (const std::optional<qint64> number = plainInteger(text)) {
            const qsizetype after = m_pos;
            const std::optional<qint64> generation = integer();
            if (generation && keyword("R")) {
                if (*generation != 0 || *number <= 0 || *number > std::numeric_limits<int>::max())
                    return std::nullopt;
                v.kind = Value::Ref;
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
struct Object {
    Value value;
    qsizetype begin = 0;          // "N 0 obj"
    qsizetype end = 0;            // just after "endobj"
    qsizetype streamBegin = -1;   // first byte of the stream data, -1 for none
    qsizetype streamLength = 0;
};

struct Document {
    QByteArray bytes;
    std::map<int, qsizetype> offsets;  // object number -> where "N 0 obj" starts
    std::map<int, Object> objects;
    int root = 0;
    int info = 0;
    int pages = 0;
    QList<int> kids;
};

std::optional<qint64> startXref(const QByteArray& d)
{
    const qsizetype at = d.lastIndexOf("startxref");
    if (at < 0 || d.size() - at > 1024)
        return std::nullopt;
    Parser p(d, at + 9);
    return p.integer();
}

bool readXref(Document& doc)
{
    const std::optional<qint64> at = startXref(doc.bytes);
    if (!at || *at <= 0 || *at >= doc.bytes.size())
        return false;
    Parser p(doc.bytes, *at);
    if (!p.keyword("xref"))
        return false;
    while (!p.keyword("trailer")) {
        const std::optional<qint64> first = p.integer();
        const std::optional<qint64> count = p.integer();
        if (!first || !count || *first < 0 || *count < 0 || *first + *count > 10'000'000)
            return false;
        for (qint64 i = 0; i < *count; ++i) {
            const std::optional<qint64> offset = p.integer();
            const std::optional<qint64> generation = p.integer();
            const QByteArrayView type = p.token();
            if (!offset || !generation)
                return false;
            if (type == QByteArrayView("f"))
                continue;
            if (type != QByteArrayView("n") || *generation != 0 || *offset <= 0 || *offset >= *at)
                return false;
            doc.offsets[int(*first + i)] = qsizetype(*offset);
        }
    }
    const std::optional<Value> trailer = p.value();
    if (!trailer || trailer->kind != Value::Dict)
        return false;
    for (const auto& [key, v] : trailer->entries) {
        if (key == "Root" && v.kind == Value::Ref)
            doc.root = v.ref;
        else if (key == "Info" && v.kind == Value::Ref)
            doc.info = v.ref;
        else if (key != "Size" && key != "ID")
            return false;  // encryption, earlier revisions, cross-reference streams: not ours
    }
    return doc.root != 0;
}

// The value of object `number` without its stream, for a stream length kept in an object of its own.
std::optional<qint64> integerObject(const Document& doc, int number)
{
    const auto it = doc.offsets.find(number);
    if (it == doc.offsets.end())
        return std::nullopt;
    Parser p(doc.bytes, it->second);
    if (p.integer() != number || p.integer() != 0 || !p.keyword("obj"))
        return std::nullopt;
    const std::optional<Value> v = p.value();
    return v ? v->integer() : std::nullopt;
}

bool readObject(Document& doc, int number, qsizetype offset)
{
    Parser p(doc.bytes, offset);
    Object object;
    object.begin = offset;
    if (p.integer() != number || p.integer() != 0 || !p.keyword("obj"))
        return false;
    std::optional<Value> v = p.value();
    if (!v)
        return false;
    object.value = std::move(*v);
    if (p.keyword("stream")) {
        const Value* length = object.value.kind == Value::Dict ? object.value.get("Length") : nullptr;
        if (!length)
            return false;
        const std::optional<qint64> bytes = length->kind == Value::Ref ? integerObject(doc, length->ref) : length->integer();
        qsizetype at = p.pos();
        if (at + 1 < doc.bytes.size() && doc.bytes.at(at) == '\r' && doc.bytes.at(at + 1) == '\n')
            at += 2;
        else if (at < doc.bytes.size() && doc.bytes.at(at) == '\n')
            at += 1;
        else
            return false;
        if (!bytes || *bytes < 0 || at + *bytes > doc.bytes.size())
            return false;
        object.streamBegin = at;
        object.streamLength = qsizetype(*bytes);
        p.setPos(at + object.streamLength);
        if (!p.keyword("endstream"))
            return false;
    }
    if (!p.keyword("endobj"))
        return false;
    object.end = p.pos();
    doc.objects.emplace(number, std::move(object));
    return true;
}

const Value* dictOf(const Document& doc, int number)
{
    const auto it = doc.objects.find(number);
    return it != doc.objects.end() && it->second.value.kind == Value::Dict ? &it->second.value : nullptr;
}

std::optional<Document> readDocument(const QByteArray& bytes)
{
    Document doc;
    doc.bytes = bytes;
    if (!bytes.startsWith("%PDF-1.") || !readXref(doc) || doc.offsets.empty())
        return std::nullopt;
    for (const auto& [number, offset] : doc.offsets)
        if (!readObject(doc, number, offset))
            return std::nullopt;
    // One catalog with one flat page tree whose kids are all the document's pages.
    const Value* catalog = dictOf(doc, doc.root);
    if (!catalog || !catalog->get("Type") || !catalog->get("Type")->isName("Catalog"))
        return std::nullopt;
    const Value* pagesRef = catalog->get("Pages");
    if (!pagesRef || pagesRef->kind != Value::Ref)
        return std::nullopt;
    doc.pages = pagesRef->ref;
    const Value* pages = dictOf(doc, doc.pages);
    if (!pages || !pages->get("Type") || !pages->get("Type")->isName("Pages") || pages->get("Parent"))
        return std::nullopt;
    const Value* kids = pages->get("Kids");
    const Value* count = pages->get("Count");
    if (!kids || kids->kind != Value::Array || !count || count->integer() != kids->items.size())
        return std::nullopt;
    QSet<int> seen;
    for (const Value& kid : kids->items) {
        const Value* page = kid.kind == Value::Ref ? dictOf(doc, kid.ref) : nullptr;
        if (!page || seen.contains(kid.ref) || !page->get("Type") || !page->get("Type")->isName("Page"))
            return std::nullopt;
        const Value* parent = page->get("Parent");
        if (!parent || parent->kind != Value::Ref || parent->ref != doc.pages)
            return std::nullopt;
        seen.insert(kid.ref);
        doc.kids.append(kid.ref);
    }
    qsizetype pageObjects = 0;
    for (const auto& [number, object] : doc.objects)
        if (const Value* type = object.value.kind == Value::Dict ? object.value.get("Type") : nullptr; type && type->isName("Page"))
            ++pageObjects;
    if (pageObjects != doc.kids.size())
        return std::nullopt;
    return doc;
}

// A font subset's name starts with six capitals and a plus sign that tell the subsets of one
// font apart; each painted part makes its own subsets, so the joined parts get tags of their own.
bool isSubsetName(const Value& v)
{
    if (v.kind != Value::Name || v.text.size() < 9 || v.text.at(7) != '+')
        return false;
    return std::all_of(v.text.begin() + 1, v.text.begin() + 7, [](char c) { return c >= 'A' && c <= 'Z'; });
}

void collectTags(const Value& v, QSet<QByteArray>& tags)
{
    if (isSubsetName(v))
        tags.insert(v.text.mid(1, 6));
    for (const Value& item : v.items)
        collectTags(item, tags);
    for (const auto& [key, item] : v.entries)
        collectTags(item, tags);
}

class Writer {
public:
    bool failed = false;

    // `renumber` maps the part's object numbers to the joined ones; `tags` its subset tags to new ones.
    void write(QByteArray& out, const Value& v, const QHash<int, int>* renumber, const QHash<QByteArray, QByteArray>* tags)
    {
        switch (v.kind) {
        case Value::Atom:
        case Value::String:
            out += v.text;
            return;
        case Value::Name:
            if (tags && isSubsetName(v)) {
                out += '/';
                out += tags->value(v.text.mid(1, 6), v.text.mid(1, 6));
                out += v.text.mid(7);
            } else {
                out += v.text;
            }
            return;
        case Value::Ref: {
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
        case Value::Array:
            out += '[';
            for (qsizetype i = 0; i < v.items.size(); ++i) {
                if (i > 0)
                    out += ' ';
                write(out, v.items.at(i), renumber, tags);
            }
            out += ']';
            return;
        case Value::Dict:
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

QByteArray nextTag(int& counter, const QSet<QByteArray>& taken)
{
    for (;;) {
        QByteArray tag(6, 'A');
        int n = counter++;
        for (int i = 5; i >= 0; --i) {
            tag[i] = char('A' + n % 26);
            n /= 26;
        }
        if (!taken.contains(tag))
            return tag;
    }
}
} // namespace

std::optional<QByteArray> JoinPdfDocuments(const QList<QByteArray>& documents)
{
    if (documents.isEmpty())
        return std::nullopt;
    QList<Document> parts;
    for (const QByteArray& bytes : documents) {
        std::optional<Document> doc = readDocument(bytes);
        if (!doc)
            return std::nullopt;
        parts.append(std::move(*doc));
    }
    const Document& first = parts.constFirst();

    // Numbers: the first part keeps its own, the others follow it in their written order, less
    // their catalog, information and page tree, whose pages move to the first part's tree.
    QList<QHash<int, int>> renumber(parts.size());
    QList<QList<int>> order(parts.size());
    int next = first.objects.rbegin()->first + 1;
    QSet<QByteArray> takenTags;
    for (const auto& [number, object] : first.objects)
        collectTags(object.value, takenTags);
    QList<QHash<QByteArray, QByteArray>> tags(parts.size());
    int tagCounter = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Document& doc = parts.at(i);
        std::vector<std::pair<qsizetype, int>> byOffset;
        for (const auto& [number, object] : doc.objects)
            byOffset.emplace_back(object.begin, number);
        std::sort(byOffset.begin(), byOffset.end());
        for (const auto& [offset, number] : byOffset) {
            if (i == 0) {
                order[i].append(number);
                continue;
            }
            if (number == doc.root || number == doc.info)
                continue;
            if (number == doc.pages) {
                renumber[i].insert(number, first.pages);
                continue;
            }
            renumber[i].insert(number, next++);
            order[i].append(number);
        }
        if (i > 0) {
            // A catalog that holds more than its page tree (outlines, names, forms) would lose it.
            const Value& catalog = doc.objects.at(doc.root).value;
            if (catalog.entries.size() != 2)
                return std::nullopt;
            QSet<QByteArray> own;
            for (const auto& [number, object] : doc.objects)
                collectTags(object.value, own);
            for (const QByteArray& tag : std::as_const(own)) {
                const QByteArray fresh = nextTag(tagCounter, takenTags);
                takenTags.insert(fresh);
                tags[i].insert(tag, fresh);
            }
        }
    }

    Value pagesTree = first.objects.at(first.pages).value;
    Value* kids = nullptr;
    Value* count = nullptr;
    for (auto& [key, v] : pagesTree.entries) {
        if (key == "Kids")
            kids = &v;
        else if (key == "Count")
            count = &v;
    }
    kids->items.clear();
    for (qsizetype i = 0; i < parts.size(); ++i)
        for (int kid : parts.at(i).kids) {
            Value ref;
            ref.kind = Value::Ref;
            ref.ref = i == 0 ? kid : renumber.at(i).value(kid);
            kids->items.append(ref);
        }
    count->text = QByteArray::number(kids->items.size());

    QByteArray out;
    qsizetype total = 0;
    for (const Document& doc : parts)
        total += doc.bytes.size();
    out.reserve(total + total / 16);
    // The header ends where the first object begins in the file, whatever its number.
    qsizetype headerEnd = first.bytes.size();
    for (const auto& [number, object] : first.objects)
        headerEnd = std::min(headerEnd, object.begin);
    out.append(first.bytes.constData(), headerEnd);

    std::vector<qsizetype> offsets(size_t(next), -1);
    Writer writer;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Document& doc = parts.at(i);
        for (int number : order.at(i)) {
            const Object& object = doc.objects.at(number);
            if (i == 0 && number != first.pages) {
                offsets[size_t(number)] = out.size();
                out.append(doc.bytes.constData() + object.begin, object.end - object.begin);
                out += '\n';
                continue;
            }
            const int joined = i == 0 ? number : renumber.at(i).value(number);
            offsets[size_t(joined)] = out.size();
            out += QByteArray::number(joined);
            out += " 0 obj\n";
            writer.write(out, i == 0 ? pagesTree : object.value, i == 0 ? nullptr : &renumber.at(i), i == 0 ? nullptr : &tags.at(i));
            if (object.streamBegin >= 0) {
                out += "\nstream\n";
                out.append(doc.bytes.constData() + object.streamBegin, object.streamLength);
                out += "\nendstream";
            }
            out += "\nendobj\n";
        }
    }
    if (writer.failed)
        return std::nullopt;

    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(next) + "\n0000000000 65535 f \n";
    for (int n = 1; n < next; ++n) {
        char entry[32];
        if (offsets[size_t(n)] < 0)
            std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
        else
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets[size_t(n)]));
        out.append(entry, 20);
    }
    out += "trailer\n<<\n/Size " + QByteArray::number(next) + "\n";
    if (first.info != 0)
        out += "/Info " + QByteArray::number(first.info) + " 0 R\n";
    out += "/Root " + QByteArray::number(first.root) + " 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

namespace {
// A text string of the outline: UTF-16BE with its byte-order mark, in hex, so that no character
// needs escaping. Control characters would show as boxes in a viewer's outline.
QByteArray pdfTextString(const QString& text)
{
    QByteArray out = "<FEFF";
    for (const QChar c : text) {
        const char16_t u = c.unicode() < 0x20 ? u' ' : c.unicode();
        out += QByteArray::number(u | 0x10000, 16).mid(1).toUpper();
    }
    return out + '>';
}

Value refTo(int number)
{
    Value v;
    v.kind = Value::Ref;
    v.ref = number;
    return v;
}

QByteArray xrefEntry(qsizetype offset)
{
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
    return QByteArray(entry, 20);
}
} // namespace

std::optional<QByteArray> AddPdfOutline(const QByteArray& pdf, const QList<TPdfBookmark>& bookmarks)
{
    if (bookmarks.isEmpty())
        return pdf;
    Document doc;
    doc.bytes = pdf;
    if (!pdf.startsWith("%PDF-1.") || !readXref(doc) || doc.offsets.empty())
        return std::nullopt;
    const std::optional<qint64> previousXref = startXref(pdf);
    if (!doc.offsets.count(doc.root) || !readObject(doc, doc.root, doc.offsets.at(doc.root)))
        return std::nullopt;
    const Value* pagesRef = dictOf(doc, doc.root) ? dictOf(doc, doc.root)->get("Pages") : nullptr;
    if (!pagesRef || pagesRef->kind != Value::Ref || !doc.offsets.count(pagesRef->ref)
        || !readObject(doc, pagesRef->ref, doc.offsets.at(pagesRef->ref)))
        return std::nullopt;
    const Value* kids = dictOf(doc, pagesRef->ref) ? dictOf(doc, pagesRef->ref)->get("Kids") : nullptr;
    if (!kids || kids->kind != Value::Array)
        return std::nullopt;
    QList<int> pages;
    for (const Value& kid : kids->items) {
        if (kid.kind != Value::Ref)
            return std::nullopt;
        pages.append(kid.ref);
    }
    for (const TPdfBookmark& b : bookmarks)
        if (b.page < 0 || b.page >= pages.size())
            return std::nullopt;

    // The catalog keeps its number and gains the outline; the outline's objects come after the
    // highest number in use.
    Value catalog = doc.objects.at(doc.root).value;
    catalog.entries.removeIf([](const auto& entry) { return entry.first == "Outlines" || entry.first == "PageMode"; });
    const int outlines = doc.offsets.rbegin()->first + 1;
    const int first = outlines + 1;
    const int count = int(bookmarks.size());
    catalog.entries.append({QByteArray("Outlines"), refTo(outlines)});
    Value mode;
    mode.kind = Value::Name;
    mode.text = "/UseOutlines";
    catalog.entries.append({QByteArray("PageMode"), mode});

    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    Writer writer;
    const qsizetype catalogAt = out.size();
    out += QByteArray::number(doc.root) + " 0 obj\n";
    writer.write(out, catalog, nullptr, nullptr);
    out += "\nendobj\n";
    QList<qsizetype> offsets;
    offsets.append(out.size());
    out += QByteArray::number(outlines) + " 0 obj\n<<\n/Type /Outlines\n/First " + QByteArray::number(first) + " 0 R\n/Last "
           + QByteArray::number(first + count - 1) + " 0 R\n/Count " + QByteArray::number(count) + "\n>>\nendobj\n";
    for (int i = 0; i < count; ++i) {
        const TPdfBookmark& b = bookmarks.at(i);
        offsets.append(out.size());
        out += QByteArray::number(first + i) + " 0 obj\n<<\n/Title " + pdfTextString(b.title) + "\n/Parent "
               + QByteArray::number(outlines) + " 0 R\n";
        if (i > 0)
            out += "/Prev " + QByteArray::number(first + i - 1) + " 0 R\n";
        if (i + 1 < count)
            out += "/Next " + QByteArray::number(first + i + 1) + " 0 R\n";
        out += "/Dest [" + QByteArray::number(pages.at(b.page)) + " 0 R /XYZ 0 " + QByteArray::number(b.top, 'f', 2) + " null]\n>>\nendobj\n";
    }
    if (writer.failed)
        return std::nullopt;

    const qsizetype xref = out.size();
    out += "xref\n" + QByteArray::number(doc.root) + " 1\n" + xrefEntry(catalogAt);
    out += QByteArray::number(outlines) + ' ' + QByteArray::number(offsets.size()) + '\n';
    for (qsizetype offset : offsets)
        out += xrefEntry(offset);
    out += "trailer\n<<\n/Size " + QByteArray::number(first + count) + "\n";
    if (doc.info != 0)
        out += "/Info " + QByteArray::number(doc.info) + " 0 R\n";
    out += "/Root " + QByteArray::number(doc.root) + " 0 R\n/Prev " + QByteArray::number(*previousXref) + "\n>>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

namespace {
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The four-digit code "<hhhh>" at `at` of `d`, or -1.
int code4(const QByteArray& d, qsizetype at, qsizetype end)
{
    if (at + 6 > end || d.at(at) != '<' || d.at(at + 5) != '>')
        return -1;
    int v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int h = hexDigit(d.at(at + i));
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

void putCode4(QByteArray& d, qsizetype at, char16_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 4; i >= 1; --i, c >>= 4)
        d[at + i] = digits[c & 0xF];
}

// One line of a bfrange or bfchar section: "<from> <to> [<c> ...]", "<from> <to> <c>" or, in a
// bfchar section, "<from> <c>". A range whose one code stands for consecutive characters is left
// alone unless it maps a single glyph.
void rewriteMapLine(QByteArray& d, qsizetype begin, qsizetype end, bool bfchar, const std::function<char16_t(char16_t)>& map)
{
    auto rewrite = [&](qsizetype at) {
        const int c = code4(d, at, end);
        if (c >= 0) {
            const char16_t mapped = map(char16_t(c));
            if (mapped != c)
                putCode4(d, at, mapped);
        }
    };
    QList<qsizetype> codes;
    qsizetype at = begin;
    for (; at < end; ++at) {
        if (d.at(at) == '[') {
            for (qsizetype i = at + 1; i < end && d.at(i) != ']'; ++i)
                if (d.at(i) == '<')
                    rewrite(i);
            return;
        }
        if (d.at(at) == '<')
            codes.append(at);
    }
    if (bfchar && codes.size() == 2)
        rewrite(codes.at(1));
    else if (!bfchar && codes.size() == 3 && code4(d, codes.at(0), end) >= 0 && code4(d, codes.at(0), end) == code4(d, codes.at(1), end))
        rewrite(codes.at(2));
}
} // namespace

void RewritePdfTextMaps(QByteArray& pdf, const std::function<char16_t(char16_t)>& map)
{
    Document doc;
    doc.bytes = pdf;
    if (!readXref(doc))
        return;
    // The maps are found through the fonts' references, each checked against the cross-reference
    // table, never by looking for keywords in stream data.
    QSet<int> numbers;
    for (qsizetype at = pdf.indexOf("/ToUnicode "); at >= 0; at = pdf.indexOf("/ToUnicode ", at + 1)) {
        Parser p(doc.bytes, at + 11);
        if (const std::optional<Value> v = p.value(); v && v->kind == Value::Ref)
            numbers.insert(v->ref);
    }
    for (int number : std::as_const(numbers)) {
        const auto offset = doc.offsets.find(number);
        if (offset == doc.offsets.end() || !readObject(doc, number, offset->second))
            continue;
        const Object& object = doc.objects.at(number);
        const Value* filter = object.value.kind == Value::Dict ? object.value.get("Filter") : nullptr;
        const qsizetype begin = object.streamBegin;
        const qsizetype end = begin + object.streamLength;
        if (begin < 0 || filter || !QByteArrayView(doc.bytes).sliced(begin, object.streamLength).startsWith("/CIDInit"))
            continue;
        enum { None, Range, Char } section = None;
        for (qsizetype line = begin; line < end;) {
            qsizetype next = pdf.indexOf('\n', line);
            if (next < 0 || next > end)
                next = end;
            const QByteArrayView text(pdf.constData() + line, next - line);
            if (text.endsWith("beginbfrange"))
                section = Range;
            else if (text.endsWith("beginbfchar"))
                section = Char;
            else if (text.startsWith("endbf"))
                section = None;
            else if (section != None)
                rewriteMapLine(pdf, line, next, section == Char, map);
            line = next + 1;
        }
    }
}
