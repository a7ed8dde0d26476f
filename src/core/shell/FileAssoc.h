#pragma once
// Associates a file extension with this program so that opening such a file in the desktop's file
// manager starts the program with the file's path as first argument.
//
// RegisterFileType runs the Windows registry steps against a small registry layer. On Windows the
// layer is the registry itself; elsewhere it is TXdgRegistry, which keeps the same keys in memory
// and, when the shell is told that associations changed, writes their freedesktop.org equivalent
// (a shared-mime-info type, a .desktop entry and the default-handler line of mimeapps.list).
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

enum class TRegRoot : quint32 { ClassesRoot = 0x80000000u, CurrentUser = 0x80000001u };

class TRegistryLayer {
public:
    virtual ~TRegistryLayer() = default;
    // Opens root\key (created when missing), writes one string value (an empty name is the key's
    // default value) and closes the key. Throws ZorlinError naming the value when it cannot.
    virtual void WriteString(TRegRoot root, const QString& key, const QString& name, const QString& value) = 0;
    // Deletes the key with all its subkeys; false when it could not (e.g. it does not exist).
    virtual bool DeleteKey(TRegRoot root, const QString& key) = 0;
    // Tells the shell that file associations changed. Throws ZorlinError when that fails.
    virtual void NotifyAssocChanged() = 0;
};

// Ext without the dot (e.g. "zlnx"); ExeName the program's full path. Throws the layer's error;
// the steps after a failing one do not run.
void RegisterFileType(const QString& ext, const QString& description, const QString& exeName, TRegistryLayer& registry);
// The same with the platform's layer.
void RegisterFileType(const QString& ext, const QString& description, const QString& exeName);
std::unique_ptr<TRegistryLayer> NewPlatformRegistry();

// Whether the program should write the association at start. ZORLIN_NO_FILE_ASSOC decides when it
// is set ("0" = yes, anything else = no); otherwise every real display platform does and the
// headless ones (offscreen, minimal, which tests and scripts use) do not.
bool FileAssociationWanted(const QString& platformName);

#ifndef Q_OS_WIN
class TXdgRegistry : public TRegistryLayer {
public:
    // Empty folders mean the user's: $XDG_DATA_HOME (~/.local/share) and $XDG_CONFIG_HOME (~/.config).
    explicit TXdgRegistry(const QString& dataHome = {}, const QString& configHome = {});

    QString Vendor = QStringLiteral("zorlin");  // prefix of the files we own
    QString AppName = QStringLiteral("Zorlin");

    void WriteString(TRegRoot root, const QString& key, const QString& name, const QString& value) override;
    bool DeleteKey(TRegRoot root, const QString& key) override;
    // Writes the files that differ from what is there, then runs update-mime-database and
    // update-desktop-database (when installed) on the folders that changed.
    void NotifyAssocChanged() override;

    QString DataHome() const { return m_dataHome; }
    QString ConfigHome() const { return m_configHome; }

    // The type the extension gets: "application/x-<ext>".
    static QString MimeTypeFor(const QString& ext);
    // A Windows open command ("\"C:\\app.exe\" \"%1\"") as a desktop entry's Exec value (before
    // the key file's own escaping): arguments quoted where needed, "%1" turned into %f.
    static QString ExecFromCommand(const QString& command);

private:
    QString value(TRegRoot root, const QString& key, const QString& name) const;
    void realise(const QString& className, const QStringList& exts, bool& mimeChanged, bool& desktopChanged);

    QString m_dataHome;
    QString m_configHome;
    // "<root>:<key>" → value name → data; keys and names in lower case, as the registry ignores case
    QMap<QString, QMap<QString, QString>> m_keys;
};
#endif
