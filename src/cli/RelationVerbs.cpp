// relations and diagram: the links between the tables of a comment file, listed, managed and drawn.
#include "CliCommon.h"
#include "GraphvizLayout.h"
#include "Verbs.h"
#include "relations/DiagramDot.h"
#include "relations/Neighbourhood.h"
#include "relations/RelationInference.h"
#include "relations/Relations.h"
#include "shell/OutputFile.h"
#include "store/DM.h"

#include <QMap>
#include <QSqlDatabase>

#include <csignal>

namespace {

// Written only by the handler and polled through Interrupted(); volatile sig_atomic_t is what a
// signal handler may set.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onDiagramSigint(int) { g_interrupted = 1; }

// Ctrl-C while the diagram is read or laid out: the layout helper is killed and nothing is
// written. The handler resets itself, so a second Ctrl-C ends the program the ordinary way. Set
// up explicitly because a shell starts a background job with SIGINT ignored.
class TSigintWatch {
public:
    // Clears any earlier interruption and saves the previous action in m_old so that the
    // destructor can restore it. SA_RESTART lets interrupted system calls continue; SA_RESETHAND
    // restores the default after the first delivery.
    TSigintWatch()
    {
        g_interrupted = 0;
        struct sigaction sa = {};
        sa.sa_handler = onDiagramSigint;
        sa.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &m_old);
    }
    ~TSigintWatch() { ::sigaction(SIGINT, &m_old, nullptr); }
    TSigintWatch(const TSigintWatch&) = delete;
    TSigintWatch& operator=(const TSigintWatch&) = delete;
    static bool Interrupted() { return g_interrupted != 0; }

private:
    struct sigaction m_old = {};
};

// Joins the formatted names with commas, for example {"a","b"} becomes "a,b".
QString commaList(const QStringList& names)
{
    QStringList cells;
    for (const QString& n : names)
        cells << CliCell(n);
    return cells.join(u',');
}
} // namespace

int VerbRelations(const QStringList& argv)
{
    // FILE alone lists the links. FILE ACTION TABLE COLUMN REF_TABLE REF_COLUMN changes one link.
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("table")}, {QStringLiteral("rejected"), QStringLiteral("explain")});
    if (a.positional.isEmpty())
        throw CliUsageError(QStringLiteral("expected FILE"));
    const QString path = a.positional.constFirst();
    // value(1) gives an empty string when only FILE is given, and the empty action selects
    // listing.
    const QString action = a.positional.value(1);
    static const QStringList actions{QStringLiteral("add"), QStringLiteral("remove"), QStringLiteral("reject"), QStringLiteral("unreject")};
    if (!action.isEmpty() && !actions.contains(action))
        throw CliUsageError(QStringLiteral("unknown action '%1' (add, remove, reject or unreject)").arg(action));
    const bool listOptions = a.has(QStringLiteral("table")) || a.flags.contains(QStringLiteral("rejected")) ||
                             a.flags.contains(QStringLiteral("explain"));
    // An action needs exactly six positionals and refuses the listing options.
    if (!action.isEmpty() && (a.positional.size() != 6 || listOptions))
        throw CliUsageError(QStringLiteral("%1 takes TABLE COLUMN REF_TABLE REF_COLUMN").arg(action));
    if (action.isEmpty() && a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));

    TDM dm;
    CliOpenCommentFile(dm, path);
    QSqlDatabase db = dm.Database();
    if (!action.isEmpty()) {
        // p holds TABLE, COLUMN, REF_TABLE and REF_COLUMN in that order.
        const QStringList p = a.positional.mid(2);
        if (action == u"add")
            AddUserRelation(db, p.at(0), p.at(1), p.at(2), p.at(3));
        else if (action == u"remove")
            RemoveUserRelation(db, p.at(0), p.at(1), p.at(2), p.at(3));
        else if (action == u"reject")
            RejectInferredRelation(db, p.at(0), p.at(1), p.at(2), p.at(3));
        else
            UnrejectRelation(db, p.at(0), p.at(1), p.at(2), p.at(3));
        return ExitOk;
    }
    const TSchemaModel schema = ReadSchemaModel(db);
    const bool rejected = a.flags.contains(QStringLiteral("rejected"));
    // --rejected lists the stored rejections instead of the current relations. --table then
    // narrows either list through RelationsOfTable, once the table is known to exist.
    QList<TRelation> relations = rejected ? ReadRejectedRelations(db) : ReadRelations(db, schema);
    if (a.has(QStringLiteral("table"))) {
        const QString table = a.value(QStringLiteral("table"));
        if (!schema.Find(table))
            throw CliFailure(QStringLiteral("%1: no table named '%2'").arg(path, table));
        relations = RelationsOfTable(relations, table);
    }
    // A rejected link is explained by the rule that would infer it now ("none" when no rule does).
    QHash<QString, QString> wouldInfer;
    // Inference is re-run over the stored relations. Keys join the table, the field names and the
    // referenced table title with NUL separators so that the names cannot run together, for
    // example "orders\0customer_id\0customers"; referenced columns are not part of the key.
    if (rejected && a.flags.contains(QStringLiteral("explain")))
        for (const TRelation& r : InferRelations(schema, ReadStoredRelations(db)))
            wouldInfer.insert(r.TableName + QChar(0) + r.FieldNames.join(u',') + QChar(0) + r.RefTableTitle(), r.Rule);
    for (const TRelation& r : relations) {
        cliOut() << CliCell(r.TableName) << '\t' << commaList(r.FieldNames) << '\t' << CliCell(r.RefTableTitle()) << '\t'
                 << commaList(r.RefFieldNames) << '\t' << RelationKindText(r.Kind);
        if (a.flags.contains(QStringLiteral("explain"))) {
            // An inferred link prints its rule and any other kind prints its kind text. A rejected
            // link is replaced by the matching rule from wouldInfer, or "none".
            QString why = r.Kind == TRelationKind::Inferred ? r.Rule : RelationKindText(r.Kind);
            if (r.Kind == TRelationKind::Rejected)
                why = wouldInfer.value(r.TableName + QChar(0) + r.FieldNames.join(u',') + QChar(0) + r.RefTableTitle(),
                                       QStringLiteral("none"));
            cliOut() << '\t' << why;
        }
        cliOut() << '\n';
    }
    return ExitOk;
}

int VerbDiagram(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("table"), QStringLiteral("depth"), QStringLiteral("output"), QStringLiteral("group")},
                                   {QStringLiteral("no-inferred"), QStringLiteral("compact"), QStringLiteral("columns")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    const QString output = a.value(QStringLiteral("output"));
    if (output.isEmpty())
        throw CliUsageError(QStringLiteral("--output OUT is required"));
    // "-" means standard output and is always SVG; otherwise the extension picks the format.
    const TDiagramFormat format = output == u"-" ? TDiagramFormat::Svg : DiagramFormatForPath(output);
    if (format == TDiagramFormat::Unknown)
        throw CliUsageError(QStringLiteral("the output's extension chooses the format: .svg, .png or .dot"));
    const QString table = a.value(QStringLiteral("table"));
    if (a.has(QStringLiteral("table")) && table.isEmpty())
        throw CliUsageError(QStringLiteral("--table needs a table name"));
    // depth defaults to 1. An explicit depth needs --table and must lie in 0 to 99.
    int depth = 1;
    if (a.has(QStringLiteral("depth"))) {
        if (table.isEmpty())
            throw CliUsageError(QStringLiteral("--depth needs --table"));
        bool ok = false;
        depth = a.value(QStringLiteral("depth")).toInt(&ok);
        if (!ok || depth < 0 || depth > 99)
            throw CliUsageError(QStringLiteral("--depth needs a number from 0 to 99"));
    }

    const QString group = a.value(QStringLiteral("group"), QStringLiteral("prefix"));
    if (group != u"prefix" && group != u"none")
        throw CliUsageError(QStringLiteral("--group takes prefix or none"));
    if (a.flags.contains(QStringLiteral("compact")) && a.flags.contains(QStringLiteral("columns")))
        throw CliUsageError(QStringLiteral("--compact and --columns exclude each other"));

    const QString path = a.positional.constFirst();
    // The output target check is skipped when writing to standard output.
    if (output != u"-")
        CheckOutputTarget(output, path);
    // Installed before the file is opened, so Ctrl-C is caught while the file is read, the spec
    // built and the layout run. The destructor restores the previous handler on every return or
    // throw.
    const TSigintWatch sigint;
    TDM dm;
    CliOpenCommentFile(dm, path);
    const TRelationsView model = ReadDiagramModel(dm.Database(), table, depth, !a.flags.contains(QStringLiteral("no-inferred")));
    if (!table.isEmpty() && !model.Schema.Find(table))
        throw CliFailure(QStringLiteral("%1: no table named '%2'").arg(path, table));
    TDiagramSpec spec = BuildDiagramSpec(model.Schema, model.Relations, table, depth);
    spec.Group = group == u"none" ? TDiagramGroup::None : TDiagramGroup::Prefix;
    spec.AreaNames = ReadSubjectAreaNames(dm.Database());
    spec.Compact = a.flags.contains(QStringLiteral("compact"));
    // Without --compact or --columns, a spec that DiagramWantsOverview judges too large is
    // switched to table names only, with a notice on stderr.
    if (!spec.Compact && !a.flags.contains(QStringLiteral("columns")) && DiagramWantsOverview(spec)) {
        spec.Compact = true;
        cliErr() << "zorlin-cli diagram: " << spec.Boxes.size()
                 << " tables: drawn as the overview of table names (--columns draws every column, --table NAME one table's neighbourhood)\n";
    }
    CheckDiagramSize(spec);
    const QString dot = DiagramDot(spec);
    QByteArray bytes;
    TLayoutReport report;
    try {
        // An interrupt that came during reading is caught here, before layout starts.
        // RenderDiagram polls Interrupted so it can also stop mid-layout.
        if (TSigintWatch::Interrupted())
            throw TLayoutCancelled{};
        bytes = RenderDiagram(dot, format, &TSigintWatch::Interrupted, &report);
    } catch (const TLayoutCancelled&) {
        cliErr() << "zorlin-cli diagram: cancelled; nothing was written\n";
        return ExitCancelled;
    }
    if (!report.note.isEmpty())
        cliErr() << "zorlin-cli diagram: " << report.note << '\n';
    // The file is written only after a complete render, so a cancelled run leaves no output.
    SaveOutputFile(output, bytes);
    return ExitOk;
}

int VerbAreas(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {});
    // FILE alone lists the areas; FILE PREFIX NAME names one area.
    if (a.positional.size() != 1 && a.positional.size() != 3)
        throw CliUsageError(QStringLiteral("expected FILE, or FILE PREFIX NAME"));
    TDM dm;
    CliOpenCommentFile(dm, a.positional.constFirst());
    QSqlDatabase db = dm.Database();
    if (a.positional.size() == 3) {
        NameSubjectArea(db, a.positional.at(1), a.positional.at(2));
        return ExitOk;
    }
    QMap<QString, int> tables;
    // Counts how often each prefix occurs in SubjectAreaPrefixes' result. QMap prints the prefixes
    // in sorted order, and a prefix without a name gets an empty third column.
    for (const QString& prefix : SubjectAreaPrefixes(ReadSchemaModel(db)))
        ++tables[prefix];
    const QHash<QString, QString> names = ReadSubjectAreaNames(db);
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        cliOut() << CliCell(it.key()) << '\t' << it.value() << '\t' << CliCell(names.value(it.key())) << '\n';
    return ExitOk;
}
