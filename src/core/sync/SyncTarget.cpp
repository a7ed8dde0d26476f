/*
 * Reads what a comment file records about its database, decides which recorded database a run
 * would replace, and chooses the profile a file's synchronisation starts on. The last profile used
 * for each file is kept in the program's layout file. ReadSyncTarget(path) first checks the file's
 * tables on a store of its own, then reads through the TDM overload.
 */
#include "sync/SyncTarget.h"

#include "shell/AppInfo.h"
#include "store/CommentFileDb.h"
#include "store/DM.h"

#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {
const QString kLastProfileGroup = QStringLiteral("SyncProfile");

// One key per file: the absolute path with the characters QSettings reads as group separators
// encoded.
QString fileKey(const QString& filePath)
{
    const QFileInfo fi(filePath);
    // A file that does not exist has no canonical path, so its absolute path forms the key; links
    // to one file share one key.
    const QString canonical = fi.canonicalFilePath();
    return kLastProfileGroup + u'/'
        + QString::fromLatin1(QUrl::toPercentEncoding(canonical.isEmpty() ? fi.absoluteFilePath() : canonical));
}
} // namespace

TSyncTarget ReadSyncTarget(TDM& dm)
{
    TDbInfo info;
    dm.ReadDbInfo(info);
    return {dm.FilePath(), info.FormDB, dm.CountTables()};
}

TSyncTarget ReadSyncTarget(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {path, {}, 0};
    TDM dm;
    if (!dm.ConnectFile(path))
        throw ZorlinError(QStringLiteral("%1: %2").arg(path, dm.LastError()));
    QSqlDatabase db = dm.Database();
    const QStringList tables = ListCommentFileTables(db);
    // A file lacking either table, compared without case, gives an empty target rather than an
    // error.
    for (const char* name : {"DbInfo", "TableInfo"})
        if (!tables.contains(QLatin1String(name), Qt::CaseInsensitive))
            return {path, {}, 0};
    return ReadSyncTarget(dm);
}

QString ReplacedDatabase(const TSyncTarget& target, const QString& dbName)
{
    // Without a database name the run refuses by itself, with its own reason.
    if (target.tables == 0 || target.database.isEmpty() || dbName.trimmed().isEmpty() || target.database == dbName)
        return {};
    return target.database;
}

QString ReplaceDatabaseQuestion(const QString& fileDatabase, const QString& dbName)
{
    return QStringLiteral("注释文件记录的是数据库 [%1]，当前连接的是数据库 [%2]。确定要用 [%2] 同步吗?").arg(fileDatabase, dbName);
}

qsizetype PreselectedProfile(const TProfileList& profiles, const QString& fileDatabase, const QString& lastAlias)
{
    qsizetype sameDatabase = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const TDBConfigForXML& p = profiles.at(i);
        const bool isLast = !lastAlias.isEmpty() && p.Alias == lastAlias;
        // A profile matching both the database and the last alias returns at once; otherwise the
        // first same-database profile beats the first last-alias one.
        if (!fileDatabase.isEmpty() && p.DBName == fileDatabase) {
            if (isLast)
                return i;
            if (sameDatabase < 0)
                sameDatabase = i;
        }
        if (isLast && last < 0)
            last = i;
    }
    if (sameDatabase >= 0)
        return sameDatabase;
    if (last >= 0)
        return last;
    return profiles.isEmpty() ? -1 : 0;
}

QString LastSyncProfile(const QString& filePath)
{
    return QSettings(AppInfo().DbTreeFile(), QSettings::IniFormat).value(fileKey(filePath)).toString();
}

void RememberSyncProfile(const QString& filePath, const QString& alias)
{
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    // QSettings writes the value out by the time ini is destroyed.
    ini.setValue(fileKey(filePath), alias);
}
