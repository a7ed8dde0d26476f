#pragma once
// The zip container of an Office Open XML document: written with fixed time stamps and in the
// order given, so the same parts give the same bytes; read to take parts out of a user's template.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct TZipEntry {
    QString name;  // the part's path inside the package, without a leading slash
    QByteArray data;
};

// The package of `entries`, compressed, each stamped 1980-01-01 00:00 with the same attributes.
// Throws ZorlinError when the zip library fails.
QByteArray ZipPackage(const QList<TZipEntry>& entries);

// An existing zip file opened for reading. Throws ZorlinError with the reason (not the file's name)
// when it cannot be opened or is no zip archive.
class TZipReader {
public:
    explicit TZipReader(const QString& path);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    bool Has(const QString& name) const;
    // The whole entry; throws ZorlinError when it is missing, larger than `maxBytes` or damaged.
    QByteArray Read(const QString& name, qint64 maxBytes = 64 * 1024 * 1024) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
