// The report as an RTF document: A4 landscape, one table row per band with exact heights, the
// vertical gaps of the bands as paragraphs of exact height, and a page break wherever the layout
// starts a new page. Texts are written as Unicode escapes with their GBK bytes as the fallback for
// readers that do not know \u, so Chinese reads correctly in old and new word processors alike.
#include "report/ReportWriters.h"

#include <QIODevice>
#include <array>
#include <atomic>
#include <cmath>
#include <iconv.h>
#include <string>

namespace {
constexpr double kTwipsPerPx = 1440.0 / kReportPxPerInch;

int tw(double px) { return int(std::lround(px * kTwipsPerPx)); }

// The GBK (code page 936) double-byte code of a BMP character, 0 when it has none. Codes are looked
// up the first time a character is met rather than for the whole plane up front, which would cost
// a short export more than writing it. Each thread converts with its own converter; two threads
// that meet the same new character store the same code.
class GbkCodes {
public:
    quint16 code(char16_t c)
    {
        quint16 v = m_codes[c].load(std::memory_order_relaxed);
        if (v == kUnknown) {
            v = lookUp(c);
            m_codes[c].store(v, std::memory_order_relaxed);
        }
        return v == kNone ? 0 : v;
    }

private:
    // GBK's lead bytes start at 0x81, so neither value is a code.
    static constexpr quint16 kUnknown = 0;
    static constexpr quint16 kNone = 1;

    struct Converter {
        iconv_t cd;
        Converter() : cd(iconv_open("CP936", "UTF-16LE"))
        {
            if (cd == reinterpret_cast<iconv_t>(-1))
                cd = iconv_open("GBK", "UTF-16LE");
        }
        ~Converter()
        {
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
        }
        Converter(const Converter&) = delete;
        Converter& operator=(const Converter&) = delete;
    };

    static quint16 lookUp(char16_t c)
    {
        thread_local Converter converter;
        if (c < 0x80 || (c >= 0xD800 && c <= 0xDFFF) || converter.cd == reinterpret_cast<iconv_t>(-1))
            return kNone;  // without a converter every character goes out with "?" as its fallback
        char in[2] = {char(c & 0xFF), char(c >> 8)};
        unsigned char out[8];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = sizeof in;
        size_t ol = sizeof out;
        iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter.cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0 && sizeof out - ol == 2)
            return quint16(out[0] << 8 | out[1]);
        return kNone;
    }

    std::array<std::atomic<quint16>, 0x10000> m_codes{};
};

GbkCodes& gbk()
{
    static GbkCodes codes;
    return codes;
}

void appendHexByte(std::string& out, int byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[(byte >> 4) & 0xF];
    out += digits[byte & 0xF];
}

void appendInt(std::string& out, int value)
{
    char digits[12];
    char* end = digits + sizeof digits;
    char* p = end;
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = '-';
    out.append(p, size_t(end - p));
}

// The writers below append to std::string, whose appends are inline: an export writes hundreds of
// thousands of cells.

// One text as an RTF group. Backslash and braces are escaped, line breaks (CR LF, CR or LF) become
// \line, tabs \tab; other control characters are dropped. Every non-ASCII character is written as
// \uN followed by its GBK bytes (\uc2) or, when GBK has no code for it, by "?" (\uc1).
void appendText(std::string& out, const QString& text)
{
    out += '{';
    int skip = 1;  // the document's \uc1
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c == u'\\' || c == u'{' || c == u'}') {
                out += '\\';
                out += char(c);
            } else if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                    ++i;
                out += "\\line ";
            } else if (c == u'\t') {
                out += "\\tab ";
            } else if (c >= 0x20) {
                out += char(c);
            }
            continue;
        }
        const quint16 code = gbk().code(c);
        const int wanted = code ? 2 : 1;
        if (skip != wanted) {
            out += wanted == 2 ? "\\uc2 " : "\\uc1 ";
            skip = wanted;
        }
        out += "\\u";
        appendInt(out, c < 0x8000 ? int(c) : int(c) - 0x10000);
        if (code) {
            appendHexByte(out, code >> 8);
            appendHexByte(out, code & 0xFF);
        } else {
            out += '?';
        }
    }
    out += '}';
}

// Fonts and fill colours of the four cell styles, numbered for the font and colour tables, and
// the cell and paragraph formats of each band kind, made once for the whole document.
struct Tables {
    QStringList fonts;
    QList<quint32> colours{0x000000};  // index 1 in the colour table: frames and text
    std::array<std::string, 4> cellFormats;
    std::array<std::string, 4> paragraphs;

    Tables()
    {
        for (TReportBandKind kind : kinds()) {
            const TReportCellStyle& s = ReportCellStyle(kind);
            if (!fonts.contains(s.fontFamily))
                fonts << s.fontFamily;
            if (s.filled && !colours.contains(s.fillRgb))
                colours << s.fillRgb;
        }
        for (TReportBandKind kind : kinds()) {
            const TReportCellStyle& s = ReportCellStyle(kind);
            QByteArray cell = s.align & Qt::AlignVCenter ? "\\clvertalc" : "\\clvertalt";
            if (s.framed)
                for (const char* side : {"t", "l", "b", "r"})
                    cell += QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw15\\brdrcf1";
            if (s.filled)
                cell += "\\clcbpat" + QByteArray::number(colour(s.fillRgb));
            cellFormats.at(size_t(kind)) = cell.toStdString();
            paragraphs.at(size_t(kind)) = ("\\pard\\plain\\intbl"
                                          + QByteArray(s.align & Qt::AlignHCenter ? "\\qc" : s.align & Qt::AlignRight ? "\\qr" : "\\ql")
                                          + "\\f" + QByteArray::number(font(s.fontFamily)) + "\\fs"
                                          + QByteArray::number(std::lround(s.fontPx * 1.5)) + (s.bold ? "\\b " : " "))
                                              .toStdString();
        }
    }
    static std::array<TReportBandKind, 4> kinds()
    {
        return {TReportBandKind::ReportTitle, TReportBandKind::MasterData, TReportBandKind::Header, TReportBandKind::DetailData};
    }
    int font(const QString& family) const { return int(fonts.indexOf(family)); }
    int colour(quint32 rgb) const { return int(colours.indexOf(rgb)) + 1; }
};

// A paragraph of exact height that stands for the empty space between two rows; with `pageBreak`
// it also starts the next page.
void appendSpacer(std::string& out, int twips, bool pageBreak)
{
    out += "\\pard\\plain";
    if (pageBreak)
        out += "\\pagebb";
    out += "\\sl-";
    appendInt(out, twips);
    out += "\\slmult0\\sb0\\sa0\\fs2\\par\n";
}

// One table row: the row and cell definitions first, then the cells' paragraphs, which are
// gathered in `texts` meanwhile (a buffer the caller keeps, so that it is not allocated per row).
void appendRow(std::string& out, std::string& texts, const Tables& tables, const TReportBand& band, int heightTw)
{
    const std::string& cellFormat = tables.cellFormats.at(size_t(band.kind));
    const std::string& paragraph = tables.paragraphs.at(size_t(band.kind));

    out += "\\trowd\\trgaph0\\trleft";
    appendInt(out, tw(band.cells.constFirst().rect.left()));
    // A row that grew to its text wraps in the word processor's fonts, which may need a little more:
    // its height is the least, so the text is never cut; other rows keep the template's exactly.
    out += band.height > ReportBandHeight(band.kind) + 1e-6 ? "\\trrh" : "\\trrh-";
    appendInt(out, heightTw);
    out += "\\trkeep\\trpaddl30\\trpaddr30\\trpaddt15\\trpaddb15\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\n";
    texts.clear();
    for (qsizetype i = 0; i < band.cells.size(); ++i) {
        const double right = ReportFrameRight(band, i);
        out += cellFormat;
        out += "\\cellx";
        appendInt(out, tw(right));
        texts += paragraph;
        appendText(texts, band.cells.at(i).text);
        texts += "\\cell\n";
        // A gap before the next cell becomes an empty cell without frame.
        if (i + 1 < band.cells.size() && band.cells.at(i + 1).rect.left() > right) {
            out += "\\clvertalt\\cellx";
            appendInt(out, tw(band.cells.at(i + 1).rect.left()));
            texts += "\\pard\\plain\\intbl\\fs2 \\cell\n";
        }
    }
    out += '\n';
    out += texts;
    out += "\\row\n";
}

void put(QIODevice& out, const char* data, qint64 size)
{
    if (out.write(data, size) != size)
        throw ZorlinError(out.errorString());
}

void put(QIODevice& out, const QByteArray& data) { put(out, data.constData(), data.size()); }
void put(QIODevice& out, const std::string& data) { put(out, data.data(), qint64(data.size())); }

// Word processors place rows with their own rounding and always end a document with a paragraph;
// a bottom margin a little smaller than the report's keeps a full page from spilling a row or
// that last paragraph onto an extra page. The explicit page breaks decide where pages end.
constexpr int kBottomSlackTw = 60;
} // namespace

void WriteReportRtf(const TReportLayout& layout, QIODevice& out)
{
    const Tables tables;
    const QByteArray w = QByteArray::number(tw(layout.pageWidth)), h = QByteArray::number(tw(layout.pageHeight));
    const QByteArray ml = QByteArray::number(tw(layout.marginLeft)), mr = QByteArray::number(tw(layout.marginRight)),
                     mt = QByteArray::number(tw(layout.marginTop)),
                     mb = QByteArray::number(tw(layout.marginBottom) - kBottomSlackTw);

    QByteArray head = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < tables.fonts.size(); ++i)
        head += "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset134 " + tables.fonts.at(i).toLatin1() + ";}";
    head += "}\n{\\colortbl;";
    for (quint32 c : tables.colours)
        head += "\\red" + QByteArray::number((c >> 16) & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) + "\\blue"
                + QByteArray::number(c & 0xFF) + ";";
    head += "}\n{\\info{\\title ";
    std::string title;
    appendText(title, layout.title);
    head.append(title.data(), qsizetype(title.size()));
    head += "}}\n\\paperw" + w + "\\paperh" + h + "\\landscape\\margl" + ml + "\\margr" + mr + "\\margt" + mt + "\\margb" + mb
            + "\\viewkind1\\viewscale100\n\\sectd\\lndscpsxn\\pgwsxn" + w + "\\pghsxn" + h + "\\marglsxn" + ml + "\\margrsxn" + mr
            + "\\margtsxn" + mt + "\\margbsxn" + mb + "\n";
    put(out, head);

    std::string chunk, texts;
    for (qsizetype p = 0; p < layout.pages.size(); ++p) {
        chunk.clear();
        bool breakPending = p > 0;
        int y = 0;  // twips from the top margin, rounded from the layout's own positions
        for (const TReportBand& band : layout.pages.at(p).bands) {
            if (band.cells.isEmpty())
                continue;
            double cellTop = band.cells.constFirst().rect.top(), cellBottom = band.cells.constFirst().rect.bottom();
            for (const TReportCell& cell : band.cells) {
                cellTop = std::min(cellTop, cell.rect.top());
                cellBottom = std::max(cellBottom, cell.rect.bottom());
            }
            const int top = tw(band.top + cellTop), bottom = tw(band.top + cellBottom);
            if (top > y || breakPending) {
                // A page that starts with a row still needs a paragraph to carry the break.
                appendSpacer(chunk, std::max(top - y, 20), breakPending);
                breakPending = false;
            }
            appendRow(chunk, texts, tables, band, bottom - top);
            y = bottom;
        }
        put(out, chunk);
    }
    // A document ends with a paragraph after its last table; keep it as small as the spacers.
    put(out, QByteArray("\\pard\\plain\\sl-20\\slmult0\\sb0\\sa0\\fs2\\par\n}\n"));
}
