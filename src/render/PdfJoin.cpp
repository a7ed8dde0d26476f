// Joining the documents of Qt's PDF writer. Anything that does not look exactly as expected makes
// the join give up rather than write a damaged file.
#include "PdfJoin.h"

#include "PdfObjects.h"

#include <QSet>
#include <algorithm>
#include <cstdio>

namespace {
// Gathers, from a value and everything nested in it, the six characters after the first one of
// each name that IsPdfSubsetName accepts.
void collectTags(const TPdfValue& v, QSet<QByteArray>& tags)
{
    if (IsPdfSubsetName(v))
        tags.insert(v.text.mid(1, 6));
    for (const TPdfValue& item : v.items)
        collectTags(item, tags);
    for (const auto& [key, item] : v.entries)
        collectTags(item, tags);
}


// Produces the next six-letter tag from A to Z that is not in `taken`, counting in base 26 from
// the counter. Counter 0 gives AAAAAA, 1 gives AAAAAB and 27 gives AAAABB. The counter advances
// past every candidate tried, whether it was taken or not.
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
    // An empty list, or any part that does not read as the plain layout, gives nothing.
    if (documents.isEmpty())
        return std::nullopt;
    QList<TPdfDocument> parts;
    for (const QByteArray& bytes : documents) {
        std::optional<TPdfDocument> doc = ReadPdfDocument(bytes);
        if (!doc)
            return std::nullopt;
        parts.append(std::move(*doc));
    }
    const TPdfDocument& first = parts.constFirst();

    // Numbers: the first part keeps its own, the others follow it in their written order, less
    // their catalog, information and page tree, whose pages move to the first part's tree.
    QList<QHash<int, int>> renumber(parts.size());
    QList<QList<int>> order(parts.size());
    // objects is ordered by number, so new numbers start one past the first part's highest. With
    // objects 1 to 12 there, the second part starts at 13.
    int next = first.objects.rbegin()->first + 1;
    QSet<QByteArray> takenTags;
    // Every tag the first part uses is reserved, so no renamed tag of a later part can repeat one
    // of them.
    for (const auto& [number, object] : first.objects)
        collectTags(object.value, takenTags);
    QList<QHash<QByteArray, QByteArray>> tags(parts.size());
    int tagCounter = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const TPdfDocument& doc = parts.at(i);
        std::vector<std::pair<qsizetype, int>> byOffset;
        for (const auto& [number, object] : doc.objects)
            byOffset.emplace_back(object.begin, number);
        std::sort(byOffset.begin(), byOffset.end());
        // Sorting by file offset keeps each part's objects in the order they were written.
        for (const auto& [offset, number] : byOffset) {
            if (i == 0) {
                order[i].append(number);
                continue;
            }
            // Later parts lose their catalog and information object, and their page tree maps onto
            // the first part's tree, so their pages' Parent references point to the surviving
            // tree.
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
            const TPdfValue& catalog = doc.objects.at(doc.root).value;
            // ReadPdfDocument already required Type and Pages in the catalog, so exactly two
            // entries means nothing else is there.
            if (catalog.entries.size() != 2)
                return std::nullopt;
            QSet<QByteArray> own;
            for (const auto& [number, object] : doc.objects)
                collectTags(object.value, own);
            // Each tag of a later part gets a fresh one unused so far, so fonts from different
            // parts never share a tag.
            for (const QByteArray& tag : std::as_const(own)) {
                const QByteArray fresh = nextTag(tagCounter, takenTags);
                takenTags.insert(fresh);
                tags[i].insert(tag, fresh);
            }
        }
    }

    // A copy of the first part's page tree, whose Kids and Count are rewritten; ReadPdfDocument
    // checked that both exist.
    TPdfValue pagesTree = first.objects.at(first.pages).value;
    TPdfValue* kids = nullptr;
    TPdfValue* count = nullptr;
    for (auto& [key, v] : pagesTree.entries) {
        if (key == "Kids")
            kids = &v;
        else if (key == "Count")
            count = &v;
    }
    // Kids become every part's pages in part order, so parts of 3 and 2 pages give a Count of 5.
    kids->items.clear();
    for (qsizetype i = 0; i < parts.size(); ++i)
        for (int kid : parts.at(i).kids) {
            TPdfValue ref;
            ref.kind = TPdfValue::Ref;
            ref.ref = i == 0 ? kid : renumber.at(i).value(kid);
            kids->items.append(ref);
        }
    count->text = QByteArray::number(kids->items.size());

    QByteArray out;
    qsizetype total = 0;
    for (const TPdfDocument& doc : parts)
        total += doc.bytes.size();
    // A capacity hint: the sum of the parts plus a sixteenth for rewritten dictionaries.
    out.reserve(total + total / 16);
    // The header ends where the first object begins in the file, whatever its number.
    qsizetype headerEnd = first.bytes.size();
    for (const auto& [number, object] : first.objects)
        headerEnd = std::min(headerEnd, object.begin);
    // The first part's header bytes are copied as they are.
    out.append(first.bytes.constData(), headerEnd);

    // One slot per joined number; numbers never written stay -1 and become free entries.
    std::vector<qsizetype> offsets(size_t(next), -1);
    TPdfWriter writer;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const TPdfDocument& doc = parts.at(i);
        for (int number : order.at(i)) {
            const TPdfObject& object = doc.objects.at(number);
            // The first part's objects are copied byte for byte, except its page tree, which is
            // written from pagesTree.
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
            // Later parts' values are written through the renumbering and tag maps; their stream
            // bytes follow unchanged.
            writer.write(out, i == 0 ? pagesTree : object.value, i == 0 ? nullptr : &renumber.at(i), i == 0 ? nullptr : &tags.at(i));
            if (object.streamBegin >= 0) {
                out += "\nstream\n";
                out.append(doc.bytes.constData() + object.streamBegin, object.streamLength);
                out += "\nendstream";
            }
            out += "\nendobj\n";
        }
    }
    // Any failure of the writer voids the whole join.
    if (writer.failed)
        return std::nullopt;

    const qsizetype xref = out.size();
    // Entry 0 heads the free list. Each entry is exactly 20 bytes, as the cross-reference format
    // requires: a 10-digit offset, a 5-digit generation, the type, then a space and a newline.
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
    // The trailer keeps the first part's Root and, if it had one, its Info; neither was
    // renumbered.
    if (first.info != 0)
        out += "/Info " + QByteArray::number(first.info) + " 0 R\n";
    out += "/Root " + QByteArray::number(first.root) + " 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}
