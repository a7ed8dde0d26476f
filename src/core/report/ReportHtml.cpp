// The report as one self-contained HTML document. Every page is a box of the paper's size and
// every cell sits where the layout puts it, so the browser shows the same ruled pages as the
// preview; the vertical gaps of the bands are kept.
#include "report/ReportWriters.h"

#include <QIODevice>
#include <cmath>
#include <map>
#include <tuple>

namespace {
QByteArray px(double v)
{
    // Two decimals are finer than any screen; integral values stay short.
    const double r = std::round(v * 100.0) / 100.0;
    return QByteArray::number(r, 'f', r == std::floor(r) ? 0 : 2) + "px";
}

// Cell boxes repeat from row to row, so each distinct one becomes a CSS class.
struct BoxKey {
    double left, top, width, height;
    bool framed;
    auto tie() const { return std::tie(left, top, width, height, framed); }
    bool operator<(const BoxKey& o) const { return tie() < o.tie(); }
};

BoxKey boxOf(const TReportLayout& layout, const TReportBand& band, qsizetype index)
{
    const TReportCell& cell = band.cells.at(index);
    const bool framed = ReportCellStyle(band.kind).framed;
    if (!framed)
        return {layout.marginLeft + cell.rect.left(), cell.rect.top(), cell.rect.width(), cell.rect.height(), false};
    // Framed cells sit on whole pixels and reach one pixel further right and down, so that the
    // borders of neighbouring cells fall on the same line and the grid is ruled with 1 px lines.
    const double l = std::round(layout.marginLeft + cell.rect.left());
    const double r = std::round(layout.marginLeft + ReportFrameRight(band, index));
    return {l, cell.rect.top(), r - l + 1, cell.rect.height(), true};
}

QByteArray boxCss(const BoxKey& b)
{
    QByteArray css = "left:" + px(b.left) + ";width:" + px(b.width);
    if (b.framed && b.top == 0)
        css += ";top:0;bottom:-1px";  // fills its band, whose height is already on whole pixels
    else
        css += ";top:" + px(b.top) + ";height:" + px(b.height);
    return css;
}

QByteArray styleCss(const TReportCellStyle& s)
{
    QByteArray css = "font:" + QByteArray(s.bold ? "bold " : "") + QByteArray::number(s.fontPx) + "px " + s.fontFamily.toUtf8()
                     + ",sans-serif";
    css += (s.align & Qt::AlignHCenter) ? ";text-align:center" : (s.align & Qt::AlignRight) ? ";text-align:right" : ";text-align:left";
    if (s.align & Qt::AlignVCenter)
        css += ";display:flex;flex-direction:column;justify-content:safe center";
    if (s.filled)
        css += ";background:#" + QByteArray::number(s.fillRgb, 16).rightJustified(6, '0');
    if (s.framed)
        css += ";border:1px solid #000";
    return css;
}

// Escapes the markup characters and drops the control characters HTML has no place for; line
// breaks become LF, which the cells keep (white-space:pre-wrap).
void appendText(QByteArray& out, const QString& text)
{
    const QStringList lines = ReportTextLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (n > 0)
            out += '\n';
        QString escaped;
        escaped.reserve(lines.at(n).size());
        for (const QChar c : lines.at(n)) {
            switch (c.unicode()) {
            case u'&':
                escaped += QLatin1String("&amp;");
                break;
            case u'<':
                escaped += QLatin1String("&lt;");
                break;
            case u'>':
                escaped += QLatin1String("&gt;");
                break;
            case u'"':
                escaped += QLatin1String("&quot;");
                break;
            default:
                if (c.unicode() >= 0x20 || c == u'\t')
                    escaped += c;
            }
        }
        out += escaped.toUtf8();
    }
}

void put(QIODevice& out, const QByteArray& data)
{
    if (out.write(data) != data.size())
        throw ZorlinError(out.errorString());
}
} // namespace

void WriteReportHtml(const TReportLayout& layout, QIODevice& out)
{
    std::map<BoxKey, int> boxes;
    for (const TReportPage& page : layout.pages)
        for (const TReportBand& band : page.bands)
            for (qsizetype i = 0; i < band.cells.size(); ++i)
                boxes.emplace(boxOf(layout, band, i), int(boxes.size()));

    QByteArray head = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>";
    appendText(head, layout.title);
    head += "</title>\n<style>\n"
            "@page{size:A4 landscape;margin:0}\n"
            "body{margin:0;color:#000}\n"
            ".page{position:relative;overflow:hidden;width:" + px(layout.pageWidth) + ";height:" + px(layout.pageHeight) + "}\n"
            ".page+.page{break-before:page}\n"
            ".band{position:absolute;left:0;right:0}\n"
            ".cell{position:absolute;box-sizing:border-box;overflow:hidden;margin:0;padding:" + px(kReportCellGapY) + " "
            + px(kReportCellGapX) + ";white-space:pre-wrap;overflow-wrap:anywhere;line-height:1.15}\n";
    for (TReportBandKind kind : {TReportBandKind::ReportTitle, TReportBandKind::MasterData, TReportBandKind::Header, TReportBandKind::DetailData})
        head += QByteArray(".") + ReportBandKindName(kind) + "{" + styleCss(ReportCellStyle(kind)) + "}\n";
    for (const auto& [box, index] : boxes)
        head += ".b" + QByteArray::number(index) + "{" + boxCss(box) + "}\n";
    head += "</style>\n</head>\n<body>\n";
    put(out, head);

    QByteArray chunk;
    for (const TReportPage& page : layout.pages) {
        chunk = "<div class=\"page\">\n";
        for (const TReportBand& band : page.bands) {
            // Bands start on whole pixels so that the ruled rows meet without gaps or overlaps.
            const double top = std::round(layout.marginTop + band.top);
            const double bottom = std::round(layout.marginTop + band.top + band.height);
            chunk += "<div class=\"band\" style=\"top:" + px(top) + ";height:" + px(bottom - top) + "\">";
            const QByteArray kind = ReportBandKindName(band.kind);
            for (qsizetype i = 0; i < band.cells.size(); ++i) {
                chunk += "<div class=\"cell " + kind + " b" + QByteArray::number(boxes.at(boxOf(layout, band, i))) + "\">";
                appendText(chunk, band.cells.at(i).text);
                chunk += "</div>";
            }
            chunk += "</div>\n";
        }
        chunk += "</div>\n";
        put(out, chunk);
    }
    put(out, "</body>\n</html>\n");
}
