#pragma once
// Joining PDF documents that Qt's PDF writer made into one, so that the pages of a long report can
// be painted on several threads at once, each into its own document; and giving such a document
// the outline that Qt's writer cannot make.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One document with the pages of `documents` in their order: the first document's objects stay as
// they are (its catalog, information and page tree serve the whole), the others' objects are
// renumbered after them and their pages hung into the first one's page tree. Understands the plain
// layout that Qt's writer produces (a classic cross-reference table, one flat page tree, no
// encryption, no incremental updates) and nothing more: for anything else it returns nothing, and
// the caller writes the document in one piece instead.
std::optional<QByteArray> JoinPdfDocuments(const QList<QByteArray>& documents);

// One entry of a document's outline: its title and where it leads, a page (0-based) and the
// height on that page, in PDF points from the page's bottom, that the viewer shows at the top.
struct TPdfBookmark {
    QString title;
    qsizetype page = 0;
    double top = 0;
};

// `pdf` (as Qt's writer or JoinPdfDocuments makes it) with a flat outline of `bookmarks`, in their
// order, added as an incremental update: the document's bytes stay as they were and the new
// catalog, outline and cross-reference section follow them. The viewer opens with the outline
// shown. Nothing when the document is not of that plain kind or a bookmark names no page.
std::optional<QByteArray> AddPdfOutline(const QByteArray& pdf, const QList<TPdfBookmark>& bookmarks);

// Rewrites, in place, the characters that the text maps (ToUnicode) of `pdf`'s fonts give their
// glyphs: each character c of a single glyph becomes map(c). Only the four-digit codes of single
// glyphs are touched, so the document keeps its length and every offset in it.
void RewritePdfTextMaps(QByteArray& pdf, const std::function<char16_t(char16_t)>& map);
