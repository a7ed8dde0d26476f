/*
 * Builds comment files for the report tests from SQL insert statements, prepares the report of
 * such a file, and flattens the resulting layout into text lines that the expectations compare
 * against. TableRow and FieldRow produce the statements that MakeReportFile runs on a fresh
 * comment file. LayoutOfFile connects a TDM to that file and prepares the report, and DumpLayout
 * or LayoutTexts then read the layout back. TFifoReader drains a named pipe on its own thread so a
 * program under test can write into it; its bytes are only handed over by Take(), which the
 * destructor also calls.
 */
#include "support/ReportFixture.h"

#include "store/DM.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Makes an SQL string literal by doubling each single quote: o'brien becomes 'o''brien'.
QString quoted(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QLatin1String("''"));
    return u'\'' + q + u'\'';
}
} // namespace

QString TableRow(const QString& name, const QString& comment)
{
    return QStringLiteral("insert into TableInfo (TableName, TableComment) values (%1, %2)").arg(quoted(name), quoted(comment));
}

// The column at order 1 is made the key: it gets √ in both IsPK and IsIdent (the repeated %5),
// 'not null' and an empty default. Any other order gets empty marks, 'null' and default '0'.
// FieldSize is always empty and DATA_TYPE always 'int', whatever `type` says.
QString FieldRow(const QString& table, const QString& name, int order, const QString& comment, const QString& type)
{
    return QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, "
                          "WriteNull, DefValue, FieldComment, DATA_TYPE) values (%1, %2, %3, %4, '', %5, %5, %6, %7, %8, 'int')")
        .arg(quoted(table))
        .arg(order)
        .arg(quoted(name), quoted(type), quoted(order == 1 ? QStringLiteral("√") : QString()),
             quoted(order == 1 ? QStringLiteral("not null") : QStringLiteral("null")), quoted(order == 1 ? QString() : QStringLiteral("0")),
             quoted(comment));
}

QString MakeReportFile(const QString& dir, const QString& dbName, const QStringList& statements)
{
    // The file is created before any rows go in, so with no statements it stays as MakeCommentFile
    // leaves it.
    const QString path = MakeCommentFile(dir, dbName + QStringLiteral(".zlnx"));
    if (!statements.isEmpty())
        ExecSql(path, statements);
    return path;
}

QStringList DumpLayout(const TReportLayout& layout)
{
    QStringList lines;
    for (qsizetype p = 0; p < layout.pages.size(); ++p)
        for (const TReportBand& band : layout.pages.at(p).bands) {
            QStringList texts;
            for (const TReportCell& cell : band.cells)
                texts << cell.text;
            // Pages are stored from 0 but printed from 1, so a two-page layout yields lines
            // beginning "1 " and "2 ".
            lines << QStringLiteral("%1 %2 %3").arg(p + 1).arg(QLatin1String(ReportBandKindName(band.kind)), texts.join(u'|'));
        }
    return lines;
}

QStringList LayoutTexts(const TReportLayout& layout)
{
    QStringList texts;
    for (const TReportPage& page : layout.pages)
        for (const TReportBand& band : page.bands)
            for (const TReportCell& cell : band.cells)
                texts << ReportTextLines(cell.text).join(u'\n');
    return texts;
}

TReportLayout LayoutOfFile(const QString& file, const QString& dbName, const QString& table, const TReportTextMeasure& measure)
{
    TDM dm;
    // A file that cannot be connected throws with its path rather than yielding an empty layout.
    if (!dm.ConnectFile(file))
        throw ZorlinError(QStringLiteral("cannot attach ") + file);
    return PrepareReport(dm, dbName, table, measure);
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TFifoReader::TFifoReader(const QString& path, qsizetype stopAfter) : m_path(QFile::encodeName(path))
{
    // When mkfifo fails no thread starts, Made() reports false, and Take() returns the empty
    // buffer at once because the thread is not joinable.
    m_made = ::mkfifo(m_path.constData(), 0600) == 0;
    if (!m_made)
        return;
    m_thread = std::thread([this, stopAfter] {
        // open() on a FIFO for reading blocks until some writer opens the other end; Take() relies
        // on this when it opens the FIFO for writing to release the thread.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char buffer[65536];
        // With stopAfter 10 and 4 bytes already held, room is 6, so the reader never takes more
        // than asked and then closes its end. A read of 0 means the writer closed; EINTR retries,
        // and any other error stops the loop.
        while (stopAfter < 0 || m_bytes.size() < stopAfter) {
            const qsizetype room = stopAfter < 0 ? qsizetype(sizeof buffer) : std::min<qsizetype>(sizeof buffer, stopAfter - m_bytes.size());
            const ssize_t n = ::read(fd, buffer, size_t(room));
            if (n > 0)
                m_bytes.append(buffer, n);
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(fd);
    });
}

QByteArray TFifoReader::Take()
{
    // After a join, or when no thread ever started, the thread is not joinable, so a second Take()
    // or the destructor after Take() only returns the bytes.
    if (!m_thread.joinable())
        return m_bytes;
    // Releases a reader still waiting in open(); a reader that already has its writer is not
    // disturbed, it sees the end when that writer closes.
    const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    m_thread.join();
    return m_bytes;
}

// The destructor always waits for the thread, so the lambda's captured `this` never outlives the
// object.
TFifoReader::~TFifoReader() { Take(); }

bool IsSpecialFile(const QString& path, unsigned fileType)
{
    struct stat st {};
    // lstat does not follow links, so a symlink standing at `path` counts as a symlink, not as
    // what it points to.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == fileType;
}
