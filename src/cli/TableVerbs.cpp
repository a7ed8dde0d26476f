// tables / columns / remark / class: what the main window lists, shows in its grid, saves from
// its remark dialog and writes as the table-as-class text.
#include "CliCommon.h"
#include "Verbs.h"
#include "codegen/TableAsClass.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "text/Text.h"
#include "store/WindowRules.h"

#include <QStringList>

int VerbTables(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("search")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    TDM dm;
    CliOpenCommentFile(dm, a.positional.constFirst());
    QString search;
    if (a.has(QStringLiteral("search"))) {
        // The window searches only in a file that names its database.
        TDbInfo info;
        dm.ReadDbInfo(info);
        if (info.FormDB.isEmpty())
            throw CliFailure(QStringLiteral("请先新建或打开一个注释文件."));
        search = TrimBlanks(a.value(QStringLiteral("search")));
    }
    const QList<TTableInfo> tables = dm.ListTables(search);
    for (const TTableInfo& table : tables)
        cliOut() << CliCell(table.TableName) << '\t' << CliCell(table.TableComment) << '\n';
    cliOut() << TableCountText(tables.size()) << '\n';
    return ExitOk;
}

int VerbColumns(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {});
    if (a.positional.size() != 2)
        throw CliUsageError(QStringLiteral("expected FILE and TABLE"));
    TDM dm;
    CliOpenCommentFile(dm, a.positional.at(0));
    CliOpenTableFields(dm, a.positional.at(0), a.positional.at(1));
    TFieldQuery& query = *dm.qryForField();
    const auto& columns = FieldGridColumns();
    for (int row = 0; row < query.RecordCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < columns.size(); ++c)
            if (!columns.at(c).hidden)
                cells << CliCell(FieldGridCellText(query, row, c));
        cliOut() << cells.join(u'\t') << '\n';
    }
    return ExitOk;
}

int VerbRemark(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("table")});
    if (a.positional.size() != 2)
        throw CliUsageError(QStringLiteral("expected FILE and TEXT"));
    TDM dm;
    CliOpenCommentFile(dm, a.positional.at(0));
    const QString text = a.positional.at(1);
    if (a.has(QStringLiteral("table"))) {
        // The dialog opens on listed tables only; a mistyped name must not become a new row.
        const QString table = a.value(QStringLiteral("table"));
        TTableInfo info;
        dm.ReadTableInfo(table, info);
        if (info.TableName.isEmpty())
            throw CliFailure(QStringLiteral("%1: no such table").arg(table));
    }
    // A file that cannot take the write is named with the reason in words, SQLite's text after it.
    try {
        if (a.has(QStringLiteral("table"))) {
            SaveTableRemark(dm, a.value(QStringLiteral("table")), text);
        } else {
            TDbInfo info;
            dm.ReadDbInfo(info);
            SaveDbRemark(dm, info.FormDB, text);
        }
    } catch (const ZorlinError& e) {
        throw CliFailure(QStringLiteral("%1 (%2)").arg(WriteFailureText(a.positional.at(0), e), e.text()));
    }
    return ExitOk;
}

int VerbClass(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {});
    if (a.positional.size() != 2)
        throw CliUsageError(QStringLiteral("expected FILE and TABLE"));
    TDM dm;
    CliOpenCommentFile(dm, a.positional.at(0));
    const QString table = a.positional.at(1);
    CliOpenTableFields(dm, a.positional.at(0), table);
    cliOut() << MakeTableAsClass(table, *dm.qryForField());
    return ExitOk;
}
