// The association on freedesktop.org desktops (GNOME, KDE, Xfce, ...). The registry steps are kept
// in memory; when the shell is notified, what they say is written where the desktop looks for it:
//   HKCR\.ext = class, HKCR\class = description
//        → $XDG_DATA_HOME/mime/packages/<vendor>-<class>.xml, type application/x-<ext>, glob *.ext
//   HKCR\class\shell\open\command
//        → $XDG_DATA_HOME/applications/<vendor>-<class>.desktop, Exec = the command, %1 as %f
//   HKCU\...\FileExts\.ext Progid / ...\UserChoice Progid
//        → "Added Associations" / "Default Applications" of $XDG_CONFIG_HOME/mimeapps.list
// DefaultIcon has no counterpart (the icon is not inside a Linux program file) and is not used.
#include "shell/FileAssoc.h"

#include "shell/IniFile.h"
#include "shell/OutputFile.h"
#include "text/ZorlinError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

// Lower case, like every key keyId stores, so it can be joined with an extension to look up the
// per-user Progid.
const QString kFileExts = QStringLiteral("software\\microsoft\\windows\\currentversion\\explorer\\fileexts\\");

// Builds the map key from the root prefix plus the key in lower case, with trailing backslashes
// dropped, so "Software\X\" and "software\x" share one entry. Example: ClassesRoot with ".ZLNX"
// gives "hkcr:.zlnx".
QString keyId(TRegRoot root, const QString& key)
{
    QString k = key.toLower();
    while (k.endsWith(u'\\'))
        k.chop(1);
    return (root == TRegRoot::ClassesRoot ? QStringLiteral("hkcr:") : QStringLiteral("hkcu:")) + k;
}

// Escapes of a desktop entry's string values.
QString keyFileString(const QString& s)
{
    // For Exec this runs after execArgument, so that function's backslashes are doubled again.
    // Example: the argument a"b, quoted as "a\"b", is stored as "a\\"b".
    QString out;
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// One argument of an Exec line: quoted when it holds a character the desktop reserves; a literal
// '%' is doubled so that it is not read as a field code.
QString execArgument(const QString& arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString out = arg;
    if (arg.isEmpty() || std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return reserved.contains(c); })) {
        out.clear();
        for (const QChar c : arg) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                out += u'\\';
            out += c;
        }
        out = u'"' + out + u'"';
    }
    // The '%' doubling runs after quoting, on quoted and bare arguments alike, so 100% becomes
    // 100%%.
    return out.replace(u'%', QStringLiteral("%%"));
}

// Writes `content` unless the file holds it already; reports whether it wrote.
bool writeIfChanged(const QString& path, const QByteArray& content)
{
    // A missing or unreadable file counts as changed. The whole content is compared, so the file
    // is rewritten only when some byte differs.
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return false;
    // Closed before SaveOwnFile writes to the same path.
    current.close();
    const QString dir = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(dir))
        throw ZorlinError(QStringLiteral("无法创建文件夹 %1").arg(dir));
    SaveOwnFile(path, content);
    return true;
}

// Runs one of the desktop's cache tools on `dir` when it is installed.
void refresh(const QString& tool, const QString& dir)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, {dir});
    // Waits up to 120000 ms. On timeout the tool is killed and waited for, and the timeout is then
    // reported as a failure carrying whatever output the tool gave.
    const bool finished = p.waitForFinished(120000);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    // Channels are merged, so the message holds both stdout and stderr of the tool.
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw ZorlinError(QStringLiteral("%1 %2 失败: %3")
                              .arg(tool, dir, QString::fromLocal8Bit(p.readAll()).trimmed()));
}

} // namespace

TXdgRegistry::TXdgRegistry(const QString& dataHome, const QString& configHome)
    : m_dataHome(dataHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : dataHome),
      m_configHome(configHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : configHome)
{
}

void TXdgRegistry::WriteString(TRegRoot root, const QString& key, const QString& name, const QString& value)
{
    // Nothing reaches the disk here; values only pile up until NotifyAssocChanged. Names are
    // lower-cased, an empty name is the default value, and a repeated write replaces the earlier
    // one.
    m_keys[keyId(root, key)][name.toLower()] = value;
}

bool TXdgRegistry::DeleteKey(TRegRoot root, const QString& key)
{
    // Removes the key and every key below it. The id + '\\' prefix keeps ".zlnx" from also taking
    // ".zlnxold". Deleting a missing key removes nothing and returns false.
    const QString id = keyId(root, key);
    const qsizetype before = m_keys.size();
    m_keys.removeIf([&](const auto& it) { return it.key() == id || it.key().startsWith(id + u'\\'); });
    return m_keys.size() != before;
}

QString TXdgRegistry::value(TRegRoot root, const QString& key, const QString& name) const
{
    // A missing key or value yields an empty string, which callers treat as absent.
    return m_keys.value(keyId(root, key)).value(name.toLower());
}

// Example: "ZLNX" gives "application/x-zlnx".
QString TXdgRegistry::MimeTypeFor(const QString& ext) { return QStringLiteral("application/x-") + ext.toLower(); }

QString TXdgRegistry::ExecFromCommand(const QString& command)
{
    QStringList args;
    // Our own shape, "\"<program>\" \"%1\"", is taken apart exactly, as a Linux program path may
    // hold any character, double quotes included.
    static const QString ownTail = QStringLiteral("\" \"%1\"");
    // Example: "\"/opt/z app/zorlin\" \"%1\"" splits into /opt/z app/zorlin and %1 without
    // scanning, so any quotes inside the path stay part of it.
    if (command.size() > ownTail.size() && command.startsWith(u'"') && command.endsWith(ownTail)) {
        args = {command.mid(1, command.size() - 1 - ownTail.size()), QStringLiteral("%1")};
    } else {
        // Any other command gets a Windows-style split: quotes toggle quoting and are dropped, and
        // blanks outside quotes end an argument. An empty pair of quotes still yields an empty
        // argument because it sets `started`. Example: a "b c" "" gives a, b c and an empty one.
        QString current;
        bool quoted = false;
        bool started = false;
        for (const QChar c : command) {
            if (c == u'"') {
                quoted = !quoted;
                started = true;
            } else if ((c == u' ' || c == u'\t') && !quoted) {
                if (started)
                    args.append(current);
                current.clear();
                started = false;
            } else {
                current += c;
                started = true;
            }
        }
        if (started)
            args.append(current);
    }

    QStringList exec;
    for (const QString& arg : std::as_const(args))
        exec.append(arg == QLatin1String("%1") || arg.compare(QLatin1String("%L"), Qt::CaseInsensitive) == 0
                        ? QStringLiteral("%f")
                        : execArgument(arg));
    return exec.join(u' ');
}

void TXdgRegistry::NotifyAssocChanged()
{
    // class name → the extensions that name it
    QMap<QString, QStringList> classes;
    // Only direct extension keys count: "hkcr:.zlnx" qualifies, but "hkcr:.zlnx\\sub" and class
    // keys do not. mid(6) strips "hkcr:." to leave the bare extension, and several extensions
    // naming one class end up in one list.
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        const QString& id = it.key();
        if (!id.startsWith(QLatin1String("hkcr:.")) || id.contains(u'\\'))
            continue;
        const QString className = it.value().value(QString());
        if (!className.isEmpty())
            classes[className].append(id.mid(6));
    }
    bool mimeChanged = false;
    bool desktopChanged = false;
    // Each class writes its files and ORs into the two flags, so one refresh per cache covers all
    // classes.
    for (auto it = classes.cbegin(); it != classes.cend(); ++it)
        realise(it.key(), it.value(), mimeChanged, desktopChanged);
    // With no class mapped, no file was touched and neither tool runs.
    if (classes.isEmpty())
        return;

    const QString mimeDir = m_dataHome + QStringLiteral("/mime");
    // The mime database is rebuilt when a package changed or when it has never been built, which
    // the missing mime.cache shows.
    if (mimeChanged || !QFileInfo::exists(mimeDir + QStringLiteral("/mime.cache")))
        refresh(QStringLiteral("update-mime-database"), mimeDir);
    const QString appDir = m_dataHome + QStringLiteral("/applications");
    // Skipped when the applications folder does not exist, as when no class had an open command.
    // Otherwise it runs when an entry changed or the folder's cache is missing.
    if (QFileInfo::exists(appDir) && (desktopChanged || !QFileInfo::exists(appDir + QStringLiteral("/mimeinfo.cache"))))
        refresh(QStringLiteral("update-desktop-database"), appDir);
}

void TXdgRegistry::realise(const QString& className, const QStringList& exts, bool& mimeChanged, bool& desktopChanged)
{
    // Example: Vendor "zorlin" and class "zlnxFile" give the base "zorlin-zlnxfile", used for both
    // the package and the desktop entry.
    const QString base = Vendor + u'-' + className.toLower();
    QStringList mimeTypes;
    for (const QString& ext : exts)
        mimeTypes.append(MimeTypeFor(ext));

    QByteArray package;
    QXmlStreamWriter xml(&package);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    xml.writeStartElement(QStringLiteral("mime-info"));
    // One mime-type per extension, each with the class's description as comment and a "*.ext"
    // glob. The extension comes from a key id, so it is already lower case.
    for (const QString& ext : exts) {
        xml.writeStartElement(QStringLiteral("mime-type"));
        xml.writeAttribute(QStringLiteral("type"), MimeTypeFor(ext));
        xml.writeTextElement(QStringLiteral("comment"), value(TRegRoot::ClassesRoot, className, {}));
        xml.writeEmptyElement(QStringLiteral("glob"));
        xml.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + ext);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The package is written even when the class has no open command, so the type is still
    // declared.
    mimeChanged |= writeIfChanged(m_dataHome + QStringLiteral("/mime/packages/") + base + QStringLiteral(".xml"), package);

    const QString command = value(TRegRoot::ClassesRoot, className + QStringLiteral("\\shell\\open\\command"), {});
    // Without an open command there is no program to launch: no desktop entry is written and
    // mimeapps.list is left alone.
    if (command.isEmpty())
        return;
    const QString desktopId = base + QStringLiteral(".desktop");
    // NoDisplay keeps the entry out of application menus while it still serves as a handler for
    // its MimeType list.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Comment=%2\n"
                                         "Exec=%3\n"
                                         "MimeType=%4;\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n")
                              .arg(keyFileString(AppName), keyFileString(value(TRegRoot::ClassesRoot, className, {})),
                                   keyFileString(ExecFromCommand(command)), mimeTypes.join(u';'));
    desktopChanged |= writeIfChanged(m_dataHome + QStringLiteral("/applications/") + desktopId, entry.toUtf8());

    // A missing mimeapps.list loads as an empty TIniFile. Comparing the text before and after the
    // edits keeps an unchanged list from being rewritten.
    const QString listPath = m_configHome + QStringLiteral("/mimeapps.list");
    TIniFile list = TIniFile::Load(listPath);
    const QString before = list.ToText(QStringLiteral("\n"));
    for (const QString& ext : exts) {
        const QString mime = MimeTypeFor(ext);
        const QString userKey = kFileExts + u'.' + ext;
        // A FileExts Progid naming this class puts the entry at the front of "Added Associations",
        // moving it there if it is already listed, and keeps the other handlers after it. Example:
        // "other.desktop;" becomes "zorlin-zlnxfile.desktop;other.desktop;".
        if (value(TRegRoot::CurrentUser, userKey, QStringLiteral("Progid")).compare(className, Qt::CaseInsensitive) == 0) {
            const QString section = QStringLiteral("Added Associations");
            QStringList apps = list.ReadString(section, mime).split(u';', Qt::SkipEmptyParts);
            apps.removeAll(desktopId);
            apps.prepend(desktopId);
            list.WriteString(section, mime, apps.join(u';') + u';');
        }
        // A UserChoice naming this class replaces the whole Default Applications value for the
        // type.
        const QString choice = value(TRegRoot::CurrentUser, userKey + QStringLiteral("\\UserChoice"), QStringLiteral("Progid"));
        if (choice.compare(className, Qt::CaseInsensitive) == 0)
            list.WriteString(QStringLiteral("Default Applications"), mime, desktopId + u';');
    }
    const QString after = list.ToText(QStringLiteral("\n"));
    if (after != before)
        writeIfChanged(listPath, after.toUtf8());
}

std::unique_ptr<TRegistryLayer> NewPlatformRegistry() { return std::make_unique<TXdgRegistry>(); }
