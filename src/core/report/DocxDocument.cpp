// The rows of a table are most of a large document: they are appended as ready XML, the rest goes
// through Qt's stream writer.
#include "report/DocxDocument.h"

#include "report/DocxParts.h"
#include "report/DocxStyles.h"
#include "report/DocxTemplate.h"
#include "text/Text.h"

#include <QBuffer>
#include <QIODevice>
#include <QXmlStreamWriter>

#include <array>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {
// Bound to the r prefix on the document root, so that the sectPr's r:id attributes can name the
// header and footer relationships.
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// The seven report columns share an A4 portrait page's text width (14.65 cm) so: the name and
// the type get room for typical identifiers, the marks just their caption, the remark the rest.
// A wider or narrower template page scales them.
constexpr std::array<int, 7> kColumnTwips = {1700, 1300, 560, 560, 860, 1000, 2326};
// Each width list sums to kBaseTextWidth (here 1600+1900+1600+800+2406 = 8306), so at the base
// page width a table exactly fills the text width.
constexpr std::array<int, 5> kRelationTwips = {1600, 1900, 1600, 800, 2406};
constexpr std::array<int, 4> kIndexTwips = {2000, 1500, 2800, 2006};
constexpr int kBaseTextWidth = 8306;

// Scales every width but the last by textWidth / kBaseTextWidth, truncating, and gives the last
// column what is left, so the widths always sum to textWidth. With kIndexTwips and 9000: 2167,
// 1625 and 3033, then 9000 − 6825 = 2175.
template <size_t N>
QList<int> scaledWidths(const std::array<int, N>& base, int textWidth)
{
    QList<int> widths;
    int used = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
        // The product is taken in 64 bits before the division.
        widths.append(int(qint64(base[i]) * textWidth / kBaseTextWidth));
        used += widths.constLast();
    }
    widths.append(textWidth - used);
    return widths;
}

// A heading's or a table of contents entry's text on one line.
QString oneLine(const QString& text) { return ReportTextLines(DocxXmlText(text)).join(u' ').simplified(); }

// Builds the prefix, then the table name, then the remark after a blank only when it is non-empty
// once flattened. Contents entries and headings both use it, so they read the same.
QString tableHeading(const TTableInfo& table)
{
    const QString remark = oneLine(table.TableComment);
    return QStringLiteral("表 ") + oneLine(table.TableName) + (remark.isEmpty() ? QString() : u' ' + remark);
}

// The content of a run as XML, appended to `out` (UTF-8): the text escaped, XML's forbidden
// characters dropped, line breaks (CR LF, CR or LF) as <w:br/>, tabs as <w:tab/>; a piece that
// starts or ends with a blank, or holds two, keeps its blanks.
void AppendRunXml(std::string& out, const QString& raw)
{
    const QString text = DocxXmlText(raw);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype from = 0;
    // The loop runs one step past the end with a virtual LF, so the last piece is still written;
    // the i < n test below keeps that sentinel from adding a <w:br/>.
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t u = i < n ? p[i] : u'\n';
        if (u != u'\n' && u != u'\r' && u != u'\t')
            continue;
        // Adjacent separators leave an empty piece that writes no <w:t>: "a\t\tb" gives a, two
        // tabs, then b.
        if (i > from) {
            const QStringView piece(p + from, i - from);
            // Without xml:space="preserve", leading, trailing and repeated blanks in a w:t would
            // be dropped.
            const bool keep = piece.front() == u' ' || piece.back() == u' ' || piece.contains(QLatin1String("  "));
            out += keep ? "<w:t xml:space=\"preserve\">" : "<w:t>";
            // Line breaks and tabs were taken out above, and DocxXmlText left no forbidden character.
            AppendMarkupText(out, piece, false);
            out += "</w:t>";
        }
        if (i < n) {
            if (u == u'\t')
                out += "<w:tab/>";
            else {
                // CR LF counts as one break because the LF is skipped. "a\r\nb" gives a, one
                // <w:br/>, then b, while "a\r\rb" gives two breaks.
                if (u == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                    ++i;
                out += "<w:br/>";
            }
        }
        from = i + 1;
    }
}

// Holds references to the content, options and style ids, so the caller's objects must outlive it.
// Write hands over the buffer it filled, so one writer yields one document.
class TDocumentWriter {
public:
    TDocumentWriter(const TReportContent& content, const TDocxOptions& options, const TDocxStyleIds& ids, const TDocxPage& page)
        : m_content(content), m_options(options), m_ids(ids), m_page(page)
    {
        m_buffer.setBuffer(&m_xml);
        m_buffer.open(QIODevice::WriteOnly);
        m_x.setDevice(&m_buffer);
        // The lookups hold pointers into content.extras, keyed by table name, so each table finds
        // its indexes and relations without a scan.
        for (const TIndexInfo& i : content.extras.indexes)
            m_indexes[i.TableName].append(&i);
        for (const TRelation& r : content.extras.relations) {
            m_relations[r.TableName].append(&r);
            // A relation to a table outside nothing else (not IsOutside) is also filed under the
            // referenced table, which then lists it as incoming. A self-reference is filed once,
            // which matches the two row tests in relations().
            if (!r.IsOutside() && r.RefTableName != r.TableName)
                m_relations[r.RefTableName].append(&r);
        }
    }

    // The body order is fixed: cover, contents, one heading-plus-tables block per table, and
    // finally the section properties. The two end calls close w:body and w:document.
    QByteArray Write(const QList<std::pair<QString, QString>>& headerFooterRefs, bool titlePage)
    {
        // The reserve is a rough guess of 8 KiB per table, to limit how often the growing buffer
        // reallocates.
        m_xml.reserve(1024 + m_content.tables.size() * 8192);
        m_x.writeStartDocument(QStringLiteral("1.0"), true);
        m_x.writeStartElement(QStringLiteral("w:document"));
        m_x.writeAttribute(QStringLiteral("xmlns:w"), kDocxWordNamespace);
        m_x.writeAttribute(QStringLiteral("xmlns:r"), kR);
        m_x.writeStartElement(QStringLiteral("w:body"));
        cover();
        contents();
        for (qsizetype i = 0; i < m_content.tables.size(); ++i)
            table(i);
        section(headerFooterRefs, titlePage);
        m_x.writeEndElement();
        m_x.writeEndElement();
        m_x.writeEndDocument();
        m_buffer.close();
        return std::move(m_xml);
    }

private:
    // Names come as literals made QStrings at compile time: a conversion per element would cost
    // an allocation for each of the hundreds of thousands a large dictionary has.
    void start(const QString& name) { m_x.writeStartElement(name); }
    void end() { m_x.writeEndElement(); }
    void empty(const QString& name) { m_x.writeEmptyElement(name); }
    // An attribute attaches to the element just opened by start() or empty(). Each attr() call
    // must therefore follow its element before any child or text is written.
    void attr(const QString& name, const QString& value) { m_x.writeAttribute(name, value); }
    void attr(const QString& name, int value) { m_x.writeAttribute(name, QString::number(value)); }
    void val(const QString& name, const QString& value)
    {
        empty(name);
        attr(u"w:val"_s, value);
    }

    // A run of text: line breaks become <w:br/>, tabs <w:tab/>.
    void run(const QString& text, bool bold = false)
    {
        start(u"w:r"_s);
        if (bold) {
            start(u"w:rPr"_s);
            empty(u"w:b"_s);
            end();
        }
        runText(text);
        end();
    }

    // Splits the text the same way as AppendRunXml, but writes through the stream writer, which
    // escapes the text itself. It serves headings, the cover and contents entries, not table
    // cells.
    void runText(const QString& raw)
    {
        const QString text = DocxXmlText(raw);
        qsizetype from = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const char16_t u = i < text.size() ? text.at(i).unicode() : u'\n';
            if (u != u'\n' && u != u'\r' && u != u'\t')
                continue;
            if (i > from) {
                start(u"w:t"_s);
                const QStringView piece = QStringView(text).mid(from, i - from);
                if (piece.front() == u' ' || piece.back() == u' ' || piece.contains(QLatin1String("  ")))
                    attr(u"xml:space"_s, u"preserve"_s);
                // A piece that spans the whole text, the usual case of a single line, reuses the
                // string instead of copying it.
                m_x.writeCharacters(piece.size() == text.size() ? text : piece.toString());
                end();
            }
            if (i < text.size()) {
                if (u == u'\t')
                    empty(u"w:tab"_s);
                else if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                    ++i, empty(u"w:br"_s);
                else
                    empty(u"w:br"_s);
            }
            from = i + 1;
        }
    }

    // `style` is a key into m_ids, or null for no paragraph style. Empty text gives a paragraph
    // with no run.
    void paragraph(const char* style, const QString& text, bool centred = false)
    {
        start(u"w:p"_s);
        if (style || centred) {
            start(u"w:pPr"_s);
            if (style)
                val(u"w:pStyle"_s, m_ids[style]);
            if (centred) {
                empty(u"w:jc"_s);
                attr(u"w:val"_s, u"center"_s);
            }
            end();
        }
        if (!text.isEmpty())
            run(text);
        end();
    }

    void pageBreak()
    {
        start(u"w:p"_s);
        start(u"w:r"_s);
        empty(u"w:br"_s);
        attr(u"w:type"_s, u"page"_s);
        end();
        end();
    }

    void cover()
    {
        paragraph("Title", DocxTitle(m_content.dbName));
        // The subtitle appears only when the remark is more than blanks. The server and sync lines
        // are centred, unstyled, and left out when empty.
        if (!m_content.dbRemark.trimmed().isEmpty())
            paragraph("Subtitle", m_content.dbRemark);
        if (!m_content.extras.server.isEmpty())
            paragraph(nullptr, QStringLiteral("服务器: ") + m_content.extras.server, true);
        if (!m_content.extras.syncTime.isEmpty())
            paragraph(nullptr, QStringLiteral("最后同步: ") + m_content.extras.syncTime, true);
        pageBreak();
    }

    void fieldChar(const QString& type)
    {
        start(u"w:r"_s);
        empty(u"w:fldChar"_s);
        attr(u"w:fldCharType"_s, type);
        end();
    }

    // The table of contents as Word's TOC field over the Heading 1 paragraphs, its result already
    // holding one linked entry per table: it reads right before any update, and Word's or
    // LibreOffice's update adds the page numbers.
    void contents()
    {
        paragraph("TOCHeading", QStringLiteral("目录"));
        const qsizetype n = m_content.tables.size();
        // n tables take n+1 paragraphs. The first also opens the field (begin, instruction,
        // separate) and the last holds only its end. Two tables give [begin, instruction,
        // separate, link 1], [link 2], [end].
        for (qsizetype i = 0; i <= n; ++i) {
            start(u"w:p"_s);
            start(u"w:pPr"_s);
            val(u"w:pStyle"_s, m_ids["TOC1"]);
            end();
            if (i == 0) {
                fieldChar(u"begin"_s);
                start(u"w:r"_s);
                start(u"w:instrText"_s);
                attr(u"xml:space"_s, u"preserve"_s);
                m_x.writeCharacters(QStringLiteral(" TOC \\o \"1-1\" \\h \\z \\u "));
                end();
                end();
                fieldChar(u"separate"_s);
            }
            if (i < n) {
                start(u"w:hyperlink"_s);
                // The anchor is the bookmark that table() puts around the same table's heading.
                attr(u"w:anchor"_s, bookmark(i));
                attr(u"w:history"_s, u"1"_s);
                run(tableHeading(m_content.tables.at(i).table));
                end();
            } else {
                fieldChar(u"end"_s);
            }
            end();
        }
        pageBreak();
    }

    // Index 0 gives _Toc000001. This one name serves both as a heading's bookmark and as its
    // contents entry's anchor.
    static QString bookmark(qsizetype i) { return QStringLiteral("_Toc%1").arg(i + 1, 6, 10, QLatin1Char('0')); }

    void tableStart(const QList<int>& widths)
    {
        start(u"w:tbl"_s);
        start(u"w:tblPr"_s);
        // The three-line option picks one table style; every other value gets the grid style.
        val(u"w:tblStyle"_s, m_ids[m_options.tableStyle == TDocxTableStyle::ThreeLine ? "ZorlinThreeLine" : "ZorlinGrid"]);
        empty(u"w:tblW"_s);
        // The table spans the full text width in twips (dxa). With a fixed layout, the columns
        // keep the grid widths below instead of being refitted to their content.
        attr(u"w:w"_s, m_page.TextWidth());
        attr(u"w:type"_s, u"dxa"_s);
        empty(u"w:tblLayout"_s);
        attr(u"w:type"_s, u"fixed"_s);
        empty(u"w:tblLook"_s);
        attr(u"w:val"_s, u"04A0"_s);
        // firstRow="1" applies the table style's header-row formatting to the caption row.
        attr(u"w:firstRow"_s, u"1"_s);
        attr(u"w:lastRow"_s, u"0"_s);
        attr(u"w:firstColumn"_s, u"0"_s);
        attr(u"w:lastColumn"_s, u"0"_s);
        attr(u"w:noHBand"_s, u"1"_s);
        attr(u"w:noVBand"_s, u"1"_s);
        end();
        start(u"w:tblGrid"_s);
        for (int w : widths) {
            empty(u"w:gridCol"_s);
            attr(u"w:w"_s, w);
        }
        end();
    }

    // The rows of a table are most of a document: they are appended as ready XML (escaped here)
    // to what the stream writer has written, which holds no open start tag between two elements.
    // Through the writer, each of the few dozen fragments of a row cost an allocation or a call
    // through the device, several times the time of the XML itself.
    void captionRow(const QStringList& captions, const QList<int>& widths)
    {
        // The caption row repeats at the top of every page the table runs onto.
        m_rows = "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>";
        // Only the caption cells carry explicit widths; body rows take theirs from the grid.
        // `captions` must not be longer than `widths`.
        for (qsizetype i = 0; i < captions.size(); ++i) {
            m_rows += "<w:tc><w:tcPr><w:tcW w:w=\"";
            m_rows += std::to_string(widths.at(i));
            m_rows += "\" w:type=\"dxa\"/></w:tcPr>";
            cellContent(captions.at(i));
        }
        m_rows += "</w:tr>";
        // Flushed at once, before any body row, so that m_rows and the writer's output land in
        // document order.
        flushRows();
    }

    void row(const QStringList& texts)
    {
        m_rows += "<w:tr>";
        for (const QString& text : texts) {
            m_rows += "<w:tc>";
            cellContent(text);
        }
        m_rows += "</w:tr>";
    }

    // Closes the <w:tc> its caller opened. An empty text still gets an empty paragraph, since a
    // cell must hold one.
    void cellContent(const QString& text)
    {
        if (text.isEmpty()) {
            m_rows += "<w:p/></w:tc>";
            return;
        }
        m_rows += "<w:p><w:r>";
        AppendRunXml(m_rows, text);
        m_rows += "</w:r></w:p></w:tc>";
    }

    void flushRows()
    {
        // Writes straight into the buffer behind the stream writer. A short write throws
        // ZorlinError with the buffer's message.
        if (m_buffer.write(m_rows.data(), qint64(m_rows.size())) != qint64(m_rows.size()))
            throw ZorlinError(m_buffer.errorString());
        m_rows.clear();
    }

    void table(qsizetype index)
    {
        const TReportTable& t = m_content.tables.at(index);
        start(u"w:p"_s);
        start(u"w:pPr"_s);
        val(u"w:pStyle"_s, m_ids["Heading1"]);
        end();
        empty(u"w:bookmarkStart"_s);
        // bookmarkStart and bookmarkEnd share the table's index as their id, which pairs them.
        attr(u"w:id"_s, int(index));
        attr(u"w:name"_s, bookmark(index));
        run(tableHeading(t.table));
        empty(u"w:bookmarkEnd"_s);
        attr(u"w:id"_s, int(index));
        end();

        tableStart(m_columnWidths);
        captionRow(ReportColumnCaptions(), m_columnWidths);
        for (const TFieldInfo& field : t.fields) {
            row(ReportColumnTexts(field));
            // Rows are flushed in chunks once they pass 256 KiB, so a table with many fields does
            // not keep all its XML in m_rows.
            if (m_rows.size() > 256 * 1024)
                flushRows();
        }
        // The last rows must reach the buffer before the writer emits </w:tbl>, or the close tag
        // would precede them.
        flushRows();
        end();  // </w:tbl>
        indexes(t.table.TableName);
        relations(t.table.TableName);
    }

    // A primary key is named as such whatever its kind. A non-unique "hash" index gives the
    // plain-index text plus " (HASH)", while "btree" or an empty kind gives the text alone.
    static QString indexKindText(const TIndexInfo& i)
    {
        if (i.IsPrimary())
            return QStringLiteral("主键");
        const QString kind = i.IndexKind.toUpper();
        if (kind == QLatin1String("FULLTEXT"))
            return QStringLiteral("全文索引");
        if (kind == QLatin1String("SPATIAL"))
            return QStringLiteral("空间索引");
        const QString text = i.IsUnique ? QStringLiteral("唯一索引") : QStringLiteral("普通索引");
        return kind.isEmpty() || kind == QLatin1String("BTREE") ? text : text + QStringLiteral(" (%1)").arg(kind);
    }

    void indexes(const QString& tableName)
    {
        const auto it = m_indexes.constFind(tableName);
        // Only tables with at least one index get the subheading and index table.
        if (it == m_indexes.cend())
            return;
        paragraph("ZorlinSubheading", QStringLiteral("索引"));
        static const QStringList captions = {QStringLiteral("索引名"), QStringLiteral("类型"), QStringLiteral("字段"),
                                             QStringLiteral("说明")};
        tableStart(m_indexWidths);
        captionRow(captions, m_indexWidths);
        for (const TIndexInfo* i : *it) {
            QStringList columns;
            for (const TIndexColumn& c : i->Columns)
                columns << IndexColumnText(c);
            row({i->IndexName, indexKindText(*i), columns.join(QLatin1String(", ")), i->IndexComment});
        }
        flushRows();
        end();  // </w:tbl>
    }

    void relations(const QString& tableName)
    {
        const auto it = m_relations.constFind(tableName);
        if (it == m_relations.cend())
            return;
        paragraph("ZorlinSubheading", QStringLiteral("关联关系"));
        static const QStringList captions = {QStringLiteral("字段"), QStringLiteral("关联表"), QStringLiteral("关联字段"),
                                             QStringLiteral("关系"), QStringLiteral("来源")};
        tableStart(m_relationWidths);
        captionRow(captions, m_relationWidths);
        for (const TRelation* r : *it) {
            // A declared relation shows its constraint name after the prefix. trimmed() below
            // drops the trailing blank when that name is empty.
            const QString source = r->Kind == TRelationKind::Declared
                                       ? QStringLiteral("外键 ") + r->ConstraintName
                                       : QStringLiteral("手工添加");
            // The outgoing row is written for relations this table owns. The incoming row swaps
            // the field lists and names the owning table; a self-reference gets only the outgoing
            // row.
            if (r->TableName == tableName)
                row({r->FieldNames.join(QLatin1String(", ")), r->RefTableTitle(), r->RefFieldNames.join(QLatin1String(", ")),
                     QStringLiteral("引用"), source.trimmed()});
            if (!r->IsOutside() && r->RefTableName == tableName && r->TableName != tableName)
                row({r->RefFieldNames.join(QLatin1String(", ")), r->TableName, r->FieldNames.join(QLatin1String(", ")),
                     QStringLiteral("被引用"), source.trimmed()});
        }
        flushRows();
        end();  // </w:tbl>
    }

    void section(const QList<std::pair<QString, QString>>& refs, bool titlePage)
    {
        // A table must not end the body: Word would add a paragraph of its own.
        start(u"w:p"_s);
        end();
        // As the last child of the body, this sectPr sets the page of the document's only section.
        start(u"w:sectPr"_s);
        for (const auto& [element, id] : refs) {
            // "footerReference default" splits into an element and its type. Any first word other
            // than headerReference gives a footer reference, and each string needs a second word.
            const QStringList parts = element.split(u' ');
            start(parts.at(0) == QLatin1String("headerReference") ? u"w:headerReference"_s : u"w:footerReference"_s);
            attr(u"w:type"_s, parts.at(1));
            attr(u"r:id"_s, id);
            end();
        }
        empty(u"w:pgSz"_s);
        attr(u"w:w"_s, m_page.width);
        attr(u"w:h"_s, m_page.height);
        if (m_page.landscape)
            attr(u"w:orient"_s, u"landscape"_s);
        empty(u"w:pgMar"_s);
        attr(u"w:top"_s, m_page.top);
        attr(u"w:right"_s, m_page.right);
        attr(u"w:bottom"_s, m_page.bottom);
        attr(u"w:left"_s, m_page.left);
        attr(u"w:header"_s, m_page.header);
        attr(u"w:footer"_s, m_page.footer);
        attr(u"w:gutter"_s, m_page.gutter);
        empty(u"w:cols"_s);
        attr(u"w:space"_s, 425);
        if (titlePage)
            empty(u"w:titlePg"_s);
        end();
    }

    // m_page is held by value, and the width lists below are initialised from it. Members
    // initialise in declaration order, so m_page must stay declared above them.
    const TReportContent& m_content;
    const TDocxOptions& m_options;
    const TDocxStyleIds& m_ids;
    TDocxPage m_page;
    QList<int> m_columnWidths = scaledWidths(kColumnTwips, m_page.TextWidth());
    QList<int> m_relationWidths = scaledWidths(kRelationTwips, m_page.TextWidth());
    QList<int> m_indexWidths = scaledWidths(kIndexTwips, m_page.TextWidth());
    QHash<QString, QList<const TRelation*>> m_relations;
    QHash<QString, QList<const TIndexInfo*>> m_indexes;
    // All output ends up here: m_x writes through m_buffer, and flushRows writes m_rows into that
    // same buffer.
    QByteArray m_xml;
    QBuffer m_buffer;
    QXmlStreamWriter m_x;
    std::string m_rows;
};
} // namespace

QByteArray DocxDocumentXml(const TReportContent& content, const TDocxOptions& options, const TDocxStyleIds& ids,
                           const TDocxPage& page, const QList<std::pair<QString, QString>>& headerFooterRefs,
                           bool titlePage)
{
    return TDocumentWriter(content, options, ids, page).Write(headerFooterRefs, titlePage);
}
