#pragma once
// Lays out DOT text with Graphviz's own library (cgraph + gvc, the "dot" engine) and renders it
// as SVG or PNG. Kept out of zorlin_core so that core stays QtCore + QtSql; the CLI, the window
// and the benchmark link this small library instead.
//
// Graphviz cannot be interrupted, keeps global state and on a hostile or huge graph may run for
// minutes or exhaust memory, so the layout runs in a helper process of its own (zorlin-layout,
// installed beside the programs): a cancel kills it at once, its memory goes back with it, and
// nothing Graphviz prints reaches the user's terminal.
#include <QByteArray>
#include <QString>
#include <functional>

enum class TDiagramFormat;

// Thrown by RenderDiagram when `cancelled` said so; the helper is gone by then.
struct TLayoutCancelled {};

// What the user should know about a result made anyway (a PNG drawn smaller than asked), and the
// helper's peak memory for the benchmark.
struct TLayoutReport {
    QString note;
    qint64 peakKiB = 0;
};

// The rendered diagram (TDiagramFormat::Dot returns the text itself as UTF-8). `cancelled` is
// asked about every 50 ms while the helper works. Throws ZorlinError with a message for the user
// when the text cannot be laid out, TLayoutCancelled on a cancel.
QByteArray RenderDiagram(const QString& dot, TDiagramFormat format, const std::function<bool()>& cancelled = {},
                         TLayoutReport* report = nullptr);

// Graphviz's version, for the benchmark's heading.
QString GraphvizVersion();

// The helper's own work, in its process: lays out `dot` and renders it. Throws ZorlinError.
QByteArray LayOutInThisProcess(const QByteArray& dot, TDiagramFormat format, QString* note);
// The helper's main(): FORMAT ("svg" or "png") and the parent's process id as arguments, DOT on
// stdin, the picture on stdout, the tagged messages that RenderDiagram reads on stderr.
int LayoutHelperMain(int argc, char** argv);
