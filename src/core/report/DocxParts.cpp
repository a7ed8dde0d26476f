/*
 * Builds the small XML parts of a .docx package that surround the body: a centred page footer with
 * page-number fields, the settings part, the core properties, a relationships part and the content
 * types part. Each writer except the settings one streams its part through QXmlStreamWriter into a
 * byte array and returns the whole part with a standalone declaration. The settings part is joined
 * from fixed text. DocxXmlText is the filter that free text goes through before it lands in a
 * part; here the core title uses it.
 */
#include "report/DocxParts.h"

#include <QXmlStreamWriter>

namespace {
// Fast check that lets DocxXmlText return its input unchanged. Any surrogate unit fails it, even
// one of a valid pair, so text with characters beyond the BMP always takes the slow path, which
// keeps such pairs.
bool xmlClean(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE)
            return false;
    }
    return true;
}
} // namespace

QString DocxTitle(const QString& dbName) { return dbName + QStringLiteral("数据库设计文档"); }

QString DocxXmlText(const QString& text)
{
    if (xmlClean(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A high surrogate directly followed by a low one is a valid pair. Both units are copied,
        // and i steps past the low half. Example: D83D DE00 is kept, while a lone D83D or a lone
        // DE00 falls to the next test and is dropped.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
        } else if (!((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE)) {
            out += QChar(u);
        }
    }
    return out;
}

// One centred paragraph in `footerStyle`, made of text runs and two simple fields, closed as w:p
// and then w:ftr.
QByteArray DocxFooterXml(const QString& footerStyle)
{
    QByteArray xml;
    QXmlStreamWriter x(&xml);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("w:ftr"));
    x.writeAttribute(QStringLiteral("xmlns:w"), kDocxWordNamespace);
    x.writeStartElement(QStringLiteral("w:p"));
    x.writeStartElement(QStringLiteral("w:pPr"));
    x.writeEmptyElement(QStringLiteral("w:pStyle"));
    x.writeAttribute(QStringLiteral("w:val"), footerStyle);
    x.writeEmptyElement(QStringLiteral("w:jc"));
    x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("center"));
    x.writeEndElement();
    // xml:space="preserve" keeps the spaces at the ends of each piece, such as " 页 / 共 ". Without
    // it, readers may strip them and the numbers would touch the words.
    auto text = [&](const QString& t) {
        x.writeStartElement(QStringLiteral("w:r"));
        x.writeStartElement(QStringLiteral("w:t"));
        x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        x.writeCharacters(t);
        x.writeEndElement();
        x.writeEndElement();
    };
    // A w:fldSimple carries the field code in w:instr. Its run "1" is only the cached result that
    // is shown until the reader updates the field.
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
QByteArray DocxSettingsXml(bool evenAndOddHeaders)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n"
                      R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:zoom w:percent="100"/>)"
                      R"(<w:defaultTabStop w:val="420"/>)")
           + (evenAndOddHeaders ? "<w:evenAndOddHeaders/>" : "")
           + R"(<w:characterSpacingControl w:val="compressPunctuation"/><w:updateFields w:val="true"/><w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>)";
}

// The title is filtered through DocxXmlText, so characters XML 1.0 forbids never reach the writer.
// The creator is a fixed string.
QByteArray DocxCoreXml(const QString& title)
{
    QByteArray xml;
    QXmlStreamWriter x(&xml);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("cp:coreProperties"));
    x.writeAttribute(QStringLiteral("xmlns:cp"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"));
    x.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    x.writeTextElement(QStringLiteral("dc:title"), DocxXmlText(title));
    x.writeTextElement(QStringLiteral("dc:creator"), QStringLiteral("Zorlin"));
    x.writeEndElement();
    x.writeEndDocument();
    return xml;
}

// One Relationship per entry, in list order, written as given. No check is made for duplicate ids.
QByteArray DocxRelsXml(const QList<TDocxRel>& rels)
{
    QByteArray xml;
    QXmlStreamWriter x(&xml);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("Relationships"));
    x.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    for (const TDocxRel& r : rels) {
        x.writeEmptyElement(QStringLiteral("Relationship"));
        x.writeAttribute(QStringLiteral("Id"), r.id);
        x.writeAttribute(QStringLiteral("Type"), r.type);
        x.writeAttribute(QStringLiteral("Target"), r.target);
    }
    x.writeEndElement();
    x.writeEndDocument();
    return xml;
}

// All Default entries come before all Override entries, each group in the caller's order.
QByteArray DocxContentTypesXml(const QList<std::pair<QString, QString>>& defaults, const QList<std::pair<QString, QString>>& overrides)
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
        // The caller's part names have no leading slash, but PartName needs one:
        // "word/document.xml" becomes "/word/document.xml".
        x.writeAttribute(QStringLiteral("PartName"), u'/' + part);
        x.writeAttribute(QStringLiteral("ContentType"), type);
    }
    x.writeEndElement();
    x.writeEndDocument();
    return xml;
}
