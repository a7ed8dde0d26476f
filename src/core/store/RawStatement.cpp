#include "store/RawStatement.h"

#include "store/CommentFileDb.h"
#include "text/StringPool.h"

#include <QLatin1StringView>
#include <sqlite3.h>

TRawStatement::TRawStatement(const QSqlDatabase& db, const char* sql) : m_db(CommentFileHandle(db))
{
    if (!m_db)
        throw ZorlinError(QStringLiteral("the comment file is not open"));
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail();
}

TRawStatement::~TRawStatement() { sqlite3_finalize(m_stmt); }

void TRawStatement::fail() const
{
    throw ZorlinError(QString::fromUtf8(sqlite3_errmsg(m_db)), QString::number(sqlite3_extended_errcode(m_db)));
}

void TRawStatement::restart()
{
    if (!m_started)
        return;
    sqlite3_reset(m_stmt);
    m_started = false;
}

void TRawStatement::Bind(int index, const QString& text)
{
    restart();
    // constData(), not utf16(): SQLite takes the length, and utf16() gives a text that shares
    // static data (an empty one, say) a heap copy of its own, which every row of the writer's
    // index then kept.
    const int rc = text.isNull() ? sqlite3_bind_null(m_stmt, index + 1)
                                 : sqlite3_bind_text16(m_stmt, index + 1, text.constData(), int(text.size() * sizeof(char16_t)),
                                                       SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        fail();
}

void TRawStatement::Bind(int index, qint64 value)
{
    restart();
    if (sqlite3_bind_int64(m_stmt, index + 1, value) != SQLITE_OK)
        fail();
}

void TRawStatement::Exec()
{
    restart();
    const int rc = sqlite3_step(m_stmt);
    // Reset at once: a finished write left pending would keep a savepoint or a commit waiting.
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail();
}

bool TRawStatement::Next()
{
    m_started = true;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    sqlite3_reset(m_stmt);
    m_started = false;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

int TRawStatement::Column(const char* name) const
{
    for (int c = 0; c < sqlite3_column_count(m_stmt); ++c)
        if (QLatin1StringView(sqlite3_column_name(m_stmt, c)).compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString TRawStatement::Text(int column) const
{
    if (column < 0 || sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
        return QString();
    // Files hold UTF-8: decoding it here is cheaper than SQLite's conversion into a buffer of its own.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (size == 0)
        return QString::fromLatin1("", 0);
    QString text = QString::fromUtf8(bytes, size);
    // The decoder reserves a unit per byte; texts with other than ASCII in them, which the
    // synchronisation holds by the hundred thousand, give the rest back.
    if (text.size() < size)
        text.squeeze();
    return text;
}

QString TRawStatement::Text(int column, TStringPool& pool) const
{
    if (IsNull(column))
        return QString();
    const QByteArrayView bytes = Utf8(column);
    if (bytes.isEmpty())
        return QString::fromLatin1("", 0);
    return pool.OnceUtf8(bytes, [&] { return Text(column); });
}

QByteArrayView TRawStatement::Utf8(int column) const
{
    if (column < 0)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(bytes, bytes ? sqlite3_column_bytes(m_stmt, column) : 0);
}

qint64 TRawStatement::Integer(int column) const { return column >= 0 ? sqlite3_column_int64(m_stmt, column) : 0; }

bool TRawStatement::IsNull(int column) const { return column < 0 || sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

bool TRawStatement::IsInteger(int column) const { return column >= 0 && sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER; }

bool TRawStatement::IsText(int column) const { return column >= 0 && sqlite3_column_type(m_stmt, column) == SQLITE_TEXT; }

qint64 TRawStatement::Changes() const { return sqlite3_changes64(m_db); }

qint64 TRawStatement::LastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
