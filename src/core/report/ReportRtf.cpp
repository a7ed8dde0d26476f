// The report as an RTF document: A4 landscape, one table row per band with exact heights, the
// vertical gaps of the bands as paragraphs of exact height, and a page break wherever the layout
// starts a new page. Texts are written as Unicode escapes with their GBK bytes as the fallback for
// readers that do not know \u, so Chinese reads correctly in old and new word processors alike.
#include "report/ReportWriters.h"

#include <QIODevice>
#include <array>
#include <cmath>
#include <iconv.h>
#include <memory>

namespace {
constexpr double kTwipsPerPx = 1440.0 / kReportPxPerInch;

int tw(double px) { return int(std::lround(px * kTwipsPerPx)); }

// The GBK (code page 936) double-byte code of every BMP character that has one, 0 otherwise.
class GbkCodes {
public:
    GbkCodes() : m_codes(std::make_unique<std::array<quint16, 0x10000>>())
    {
        m_codes->fill(0);
        iconv_t cd = iconv_open("CP936", "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            cd = iconv_open("GBK", "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return;  // no converter: every character goes out with "?" as its fallback
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            char in[2] = {char(c & 0xFF), char(c >> 8)};
            unsigned char out[8];
            char* ip = in;
            char* op = reinterpret_cast<char*>(out);
            size_t il = sizeof in;
            size_t ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0 && sizeof out - ol == 2)
                (*m_codes)[c] = quint16(out[0] << 8 | out[1]);
        }
        iconv_close(cd);
    }
    quint16 code(char16_t c) const { return (*m_codes)[c]; }

private:
    std::unique_ptr<std::array<quint16, 0x10000>> m_codes;
};

const GbkCodes& gbk()
{
    static const GbkCodes codes;
    return codes;
}

void appendHexByte(QByteArray& out, int byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[(byte >> 4) & 0xF];
    out += digits[byte & 0xF];
}

// One text as an RTF group. Backslash and braces are escaped, line breaks become \line, tabs \tab;
// other control characters are dropped. Every non-ASCII character is written as \uN followed by
// its GBK bytes (\uc2) or, when GBK has no code for it, by "?" (\uc1).
void appendText(QByteArray& out, const QString& text)
{
    out += '{';
    int skip = 1;  // the document's \uc1
    const QStringList lines = ReportTextLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (n > 0)
            out += "\\line ";
        for (const QChar qc : lines.at(n)) {
            const char16_t c = qc.unicode();
            if (c < 0x80) {
                if (c == u'\\' || c == u'{' || c == u'}') {
                    out += '\\';
                    out += char(c);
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
            out += "\\u" + QByteArray::number(c < 0x8000 ? int(c) : int(c) - 0x10000);
            if (code) {
                appendHexByte(out, code >> 8);
                appendHexByte(out, code & 0xFF);
            } else {
                out += '?';
            }
        }
    }
    out += '}';
}

// Fonts and fill colours of the four cell styles, numbered for the font and colour tables.
struct Tables {
    QStringList fonts;
    QList<quint32> colours{0x000000};  // index 1 in the colour table: frames and text

    Tables()
    {
        for (TReportBandKind kind : kinds()) {
            const TReportCellStyle& s = ReportCellStyle(kind);
            if (!fonts.contains(s.fontFamily))
                fonts << s.fontFamily;
            if (s.filled && !colours.contains(s.fillRgb))
                colours << s.fillRgb;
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
void appendSpacer(QByteArray& out, int twips, bool pageBreak)
{
    out += "\\pard\\plain";
    if (pageBreak)
        out += "\\pagebb";
    out += "\\sl-" + QByteArray::number(twips) + "\\slmult0\\sb0\\sa0\\fs2\\par\n";
}

const QByteArray kFrame = [] {
    QByteArray f;
    for (const char* side : {"t", "l", "b", "r"})
        f += QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw15\\brdrcf1";
    return f;
}();

void appendRow(QByteArray& out, const Tables& tables, const TReportBand& band, int heightTw)
{
    const TReportCellStyle& s = ReportCellStyle(band.kind);
    const QByteArray cellFormat = QByteArray(s.align & Qt::AlignVCenter ? "\\clvertalc" : "\\clvertalt") + (s.framed ? kFrame : QByteArray())
                                  + (s.filled ? "\\clcbpat" + QByteArray::number(tables.colour(s.fillRgb)) : QByteArray());
    const QByteArray paragraph = "\\pard\\plain\\intbl"
                                 + QByteArray(s.align & Qt::AlignHCenter ? "\\qc" : s.align & Qt::AlignRight ? "\\qr" : "\\ql") + "\\f"
                                 + QByteArray::number(tables.font(s.fontFamily)) + "\\fs" + QByteArray::number(std::lround(s.fontPx * 1.5))
                                 + (s.bold ? "\\b " : " ");

    out += "\\trowd\\trgaph0\\trleft" + QByteArray::number(tw(band.cells.constFirst().rect.left())) + "\\trrh-"
           + QByteArray::number(heightTw)
           + "\\trkeep\\trpaddl30\\trpaddr30\\trpaddt15\\trpaddb15\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\n";
    QByteArray texts;
    for (qsizetype i = 0; i < band.cells.size(); ++i) {
        const double right = ReportFrameRight(band, i);
        out += cellFormat + "\\cellx" + QByteArray::number(tw(right));
        texts += paragraph;
        appendText(texts, band.cells.at(i).text);
        texts += "\\cell\n";
        // A gap before the next cell becomes an empty cell without frame.
        if (i + 1 < band.cells.size() && band.cells.at(i + 1).rect.left() > right) {
            out += "\\clvertalt\\cellx" + QByteArray::number(tw(band.cells.at(i + 1).rect.left()));
            texts += "\\pard\\plain\\intbl\\fs2 \\cell\n";
        }
    }
    out += '\n' + texts + "\\row\n";
}

void put(QIODevice& out, const QByteArray& data)
{
    if (out.write(data) != data.size())
        throw ZorlinError(out.errorString());
}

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
    appendText(head, layout.title);
    head += "}}\n\\paperw" + w + "\\paperh" + h + "\\landscape\\margl" + ml + "\\margr" + mr + "\\margt" + mt + "\\margb" + mb
            + "\\viewkind1\\viewscale100\n\\sectd\\lndscpsxn\\pgwsxn" + w + "\\pghsxn" + h + "\\marglsxn" + ml + "\\margrsxn" + mr
            + "\\margtsxn" + mt + "\\margbsxn" + mb + "\n";
    put(out, head);

    QByteArray chunk;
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
            appendRow(chunk, tables, band, bottom - top);
            y = bottom;
        }
        put(out, chunk);
    }
    // A document ends with a paragraph after its last table; keep it as small as the spacers.
    put(out, "\\pard\\plain\\sl-20\\slmult0\\sb0\\sa0\\fs2\\par\n}\n");
}
