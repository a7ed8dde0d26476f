/*
 * Measures and cuts text by its byte length in code page 936, using a table of which BMP
 * characters the C library's converter writes as one or two bytes. The table is built on the first
 * call that needs it. GbkByteLength and TruncateToBytes share charBytes, so a count and a cut
 * always agree. The other helpers trim control characters at both ends, move line breaks between
 * CR LF and LF, and append text to a std::string as escaped UTF-8 markup encoded by hand.
 */
#include "text/Text.h"

#include <QRegularExpression>

#include <array>
#include <bitset>
#include <iconv.h>
#include <memory>

namespace {

// Which BMP characters code page 936 can hold, worked out once through the C library's converter.
// A table keeps the per-character test cheap: the synchroniser cuts several texts per column.
class GbkTable {
public:
    GbkTable()
    {
        iconv_t cd = iconv_open("CP936", "UTF-16LE");
        // The name GBK is tried when CP936 cannot be opened.
        if (cd == reinterpret_cast<iconv_t>(-1))
            cd = iconv_open("GBK", "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            // No converter: treat every CJK unified ideograph as double-byte, the common case.
            for (char32_t c = 0x4E00; c <= 0x9FA5; ++c)
                m_bits.set(c);
            return;
        }
        // ASCII starts at 0x80 because charBytes answers for it before it looks at the table.
        // Surrogate code units are skipped because they are no characters of their own.
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            // Each character is fed as two UTF-16LE bytes, low byte first; U+4E2D becomes {0x2D,
            // 0x4E}.
            char in[2] = {char(c & 0xFF), char(c >> 8)};
            char out[8];
            char* ip = in;
            char* op = out;
            size_t il = 2;
            size_t ol = sizeof out;
            // Resets the converter's shift state, so nothing from the previous character carries
            // into this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // A character counts only when both input bytes were taken. Otherwise it stays in
            // neither table, and charBytes counts it as 4.
            if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0)
                continue;
            // Code page 936 holds a few non-ASCII characters in one byte (the euro sign at 0x80).
            if (sizeof out - ol == 1)
                m_single.set(c);
            else if (sizeof out - ol == 2)
                m_bits.set(c);
        }
        iconv_close(cd);
    }
    bool isDoubleByte(char16_t c) const { return m_bits.test(c); }
    bool isSingleByte(char16_t c) const { return m_single.test(c); }

private:
    std::bitset<0x10000> m_bits;
    std::bitset<0x10000> m_single;
};

const GbkTable& gbk()
{
    // A function-local static, built once on first use; C++ makes its initialisation happen only
    // once even across threads.
    static const GbkTable table;
    return table;
}

// Bytes of the character that starts at text[i]; `units` receives its UTF-16 length.
int charBytes(const QString& text, qsizetype i, int& units)
{
    const char16_t c = text.at(i).unicode();
    units = 1;
    if (c < 0x80)
        return 1;
    // A full surrogate pair is 4 bytes and two units. A lone surrogate is in neither table, so it
    // falls through to 4 bytes with one unit.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        units = 2;
        return 4;
    }
    if (gbk().isDoubleByte(c))
        return 2;
    // A character the converter cannot hold is counted at the 4 bytes of its GB18030 form.
    return gbk().isSingleByte(c) ? 1 : 4;
}

} // namespace

int GbkByteLength(const QString& text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        bytes += charBytes(text, i, units);
        // Advancing by `units` keeps a surrogate pair from being counted twice.
        i += units;
    }
    return bytes;
}

QString TruncateToBytes(const QString& text, int maxBytes)
{
    // A negative limit acts as zero, which cuts every non-empty text to empty.
    if (maxBytes < 0)
        maxBytes = 0;
    // Every character takes at most 4 bytes per UTF-16 unit, so short texts need no scan.
    if (text.size() * 4 <= maxBytes)
        return text;
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        int units = 1;
        const int b = charBytes(text, i, units);
        // The cut falls before the first character that would pass the limit. With "中a" and a
        // limit of 2, 中 takes 2 bytes, and 'a' would make 3, so the result is "中".
        if (bytes + b > maxBytes)
            return text.left(i);
        bytes += b;
        i += units;
    }
    return text;
}

namespace {
bool isBlank(QChar c) { return c.unicode() <= 0x20; }
} // namespace

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    // `end > begin` stops at the front's stop, so an all-blank text gives an empty result rather
    // than crossing over.
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString CrLfText(const QString& text)
{
    // `\r\n` is tried first, so a CR LF pair stays one break instead of becoming two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString result = text;
    return result.replace(lineBreak, QStringLiteral("\r\n"));
}

QString LfText(const QString& text)
{
    QString result = text;
    // CR LF is replaced before a lone CR, so "a\r\nb\rc" becomes "a\nb\nc" and not "a\n\nb\nc".
    return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

void AppendMarkupText(std::string& out, QStringView text, bool escapeQuote)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            switch (c) {
            case u'&':
                out += "&amp;";
                break;
            case u'<':
                out += "&lt;";
                break;
            case u'>':
                out += "&gt;";
                break;
            case u'"':
                if (escapeQuote)
                    out += "&quot;";
                else
                    out += '"';
                break;
            case u'\r':
                // The LF of a CR LF pair is skipped, so the pair yields one LF.
                if (i + 1 < n && p[i + 1] == u'\n')
                    ++i;
                out += '\n';
                break;
            case u'\n':
                out += '\n';
                break;
            default:
                // DEL (0x7F) is at least 0x20 and is kept; only codes below 0x20 other than tab
                // are dropped.
                if (c >= 0x20 || c == u'\t')
                    out += char(c);
            }
        } else if (c < 0x800) {
            // Two-byte UTF-8 for U+0080 to U+07FF; é (U+00E9) becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // The pair is joined into one code point and written in four bytes; U+1F600 becomes F0
            // 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, p[++i]);
            out += char(0xF0 | (u >> 18));
            out += char(0x80 | ((u >> 12) & 0x3F));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            out += '?';
        } else {
            // Three-byte UTF-8 for the rest of the BMP; 中 (U+4E2D) becomes E4 B8 AD.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}
