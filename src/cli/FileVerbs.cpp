// new / info: creating a comment file and reading its identity.
#include "CliCommon.h"
#include "Verbs.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"

#include <QFileInfo>

// --remark takes a value and --force is a bare flag; FILE is the only positional argument.
int VerbNew(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("remark")}, {QStringLiteral("force")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    const QString path = a.positional.constFirst();
    // With --force the existing file is replaced only by a complete new one.
    if (QFileInfo::exists(path) && !a.has(QStringLiteral("force")))
        throw CliFailure(QStringLiteral("%1: 文件已存在 (use --force to replace it)").arg(path));
    // info is handed to CreateCommentFile and is not read again here.
    TDM dm;
    TDbInfo info;
    const TFileOpResult r = CreateCommentFile(dm, path, a.value(QStringLiteral("remark")), info);
    // Any result other than Ok becomes a CliFailure that carries the path and FileOpMessage's text
    // for that result.
    if (r != TFileOpResult::Ok)
        throw CliFailure(QStringLiteral("%1: %2").arg(path, FileOpMessage(r)));
    return ExitOk;
}

int VerbInfo(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    TDM dm;
    // CliOpenCommentFile has to come first, because ReadDbInfo and CountTables both read the file
    // that dm has open.
    CliOpenCommentFile(dm, a.positional.constFirst());
    TDbInfo info;
    dm.ReadDbInfo(info);
    // Prints three lines: FormDB, the database comment, then the table count.
    cliOut() << CliCell(info.FormDB) << '\n' << CliCell(info.DBComment) << '\n' << dm.CountTables() << '\n';
    return ExitOk;
}
