#include "sync/Profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>

namespace {
const QString kAlias = QStringLiteral("Alias");
const QString kServer = QStringLiteral("Server");
const QString kPort = QStringLiteral("Port");
const QString kDBName = QStringLiteral("DBName");
const QString kUserName = QStringLiteral("UserName");
const QString kPass = QStringLiteral("Pass");

QString shownPath(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

// Sets the property `name` of `p` from its element text; false when the text cannot be that
// property's value (only the port can fail).
bool setProperty(TDBConfigForXML& p, const QString& name, const QString& text)
{
    if (name == kAlias)
        p.Alias = text;
    else if (name == kServer)
        p.Server = text;
    else if (name == kDBName)
        p.DBName = text;
    else if (name == kUserName)
        p.UserName = text;
    else if (name == kPass)
        p.Pass = text;
    else if (name == kPort) {
        bool ok = false;
        p.Port = PortFromText(text, 0, &ok);
        return ok;
    }
    return true;
}

bool isProperty(const QString& name)
{
    return name == kAlias || name == kServer || name == kPort || name == kDBName || name == kUserName || name == kPass;
}

[[noreturn]] void throwReadError(const QString& fileName, const QXmlStreamReader& xml)
{
    throw ZorlinError(QStringLiteral("%1 第 %2 行第 %3 列: %4")
                          .arg(shownPath(fileName), QString::number(xml.lineNumber()),
                               QString::number(xml.columnNumber()), xml.errorString()));
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

QString codePoint(char32_t c) { return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'); }

// The value with every character XML cannot carry shown as [U+XXXX], so that the message names it
// visibly.
QString visible(const QString& value)
{
    QString out;
    for (const char32_t c : value.toUcs4())
        out += isXmlChar(c) ? QString::fromUcs4(&c, 1) : u'[' + codePoint(c) + u']';
    return out;
}

// Element text: the three markup characters as entities, every line break as CR LF.
QByteArray escapedText(const QString& value, const TDBConfigForXML& owner, const QString& property)
{
    QString out;
    out.reserve(value.size());
    const QList<uint> chars = value.toUcs4();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars.at(i);
        if (!isXmlChar(c)) {
            // The password is not repeated in the message; naming its profile is enough.
            const QString what = property == kPass
                ? QStringLiteral("数据连接 \"%1\" 的密码").arg(visible(owner.Alias))
                : QStringLiteral("数据连接 \"%1\" 的 %2 \"%3\"").arg(visible(owner.Alias), property, visible(value));
            throw ZorlinError(QStringLiteral("无法保存数据连接: %1 含有 XML 文本不能保存的字符 %2").arg(what, codePoint(c)));
        }
        switch (c) {
        case U'&':
            out += QLatin1String("&amp;");
            break;
        case U'<':
            out += QLatin1String("&lt;");
            break;
        case U'>':
            out += QLatin1String("&gt;");
            break;
        case U'\r':
            if (i + 1 < chars.size() && chars.at(i + 1) == U'\n')
                ++i;
            out += QLatin1String("\r\n");
            break;
        case U'\n':
            out += QLatin1String("\r\n");
            break;
        default:
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out.toUtf8();
}

void writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw ZorlinError(QStringLiteral("无法写入 %1: %2").arg(shownPath(fileName), f.errorString()));
    // The file holds passwords: only its owner may read it, whatever the old file allowed.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw ZorlinError(QStringLiteral("无法写入 %1: %2").arg(shownPath(fileName), f.errorString()));
}

// Keeps the bytes of a file the reader could not parse under the first ".bak" name that is free
// or already holds exactly these bytes.
void keepBackup(const QString& fileName)
{
    QFile original(fileName);
    if (!original.exists())
        return;
    if (!original.open(QIODevice::ReadOnly))
        throw ZorlinError(QStringLiteral("无法备份 %1, 文件未改动: %2").arg(shownPath(fileName), original.errorString()));
    const QByteArray bytes = original.readAll();
    for (int n = 1;; ++n) {
        const QString backup = fileName + QStringLiteral(".bak") + (n > 1 ? QString::number(n) : QString());
        QFile existing(backup);
        if (!existing.exists()) {
            writeFileAtomically(backup, bytes);
            return;
        }
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            return;
    }
}
} // namespace

TDBConnectConfig TDBConfigForXML::ToConnectConfig() const
{
    TDBConnectConfig c;
    c.Server = Server;
    c.Port = Port;
    c.DBName = DBName;
    c.UserName = UserName;
    c.Pass = Pass;
    return c;
}

TDBConfigForXML NewDefaultProfile(const QString& alias)
{
    TDBConfigForXML p;
    p.Alias = alias;
    p.Server = QStringLiteral("127.0.0.1");
    p.Port = 3306;
    p.UserName = QStringLiteral("root");
    return p;
}

int PortFromText(const QString& text, int fallback, bool* ok)
{
    const QString t = text.trimmed();
    qsizetype digitsFrom = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    bool valid = t.size() > digitsFrom;
    for (qsizetype i = digitsFrom; valid && i < t.size(); ++i)
        valid = t.at(i) >= u'0' && t.at(i) <= u'9';
    int value = fallback;
    if (valid)
        value = t.toInt(&valid);  // false beyond 32 bits
    if (ok)
        *ok = valid;
    return valid ? value : fallback;
}

void LoadProfiles(const QString& fileName, TProfileList& list)
{
    list.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ZorlinError(QStringLiteral("无法读取 %1: %2").arg(shownPath(fileName), f.errorString()));
    QXmlStreamReader xml(&f);
    if (!xml.readNextStartElement()) {
        if (xml.hasError())
            throwReadError(fileName, xml);
        return;
    }
    // Every element child of the root is a profile, whatever its name or type attribute; among its
    // children the first element named like a property sets it, anything else is ignored.
    while (xml.readNextStartElement()) {
        TDBConfigForXML profile;
        bool valid = true;
        QSet<QString> seen;
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            if (!isProperty(name) || seen.contains(name)) {
                xml.skipCurrentElement();
                continue;
            }
            seen.insert(name);
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (xml.hasError())
                break;
            valid = setProperty(profile, name, text) && valid;
        }
        if (xml.hasError())
            throwReadError(fileName, xml);
        if (valid)
            list << profile;
    }
    if (xml.hasError())
        throwReadError(fileName, xml);
}

QByteArray ProfilesToXml(const TProfileList& list)
{
    QByteArray out("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<List>");
    for (const TDBConfigForXML& p : list) {
        out += "\r\n  <Item type=\"TDBConfigForXML\">";
        const auto element = [&](const QString& name, const QString& value) {
            const QByteArray tag = name.toLatin1();
            out += "\r\n    <" + tag + '>' + escapedText(value, p, name) + "</" + tag + '>';
        };
        element(kAlias, p.Alias);
        element(kServer, p.Server);
        element(kPort, QString::number(p.Port));
        element(kDBName, p.DBName);
        element(kUserName, p.UserName);
        element(kPass, p.Pass);
        out += "\r\n  </Item>";
    }
    out += "\r\n</List>";
    return out;
}

void SaveProfiles(const QString& fileName, const TProfileList& list, bool keepOriginalAsBackup)
{
    const QByteArray document = ProfilesToXml(list);
    if (keepOriginalAsBackup)
        keepBackup(fileName);
    writeFileAtomically(fileName, document);
}
