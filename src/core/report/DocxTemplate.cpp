// Reading a user's Word template: only what the exported document takes over is looked at, and
// every part copied comes with the parts it refers to, so Word finds nothing missing.
#include "report/DocxTemplate.h"

#include "report/DocxPackage.h"
#include "text/ZorlinError.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {
// Namespace of WordprocessingML, used for the w: attributes and elements read here.
constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Namespace of the relationship attributes, used for the r:id of header and footer references.
constexpr char kR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// One relationship of a part, as read from that part's .rels file.
struct TRel {
    QString id, type, target;  // target resolved to a path in the package
    // Set from a TargetMode of External, matched without regard to case. Such a target is not a
    // package path and is kept exactly as written.
    bool external = false;
};

// The folder of a part with its trailing slash. Example: "word/document.xml" gives "word/". A part
// at the root, or the empty name of the package itself, gives "".
QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship's target as a path in the package.
QString resolve(const QString& sourceFolder, const QString& target)
{
    // A target starting with "/" is already rooted; only the slash is dropped.
    if (target.startsWith(u'/'))
        return target.mid(1);
    // Example: folder "word/" with target "media/image1.png" gives "word/media/image1.png", and
    // with target "../customXml/item1.xml" it gives "customXml/item1.xml". The slash added before
    // cleaning is removed afterwards.
    return QDir::cleanPath(QStringLiteral("/") + sourceFolder + target).mid(1);
}

// The .rels part that belongs to a part. Example: "word/header1.xml" gives
// "word/_rels/header1.xml.rels", and the empty name gives the package's "_rels/.rels".
QString relsOf(const QString& part) { return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels"); }

// A part without a .rels file has no relationships, so the result is empty. Malformed XML throws
// with the .rels name.
QList<TRel> readRels(const TZipReader& zip, const QString& part)
{
    QList<TRel> rels;
    const QString name = relsOf(part);
    if (!zip.Has(name))
        return rels;
    QXmlStreamReader x(zip.Read(name));
    while (!x.atEnd()) {
        // Only Relationship start elements count; everything else in the file is skipped.
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = x.attributes();
        TRel r{a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
               a.value(QLatin1String("Target")).toString(),
               a.value(QLatin1String("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0};
        if (!r.external)
            r.target = resolve(folderOf(part), r.target);
        rels.append(r);
    }
    if (x.hasError())
        throw ZorlinError(name + QStringLiteral(": ") + x.errorString());
    return rels;
}

// Matches the last segment of a relationship type URI. Example: ".../relationships/styles" matches
// "styles", whichever namespace base the template uses.
bool typeIs(const QString& type, const char* tail) { return type.endsWith(QLatin1Char('/') + QLatin1String(tail)); }

// The main document's target as seen from the exported document, which lies at word/document.xml.
QString fromWordFolder(const QString& path)
{
    // Example: "word/theme/theme1.xml" gives "theme/theme1.xml", while "media/a.png" gives
    // "../media/a.png".
    return path.startsWith(QLatin1String("word/")) ? path.mid(5) : QStringLiteral("../") + path;
}

// A missing or non-integer attribute returns the fallback. A pgMar that gives only some values
// therefore leaves the other margins as they were.
int twips(const QXmlStreamAttributes& a, const char* name, int fallback)
{
    bool ok = false;
    const int v = a.value(QLatin1String(kW), QLatin1String(name)).toInt(&ok);
    return ok ? v : fallback;
}

class TTemplateReader {
public:
    // The zip is opened here, so a file that is no zip archive fails before Read runs.
    explicit TTemplateReader(const QString& path) : m_zip(path) {}

    // Order matters here. The content types come first because copy() looks up overrides and
    // defaults. Then the package relationships give the main part, and that part's relationships
    // give the parts to take. The body section is read last.
    TDocxTemplate Read()
    {
        readContentTypes();
        QString main;
        // If several internal officeDocument relationships exist, the last one wins.
        for (const TRel& r : readRels(m_zip, QString()))
            if (typeIs(r.type, "officeDocument") && !r.external)
                main = r.target;
        // Without a main part the file is rejected as not a Word document.
        if (main.isEmpty() || !m_zip.Has(main))
            throw ZorlinError(QStringLiteral("不是 Word 文档 (没有正文部分)"));
        const QList<TRel> rels = readRels(m_zip, main);
        QHash<QString, TRel> byId;
        for (const TRel& r : rels) {
            // External relationships are kept in byId too, so that readSection can find any r:id
            // and then reject external ones itself.
            byId.insert(r.id, r);
            if (r.external)
                continue;
            if (typeIs(r.type, "styles")) {
                // The styles part is kept whole for DocxStyleSheet to splice into, not copied as a
                // part. readStyles then indexes its ids and names.
                m_t.styles = m_zip.Read(r.target);
                readStyles();
            } else if (typeIs(r.type, "theme") || typeIs(r.type, "numbering") || typeIs(r.type, "fontTable")) {
                copy(r.target);
                // An empty reference marks this as a plain part relationship. Because of that,
                // readSection's reset leaves it in place.
                m_t.rels.append(TDocxTemplateRel{r.type, fromWordFolder(r.target), {}, {}});
            } else if (typeIs(r.type, "settings") && m_zip.Has(r.target)) {
                // The settings part is not parsed. A byte search for the element's name decides
                // the flag.
                m_t.evenAndOddHeaders = m_zip.Read(r.target).contains("evenAndOddHeaders");
            }
        }
        // Runs after the loop so that byId holds every relationship of the main part.
        readSection(m_zip.Read(main), byId);
        return std::move(m_t);
    }

private:
    void readContentTypes()
    {
        // Read throws when "[Content_Types].xml" is missing, so such a zip is rejected before
        // anything else is read.
        QXmlStreamReader x(m_zip.Read(QStringLiteral("[Content_Types].xml")));
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = x.attributes();
            // Extensions are stored lower-cased to match the lookup in copy(). Override part names
            // lose their leading slash so they match package paths.
            if (x.name() == QLatin1String("Default"))
                m_defaults.insert(a.value(QLatin1String("Extension")).toString().toLower(), a.value(QLatin1String("ContentType")).toString());
            else if (x.name() == QLatin1String("Override"))
                m_overrides.insert(a.value(QLatin1String("PartName")).toString().mid(1), a.value(QLatin1String("ContentType")).toString());
        }
        if (x.hasError())
            throw ZorlinError(QStringLiteral("[Content_Types].xml: ") + x.errorString());
    }

    // Copies a part with its relationships and, in turn, the parts they name (an image in a header).
    void copy(const QString& part)
    {
        // m_copied stops repeats and cycles between parts that refer to each other. A target the
        // zip lacks is skipped without error.
        if (m_copied.contains(part) || !m_zip.Has(part))
            return;
        m_copied.insert(part);
        TDocxPart p{part, m_zip.Read(part), m_overrides.value(part)};
        // With no override, the package's Default for the extension is recorded, so the output can
        // declare it. Example: "word/media/logo.PNG" looks up "png".
        if (p.contentType.isEmpty()) {
            const QString ext = QFileInfo(part).suffix().toLower();
            if (m_defaults.contains(ext))
                m_t.defaults.insert(ext, m_defaults.value(ext));
        }
        m_t.parts.append(p);
        const QString rels = relsOf(part);
        if (!m_zip.Has(rels))
            return;
        // The .rels part is copied byte for byte, so the r:ids inside the copied part stay valid.
        // Each internal target is then copied in turn.
        m_t.parts.append(TDocxPart{rels, m_zip.Read(rels), {}});
        for (const TRel& r : readRels(m_zip, part))
            if (!r.external)
                copy(r.target);
    }

    void readStyles()
    {
        // The id of each w:style is held until the next w:name and then paired with that
        // lower-cased name. Clearing it afterwards makes only the first name count. If two styles
        // share a name, the later one's id overwrites the earlier one.
        QXmlStreamReader x(m_t.styles);
        QString id;
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement || x.namespaceUri() != QLatin1String(kW))
                continue;
            if (x.name() == QLatin1String("style")) {
                id = x.attributes().value(QLatin1String(kW), QLatin1String("styleId")).toString();
                m_t.styleIds.insert(id);
            } else if (x.name() == QLatin1String("name") && !id.isEmpty()) {
                m_t.styleIdByName.insert(x.attributes().value(QLatin1String(kW), QLatin1String("val")).toString().toLower(), id);
                id.clear();
            }
        }
        if (x.hasError())
            throw ZorlinError(QStringLiteral("styles: ") + x.errorString());
    }

    // The section of the body (the last sectPr, a child of w:body): page, margins, header and footer.
    void readSection(const QByteArray& document, const QHash<QString, TRel>& byId)
    {
        QXmlStreamReader x(document);
        // Local names of the open elements, innermost last.
        QStringList stack;
        while (!x.atEnd()) {
            const QXmlStreamReader::TokenType token = x.readNext();
            if (token == QXmlStreamReader::EndElement) {
                stack.removeLast();
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            // Computed before the current element is pushed. It is true only for a direct child of
            // a sectPr whose parent is w:body, so section properties inside paragraphs are
            // ignored.
            const bool inBodySection = stack.size() >= 2 && stack.constLast() == QLatin1String("sectPr")
                                       && stack.at(stack.size() - 2) == QLatin1String("body");
            stack.append(x.name().toString());
            // Entering a body sectPr starts over. Header and footer relationships are dropped, the
            // first-page flag is cleared and the page returns to its defaults. From then on `page`
            // is set even if the section gives no size.
            if (x.name() == QLatin1String("sectPr") && stack.size() >= 2 && stack.at(stack.size() - 2) == QLatin1String("body")) {
                // A later body section replaces anything read from an earlier one.
                m_t.rels.removeIf([](const TDocxTemplateRel& r) { return !r.reference.isEmpty(); });
                m_t.titlePage = false;
                m_t.page = TDocxPage{};
            }
            if (!inBodySection)
                continue;
            const QXmlStreamAttributes a = x.attributes();
            if (x.name() == QLatin1String("pgSz")) {
                m_t.page->width = twips(a, "w", m_t.page->width);
                m_t.page->height = twips(a, "h", m_t.page->height);
                // Landscape only when orient says so; a missing orient means portrait.
                m_t.page->landscape = a.value(QLatin1String(kW), QLatin1String("orient")) == QLatin1String("landscape");
            } else if (x.name() == QLatin1String("pgMar")) {
                TDocxPage& p = *m_t.page;
                // Only the magnitude of the top and bottom margins is kept. Example: -1440 becomes
                // 1440.
                p.top = std::abs(twips(a, "top", p.top));
                p.bottom = std::abs(twips(a, "bottom", p.bottom));
                p.left = twips(a, "left", p.left);
                p.right = twips(a, "right", p.right);
                p.header = twips(a, "header", p.header);
                p.footer = twips(a, "footer", p.footer);
                p.gutter = twips(a, "gutter", p.gutter);
            } else if (x.name() == QLatin1String("titlePg")) {
                const QStringView v = a.value(QLatin1String(kW), QLatin1String("val"));
                // No val means on. Only "1", "true" and "on" count as on, so "0", "false" and
                // "off" turn it off.
                m_t.titlePage = v.isEmpty() || v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("on");
            } else if (x.name() == QLatin1String("headerReference") || x.name() == QLatin1String("footerReference")) {
                // An unknown r:id gives a default TRel with an empty id, which the next test
                // skips. So do external targets and targets the zip lacks.
                const TRel r = byId.value(a.value(QLatin1String(kR), QLatin1String("id")).toString());
                if (r.id.isEmpty() || r.external || !m_zip.Has(r.target))
                    continue;
                copy(r.target);
                QString type = a.value(QLatin1String(kW), QLatin1String("type")).toString();
                // A reference without w:type counts as "default".
                m_t.rels.append(TDocxTemplateRel{r.type, fromWordFolder(r.target), x.name().toString(), type.isEmpty() ? QStringLiteral("default") : type});
            }
        }
        if (x.hasError())
            throw ZorlinError(QStringLiteral("document: ") + x.errorString());
        // Checked only when a body section was read. 1440 twentieths of a point is 72 pt. Example:
        // the A4 defaults give 11906 - 1800 - 1800 - 0 = 8306 and pass. The message says the text
        // area is too narrow for the tables.
        if (m_t.page && m_t.page->TextWidth() < 1440)
            throw ZorlinError(QStringLiteral("页面的版心太窄, 放不下表格"));
    }

    TZipReader m_zip;
    // The result being filled; Read moves it out at the end.
    TDocxTemplate m_t;
    // Extension and part-name content types from "[Content_Types].xml", consulted when copying.
    QHash<QString, QString> m_defaults, m_overrides;
    // Names of the parts copied so far.
    QSet<QString> m_copied;
};
} // namespace

// True when the section read from the body refers to at least one footer part.
bool TDocxTemplate::HasFooter() const
{
    for (const TDocxTemplateRel& r : rels)
        if (r.reference == QLatin1String("footerReference"))
            return true;
    return false;
}

// Every failure is rethrown with the path in native separators in front of the reason. The message
// reads: cannot use template PATH: REASON.
TDocxTemplate ReadDocxTemplate(const QString& path)
{
    try {
        return TTemplateReader(path).Read();
    } catch (const ZorlinError& e) {
        throw ZorlinError(QStringLiteral("无法使用模板 %1: %2").arg(QDir::toNativeSeparators(path), e.text()));
    }
}
