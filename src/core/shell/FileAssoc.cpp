/*
 * Writes a file-type association through a TRegistryLayer and decides whether the program should
 * do so at start. The four-argument RegisterFileType derives the extension key, a class named
 * "<ext>File" and its open command and icon. It writes the class-root keys before the per-user
 * FileExts keys, then drops and rewrites UserChoice, and notifies the shell last, so a layer that
 * acts on the notification sees every value. The three-argument form only supplies the platform's
 * layer.
 */
#include "shell/FileAssoc.h"

#include "text/ZorlinError.h"

void RegisterFileType(const QString& ext, const QString& description, const QString& exeName, TRegistryLayer& registry)
{
    const QString extKey = u'.' + ext;
    const QString className = ext + QStringLiteral("File");
    const QString userKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\") + extKey;
    const QString userChoiceKey = userKey + QStringLiteral("\\UserChoice");
    const QString progId = QStringLiteral("Progid");

    // Both the program and the file are quoted so that blanks in either survive the shell.
    const QString openCommand = u'"' + exeName + QStringLiteral("\" \"%1\"");
    // The ",0" picks the first icon resource in the executable.
    const QString icon = u'"' + exeName + QStringLiteral("\",0");

    registry.WriteString(TRegRoot::ClassesRoot, extKey, {}, className);
    registry.WriteString(TRegRoot::ClassesRoot, className, {}, description);
    registry.WriteString(TRegRoot::ClassesRoot, className + QStringLiteral("\\shell\\open\\command"), {}, openCommand);
    registry.WriteString(TRegRoot::ClassesRoot, className + QStringLiteral("\\DefaultIcon"), {}, icon);
    registry.WriteString(TRegRoot::CurrentUser, userKey, progId, className);
    // A choice the user made for another program would win over ours; there may be none to drop.
    registry.DeleteKey(TRegRoot::CurrentUser, userChoiceKey);
    registry.WriteString(TRegRoot::CurrentUser, userChoiceKey, progId, className);
    registry.NotifyAssocChanged();
}

void RegisterFileType(const QString& ext, const QString& description, const QString& exeName)
{
    const std::unique_ptr<TRegistryLayer> registry = NewPlatformRegistry();
    RegisterFileType(ext, description, exeName, *registry);
}

bool FileAssociationWanted(const QString& platformName)
{
    const QByteArray forced = qgetenv("ZORLIN_NO_FILE_ASSOC");
    // Any non-empty value other than exactly "0", "1" included, turns the association off.
    if (!forced.isEmpty())
        return forced == "0";
    return platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal");
}

