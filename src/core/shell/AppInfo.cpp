/*
 * Sets up process-wide behaviour at start and finds the program's own data files. PrepareProcess
 * records the name that prefixes stderr messages and sends Qt's message output through a filter
 * that passes only critical and fatal messages unless ZORLIN_DEBUG is set. It also ignores SIGXFSZ
 * where the platform defines it. AppInfo hands out one lazily built TAppInfo, whose folder is
 * fixed at construction and prefixes each data file name. ClearTempFiles sweeps "~fs*" entries out
 * of the system temp folder.
 */
#include "shell/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

const QString kAppVersion = QStringLiteral(ZORLIN_VERSION);
const QString kAppTitle = QStringLiteral("ZorlinV" ZORLIN_VERSION " For MySql");

namespace {
const char* g_program = "zorlin";

void programMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // The variable is read once, on the first message; setting or clearing it later has no effect.
    static const bool everything = qEnvironmentVariableIsSet("ZORLIN_DEBUG");
    if (!everything && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s: %s\n", g_program, text.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

void PrepareProcess(const char* program)
{
    g_program = program;
    qInstallMessageHandler(programMessages);
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

TAppInfo::TAppInfo()
{
    QString dir = qEnvironmentVariable("ZORLIN_APP_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QDir::currentPath();
    // The path is made absolute and ends in '/', so the file getters can simply append a name.
    m_path = QDir(dir).absolutePath();
    if (!m_path.endsWith(u'/'))
        m_path += u'/';
}

QString TAppInfo::AppPath() const { return m_path; }
QString TAppInfo::DbSourcesFile() const { return m_path + QStringLiteral("DbSources.xml"); }
QString TAppInfo::FileListFile() const { return m_path + QStringLiteral("FileList.ini"); }
QString TAppInfo::DbTreeFile() const { return m_path + QStringLiteral("dbtree.ini"); }

TAppInfo& AppInfo()
{
    static TAppInfo info;
    return info;
}

void ClearTempFiles()
{
    const QDir temp(QDir::tempPath());
    const QFileInfoList entries = temp.entryInfoList({QStringLiteral("~fs*")},
                                                     QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        // Real folders are kept, but a symlink to a folder is removed like a file, which deletes
        // only the link.
        if (fi.isDir() && !fi.isSymLink())
            continue;
        QFile::remove(fi.absoluteFilePath());
    }
}
