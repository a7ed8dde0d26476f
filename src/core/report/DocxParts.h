#pragma once
// The small parts of the Word package around the document body: the page footer, the settings,
// the core properties, the relationships and the content types; and the rule every part follows
// for the text it holds.
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// The WordprocessingML namespace.
inline const QString kDocxWordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// The document's title, on the cover and in the core properties: "NAME数据库设计文档".
QString DocxTitle(const QString& dbName);

// Text as XML 1.0 allows it: control characters other than tab and line breaks, unpaired
// surrogates and U+FFFE/U+FFFF cannot stand in a document part and are dropped.
QString DocxXmlText(const QString& text);

// The page footer "第 N 页 / 共 M 页" in the paragraph style `footerStyle`.
QByteArray DocxFooterXml(const QString& footerStyle);
QByteArray DocxSettingsXml(bool evenAndOddHeaders);
QByteArray DocxCoreXml(const QString& title);

struct TDocxRel {
    QString id, type, target;
};
QByteArray DocxRelsXml(const QList<TDocxRel>& rels);
// `defaults`: extension → content type; `overrides`: part name (without the leading slash) → content type.
QByteArray DocxContentTypesXml(const QList<std::pair<QString, QString>>& defaults,
                               const QList<std::pair<QString, QString>>& overrides);
