#pragma once
// The one exception type of the core library. It carries the database layer's own text (and, for
// a database error, its native code) so that the standard error box and the CLI show it unchanged.
#include <QString>
#include <stdexcept>

class ZorlinError : public std::runtime_error {
public:
    explicit ZorlinError(const QString& text, const QString& nativeCode = {}, const QString& reason = {})
        : std::runtime_error(text.toStdString()), m_text(text), m_nativeCode(nativeCode), m_reason(reason)
    {
    }
    const QString& text() const { return m_text; }
    // The database's own words alone, without the driver's tag and its text ("Lost connection to
    // server during query" rather than that followed by "QMYSQL: Unable to store result"), for a
    // message that puts the program's words first; text() where there is nothing shorter.
    const QString& reason() const { return m_reason.isEmpty() ? m_text : m_reason; }
    // The database's own error code ("5" for SQLite's SQLITE_BUSY, "1146" for a MySQL error);
    // empty for errors that do not come from a database.
    const QString& nativeCode() const { return m_nativeCode; }

private:
    QString m_text;
    QString m_nativeCode;
    QString m_reason;
};

// What a message says when a failure carries no text of its own (an exception of a foreign type).
inline QString UnknownErrorText() { return QStringLiteral("未知错误"); }
