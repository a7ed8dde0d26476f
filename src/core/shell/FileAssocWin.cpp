// The association in the Windows registry; compiled on Windows only.
#include "shell/FileAssoc.h"

#include "text/ZorlinError.h"

// RegDeleteTreeW came with Vista; older toolchains default to an earlier target.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>
#include <shlobj.h>

#include <string>

namespace {

HKEY rootHandle(TRegRoot root)
{
    return root == TRegRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
}

QString rootName(TRegRoot root)
{
    return root == TRegRoot::ClassesRoot ? QStringLiteral("HKEY_CLASSES_ROOT") : QStringLiteral("HKEY_CURRENT_USER");
}

class TWinRegistry : public TRegistryLayer {
public:
    void WriteString(TRegRoot root, const QString& key, const QString& name, const QString& value) override
    {
        const std::wstring wkey = key.toStdWString();
        const std::wstring wname = name.toStdWString();
        const std::wstring wvalue = value.toStdWString();
        HKEY handle = nullptr;
        // RegCreateKeyExW opens the key when it exists and otherwise creates it with any missing
        // parents. rc then carries the first failing call's code to the single throw below, which
        // adds the system's message for it.
        LONG rc = RegCreateKeyExW(rootHandle(root), wkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &handle, nullptr);
        if (rc == ERROR_SUCCESS) {
            // A null value name writes the key's default value. The size is in bytes and counts
            // the terminating null, as REG_SZ expects.
            rc = RegSetValueExW(handle, name.isEmpty() ? nullptr : wname.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(wvalue.c_str()),
                                DWORD((wvalue.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(handle);
        }
        if (rc != ERROR_SUCCESS)
            throw ZorlinError(QStringLiteral("无法写入注册表值 \"%1\" (%2\\%3): %4")
                                  .arg(name, rootName(root), key, qt_error_string(int(rc))));
    }

    bool DeleteKey(TRegRoot root, const QString& key) override
    {
        const std::wstring wkey = key.toStdWString();
        // Removes the key with its subkeys and values. Any error, a missing key included, yields
        // false instead of a throw.
        return RegDeleteTreeW(rootHandle(root), wkey.c_str()) == ERROR_SUCCESS;
    }

    // SHChangeNotify returns nothing, so this override has no failure to report.
    void NotifyAssocChanged() override { SHChangeNotify(SHCNE_ASSOCCHANGED, 0, nullptr, nullptr); }
};

} // namespace

std::unique_ptr<TRegistryLayer> NewPlatformRegistry() { return std::make_unique<TWinRegistry>(); }
