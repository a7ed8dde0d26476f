/*
 * Reads a PDF into a TPdfDocument only when it has one plain revision. ReadPdfDocument checks the
 * header and has ReadPdfXref fill the offsets, the root and the info from the last cross-reference
 * table and trailer. It then has ReadPdfObject parse each listed object and locate its stream.
 * Finally it checks the catalog and the flat page tree and records the page order in kids. Any
 * mismatch returns nothing rather than a partial document.
 */
#include "PdfObjects.h"

#include <QSet>

namespace {
// The value of object `number` without its stream, for a stream length kept in an object of its own.
std::optional<qint64> pdfIntegerObject(const TPdfDocument& doc, int number)
{
    // Looked up through offsets rather than objects, since objects are parsed in number order and
    // the length object may not have been read yet.
    const auto it = doc.offsets.find(number);
    if (it == doc.offsets.end())
        return std::nullopt;
    TPdfParser p(doc.bytes, it->second);
    if (p.integer() != number || p.integer() != 0 || !p.keyword("obj"))
        return std::nullopt;
    const std::optional<TPdfValue> v = p.value();
    return v ? v->integer() : std::nullopt;
}
} // namespace

std::optional<qint64> PdfStartXref(const QByteArray& d)
{
    const qsizetype at = d.lastIndexOf("startxref");
    // Only a startxref within the last 1024 bytes counts; the number follows the nine letters of
    // the keyword.
    if (at < 0 || d.size() - at > 1024)
        return std::nullopt;
    TPdfParser p(d, at + 9);
    return p.integer();
}

bool ReadPdfXref(TPdfDocument& doc)
{
    const std::optional<qint64> at = PdfStartXref(doc.bytes);
    // The table must start inside the file and after its first byte.
    if (!at || *at <= 0 || *at >= doc.bytes.size())
        return false;
    TPdfParser p(doc.bytes, *at);
    if (!p.keyword("xref"))
        return false;
    // Subsections repeat until the trailer keyword: a first number and a count, then that many
    // entries of offset, generation and type.
    while (!p.keyword("trailer")) {
        const std::optional<qint64> first = p.integer();
        const std::optional<qint64> count = p.integer();
        // Negative values, or a subsection reaching past object number 10,000,000, stop the read.
        if (!first || !count || *first < 0 || *count < 0 || *first + *count > 10'000'000)
            return false;
        for (qint64 i = 0; i < *count; ++i) {
            const std::optional<qint64> offset = p.integer();
            const std::optional<qint64> generation = p.integer();
            const QByteArrayView type = p.token();
            if (!offset || !generation)
                return false;
            // Free entries are skipped; only the free and in-use types are accepted.
            if (type == QByteArrayView("f"))
                continue;
            // In-use objects must have generation 0 and lie before the table, as in a file written
            // in one piece.
            if (type != QByteArrayView("n") || *generation != 0 || *offset <= 0 || *offset >= *at)
                return false;
            doc.offsets[int(*first + i)] = qsizetype(*offset);
        }
    }
    const std::optional<TPdfValue> trailer = p.value();
    if (!trailer || trailer->kind != TPdfValue::Dict)
        return false;
    // Root and Info are kept; any other key but Size and ID rejects the file.
    for (const auto& [key, v] : trailer->entries) {
        if (key == "Root" && v.kind == TPdfValue::Ref)
            doc.root = v.ref;
        else if (key == "Info" && v.kind == TPdfValue::Ref)
            doc.info = v.ref;
        else if (key != "Size" && key != "ID")
            return false;  // encryption, earlier revisions, cross-reference streams: not ours
    }
    return doc.root != 0;
}



// Parses "number 0 obj", a value, an optional stream and "endobj" at the offset. begin and end
// bracket the object's bytes, and streamBegin and streamLength its data.
bool ReadPdfObject(TPdfDocument& doc, int number, qsizetype offset)
{
    TPdfParser p(doc.bytes, offset);
    TPdfObject object;
    object.begin = offset;
    if (p.integer() != number || p.integer() != 0 || !p.keyword("obj"))
        return false;
    std::optional<TPdfValue> v = p.value();
    if (!v)
        return false;
    object.value = std::move(*v);
    if (p.keyword("stream")) {
        const TPdfValue* length = object.value.kind == TPdfValue::Dict ? object.value.get("Length") : nullptr;
        if (!length)
            return false;
        // Length may be direct or a reference to an integer object.
        const std::optional<qint64> bytes = length->kind == TPdfValue::Ref ? pdfIntegerObject(doc, length->ref) : length->integer();
        qsizetype at = p.pos();
        // The data starts after a CRLF or an LF following "stream"; anything else fails.
        if (at + 1 < doc.bytes.size() && doc.bytes.at(at) == '\r' && doc.bytes.at(at + 1) == '\n')
            at += 2;
        else if (at < doc.bytes.size() && doc.bytes.at(at) == '\n')
            at += 1;
        else
            return false;
        // The length must fit in the file, and "endstream" must follow the data.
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
    // end is the position just past "endobj".
    object.end = p.pos();
    doc.objects.emplace(number, std::move(object));
    return true;
}

// Returns null when the object is missing or is not a dictionary.
const TPdfValue* PdfDictOf(const TPdfDocument& doc, int number)
{
    const auto it = doc.objects.find(number);
    return it != doc.objects.end() && it->second.value.kind == TPdfValue::Dict ? &it->second.value : nullptr;
}

std::optional<TPdfDocument> ReadPdfDocument(const QByteArray& bytes)
{
    TPdfDocument doc;
    doc.bytes = bytes;
    // Requires a "%PDF-1." header, a readable table and at least one in-use object. Any object
    // that fails to parse fails the whole read.
    if (!bytes.startsWith("%PDF-1.") || !ReadPdfXref(doc) || doc.offsets.empty())
        return std::nullopt;
    for (const auto& [number, offset] : doc.offsets)
        if (!ReadPdfObject(doc, number, offset))
            return std::nullopt;
    // One catalog with one flat page tree whose kids are all the document's pages.
    const TPdfValue* catalog = PdfDictOf(doc, doc.root);
    if (!catalog || !catalog->get("Type") || !catalog->get("Type")->isName("Catalog"))
        return std::nullopt;
    const TPdfValue* pagesRef = catalog->get("Pages");
    if (!pagesRef || pagesRef->kind != TPdfValue::Ref)
        return std::nullopt;
    doc.pages = pagesRef->ref;
    const TPdfValue* pages = PdfDictOf(doc, doc.pages);
    // The page tree must be the root of its tree, with no Parent.
    if (!pages || !pages->get("Type") || !pages->get("Type")->isName("Pages") || pages->get("Parent"))
        return std::nullopt;
    const TPdfValue* kids = pages->get("Kids");
    const TPdfValue* count = pages->get("Count");
    // Count must equal the number of Kids.
    if (!kids || kids->kind != TPdfValue::Array || !count || count->integer() != kids->items.size())
        return std::nullopt;
    QSet<int> seen;
    for (const TPdfValue& kid : kids->items) {
        const TPdfValue* page = kid.kind == TPdfValue::Ref ? PdfDictOf(doc, kid.ref) : nullptr;
        // Each kid must be a distinct reference to a Page dictionary whose Parent is this tree.
        if (!page || seen.contains(kid.ref) || !page->get("Type") || !page->get("Type")->isName("Page"))
            return std::nullopt;
        const TPdfValue* parent = page->get("Parent");
        if (!parent || parent->kind != TPdfValue::Ref || parent->ref != doc.pages)
            return std::nullopt;
        seen.insert(kid.ref);
        doc.kids.append(kid.ref);
    }
    // Counting every Page object rules out pages outside the flat tree: three kids but four Page
    // objects fail.
    qsizetype pageObjects = 0;
    for (const auto& [number, object] : doc.objects)
        if (const TPdfValue* type = object.value.kind == TPdfValue::Dict ? object.value.get("Type") : nullptr; type && type->isName("Page"))
            ++pageObjects;
    if (pageObjects != doc.kids.size())
        return std::nullopt;
    return doc;
}
