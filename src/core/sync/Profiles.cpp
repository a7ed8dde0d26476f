#include "sync/Profiles.h"

#include "shell/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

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

// The file holds passwords: only its owner may read it, whatever the old file allowed.
void writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    SaveOwnFile(fileName, bytes, TOwnFileAccess::OwnerOnly);
}

QByteArray fileBytes(const QString& fileName, QString* error = nullptr)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    return f.read(kMaxProfilesFileBytes + 1);
}

// The first ".bak" name beside the file that is free or already holds exactly `bytes`.
QString backupNameFor(const QString& fileName, const QByteArray& bytes)
{
    for (int n = 1;; ++n) {
        const QString backup = fileName + QStringLiteral(".bak") + (n > 1 ? QString::number(n) : QString());
        if (!QFileInfo::exists(backup) || fileBytes(backup) == bytes)
            return backup;
    }
}

// Keeps the bytes of a file the reader could not parse, so that no profile it missed is lost.
QString keepBackup(const QString& fileName)
{
    QFile original(fileName);
    if (!original.exists())
        return {};
    if (!original.open(QIODevice::ReadOnly))
        throw ZorlinError(QStringLiteral("无法备份 %1, 文件未改动: %2").arg(shownPath(fileName), original.errorString()));
    const QByteArray bytes = original.readAll();
    const QString backup = backupNameFor(fileName, bytes);
    if (!QFileInfo::exists(backup))
        writeFileAtomically(backup, bytes);
    return backup;
}

// ---- Reading ----------------------------------------------------------------------------------
// The file is decoded first and checked by a linear scan; the XML reader then sees only the text
// before the first damage, so the profiles before it are read like those of a whole file.

// Beyond these the file is not the program's own: a profile sits three levels deep and carries
// one attribute. QXmlStreamReader checks the attributes of one element against each other, which
// grows with their square, so their number is capped before the reader sees the element.
constexpr int kMaxDepth = 64;
constexpr int kMaxAttributes = 64;

struct Damage {
    qsizetype at = -1;  // position in the decoded text; -1 for none
    QString reason;
    void set(qsizetype pos, const QString& why)
    {
        if (at < 0 || pos < at) {
            at = pos;
            reason = why;
        }
    }
};

// Byte offset of the first byte that does not belong to a well-formed UTF-8 sequence, or -1.
qsizetype firstBadUtf8(const QByteArray& bytes, qsizetype from)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = from;
    while (i < n) {
        const unsigned c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else
            return i;
        if (i + extra >= n)
            return i;
        if (b[i + 1] < lo || b[i + 1] > hi)
            return i;
        for (int k = 2; k <= extra; ++k)
            if ((b[i + k] & 0xC0) != 0x80)
                return i;
        i += extra + 1;
    }
    return -1;
}

QString byteText(unsigned char c) { return QStringLiteral("0x") + QString::number(c, 16).toUpper().rightJustified(2, u'0'); }

QString decodeUtf8(const QByteArray& bytes, qsizetype from, Damage& damage)
{
    const qsizetype bad = firstBadUtf8(bytes, from);
    if (bad < 0)
        return QString::fromUtf8(bytes.constData() + from, bytes.size() - from);
    QString text = QString::fromUtf8(bytes.constData() + from, bad - from);
    damage.set(text.size(), QStringLiteral("第 %1 字节 %2 不是有效的 UTF-8 编码")
                                .arg(QString::number(bad + 1), byteText(uchar(bytes.at(bad)))));
    return text;
}

QString decodeUtf16(const QByteArray& bytes, qsizetype from, bool bigEndian, Damage& damage)
{
    QString text;
    text.reserve((bytes.size() - from) / 2);
    const auto unit = [&](qsizetype i) -> char16_t {
        const auto a = uchar(bytes.at(i)), b = uchar(bytes.at(i + 1));
        return bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    };
    qsizetype i = from;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        if (QChar::isLowSurrogate(u))
            break;
        if (QChar::isHighSurrogate(u)) {
            if (i + 3 >= bytes.size() || !QChar::isLowSurrogate(unit(i + 2)))
                break;
            text += QChar(u);
            i += 2;
            text += QChar(unit(i));
            continue;
        }
        text += QChar(u);
    }
    if (i < bytes.size())
        damage.set(text.size(), QStringLiteral("第 %1 字节起不是有效的 UTF-16 编码").arg(i + 1));
    return text;
}

// The encoding named in a declaration at the very start, e.g. <?xml version="1.0" encoding="gbk"?>.
QByteArray declaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 256)
        return {};
    const QByteArray decl = bytes.left(end);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    at = decl.indexOf('=', at);
    if (at < 0)
        return {};
    qsizetype open = at + 1;
    while (open < decl.size() && (decl.at(open) == ' ' || decl.at(open) == '\t' || decl.at(open) == '\r' || decl.at(open) == '\n'))
        ++open;
    if (open >= decl.size() || (decl.at(open) != '"' && decl.at(open) != '\''))
        return {};
    const qsizetype close = decl.indexOf(decl.at(open), open + 1);
    return close < 0 ? QByteArray() : decl.mid(open + 1, close - open - 1).trimmed().toLower();
}

// The document as text: a byte-order mark chooses UTF-8 or UTF-16, otherwise the declaration's
// encoding (UTF-8 when it names none). The text ends where the bytes stop being that encoding.
QString decodeDocument(const QByteArray& bytes, Damage& damage)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeUtf8(bytes, 3, damage);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16(bytes, 2, false, damage);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16(bytes, 2, true, damage);
    if (bytes.size() >= 2 && bytes.at(0) == '<' && bytes.at(1) == 0)
        return decodeUtf16(bytes, 0, false, damage);
    if (bytes.size() >= 2 && bytes.at(0) == 0 && bytes.at(1) == '<')
        return decodeUtf16(bytes, 0, true, damage);
    const QByteArray declared = declaredEncoding(bytes);
    if (declared.isEmpty() || declared == "utf-8" || declared == "utf8")
        return decodeUtf8(bytes, 0, damage);
    QStringDecoder decoder(declared.constData());
    if (!decoder.isValid()) {
        damage.set(0, QStringLiteral("不支持的编码 \"%1\"").arg(QString::fromLatin1(declared)));
        return {};
    }
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        const qsizetype bad = text.indexOf(QChar::ReplacementCharacter);
        damage.set(bad < 0 ? text.size() : bad, QStringLiteral("内容不是有效的 %1 编码").arg(QString::fromLatin1(declared)));
    }
    return text;
}

// One pass over the markup, linear in the text: finds the first element with too many
// attributes and a document type declaration, whose entities the program has no use for.
void scanMarkup(const QString& text, qsizetype end, Damage& damage)
{
    const QStringView all(text);
    qsizetype i = 0;
    const auto skipTo = [&](qsizetype from, QLatin1StringView closing) {
        const qsizetype at = all.left(end).indexOf(closing, from);
        return at < 0 ? end : at + closing.size();
    };
    while (i < end) {
        const qsizetype lt = all.left(end).indexOf(u'<', i);
        if (lt < 0)
            return;
        const QStringView rest = all.mid(lt, end - lt);
        if (rest.startsWith(u"<!--")) {
            i = skipTo(lt + 4, "-->"_L1);
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = skipTo(lt + 9, "]]>"_L1);
        } else if (rest.startsWith(u"<?")) {
            i = skipTo(lt + 2, "?>"_L1);
        } else if (rest.startsWith(u"<!")) {
            damage.set(lt, QStringLiteral("不接受文档类型声明 (<!DOCTYPE ...>)"));
            return;
        } else if (rest.startsWith(u"</")) {
            i = lt + 2;
        } else {
            int attributes = 0;
            QChar quote;
            qsizetype j = lt + 1;
            for (; j < end; ++j) {
                const QChar c = all.at(j);
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'=') {
                    ++attributes;
                } else if (c == u'>' || c == u'<') {
                    break;
                }
            }
            if (attributes > kMaxAttributes) {
                damage.set(lt, QStringLiteral("一个元素有 %1 个以上的属性").arg(kMaxAttributes));
                return;
            }
            i = j;
        }
    }
}

QString positionText(const QString& fileName, qint64 line, qint64 column, const QString& what)
{
    return QStringLiteral("%1 第 %2 行第 %3 列: %4").arg(shownPath(fileName), QString::number(line), QString::number(column), what);
}

QString damageText(const QString& fileName, const QString& text, const Damage& damage)
{
    const QStringView before = QStringView(text).left(damage.at);
    const qsizetype lastBreak = before.lastIndexOf(u'\n');
    return positionText(fileName, before.count(u'\n') + 1, damage.at - lastBreak, damage.reason);
}

// Walks the decoded text, which ends before any damage, and appends its profiles to `out`.
// Returns the error that ended the reading, or an empty text when the root element was closed.
QString readProfiles(const QString& fileName, const QString& text, const Damage& damage, TProfileList& out)
{
    QXmlStreamReader xml(damage.at < 0 ? text : text.left(damage.at));
    int depth = 0;
    TDBConfigForXML profile;
    bool valid = true;
    QSet<QString> seen;
    QString property;  // the property whose element is being read, if any
    QString value;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth)
                return positionText(fileName, xml.lineNumber(), xml.columnNumber(),
                                    QStringLiteral("元素嵌套超过 %1 层").arg(kMaxDepth));
            if (depth == 2) {
                profile = TDBConfigForXML();
                valid = true;
                seen.clear();
            } else if (depth == 3) {
                // Among a profile's children the first element named like a property sets it.
                const QString name = xml.name().toString();
                if (isProperty(name) && !seen.contains(name)) {
                    seen.insert(name);
                    property = name;
                    value.clear();
                }
            }
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // Text of elements nested in a property's element belongs to its value.
            if (depth >= 3 && !property.isEmpty())
                value += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3 && !property.isEmpty()) {
                valid = setProperty(profile, property, value) && valid;
                property.clear();
            } else if (depth == 2 && valid) {
                out << profile;
            }
            if (--depth == 0)
                return {};
            break;
        default:
            break;
        }
    }
    if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && damage.at >= 0)
        return damageText(fileName, text, damage);
    if (xml.hasError())
        return positionText(fileName, xml.lineNumber(), xml.columnNumber(), xml.errorString());
    return {};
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

TProfilesRead ReadProfilesFile(const QString& fileName)
{
    TProfilesRead read;
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink())
        return read;
    read.status = TProfilesRead::Refused;
    if (!info.isFile()) {
        read.error = QStringLiteral("%1 不是普通文件, 未读取也不会被改写").arg(shownPath(fileName));
        return read;
    }
    QString openError;
    QByteArray bytes = fileBytes(fileName, &openError);
    if (!openError.isEmpty()) {
        read.error = QStringLiteral("无法读取 %1: %2").arg(shownPath(fileName), openError);
        return read;
    }
    // A file over the limit is read up to the limit like a damaged one: the profiles before it are
    // offered, and the whole original is kept as a backup before the file is written.
    const bool overLimit = bytes.size() > kMaxProfilesFileBytes;
    if (overLimit)
        bytes.truncate(kMaxProfilesFileBytes);

    Damage damage;
    const QString text = decodeDocument(bytes, damage);
    if (overLimit) {
        // A character split by the cut is the limit's doing, not damage of the file's own.
        if (damage.at >= text.size() - 1)
            damage = Damage();
        damage.set(text.size(), QStringLiteral("文件超过数据连接文件的上限 %1 字节, 此后的内容未读取").arg(kMaxProfilesFileBytes));
    }
    scanMarkup(text, damage.at < 0 ? text.size() : damage.at, damage);
    read.error = readProfiles(fileName, text, damage, read.profiles);
    if (read.error.isEmpty()) {
        read.status = TProfilesRead::Whole;
    } else {
        read.status = TProfilesRead::Damaged;
        read.backup = backupNameFor(fileName, bytes);
    }
    return read;
}

void LoadProfiles(const QString& fileName, TProfileList& list)
{
    list.clear();
    TProfilesRead read = ReadProfilesFile(fileName);
    if (read.status == TProfilesRead::Missing)
        throw ZorlinError(QStringLiteral("无法读取 %1: 文件不存在").arg(shownPath(fileName)));
    list = std::move(read.profiles);
    if (!read.error.isEmpty())
        throw ZorlinError(read.error);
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

QString ProfileValueProblem(const TDBConfigForXML& p)
{
    if (p.Alias.trimmed().isEmpty())
        return QStringLiteral("数据连接的别名不能为空");
    const struct {
        const QString& name;
        const QString& value;
        int limit;
    } fields[] = {{kAlias, p.Alias, kMaxProfileAliasChars},
                  {kServer, p.Server, kMaxProfileServerChars},
                  {kDBName, p.DBName, kMaxProfileDBNameChars},
                  {kUserName, p.UserName, kMaxProfileUserNameChars},
                  {kPass, p.Pass, kMaxProfilePassChars}};
    for (const auto& f : fields)
        if (f.value.size() > f.limit)
            return QStringLiteral("数据连接的 %1 有 %2 个字符, 最多 %3 个").arg(f.name).arg(f.value.size()).arg(f.limit);
    return {};
}

namespace {
// A file the program cannot read back would cost every profile at the next start.
void checkDocumentFits(const QByteArray& document)
{
    if (document.size() > kMaxProfilesFileBytes)
        throw ZorlinError(QStringLiteral("数据连接文件将有 %1 字节, 超过程序能读取的上限 %2 字节; 数据连接未保存")
                              .arg(document.size())
                              .arg(kMaxProfilesFileBytes));
}
} // namespace

void CheckProfilesFit(const TProfileList& list) { checkDocumentFits(ProfilesToXml(list)); }

QString SaveProfiles(const QString& fileName, const TProfileList& list, bool keepOriginalAsBackup)
{
    const QByteArray document = ProfilesToXml(list);
    checkDocumentFits(document);
    const QString backup = keepOriginalAsBackup ? keepBackup(fileName) : QString();
    writeFileAtomically(fileName, document);
    return backup;
}

QString SaveProfilesOver(const QString& fileName, const TProfileList& list, const TProfilesRead& read)
{
    if (read.status == TProfilesRead::Refused)
        throw ZorlinError(read.error + QStringLiteral("; 数据连接未保存"));
    return SaveProfiles(fileName, list, read.status == TProfilesRead::Damaged);
}
