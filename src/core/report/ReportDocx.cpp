// The dictionary as a Word document. The XML is written with Qt's stream writer, the package with
// libzip; nothing depends on the clock or on hash order, so the same file gives the same bytes.
#include "report/ReportDocx.h"

#include "report/DocxPackage.h"
#include "report/DocxTemplate.h"
#include "store/DM.h"
#include "sync/ChangeLog.h"

#include <QBuffer>
#include <QIODevice>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kRelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
const QString kTitleSuffix = QStringLiteral("数据库设计文档");

// The seven report columns share an A4 portrait page's text width (14.65 cm) so: the name and
// the type get room for typical identifiers, the marks just their caption, the remark the rest.
// A wider or narrower template page scales them.
constexpr std::array<int, 7> kColumnTwips = {1700, 1300, 560, 560, 860, 1000, 2326};
constexpr std::array<int, 5> kRelationTwips = {1600, 1900, 1600, 800, 2406};
constexpr std::array<int, 4> kIndexTwips = {2000, 1500, 2800, 2006};
constexpr int kBaseTextWidth = 8306;

template <size_t N>
QList<int> scaledWidths(const std::array<int, N>& base, int textWidth)
{
    QList<int> widths;
    int used = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
        widths.append(int(qint64(base[i]) * textWidth / kBaseTextWidth));
        used += widths.constLast();
    }
    widths.append(textWidth - used);
    return widths;
}

// The styles the document uses, by their ids in the program's own style sheet and the names Word
// knows them by (built-in names in English, so that Word shows them in the user's language).
// In each definition "{Id}" stands for the id the style gets in the document, which a template
// may decide.
struct TStyleDef {
    const char* id;
    const char* name;
    const char* xml;
};

const TStyleDef kStyles[] = {
    {"Normal", "Normal",
     R"(<w:style w:type="paragraph" w:default="1" w:styleId="{Normal}"><w:name w:val="Normal"/><w:qFormat/><w:pPr><w:widowControl w:val="0"/></w:pPr></w:style>)"},
    {"DefaultParagraphFont", "Default Paragraph Font",
     R"(<w:style w:type="character" w:default="1" w:styleId="{DefaultParagraphFont}"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"},
    {"TableNormal", "Normal Table",
     R"(<w:style w:type="table" w:default="1" w:styleId="{TableNormal}"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"},
    {"Title", "Title",
     R"(<w:style w:type="paragraph" w:styleId="{Title}"><w:name w:val="Title"/><w:basedOn w:val="{Normal}"/><w:next w:val="{Normal}"/><w:qFormat/><w:pPr><w:spacing w:before="3600" w:after="480"/><w:jc w:val="center"/><w:outlineLvl w:val="9"/></w:pPr><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:eastAsia="黑体" w:cs="Arial"/><w:b/><w:bCs/><w:sz w:val="44"/><w:szCs w:val="44"/></w:rPr></w:style>)"},
    {"Subtitle", "Subtitle",
     R"(<w:style w:type="paragraph" w:styleId="{Subtitle}"><w:name w:val="Subtitle"/><w:basedOn w:val="{Normal}"/><w:next w:val="{Normal}"/><w:qFormat/><w:pPr><w:spacing w:after="240"/><w:jc w:val="center"/><w:outlineLvl w:val="9"/></w:pPr><w:rPr><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>)"},
    {"Heading1", "heading 1",
     R"(<w:style w:type="paragraph" w:styleId="{Heading1}"><w:name w:val="heading 1"/><w:basedOn w:val="{Normal}"/><w:next w:val="{Normal}"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="360" w:after="120"/><w:jc w:val="left"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:eastAsia="黑体" w:cs="Arial"/><w:b/><w:bCs/><w:kern w:val="44"/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>)"},
    {"TOCHeading", "TOC Heading",
     R"(<w:style w:type="paragraph" w:styleId="{TOCHeading}"><w:name w:val="TOC Heading"/><w:basedOn w:val="{Heading1}"/><w:next w:val="{Normal}"/><w:uiPriority w:val="39"/><w:unhideWhenUsed/><w:qFormat/><w:pPr><w:jc w:val="center"/><w:outlineLvl w:val="9"/></w:pPr></w:style>)"},
    {"TOC1", "toc 1",
     R"(<w:style w:type="paragraph" w:styleId="{TOC1}"><w:name w:val="toc 1"/><w:basedOn w:val="{Normal}"/><w:next w:val="{Normal}"/><w:uiPriority w:val="39"/><w:unhideWhenUsed/><w:pPr><w:spacing w:before="40" w:after="40"/><w:jc w:val="left"/></w:pPr></w:style>)"},
    {"Footer", "footer",
     R"(<w:style w:type="paragraph" w:styleId="{Footer}"><w:name w:val="footer"/><w:basedOn w:val="{Normal}"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/><w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr></w:style>)"},
    {"ZorlinSubheading", "Zorlin 表内小标题",
     R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="{ZorlinSubheading}"><w:name w:val="Zorlin 表内小标题"/><w:basedOn w:val="{Normal}"/><w:next w:val="{Normal}"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before="200" w:after="80"/><w:jc w:val="left"/></w:pPr><w:rPr><w:b/><w:bCs/></w:rPr></w:style>)"},
    {"ZorlinGrid", "Zorlin 网格表",
     R"(<w:style w:type="table" w:customStyle="1" w:styleId="{ZorlinGrid}"><w:name w:val="Zorlin 网格表"/><w:basedOn w:val="{TableNormal}"/><w:qFormat/><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/><w:jc w:val="left"/></w:pPr><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="000000"/><w:left w:val="single" w:sz="4" w:space="0" w:color="000000"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="000000"/><w:right w:val="single" w:sz="4" w:space="0" w:color="000000"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="000000"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="000000"/></w:tblBorders><w:tblCellMar><w:top w:w="15" w:type="dxa"/><w:left w:w="57" w:type="dxa"/><w:bottom w:w="15" w:type="dxa"/><w:right w:w="57" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblStylePr w:type="firstRow"><w:rPr><w:b/><w:bCs/></w:rPr><w:tcPr><w:shd w:val="clear" w:color="auto" w:fill="D9D9D9"/></w:tcPr></w:tblStylePr></w:style>)"},
    {"ZorlinThreeLine", "Zorlin 三线表",
     R"(<w:style w:type="table" w:customStyle="1" w:styleId="{ZorlinThreeLine}"><w:name w:val="Zorlin 三线表"/><w:basedOn w:val="{TableNormal}"/><w:qFormat/><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/><w:jc w:val="left"/></w:pPr><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="12" w:space="0" w:color="000000"/><w:left w:val="nil"/><w:bottom w:val="single" w:sz="12" w:space="0" w:color="000000"/><w:right w:val="nil"/><w:insideH w:val="nil"/><w:insideV w:val="nil"/></w:tblBorders><w:tblCellMar><w:top w:w="15" w:type="dxa"/><w:left w:w="57" w:type="dxa"/><w:bottom w:w="15" w:type="dxa"/><w:right w:w="57" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblStylePr w:type="firstRow"><w:rPr><w:b/><w:bCs/></w:rPr><w:tcPr><w:tcBorders><w:bottom w:val="single" w:sz="6" w:space="0" w:color="000000"/></w:tcBorders></w:tcPr></w:tblStylePr></w:style>)"},
};

// Latin text in Times New Roman, Chinese in 宋体, 五号 (10.5 pt); the language tags let Word and
// LibreOffice pick the East Asian font for Chinese and break lines the Chinese way.
constexpr char kStylesHead[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="宋体" w:cs="Times New Roman"/><w:kern w:val="2"/><w:sz w:val="21"/><w:szCs w:val="21"/><w:lang w:val="en-US" w:eastAsia="zh-CN" w:bidi="ar-SA"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="300" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)";

struct TStyleIds {
    QHash<QString, QString> ids;  // the program's id → the document's
    QString operator[](const char* own) const { return ids.value(QLatin1String(own)); }
};

QByteArray styleXml(const TStyleDef& def, const TStyleIds& ids)
{
    QString xml = QString::fromUtf8(def.xml);
    for (auto it = ids.ids.cbegin(); it != ids.ids.cend(); ++it)
        xml.replace(u'{' + it.key() + u'}', it.value());
    return xml.toUtf8();
}

// The style sheet: the program's own, or the template's with the styles it lacks added. A
// template's style of the same name wins (Chinese Word calls "heading 1" by the id "1").
QByteArray styleSheet(const TDocxTemplate* tpl, TStyleIds& ids)
{
    QSet<QString> taken = tpl ? tpl->styleIds : QSet<QString>();
    QList<const TStyleDef*> missing;
    for (const TStyleDef& def : kStyles) {
        const QString own = QLatin1String(def.id);
        if (tpl && !tpl->styles.isEmpty() && tpl->styleIdByName.contains(QString::fromUtf8(def.name).toLower())) {
            ids.ids.insert(own, tpl->styleIdByName.value(QString::fromUtf8(def.name).toLower()));
            continue;
        }
        QString id = own;
        for (int n = 2; taken.contains(id); ++n)
            id = own + QString::number(n);
        taken.insert(id);
        ids.ids.insert(own, id);
        missing.append(&def);
    }
    QByteArray added;
    for (const TStyleDef* def : missing)
        added += styleXml(*def, ids);
    if (!tpl || tpl->styles.isEmpty())
        return QByteArray(kStylesHead) + added + "</w:styles>";
    // The template may bind the WordprocessingML namespace to another prefix; each added style
    // declares its own.
    added.replace("<w:style ", "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" ");
    QByteArray sheet = tpl->styles;
    const qsizetype end = sheet.lastIndexOf("</");
    if (end < 0)
        throw ZorlinError(QStringLiteral("模板的样式部分不完整"));
    return sheet.insert(end, added);
}

// Text as XML 1.0 allows it: control characters other than tab and line breaks, unpaired
// surrogates and U+FFFE/U+FFFF cannot stand in a document part and are dropped.
bool xmlClean(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE)
            return false;
    }
    return true;
}

QString xmlText(const QString& text)
{
    if (xmlClean(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
        } else if (!((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE)) {
            out += QChar(u);
        }
    }
    return out;
}

// A heading's or a table of contents entry's text on one line.
QString oneLine(const QString& text) { return ReportTextLines(xmlText(text)).join(u' ').simplified(); }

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
    const QString text = xmlText(raw);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t u = i < n ? p[i] : u'\n';
        if (u != u'\n' && u != u'\r' && u != u'\t')
            continue;
        if (i > from) {
            const QStringView piece(p + from, i - from);
            const bool keep = piece.front() == u' ' || piece.back() == u' ' || piece.contains(QLatin1String("  "));
            out += keep ? "<w:t xml:space=\"preserve\">" : "<w:t>";
            for (qsizetype k = from; k < i; ++k) {
                const char16_t c = p[k];
                if (c < 0x80) {
                    switch (c) {
                    case u'&':
                        out += "&amp;";
                        break;
                    case u'<':
                        out += "&lt;";
                        break;
                    case u'>':
                        out += "&gt;";
                        break;
                    default:
                        out += char(c);
                    }
                } else if (c < 0x800) {
                    out += char(0xC0 | (c >> 6));
                    out += char(0x80 | (c & 0x3F));
                } else if (!QChar::isSurrogate(c)) {
                    out += char(0xE0 | (c >> 12));
                    out += char(0x80 | ((c >> 6) & 0x3F));
                    out += char(0x80 | (c & 0x3F));
                } else if (QChar::isHighSurrogate(c) && k + 1 < i) {
                    // xmlText left only whole pairs: the low half follows.
                    const char32_t v = QChar::surrogateToUcs4(c, p[++k]);
                    out += char(0xF0 | (v >> 18));
                    out += char(0x80 | ((v >> 12) & 0x3F));
                    out += char(0x80 | ((v >> 6) & 0x3F));
                    out += char(0x80 | (v & 0x3F));
                }
            }
            out += "</w:t>";
        }
        if (i < n) {
            if (u == u'\t')
                out += "<w:tab/>";
            else {
                if (u == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                    ++i;
                out += "<w:br/>";
            }
        }
        from = i + 1;
    }
}

class TDocumentWriter {
public:
    TDocumentWriter(const TReportContent& content, const TDocxOptions& options, const TStyleIds& ids, const TDocxPage& page)
        : m_content(content), m_options(options), m_ids(ids), m_page(page)
    {
        m_buffer.setBuffer(&m_xml);
        m_buffer.open(QIODevice::WriteOnly);
        m_x.setDevice(&m_buffer);
        for (const TIndexInfo& i : content.extras.indexes)
            m_indexes[i.TableName].append(&i);
        for (const TRelation& r : content.extras.relations) {
            m_relations[r.TableName].append(&r);
            if (!r.IsOutside() && r.RefTableName != r.TableName)
                m_relations[r.RefTableName].append(&r);
        }
    }

    QByteArray Write(const QList<std::pair<QString, QString>>& headerFooterRefs, bool titlePage)
    {
        m_xml.reserve(1024 + m_content.tables.size() * 8192);
        m_x.writeStartDocument(QStringLiteral("1.0"), true);
        m_x.writeStartElement(QStringLiteral("w:document"));
        m_x.writeAttribute(QStringLiteral("xmlns:w"), kW);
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

    void runText(const QString& raw)
    {
        const QString text = xmlText(raw);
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
        paragraph("Title", m_content.dbName + kTitleSuffix);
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

    static QString bookmark(qsizetype i) { return QStringLiteral("_Toc%1").arg(i + 1, 6, 10, QLatin1Char('0')); }

    void tableStart(const QList<int>& widths)
    {
        start(u"w:tbl"_s);
        start(u"w:tblPr"_s);
        val(u"w:tblStyle"_s, m_ids[m_options.tableStyle == TDocxTableStyle::ThreeLine ? "ZorlinThreeLine" : "ZorlinGrid"]);
        empty(u"w:tblW"_s);
        attr(u"w:w"_s, m_page.TextWidth());
        attr(u"w:type"_s, u"dxa"_s);
        empty(u"w:tblLayout"_s);
        attr(u"w:type"_s, u"fixed"_s);
        empty(u"w:tblLook"_s);
        attr(u"w:val"_s, u"04A0"_s);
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
        for (qsizetype i = 0; i < captions.size(); ++i) {
            m_rows += "<w:tc><w:tcPr><w:tcW w:w=\"";
            m_rows += std::to_string(widths.at(i));
            m_rows += "\" w:type=\"dxa\"/></w:tcPr>";
            cellContent(captions.at(i));
        }
        m_rows += "</w:tr>";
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
            if (m_rows.size() > 256 * 1024)
                flushRows();
        }
        flushRows();
        end();  // </w:tbl>
        indexes(t.table.TableName);
        relations(t.table.TableName);
    }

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
            const QString source = r->Kind == TRelationKind::Declared
                                       ? QStringLiteral("外键 ") + r->ConstraintName
                                       : QStringLiteral("手工添加");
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
        start(u"w:sectPr"_s);
        for (const auto& [element, id] : refs) {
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

    const TReportContent& m_content;
    const TDocxOptions& m_options;
    const TStyleIds& m_ids;
    TDocxPage m_page;
    QList<int> m_columnWidths = scaledWidths(kColumnTwips, m_page.TextWidth());
    QList<int> m_relationWidths = scaledWidths(kRelationTwips, m_page.TextWidth());
    QList<int> m_indexWidths = scaledWidths(kIndexTwips, m_page.TextWidth());
    QHash<QString, QList<const TRelation*>> m_relations;
    QHash<QString, QList<const TIndexInfo*>> m_indexes;
    QByteArray m_xml;
    QBuffer m_buffer;
    QXmlStreamWriter m_x;
    std::string m_rows;
};

QByteArray footerXml(const QString& footerStyle)
{
    QByteArray xml;
    QXmlStreamWriter x(&xml);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("w:ftr"));
    x.writeAttribute(QStringLiteral("xmlns:w"), kW);
    x.writeStartElement(QStringLiteral("w:p"));
    x.writeStartElement(QStringLiteral("w:pPr"));
    x.writeEmptyElement(QStringLiteral("w:pStyle"));
    x.writeAttribute(QStringLiteral("w:val"), footerStyle);
    x.writeEmptyElement(QStringLiteral("w:jc"));
    x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("center"));
    x.writeEndElement();
    auto text = [&](const QString& t) {
        x.writeStartElement(QStringLiteral("w:r"));
        x.writeStartElement(QStringLiteral("w:t"));
        x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        x.writeCharacters(t);
        x.writeEndElement();
        x.writeEndElement();
    };
    auto field = [&](const QString& instr) {
        x.writeStartElement(QStringLiteral("w:fldSimple"));
        x.writeAttribute(QStringLiteral("w:instr"), instr);
        text(QStringLiteral("1"));
        x.writeEndElement();
    };
    // "第 N 页 / 共 M 页", as the printed report numbers its pages.
    text(QStringLiteral("第 "));
    field(QStringLiteral(" PAGE "));
    text(QStringLiteral(" 页 / 共 "));
    field(QStringLiteral(" NUMPAGES "));
    text(QStringLiteral(" 页"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return xml;
}

// Word updates the fields when it opens the document (asking once), so the contents gain their
// page numbers; the entries are there before, for readers that do not update. The elements stand
// in the order the schema gives them, which Word holds a document to.
QByteArray settingsXml(bool evenAndOddHeaders)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n"
                      R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:zoom w:percent="100"/>)"
                      R"(<w:defaultTabStop w:val="420"/>)")
           + (evenAndOddHeaders ? "<w:evenAndOddHeaders/>" : "")
           + R"(<w:characterSpacingControl w:val="compressPunctuation"/><w:updateFields w:val="true"/><w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>)";
}

QByteArray coreXml(const QString& title)
{
    QByteArray xml;
    QXmlStreamWriter x(&xml);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("cp:coreProperties"));
    x.writeAttribute(QStringLiteral("xmlns:cp"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"));
    x.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    x.writeTextElement(QStringLiteral("dc:title"), xmlText(title));
    x.writeTextElement(QStringLiteral("dc:creator"), QStringLiteral("Zorlin"));
    x.writeEndElement();
    x.writeEndDocument();
    return xml;
}

struct TRelEntry {
    QString id, type, target;
};

QByteArray relsXml(const QList<TRelEntry>& rels)
{
    QByteArray xml;
    QXmlStreamWriter x(&xml);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("Relationships"));
    x.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    for (const TRelEntry& r : rels) {
        x.writeEmptyElement(QStringLiteral("Relationship"));
        x.writeAttribute(QStringLiteral("Id"), r.id);
        x.writeAttribute(QStringLiteral("Type"), r.type);
        x.writeAttribute(QStringLiteral("Target"), r.target);
    }
    x.writeEndElement();
    x.writeEndDocument();
    return xml;
}

QByteArray contentTypesXml(const QList<std::pair<QString, QString>>& defaults, const QList<std::pair<QString, QString>>& overrides)
{
    QByteArray xml;
    QXmlStreamWriter x(&xml);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("Types"));
    x.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    for (const auto& [ext, type] : defaults) {
        x.writeEmptyElement(QStringLiteral("Default"));
        x.writeAttribute(QStringLiteral("Extension"), ext);
        x.writeAttribute(QStringLiteral("ContentType"), type);
    }
    for (const auto& [part, type] : overrides) {
        x.writeEmptyElement(QStringLiteral("Override"));
        x.writeAttribute(QStringLiteral("PartName"), u'/' + part);
        x.writeAttribute(QStringLiteral("ContentType"), type);
    }
    x.writeEndElement();
    x.writeEndDocument();
    return xml;
}

const QString kWordTypes = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
} // namespace

QString DocxTableStyleName(TDocxTableStyle style)
{
    return style == TDocxTableStyle::ThreeLine ? QStringLiteral("three-line") : QStringLiteral("grid");
}

std::optional<TDocxTableStyle> DocxTableStyleFromName(const QString& name)
{
    for (TDocxTableStyle s : {TDocxTableStyle::Grid, TDocxTableStyle::ThreeLine})
        if (name.compare(DocxTableStyleName(s), Qt::CaseInsensitive) == 0)
            return s;
    return std::nullopt;
}

void ReadReportExtras(TDM& dm, TReportContent& content)
{
    QSqlDatabase db = dm.Database();
    content.extras = {};
    if (const std::optional<TSyncRunInfo> run = ReadLastSyncRun(db)) {
        content.extras.server = run->port > 0 ? QStringLiteral("%1:%2").arg(run->server).arg(run->port) : run->server;
        if (run->time.isValid())
            content.extras.syncTime = run->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    content.extras.relations = ReadStoredRelations(db);
    content.extras.indexes = ReadIndexes(db);
}

QByteArray ReportDocx(const TReportContent& content, const TDocxOptions& options)
{
    std::optional<TDocxTemplate> tpl;
    if (!options.templatePath.isEmpty())
        tpl = ReadDocxTemplate(options.templatePath);
    TStyleIds ids;
    const QByteArray styles = styleSheet(tpl ? &*tpl : nullptr, ids);
    const TDocxPage page = tpl && tpl->page ? *tpl->page : TDocxPage{};

    QList<TRelEntry> rels = {{QStringLiteral("rId1"), kRelBase + QStringLiteral("styles"), QStringLiteral("styles.xml")},
                             {QStringLiteral("rId2"), kRelBase + QStringLiteral("settings"), QStringLiteral("settings.xml")}};
    QList<std::pair<QString, QString>> refs;  // "footerReference default" → relationship id
    QList<std::pair<QString, QString>> defaults = {
        {QStringLiteral("rels"), QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")},
        {QStringLiteral("xml"), QStringLiteral("application/xml")}};
    QList<std::pair<QString, QString>> overrides = {
        {QStringLiteral("word/document.xml"), kWordTypes + QStringLiteral("document.main+xml")},
        {QStringLiteral("word/styles.xml"), kWordTypes + QStringLiteral("styles+xml")},
        {QStringLiteral("word/settings.xml"), kWordTypes + QStringLiteral("settings+xml")},
        {QStringLiteral("docProps/core.xml"), QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml")}};
    QList<TZipEntry> extraParts;
    bool titlePage = false;
    bool evenAndOdd = false;
    if (tpl) {
        titlePage = tpl->titlePage;
        evenAndOdd = tpl->evenAndOddHeaders;
        int n = 0;
        for (const TDocxTemplateRel& r : tpl->rels) {
            const QString id = QStringLiteral("rIdT%1").arg(++n);
            rels.append({id, r.type, r.target});
            if (!r.reference.isEmpty())
                refs.append({r.reference + u' ' + r.referenceType, id});
        }
        // Extensions in a stable order, whatever the hash's.
        QStringList exts = tpl->defaults.keys();
        exts.sort();
        for (const QString& ext : exts)
            if (ext != QLatin1String("rels") && ext != QLatin1String("xml"))
                defaults.append({ext, tpl->defaults.value(ext)});
        for (const TDocxPart& p : tpl->parts) {
            if (!p.contentType.isEmpty())
                overrides.append({p.name, p.contentType});
            extraParts.append(TZipEntry{p.name, p.data});
        }
    }
    const bool ownFooter = !tpl || !tpl->HasFooter();
    // The cover carries no page number. A template's own headers and footers keep its choice,
    // and so does a template with headers only: a company header belongs on the cover too.
    if (!tpl || tpl->rels.isEmpty() || std::none_of(tpl->rels.cbegin(), tpl->rels.cend(), [](const TDocxTemplateRel& r) {
            return !r.reference.isEmpty();
        }))
        titlePage = true;
    if (ownFooter) {
        rels.append({QStringLiteral("rId3"), kRelBase + QStringLiteral("footer"), QStringLiteral("footer_pages.xml")});
        refs.append({QStringLiteral("footerReference default"), QStringLiteral("rId3")});
        overrides.append({QStringLiteral("word/footer_pages.xml"), kWordTypes + QStringLiteral("footer+xml")});
    }

    const QString title = content.dbName + kTitleSuffix;
    QList<TZipEntry> entries;
    entries.append({QStringLiteral("[Content_Types].xml"), contentTypesXml(defaults, overrides)});
    entries.append({QStringLiteral("_rels/.rels"),
                    relsXml({{QStringLiteral("rId1"), kRelBase + QStringLiteral("officeDocument"), QStringLiteral("word/document.xml")},
                             {QStringLiteral("rId2"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
                              QStringLiteral("docProps/core.xml")}})});
    entries.append({QStringLiteral("docProps/core.xml"), coreXml(title)});
    entries.append({QStringLiteral("word/_rels/document.xml.rels"), relsXml(rels)});
    entries.append({QStringLiteral("word/document.xml"), TDocumentWriter(content, options, ids, page).Write(refs, titlePage)});
    entries.append({QStringLiteral("word/styles.xml"), styles});
    entries.append({QStringLiteral("word/settings.xml"), settingsXml(evenAndOdd)});
    if (ownFooter)
        entries.append({QStringLiteral("word/footer_pages.xml"), footerXml(ids["Footer"])});
    entries.append(extraParts);
    return ZipPackage(entries);
}

void WriteReportDocx(const TReportContent& content, const TDocxOptions& options, QIODevice& out)
{
    const QByteArray data = ReportDocx(content, options);
    if (out.write(data) != data.size())
        throw ZorlinError(out.errorString());
}

void SaveReportDocx(const TReportContent& content, const TDocxOptions& options, const QString& path, TPipeWait wait)
{
    const QByteArray document = ReportDocx(content, options);
    SaveOutputFile(path, document, wait);
}
