#include "GraphvizLayout.h"

#include "relations/DiagramDot.h"
#include "text/ZorlinError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/types.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace {
// Cairo refuses bitmaps beyond 32767 pixels a side and would need gigabytes well before that; a
// larger picture is drawn at a lower resolution and the user told so.
constexpr double kPngMaxSide = 16000;
constexpr double kPngMaxPixels = 120e6;
constexpr double kPngDpi = 96;

// What the helper tells its parent on stderr, one line each: "error<TAB>text", "note<TAB>text",
// "peak<TAB>KiB". Anything else there is Graphviz's own chatter and goes nowhere.
constexpr char kErrorTag[] = "error\t";
constexpr char kNoteTag[] = "note\t";
constexpr char kPeakTag[] = "peak\t";

QString& errors()
{
    static QString text;
    return text;
}

int collectError(char* message)
{
    // Graphviz writes "Error: " in front of the text and continues a message over several calls.
    QString line = QString::fromUtf8(message).trimmed();
    if (line.startsWith(QLatin1String("Error:")))
        line = line.mid(6).trimmed();
    if (!line.isEmpty())
        errors() += line + u' ';
    return 0;
}

GVC_t* context()
{
    static GVC_t* gvc = [] {
        agseterr(AGERR);  // warnings (a missing font, a port name) are no failure
        agseterrf(collectError);
        return gvContext();
    }();
    return gvc;
}

class TGraph {
public:
    explicit TGraph(Agraph_t* g) : m_g(g) {}
    ~TGraph()
    {
        if (m_laidOut)
            gvFreeLayout(context(), m_g);
        if (m_g)
            agclose(m_g);
    }
    TGraph(const TGraph&) = delete;
    TGraph& operator=(const TGraph&) = delete;
    Agraph_t* get() const { return m_g; }
    void laidOut() { m_laidOut = true; }

private:
    Agraph_t* m_g;
    bool m_laidOut = false;
};

[[noreturn]] void fail(const char* what)
{
    const QString detail = errors().trimmed();
    throw ZorlinError(detail.isEmpty() ? QString::fromUtf8(what) : QStringLiteral("%1 (%2)").arg(QString::fromUtf8(what), detail));
}

QString helperPath()
{
    // Installed beside the programs; tests and benchmarks find it in the build tree.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/zorlin-layout");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(ZORLIN_LAYOUT_BUILD_PATH);
}

void startHelper(QProcess& p, TDiagramFormat format)
{
    p.setProgram(helperPath());
    p.setArguments({format == TDiagramFormat::Png ? QStringLiteral("png") : QStringLiteral("svg"),
                    QString::number(::getpid())});
    p.start(QIODevice::ReadWrite);
}

// The helper's answer turned into the bytes, or a ZorlinError in the program's words.
QByteArray resultOf(QProcess& p, const QByteArray& output, const QByteArray& messages, TLayoutReport* report)
{
    QString error;
    for (const QByteArray& line : messages.split('\n')) {
        if (line.startsWith(kErrorTag))
            error = QString::fromUtf8(line.mid(int(sizeof kErrorTag) - 1));
        else if (line.startsWith(kNoteTag) && report)
            report->note = QString::fromUtf8(line.mid(int(sizeof kNoteTag) - 1));
        else if (line.startsWith(kPeakTag) && report)
            report->peakKiB = line.mid(int(sizeof kPeakTag) - 1).toLongLong();
    }
    if (p.error() == QProcess::FailedToStart)
        throw ZorlinError(QStringLiteral("cannot start the layout helper %1: %2").arg(p.program(), p.errorString()));
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return output;
    if (!error.isEmpty())
        throw ZorlinError(error);
    // Graphviz gives up on memory by aborting, and the helper's memory is capped.
    throw ZorlinError(QStringLiteral("Graphviz stopped while laying out the diagram (out of memory?); "
                                     "draw one table's neighbourhood or the overview instead"));
}
} // namespace

QByteArray LayOutInThisProcess(const QByteArray& dot, TDiagramFormat format, QString* note)
{
    GVC_t* gvc = context();
    errors().clear();
    TGraph g(agmemread(dot.constData()));
    if (!g.get())
        fail("Graphviz could not read the diagram");
    if (gvLayout(gvc, g.get(), "dot") != 0)
        fail("Graphviz could not lay out the diagram");
    g.laidOut();
    // Graphviz draws on after a label it cannot read, with the node's name instead; that is a
    // diagram missing its columns, so it counts as a failure.
    if (!errors().trimmed().isEmpty())
        fail("Graphviz could not lay out the diagram");
    if (format == TDiagramFormat::Png) {
        const boxf bb = GD_bb(g.get());
        const double w = (bb.UR.x - bb.LL.x) / 72 * kPngDpi, h = (bb.UR.y - bb.LL.y) / 72 * kPngDpi;
        const double scale = std::min({1.0, kPngMaxSide / std::max({w, h, 1.0}), std::sqrt(kPngMaxPixels / std::max(w * h, 1.0))});
        if (scale < 1) {
            GD_drawing(g.get())->dpi = kPngDpi * scale;
            if (note)
                *note = QStringLiteral("the PNG is drawn at %1 %% of its size to stay within %2 x %2 pixels; an SVG keeps every detail")
                            .arg(std::max(1, int(scale * 100)))
                            .arg(int(kPngMaxSide));
        }
    }
    char* data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(gvc, g.get(), format == TDiagramFormat::Png ? "png" : "svg", &data, &length) != 0 || !data)
        fail("Graphviz could not render the diagram");
    QByteArray out(data, qsizetype(length));
    gvFreeRenderData(data);
    return out;
}

QByteArray RenderDiagram(const QString& dot, TDiagramFormat format, const std::function<bool()>& cancelled,
                         TLayoutReport* report)
{
    if (format == TDiagramFormat::Dot)
        return dot.toUtf8();
    QProcess p;
    startHelper(p, format);
    if (p.waitForStarted()) {
        p.write(dot.toUtf8());
        p.closeWriteChannel();
    }
    QByteArray output;
    while (p.state() != QProcess::NotRunning) {
        p.waitForFinished(50);
        output += p.readAllStandardOutput();
        if (p.state() != QProcess::NotRunning && cancelled && cancelled()) {
            p.kill();
            p.waitForFinished();
            throw TLayoutCancelled{};
        }
    }
    output += p.readAllStandardOutput();
    return resultOf(p, output, p.readAllStandardError(), report);
}

QString GraphvizVersion() { return QString::fromUtf8(gvcVersion(context())); }
