#pragma once
// Joining PDF documents that Qt's PDF writer made into one, so that the pages of a long report can
// be painted on several threads at once, each into its own document.
#include <QByteArray>
#include <QList>
#include <optional>

// One document with the pages of `documents` in their order: the first document's objects stay as
// they are (its catalog, information and page tree serve the whole), the others' objects are
// renumbered after them and their pages hung into the first one's page tree. Understands the plain
// layout that Qt's writer produces (a classic cross-reference table, one flat page tree, no
// encryption, no incremental updates) and nothing more: for anything else it returns nothing, and
// the caller writes the document in one piece instead.
std::optional<QByteArray> JoinPdfDocuments(const QList<QByteArray>& documents);
