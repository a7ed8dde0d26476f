/*
 * Produces the styles part of the exported document and fills the map from the program's own style
 * ids to the ids the document uses. DocxStyleSheet walks the fixed table of definitions in order.
 * A style whose name the template already has is mapped to the template's id and left as the
 * template defines it. Every other style gets a free id, and its definition is added with each
 * placeholder replaced by styleXml. Without a template, or with one that has no styles part, the
 * added definitions are framed by the built-in head with its document defaults. Otherwise they are
 * spliced into the template's sheet just before its last closing tag.
 */
#include "report/DocxStyles.h"

#include "report/DocxTemplate.h"
#include "text/ZorlinError.h"

#include <QList>
#include <QSet>

namespace {
// The styles the document uses, by their ids in the program's own style sheet and the names Word
// knows them by (built-in names in English, so that Word shows them in the user's language).
// In each definition "{Id}" stands for the id the style gets in the document, which a template
// may decide.
struct TStyleDef {
    // The key in TDocxStyleIds, and the placeholder name written as "{id}" inside `xml`.
    const char* id;
    // Compared lower-cased with the names read from a template's styles, so case does not matter
    // when matching.
    const char* name;
    // The full w:style element with placeholders for its own id and for the ids of the styles it
    // is based on or followed by.
    const char* xml;
};

// Ids are handed out, and added definitions are written, in this order. A definition may name a
// style that comes later in the table, because every id is assigned before any definition is
// expanded.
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

// Replaces each "{own}" with the id the style has in the document. Example: with a template that
// calls "heading 1" by the id "1", the table-of-contents heading's "{Heading1}" becomes "1", and
// its own "{TOCHeading}" becomes the free id chosen for it, such as "TOCHeading".
QByteArray styleXml(const TStyleDef& def, const TDocxStyleIds& ids)
{
    QString xml = QString::fromUtf8(def.xml);
    for (auto it = ids.ids.cbegin(); it != ids.ids.cend(); ++it)
        xml.replace(u'{' + it.key() + u'}', it.value());
    return xml.toUtf8();
}
} // namespace

QByteArray DocxStyleSheet(const TDocxTemplate* tpl, TDocxStyleIds& ids)
{
    // Ids already used by the template are reserved from the start, so an added style never shares
    // an id with one of the template's own.
    QSet<QString> taken = tpl ? tpl->styleIds : QSet<QString>();
    QList<const TStyleDef*> missing;
    for (const TStyleDef& def : kStyles) {
        const QString own = QLatin1String(def.id);
        // A match by name only counts when the template really has a styles part, since only then
        // is the template's definition in the output.
        if (tpl && !tpl->styles.isEmpty() && tpl->styleIdByName.contains(QString::fromUtf8(def.name).toLower())) {
            ids.ids.insert(own, tpl->styleIdByName.value(QString::fromUtf8(def.name).toLower()));
            continue;
        }
        QString id = own;
        // The first free id wins. Example: if the template already uses "Title" and "Title2", the
        // program's Title style becomes "Title3". Each chosen id is added to `taken`, so no two
        // added styles can collide.
        for (int n = 2; taken.contains(id); ++n)
            id = own + QString::number(n);
        taken.insert(id);
        ids.ids.insert(own, id);
        missing.append(&def);
    }
    QByteArray added;
    // Runs only after the loop, because every placeholder needs its entry in `ids`, including
    // those of styles mapped to the template.
    for (const TStyleDef* def : missing)
        added += styleXml(*def, ids);
    if (!tpl || tpl->styles.isEmpty())
        return QByteArray(kStylesHead) + added + "</w:styles>";
    // The template may bind the WordprocessingML namespace to another prefix; each added style
    // declares its own.
    added.replace("<w:style ", "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" ");
    // A copy of the template's sheet, so the template itself stays unchanged.
    QByteArray sheet = tpl->styles;
    // The last "</" is taken as the start of the root's closing tag, for example "</w:styles>".
    // The added styles go just before it, and the template's trailing text stays after them.
    const qsizetype end = sheet.lastIndexOf("</");
    if (end < 0)
        throw ZorlinError(QStringLiteral("模板的样式部分不完整"));
    return sheet.insert(end, added);
}
