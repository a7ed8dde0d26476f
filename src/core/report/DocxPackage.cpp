/*
 * Builds zip archives in memory with libzip and reads entries out of zip files on disk. ZipPackage
 * sets an archive over an empty buffer source and adds every entry deflated at level 1, with a
 * fixed time stamp and Unix attributes. It then closes the archive, which writes it into the
 * buffer, and reads that buffer back into a QByteArray. TZipReader keeps one read-only archive
 * open for its lifetime, and Has and Read look entries up by UTF-8 name. Each failure is reported
 * as ZorlinError.
 */
#include "report/DocxPackage.h"

#include "text/ZorlinError.h"

#include <QFile>
#include <zip.h>

namespace {
// 1980-01-01 00:00, the first moment a zip's DOS time stamp can hold.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// A DOS date packs year−1980 in bits 9–15, month in bits 5–8 and day in bits 0–4, so 0, 1 and 1
// give the first day. A time of zero is midnight.
constexpr zip_uint16_t kDosTime = 0;
// Regular file, rw-r--r--, in the upper half of the external attributes as Unix zip tools write it.
constexpr zip_uint32_t kUnixFileAttributes = (0100644u << 16);

QString zipErrorText(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

QString archiveError(zip_t* archive) { return zipErrorText(zip_get_error(archive)); }
} // namespace

QByteArray ZipPackage(const QList<TZipEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable source; the archive is written into it only at zip_close.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw ZorlinError(QStringLiteral("zip: ") + text);
    }
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        zip_source_free(buffer);
        throw ZorlinError(QStringLiteral("zip: ") + text);
    }
    zip_error_fini(&error);
    // The buffer outlives the archive: closing the archive writes into it.
    zip_source_keep(buffer);
    // Discards the unwritten archive, drops the kept reference to the buffer and throws, so it
    // never returns.
    auto fail = [&](const QString& text) {
        zip_discard(archive);
        zip_source_free(buffer);
        throw ZorlinError(QStringLiteral("zip: ") + text);
    };
    for (const TZipEntry& entry : entries) {
        // The source points at the entry's bytes without copying or freeing them; libzip reads
        // them at zip_close. `entries` must therefore stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        if (!data)
            fail(archiveError(archive));
        const zip_int64_t index = zip_file_add(archive, entry.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        // A failed add leaves the source with the caller, so it is freed here.
        if (index < 0) {
            zip_source_free(data);
            fail(archiveError(archive));
        }
        // A fixed time stamp and fixed attributes make each entry's metadata independent of the
        // clock and the host's file modes.
        const auto i = zip_uint64_t(index);
        // The lowest level that still deflates: the XML of a large dictionary shrinks almost as
        // much as with the default, in a fraction of the time.
        if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 1) < 0 || zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) < 0
            || zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kUnixFileAttributes) < 0)
            fail(archiveError(archive));
    }
    // Compression and writing happen here. On failure the archive stays open, so fail() discards
    // it.
    if (zip_close(archive) < 0)
        fail(archiveError(archive));

    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) < 0 || zip_source_open(buffer) < 0) {
        const QString text = zipErrorText(zip_source_error(buffer));
        zip_source_free(buffer);
        throw ZorlinError(QStringLiteral("zip: ") + text);
    }
    out.resize(qsizetype(st.size));
    // The whole archive is read back in one read, and anything short of st.size is an error.
    const zip_int64_t read = zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    if (read != zip_int64_t(st.size))
        throw ZorlinError(QStringLiteral("zip: the finished archive could not be read back"));
    return out;
}

struct TZipReader::Impl {
    zip_t* archive = nullptr;
};

TZipReader::TZipReader(const QString& path) : m(std::make_unique<Impl>())
{
    int code = 0;
    // QFile::encodeName turns the path into the local file system's encoding.
    m->archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m->archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw ZorlinError(text);
    }
}

TZipReader::~TZipReader()
{
    if (m->archive)
        zip_discard(m->archive);
}

bool TZipReader::Has(const QString& name) const { return zip_name_locate(m->archive, name.toUtf8().constData(), 0) >= 0; }

QByteArray TZipReader::Read(const QString& name, qint64 maxBytes) const
{
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m->archive, utf8.constData(), 0, &st) < 0)
        throw ZorlinError(name + QStringLiteral(" is missing"));
    // An entry whose size is unknown or above maxBytes is refused before anything is allocated.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(maxBytes))
        throw ZorlinError(name + QStringLiteral(" is too large"));
    zip_file_t* file = zip_fopen_index(m->archive, st.index, 0);
    if (!file)
        throw ZorlinError(name + QStringLiteral(": ") + archiveError(m->archive));
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, data.data(), st.size);
    // The error text is taken before zip_fclose, because the file's error object goes with the
    // file.
    const QString text = read < 0 ? zipErrorText(zip_file_get_error(file)) : QString();
    zip_fclose(file);
    if (read != zip_int64_t(st.size))
        throw ZorlinError(name + QStringLiteral(": ") + (text.isEmpty() ? QStringLiteral("damaged entry") : text));
    return data;
}
