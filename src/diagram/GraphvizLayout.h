#pragma once
// Lays out DOT text with Graphviz's own library (cgraph + gvc, the "dot" engine) and renders it
// as SVG or PNG. Kept out of zorlin_core so that core stays QtCore + QtSql; the CLI, the window
// and the benchmark link this small library instead.
#include <QByteArray>
#include <QString>

enum class TDiagramFormat;

// The rendered diagram. Graphviz keeps global state, so layouts run one at a time: a second
// caller waits for the first. Throws ZorlinError with Graphviz's own message when the text cannot
// be read or laid out. TDiagramFormat::Dot returns the text itself as UTF-8.
QByteArray RenderDiagram(const QString& dot, TDiagramFormat format);

// Graphviz's version, for the benchmark's heading.
QString GraphvizVersion();
