// The relationship diagram of a large comment file: one table's neighbourhood (what the window
// shows on "关系图") and the whole database, each from reading the file to the SVG, beside the
// floor: Graphviz's own `dot -Tsvg` on the same DOT text. One run; nothing is asserted.
//   bench_relations [--tables N] [--relations R] [--columns-per-table M] [--skip-whole]
#include "BenchSupport.h"
#include "GraphvizLayout.h"
#include "relations/DiagramDot.h"
#include "relations/Neighbourhood.h"
#include "relations/Relations.h"
#include "store/CommentFileDb.h"
#include "store/SqlKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <ctime>

namespace {
QString tableName(int i) { return QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')); }

// Tables t0001… with an id key and plain columns, and `relations` declared keys: key k starts at
// column ref_k of table k mod N and points at the id of a table spread over the file.
void makeFile(QSqlDatabase db, int tables, int relations, int columns)
{
    QSqlQuery q(db);
    for (const char* create : {kDbInfoCreateSql, kTableInfoCreateSql, kFieldInfoCreateSql})
        SqlExec(q, QString::fromUtf8(create));
    TSqlTransaction tx(db);
    SqlExec(q, QStringLiteral("with recursive t(i) as (select 1 union all select i + 1 from t where i < %1) "
                              "insert into TableInfo (TableName, TableComment) select printf('t%04d', i), '第' || i || '号表' from t")
                   .arg(tables));
    SqlExec(q, QStringLiteral("with recursive t(i) as (select 1 union all select i + 1 from t where i < %1), "
                              "c(j) as (select 1 union all select j + 1 from c where j < %2) "
                              "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, IsPK) "
                              "select printf('t%04d', i), j, case j when 1 then 'id' else printf('col%02d', j) end, 'int(11)', "
                              "case j when 1 then '√' else '' end from t, c order by i, j")
                   .arg(tables)
                   .arg(columns));
    QList<TRelation> declared;
    SqlPrepare(q, QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, IsPK) values (:t, :o, :c, 'int(11)', '')"));
    for (int k = 0; k < relations; ++k) {
        TRelation r;
        r.TableName = tableName(k % tables + 1);
        r.ConstraintName = QStringLiteral("fk_%1").arg(k);
        r.FieldNames = {QStringLiteral("ref_%1").arg(k)};
        r.RefTableName = tableName(int((qint64(k) * 7919 + 13) % tables) + 1);
        r.RefFieldNames = {QStringLiteral("id")};
        declared << r;
        q.bindValue(QStringLiteral(":t"), r.TableName);
        q.bindValue(QStringLiteral(":o"), columns + 1 + k / tables);
        q.bindValue(QStringLiteral(":c"), r.FieldNames.constFirst());
        SqlExec(q);
    }
    tx.Commit();
    ReplaceDeclaredRelations(db, declared);
}

struct Timed {
    double ms = 0;
    double cpuMs = 0;          // this process's CPU time for it, the layout helper's not included
    qsizetype boxes = 0;
    qsizetype edges = 0;
    double peakMiB = 0;        // this process, from the start of the benchmark
    double layoutPeakMiB = 0;  // the layout helper of this diagram
};

double ownPeakMiB()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

double ownCpuMs()
{
    timespec ts = {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000 + double(ts.tv_nsec) / 1e6;
}

Timed drawn(QSqlDatabase db, const QString& focus, const QString& dotPath)
{
    QElapsedTimer t;
    t.start();
    const double cpuBefore = ownCpuMs();
    QList<double> steps;  // ms at the end of each step
    const auto step = [&] { steps << double(t.nsecsElapsed()) / 1e6; };
    const TRelationsView model = ReadDiagramModel(db, focus, 1);
    step();
    TDiagramSpec spec = BuildDiagramSpec(model.Schema, model.Relations, focus, 1);
    // As the CLI and the window draw it: a large whole database as the overview.
    spec.Compact = DiagramWantsOverview(spec);
    const QString dot = DiagramDot(spec);
    step();
    TLayoutReport layout;
    const QByteArray svg = RenderDiagram(dot, TDiagramFormat::Svg, {}, &layout);
    step();
    Timed out{double(t.nsecsElapsed()) / 1e6, ownCpuMs() - cpuBefore, spec.Boxes.size(), spec.Relations.size(), ownPeakMiB(),
              double(layout.peakKiB) / 1024};
    std::printf("%-26s steps: read the tables and relations %.1f ms, spec and DOT %.1f ms, layout %.1f ms\n", "", steps.at(0),
                steps.at(1) - steps.at(0), steps.at(2) - steps.at(1));
    QFile f(dotPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(dot.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(dotPath));
    return out;
}

void report(const char* what, const Timed& ours, const QString& dotPath, const char* goal)
{
    const Measure floor = runMeasured({QStringLiteral("dot"), QStringLiteral("-Tsvg"), dotPath, QStringLiteral("-o"), QStringLiteral("/dev/null")});
    std::printf("%-26s %6lld boxes %6lld edges   zorlin %9.1f ms   dot -Tsvg %9.1f ms   ratio %5.2f   goal %s\n", what,
                qlonglong(ours.boxes), qlonglong(ours.edges), ours.ms, floor.seconds * 1000,
                floor.seconds > 0 ? ours.ms / (floor.seconds * 1000) : 0.0, goal);
    std::printf("%-26s CPU of the program %.1f ms (the layout helper's not counted)\n", "", ours.cpuMs);
    std::printf("%-26s peak memory: program %.0f MiB, layout helper %.0f MiB, dot -Tsvg %.0f MiB\n", "", ours.peakMiB,
                ours.layoutPeakMiB, floor.peakMiB);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int tables = 1000, relations = 1500, columns = 8;
    bool whole = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        const int value = i + 1 < args.size() ? args.at(i + 1).toInt() : 0;
        if (a == u"--tables" && value > 0) {
            tables = value;
            ++i;
        } else if (a == u"--relations" && value >= 0) {
            relations = value;
            ++i;
        } else if (a == u"--columns-per-table" && value > 0) {
            columns = value;
            ++i;
        } else if (a == u"--skip-whole") {
            whole = false;
        } else {
            std::fprintf(stderr, "usage: bench_relations [--tables N] [--relations R] [--columns-per-table M] [--skip-whole]\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.zlnx"));
    // Filled on a plain connection: the program's own connections refuse the generating
    // statements (recursive queries, printf) that a comment file never needs.
    {
        QSqlDatabase fill = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_fill"));
        fill.setDatabaseName(file);
        if (!fill.open())
            qFatal("cannot create %s", qPrintable(file));
        makeFile(fill, tables, relations, columns);
        fill.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_fill"));
    const QString conn = QStringLiteral("bench");
    if (!OpenCommentFileConnection(conn, file))
        qFatal("cannot open %s", qPrintable(file));
    {
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        std::printf("relations: %d tables x %d columns, %d declared relations; Graphviz %s\n", tables, columns, relations,
                    qPrintable(GraphvizVersion()));
        const QString focus = tableName(tables / 2);
        report("a table's neighbourhood", drawn(db, focus, dir.filePath(QStringLiteral("one.dot"))), dir.filePath(QStringLiteral("one.dot")),
               "< 500 ms");
        if (whole)
            report("the whole database", drawn(db, {}, dir.filePath(QStringLiteral("all.dot"))), dir.filePath(QStringLiteral("all.dot")),
                   "in the background, cancellable");
    }
    QSqlDatabase::removeDatabase(conn);
    return 0;
}
