// Additions to a finished document of Qt's PDF writer: the outline, and the characters its text
// maps give the glyphs.
#include "PdfJoin.h"

#include "PdfObjects.h"

#include <QSet>
#include <cstdio>

namespace {
// A text string of the outline: UTF-16BE with its byte-order mark, in hex, so that no character
// needs escaping. Control characters would show as boxes in a viewer's outline.
QByteArray pdfTextString(const QString& text)
{
    // Each UTF-16 unit becomes four uppercase hex digits; a character outside the Basic
    // Multilingual Plane is written as its two surrogate units, which UTF-16BE expects.
    QByteArray out = "<FEFF";
    for (const QChar c : text) {
        const char16_t u = c.unicode() < 0x20 ? u' ' : c.unicode();
        // Or-ing in 0x10000 forces five hex digits, and dropping the first keeps four zero-padded
        // ones: 'A' (0x41) gives "10041", then "0041".
        out += QByteArray::number(u | 0x10000, 16).mid(1).toUpper();
    }
    return out + '>';
}

TPdfValue refTo(int number)
{
    TPdfValue v;
    v.kind = TPdfValue::Ref;
    v.ref = number;
    return v;
}

QByteArray xrefEntry(qsizetype offset)
{
    char entry[32];
    // A classic cross-reference entry: ten-digit offset, space, generation, space, "n", space and
    // newline, 20 bytes in all.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
    // Only the 20 entry bytes are kept; snprintf's terminating null is dropped.
    return QByteArray(entry, 20);
}
} // namespace

std::optional<QByteArray> AddPdfOutline(const QByteArray& pdf, const QList<TPdfBookmark>& bookmarks)
{
    // With nothing to add, the document is returned unchanged, and no table is read.
    if (bookmarks.isEmpty())
        return pdf;
    TPdfDocument doc;
    doc.bytes = pdf;
    if (!pdf.startsWith("%PDF-1.") || !ReadPdfXref(doc) || doc.offsets.empty())
        return std::nullopt;
    // The old startxref becomes the new trailer's /Prev, so that readers chain the appended table
    // to the existing one.
    const std::optional<qint64> previousXref = PdfStartXref(pdf);
    if (!doc.offsets.count(doc.root) || !ReadPdfObject(doc, doc.root, doc.offsets.at(doc.root)))
        return std::nullopt;
    const TPdfValue* pagesRef = PdfDictOf(doc, doc.root) ? PdfDictOf(doc, doc.root)->get("Pages") : nullptr;
    if (!pagesRef || pagesRef->kind != TPdfValue::Ref || !doc.offsets.count(pagesRef->ref)
        || !ReadPdfObject(doc, pagesRef->ref, doc.offsets.at(pagesRef->ref)))
        return std::nullopt;
    // Each kid of the root page node is taken as a page, so bookmark page i leads to the i-th kid.
    const TPdfValue* kids = PdfDictOf(doc, pagesRef->ref) ? PdfDictOf(doc, pagesRef->ref)->get("Kids") : nullptr;
    if (!kids || kids->kind != TPdfValue::Array)
        return std::nullopt;
    QList<int> pages;
    for (const TPdfValue& kid : kids->items) {
        if (kid.kind != TPdfValue::Ref)
            return std::nullopt;
        pages.append(kid.ref);
    }
    // A single bookmark that points past the page list refuses the whole outline.
    for (const TPdfBookmark& b : bookmarks)
        if (b.page < 0 || b.page >= pages.size())
            return std::nullopt;

    // The catalog keeps its number and gains the outline; the outline's objects come after the
    // highest number in use.
    TPdfValue catalog = doc.objects.at(doc.root).value;
    // Earlier /Outlines and /PageMode entries are dropped first, so that adding an outline again
    // leaves no duplicate keys.
    catalog.entries.removeIf([](const auto& entry) { return entry.first == "Outlines" || entry.first == "PageMode"; });
    // With numbers 1 to 40 in use and three bookmarks, the outline root is 41, the items 42 to 44,
    // and /Size becomes 45.
    const int outlines = doc.offsets.rbegin()->first + 1;
    const int first = outlines + 1;
    const int count = int(bookmarks.size());
    catalog.entries.append({QByteArray("Outlines"), refTo(outlines)});
    TPdfValue mode;
    mode.kind = TPdfValue::Name;
    mode.text = "/UseOutlines";
    catalog.entries.append({QByteArray("PageMode"), mode});

    // The new objects are appended after the untouched original as an incremental update; the
    // rewritten catalog keeps its number and takes the place of the older one.
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    TPdfWriter writer;
    const qsizetype catalogAt = out.size();
    out += QByteArray::number(doc.root) + " 0 obj\n";
    writer.write(out, catalog, nullptr, nullptr);
    out += "\nendobj\n";
    QList<qsizetype> offsets;
    // Offsets are collected in object-number order, outline root then items, because they form one
    // contiguous subsection of the new table.
    offsets.append(out.size());
    out += QByteArray::number(outlines) + " 0 obj\n<<\n/Type /Outlines\n/First " + QByteArray::number(first) + " 0 R\n/Last "
           + QByteArray::number(first + count - 1) + " 0 R\n/Count " + QByteArray::number(count) + "\n>>\nendobj\n";
    for (int i = 0; i < count; ++i) {
        const TPdfBookmark& b = bookmarks.at(i);
        offsets.append(out.size());
        out += QByteArray::number(first + i) + " 0 obj\n<<\n/Title " + pdfTextString(b.title) + "\n/Parent "
               + QByteArray::number(outlines) + " 0 R\n";
        // The items form a flat sibling chain: the first has no /Prev and the last no /Next.
        if (i > 0)
            out += "/Prev " + QByteArray::number(first + i - 1) + " 0 R\n";
        if (i + 1 < count)
            out += "/Next " + QByteArray::number(first + i + 1) + " 0 R\n";
        // /XYZ places the view at left 0 and the bookmark's top; null keeps the viewer's current
        // zoom.
        out += "/Dest [" + QByteArray::number(pages.at(b.page)) + " 0 R /XYZ 0 " + QByteArray::number(b.top, 'f', 2) + " null]\n>>\nendobj\n";
    }
    if (writer.failed)
        return std::nullopt;

    const qsizetype xref = out.size();
    // Two subsections: one entry for the catalog under its own number, then one run starting at
    // the outline root with count + 1 entries.
    out += "xref\n" + QByteArray::number(doc.root) + " 1\n" + xrefEntry(catalogAt);
    out += QByteArray::number(outlines) + ' ' + QByteArray::number(offsets.size()) + '\n';
    for (qsizetype offset : offsets)
        out += xrefEntry(offset);
    // /Size is one past the highest object number, which is the last bookmark item.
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
    // Needs exactly "<hhhh>" before `end`: "<0041>" gives 65, while a two-digit code such as
    // "<41>" gives -1.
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
    // Writes the digits from the last one backwards, overwriting the four characters between the
    // brackets, so the line keeps its length.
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
            // A code is rewritten only when the map changes it, and every rewrite keeps the same
            // number of bytes.
            if (mapped != c)
                putCode4(d, at, mapped);
        }
    };
    QList<qsizetype> codes;
    qsizetype at = begin;
    for (; at < end; ++at) {
        // In the array form each bracketed code is a destination character, and each one is
        // rewritten.
        if (d.at(at) == '[') {
            for (qsizetype i = at + 1; i < end && d.at(i) != ']'; ++i)
                if (d.at(i) == '<')
                    rewrite(i);
            return;
        }
        if (d.at(at) == '<')
            codes.append(at);
    }
    // In a bfchar line the second code is the character. In a bfrange line the single destination
    // is rewritten only when start and end are the same code, so the range covers one glyph.
    if (bfchar && codes.size() == 2)
        rewrite(codes.at(1));
    else if (!bfchar && codes.size() == 3 && code4(d, codes.at(0), end) >= 0 && code4(d, codes.at(0), end) == code4(d, codes.at(1), end))
        rewrite(codes.at(2));
}
} // namespace

// Edits the maps in place without changing any byte count, so the offsets, the stream lengths and
// the table that were read stay valid for `pdf`.
void RewritePdfTextMaps(QByteArray& pdf, const std::function<char16_t(char16_t)>& map)
{
    TPdfDocument doc;
    doc.bytes = pdf;
    if (!ReadPdfXref(doc))
        return;
    // The maps are found through the fonts' references, each checked against the cross-reference
    // table, never by looking for keywords in stream data.
    QSet<int> numbers;
    // Each textual hit is parsed as a value and only kept if it is a reference. The set merges
    // fonts that share one map; 11 is the length of "/ToUnicode ".
    for (qsizetype at = pdf.indexOf("/ToUnicode "); at >= 0; at = pdf.indexOf("/ToUnicode ", at + 1)) {
        TPdfParser p(doc.bytes, at + 11);
        if (const std::optional<TPdfValue> v = p.value(); v && v->kind == TPdfValue::Ref)
            numbers.insert(v->ref);
    }
    for (int number : std::as_const(numbers)) {
        const auto offset = doc.offsets.find(number);
        if (offset == doc.offsets.end() || !ReadPdfObject(doc, number, offset->second))
            continue;
        const TPdfObject& object = doc.objects.at(number);
        const TPdfValue* filter = object.value.kind == TPdfValue::Dict ? object.value.get("Filter") : nullptr;
        const qsizetype begin = object.streamBegin;
        const qsizetype end = begin + object.streamLength;
        // Only uncompressed CMap streams are edited, those without a /Filter that start with
        // "/CIDInit"; compressed data is never touched.
        if (begin < 0 || filter || !QByteArrayView(doc.bytes).sliced(begin, object.streamLength).startsWith("/CIDInit"))
            continue;
        enum { None, Range, Char } section = None;
        // Walks the stream line by line. A "... beginbfrange" or "... beginbfchar" line opens a
        // section, and an "endbf..." line closes it.
        for (qsizetype line = begin; line < end;) {
            qsizetype next = pdf.indexOf('\n', line);
            // A last line with no newline before the stream's end is cut at `end`, so that no byte
            // after the stream is ever rewritten.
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
