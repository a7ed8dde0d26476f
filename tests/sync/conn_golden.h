#pragma once
// The profiles file exactly as the program writes it after a first run: the default profile
// alone, and the default profile followed by an unchanged "newdb".
#include <QByteArray>
#include <QStringList>

inline QByteArray GoldenProfilesFile(bool withNewdb)
{
    QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
        QStringLiteral("<List>"),
        QStringLiteral("  <Item type=\"TDBConfigForXML\">"),
        QStringLiteral("    <Alias>缺省</Alias>"),
        QStringLiteral("    <Server>127.0.0.1</Server>"),
        QStringLiteral("    <Port>3306</Port>"),
        QStringLiteral("    <DBName></DBName>"),
        QStringLiteral("    <UserName>root</UserName>"),
        QStringLiteral("    <Pass></Pass>"),
        QStringLiteral("  </Item>"),
    };
    if (withNewdb)
        lines << QStringList{
            QStringLiteral("  <Item type=\"TDBConfigForXML\">"),
            QStringLiteral("    <Alias>newdb</Alias>"),
            QStringLiteral("    <Server>127.0.0.1</Server>"),
            QStringLiteral("    <Port>3306</Port>"),
            QStringLiteral("    <DBName></DBName>"),
            QStringLiteral("    <UserName>root</UserName>"),
            QStringLiteral("    <Pass></Pass>"),
            QStringLiteral("  </Item>"),
        };
    lines << QStringLiteral("</List>");
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8();
}
