#pragma once
#include <QString>

// Knows where the program's own files lie: the folder of the running executable, or the folder
// named by ZORLIN_APP_DIR (tests and packaged installs point it elsewhere).
class TAppInfo {
public:
    TAppInfo();
    QString AppPath() const;        // trailing '/' included
    QString DbSourcesFile() const;  // AppPath + "DbSources.xml"
    QString FileListFile() const;   // AppPath + "FileList.ini"
    QString DbTreeFile() const;     // AppPath + "dbtree.ini"

private:
    QString m_path;
};

// The program's version, the project version in CMake ("1.0").
extern const QString kAppVersion;
// The application title; the main window's caption is this, or this plus the open file.
extern const QString kAppTitle;

// The one instance for the life of the process; created on first use.
TAppInfo& AppInfo();

// The start of both programs, before anything else runs. Qt's own diagnostics (a database
// driver's complaint about a statement it could not free after a cut connection, a missing font)
// are for developers and stay off the user's terminal unless ZORLIN_DEBUG is set; Qt's critical and
// fatal messages still go to stderr, prefixed with `program`. A write past the file-size limit
// (ulimit -f) fails with "File too large" and goes through the ordinary clean-up, instead of
// SIGXFSZ ending the process between a temporary file and its removal.
void PrepareProcess(const char* program);

// Deletes the leftovers "~fs*" of earlier runs from the user's temporary folder. Folders stay,
// failures are ignored, nothing is reported.
void ClearTempFiles();
