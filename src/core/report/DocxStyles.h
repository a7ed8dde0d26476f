#pragma once
// The Word document's style sheet: the program's own styles (the body text, the cover, the
// headings and contents, the footer, the two table styles), or a user's template's style sheet
// with the styles it lacks added under ids it does not use.
#include <QByteArray>
#include <QHash>
#include <QString>

struct TDocxTemplate;

// The ids the document's styles go by: the program's own id → the document's.
struct TDocxStyleIds {
    QHash<QString, QString> ids;
    QString operator[](const char* own) const { return ids.value(QLatin1String(own)); }
};

// The style sheet: the program's own when `tpl` is null, or the template's with the styles it
// lacks added; a template's style of the same name wins (Chinese Word calls "heading 1" by the
// id "1"). Fills `ids`. Throws ZorlinError when the template's style sheet is cut short.
QByteArray DocxStyleSheet(const TDocxTemplate* tpl, TDocxStyleIds& ids);
