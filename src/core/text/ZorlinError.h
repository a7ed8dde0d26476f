#pragma once
// The one exception type of the core library. It carries the database layer's own text so that
// the standard error box can show it unchanged.
#include <QString>
#include <stdexcept>

class ZorlinError : public std::runtime_error {
public:
    explicit ZorlinError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};
