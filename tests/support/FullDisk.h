#pragma once
// A small file system of the test's own that can be filled to the last byte: a tmpfs mounted on a
// temporary folder. Mounting needs root (or the right to mount); where it is not permitted,
// Mounted() is false and Error() says why, and the test skips.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TFullDisk {
public:
    explicit TFullDisk(qint64 bytes = 2 * 1024 * 1024);
    ~TFullDisk();
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    QString Error() const { return m_error; }
    QString FilePath(const QString& name) const;

    // Removes every file from the disk.
    void Clear();
    // Takes every free byte with a file named "filler", so that the next write fails with ENOSPC.
    void Fill();
    // The names on the disk other than the filler, with their sizes: "name (N bytes)".
    QStringList Files() const;

private:
    QTemporaryDir m_dir;
    QString m_point;
    bool m_mounted = false;
    QString m_error;
};
