// The dictionary as a Word document. The XML is written with Qt's stream writer, the package with
// libzip; nothing depends on the clock or on hash order, so the same file gives the same bytes.
#include "report/ReportDocx.h"

#include "report/DocxDocument.h"
#include "report/DocxPackage.h"
#include "report/DocxParts.h"
#include "report/DocxStyles.h"
#include "report/DocxTemplate.h"
#include "store/DM.h"
#include "sync/ChangeLogRead.h"

#include <QIODevice>

#include <algorithm>

namespace {
// Common prefix of the relationship types used below; each type is this prefix plus a part name
// such as styles or footer.
const QString kRelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
// Common prefix of the WordprocessingML content types; each override appends its part's suffix.
const QString kWordTypes = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
} // namespace

QString DocxTableStyleName(TDocxTableStyle style)
{
    // Every style other than ThreeLine is named "grid".
    return style == TDocxTableStyle::ThreeLine ? QStringLiteral("three-line") : QStringLiteral("grid");
}

std::optional<TDocxTableStyle> DocxTableStyleFromName(const QString& name)
{
    // Matches without regard to case, so "Three-Line" gives ThreeLine; an unknown name gives
    // nullopt.
    for (TDocxTableStyle s : {TDocxTableStyle::Grid, TDocxTableStyle::ThreeLine})
        if (name.compare(DocxTableStyleName(s), Qt::CaseInsensitive) == 0)
            return s;
    return std::nullopt;
}

void ReadReportExtras(TDM& dm, TReportContent& content)
{
    QSqlDatabase db = dm.Database();
    // Extras are reset first, so a file without a sync run keeps no server or time from an earlier
    // read.
    content.extras = {};
    if (const std::optional<TSyncRunInfo> run = ReadLastSyncRun(db)) {
        // The port is shown only when positive; for example, server db1 with port 3306 gives
        // "db1:3306", and with port 0 just "db1".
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
    // A template is read only when a path is given; without one, the built-in styles, page and
    // footer are used.
    if (!options.templatePath.isEmpty())
        tpl = ReadDocxTemplate(options.templatePath);
    TDocxStyleIds ids;
    // DocxStyleSheet fills ids with the style ids that the document and footer XML refer to, so it
    // must run before those parts are written.
    const QByteArray styles = DocxStyleSheet(tpl ? &*tpl : nullptr, ids);
    const TDocxPage page = tpl && tpl->page ? *tpl->page : TDocxPage{};

    // The ids rId1 and rId2 are fixed, and rId3 is kept for the built-in footer. Template
    // relationships are numbered rIdT1, rIdT2 and so on, so they cannot clash with these.
    QList<TDocxRel> rels = {{QStringLiteral("rId1"), kRelBase + QStringLiteral("styles"), QStringLiteral("styles.xml")},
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
            // Every template part is packaged; those without a content type get no override and
            // rely on an extension default.
            extraParts.append(TZipEntry{p.name, p.data});
        }
    }
    // The built-in page-number footer is used when there is no template or when the template has
    // no footer.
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

    const QString title = DocxTitle(content.dbName);
    QList<TZipEntry> entries;
    // Entries are added in a fixed order, and the template parts go last, so the package's layout
    // never varies between runs.
    entries.append({QStringLiteral("[Content_Types].xml"), DocxContentTypesXml(defaults, overrides)});
    entries.append({QStringLiteral("_rels/.rels"),
                    DocxRelsXml({{QStringLiteral("rId1"), kRelBase + QStringLiteral("officeDocument"), QStringLiteral("word/document.xml")},
                             {QStringLiteral("rId2"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
                              QStringLiteral("docProps/core.xml")}})});
    entries.append({QStringLiteral("docProps/core.xml"), DocxCoreXml(title)});
    entries.append({QStringLiteral("word/_rels/document.xml.rels"), DocxRelsXml(rels)});
    entries.append({QStringLiteral("word/document.xml"), DocxDocumentXml(content, options, ids, page, refs, titlePage)});
    entries.append({QStringLiteral("word/styles.xml"), styles});
    entries.append({QStringLiteral("word/settings.xml"), DocxSettingsXml(evenAndOdd)});
    if (ownFooter)
        entries.append({QStringLiteral("word/footer_pages.xml"), DocxFooterXml(ids["Footer"])});
    entries.append(extraParts);
    return ZipPackage(entries);
}

void WriteReportDocx(const TReportContent& content, const TDocxOptions& options, QIODevice& out)
{
    const QByteArray data = ReportDocx(content, options);
    // A short write throws with the device's error text.
    if (out.write(data) != data.size())
        throw ZorlinError(out.errorString());
}

void SaveReportDocx(const TReportContent& content, const TDocxOptions& options, const QString& path, TPipeWait wait)
{
    // The whole document is built in memory before SaveOutputFile is called, so a throw while
    // building never reaches the output path.
    const QByteArray document = ReportDocx(content, options);
    SaveOutputFile(path, document, wait);
}
