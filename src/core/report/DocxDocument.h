#pragma once
// The main part of the Word document (word/document.xml): the cover, the contents as a TOC field
// already filled in, then per table a Heading 1, its columns as a Word table whose caption row
// repeats on every page, its indexes and its relations, and the section's page.
#include "report/ReportDocx.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

struct TDocxPage;
struct TDocxStyleIds;

// `headerFooterRefs`: the section's header and footer references ("footerReference default") with
// their relationship ids; `titlePage`: the first page has a header and footer of its own.
// Throws ZorlinError.
QByteArray DocxDocumentXml(const TReportContent& content, const TDocxOptions& options, const TDocxStyleIds& ids,
                           const TDocxPage& page, const QList<std::pair<QString, QString>>& headerFooterRefs,
                           bool titlePage);
