#pragma once
// Shared row records, the connection record and the byte-safe text cut used by every writer of
// the comment file.
#include <QString>
#include <stdexcept>

struct TDbInfo {
    QString FilePath;  // the open comment file; not a column
    QString FormDB;
    QString DBComment;
};

struct TTabelInfo {
    qint64 TableID = 0;
    QString TableName;
    qint64 TableOrderNum = 0;
    QString TableComment;
};

struct TFieldInfo {
    qint64 FieldID = 0;
    QString TableName;
    qint64 FieldOrderNum = 0;
    QString FieldName;
    QString FieldType;
    QString FieldSize;
    QString IsPK;
    QString IsIdent;
    QString WriteNull;
    QString DefValue;
    QString FieldComment;
    QString DATA_TYPE;
};

struct TDBConnectConfig {
    QString Server;
    int Port = 0;
    QString DBName;
    QString UserName;
    QString Pass;
};

// The one exception type of the core library. It carries the database layer's own text so that
// the standard error box can show it unchanged.
class ZorlinError : public std::runtime_error {
public:
    explicit ZorlinError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Byte limits of the comment file are counted on the GBK (code page 936) form of a text: ASCII 1
// byte, a GBK character 2. A character GBK cannot hold is kept and counted by its GB18030 length
// (4 bytes), so nothing is ever replaced by "?".
int GbkByteLength(const QString& text);

// Longest prefix of `text` that fits in `maxBytes` bytes of that form, never splitting a character.
QString TruncateToBytes(const QString& text, int maxBytes);
