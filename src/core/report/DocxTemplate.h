#pragma once
// What the Word document takes from a user's template (.docx or .dotx): its styles, its page size
// and margins, its header and footer with what they show (a logo), and the parts those need
// (theme, numbering, font table), copied as they are.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// Page size and margins in twentieths of a point, as Word stores them.
struct TDocxPage {
    int width = 11906;  // A4 portrait
    int height = 16838;
    int top = 1440;
    int right = 1800;
    int bottom = 1440;
    int left = 1800;
    int header = 851;
    int footer = 992;
    int gutter = 0;
    bool landscape = false;
    int TextWidth() const { return width - left - right - gutter; }
};

struct TDocxPart {
    QString name;  // path in the package, without a leading slash
    QByteArray data;
    QString contentType;  // empty when a Default entry for its extension covers it
};

// A relationship of the main document to a copied part, and, for a header or footer, where the
// section refers to it.
struct TDocxTemplateRel {
    QString type;    // the relationship type URI
    QString target;  // relative to the main document's folder "word/"
    QString reference;  // "headerReference", "footerReference" or empty
    QString referenceType;  // "default", "first", "even"
};

struct TDocxTemplate {
    QByteArray styles;                       // the template's styles part; empty when it has none
    QHash<QString, QString> styleIdByName;   // lower-case style name → its id
    QSet<QString> styleIds;
    std::optional<TDocxPage> page;
    bool titlePage = false;       // a different first-page header and footer
    bool evenAndOddHeaders = false;
    QList<TDocxPart> parts;
    QList<TDocxTemplateRel> rels;
    QHash<QString, QString> defaults;  // extension → content type, for the copied parts
    bool HasFooter() const;
};

// Reads the template; throws ZorlinError naming the file when it cannot be read or is no Word
// document.
TDocxTemplate ReadDocxTemplate(const QString& path);
