#pragma once
// The profiles file exactly as the program writes it after a first run: the default profile
// alone, and the default profile followed by an unchanged "newdb".
#include <QByteArray>
#include <QFile>
#include <QStringList>

inline QByteArray GoldenProfilesFile(bool withNewdb)
{
    const auto item = [](const QString& alias) {
        return QStringList{
            QStringLiteral("  <Item type=\"TDBConfigForXML\">"),
            QStringLiteral("    <Alias>%1</Alias>").arg(alias),
            QStringLiteral("    <Server>127.0.0.1</Server>"),
            QStringLiteral("    <Port>3306</Port>"),
            QStringLiteral("    <DBName></DBName>"),
            QStringLiteral("    <UserName>root</UserName>"),
            QStringLiteral("    <Pass></Pass>"),
            QStringLiteral("  </Item>"),
        };
    };
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), QStringLiteral("<List>")};
    lines << item(QStringLiteral("缺省"));
    if (withNewdb)
        lines << item(QStringLiteral("newdb"));
    lines << QStringLiteral("</List>");
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8();
}

// A file's bytes, empty when it cannot be read.
inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
