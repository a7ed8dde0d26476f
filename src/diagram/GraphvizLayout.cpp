#include "GraphvizLayout.h"

#include "relations/DiagramDot.h"
#include "text/ZorlinError.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <mutex>

namespace {
std::mutex& layoutMutex()
{
    static std::mutex m;
    return m;
}

// Collected while the mutex is held; cgraph reports through a plain function pointer.
QString& errors()
{
    static QString text;
    return text;
}

int collectError(char* message)
{
    errors() += QString::fromUtf8(message).trimmed() + u'\n';
    return 0;
}

GVC_t* context()
{
    // One context for the process: loading the plugins again for every diagram would cost more
    // than laying out a table's neighbourhood.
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
    throw ZorlinError(detail.isEmpty() ? QString::fromUtf8(what) : QStringLiteral("%1: %2").arg(QString::fromUtf8(what), detail));
}
} // namespace

QByteArray RenderDiagram(const QString& dot, TDiagramFormat format)
{
    const QByteArray text = dot.toUtf8();
    if (format == TDiagramFormat::Dot)
        return text;
    const char* renderer = format == TDiagramFormat::Png ? "png" : "svg";
    std::lock_guard lock(layoutMutex());
    GVC_t* gvc = context();
    errors().clear();
    TGraph g(agmemread(text.constData()));
    if (!g.get())
        fail("Graphviz could not read the diagram");
    if (gvLayout(gvc, g.get(), "dot") != 0)
        fail("Graphviz could not lay out the diagram");
    g.laidOut();
    // Graphviz draws on after a label it cannot read, with the node's name instead; that is a
    // diagram missing its columns, so it counts as a failure.
    if (!errors().trimmed().isEmpty())
        fail("Graphviz could not lay out the diagram");
    char* data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(gvc, g.get(), renderer, &data, &length) != 0 || !data)
        fail("Graphviz could not render the diagram");
    QByteArray out(data, qsizetype(length));
    gvFreeRenderData(data);
    return out;
}

QString GraphvizVersion()
{
    std::lock_guard lock(layoutMutex());
    return QString::fromUtf8(gvcVersion(context()));
}
