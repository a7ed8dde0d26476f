// The report as one self-contained HTML document. Every page is a box of the paper's size and
// every cell sits where the layout puts it, so the browser shows the same ruled pages as the
// preview; the vertical gaps of the bands are kept.
#include "report/ReportWriters.h"
#include "text/Text.h"

#include <QIODevice>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace {
QByteArray px(double v)
{
    // Two decimals are finer than any screen; integral values stay short. Written from the whole
    // hundredths: a report has a few numbers per band, and formatting doubles was a tenth of the
    // export's time.
    const long long hundredths = std::llround(v * 100.0);
    const unsigned long long magnitude = hundredths < 0 ? 0ULL - static_cast<unsigned long long>(hundredths)
                                                        : static_cast<unsigned long long>(hundredths);
    QByteArray out;
    if (hundredths < 0)
        out += '-';
    out += QByteArray::number(magnitude / 100);
    if (const unsigned long long cents = magnitude % 100) {
        out += '.';
        out += char('0' + cents / 10);
        out += char('0' + cents % 10);
    }
    return out + "px";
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

void put(QIODevice& out, const char* data, qint64 size)
{
    if (out.write(data, size) != size)
        throw ZorlinError(out.errorString());
}

void put(QIODevice& out, const std::string& data) { put(out, data.data(), qint64(data.size())); }

std::string& operator<<(std::string& out, const QByteArray& bytes) { return out.append(bytes.constData(), size_t(bytes.size())); }
std::string& operator<<(std::string& out, const char* text) { return out.append(text); }
} // namespace

void WriteReportHtml(const TReportLayout& layout, QIODevice& out)
{
    // The class of every cell's box, in the order the cells are written; the boxes are numbered in
    // the order they first appear.
    std::map<BoxKey, int> boxes;
    QList<int> boxOfCell;
    for (const TReportPage& page : layout.pages)
        for (const TReportBand& band : page.bands)
            for (qsizetype i = 0; i < band.cells.size(); ++i)
                boxOfCell.append(boxes.emplace(boxOf(layout, band, i), int(boxes.size())).first->second);
    QList<QByteArray> boxNames;
    for (qsizetype i = 0; i < qsizetype(boxes.size()); ++i)
        boxNames.append(QByteArray::number(i));

    std::string head = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>";
    AppendMarkupText(head, layout.title, true);
    head << "</title>\n<style>\n"
            "@page{size:A4 landscape;margin:0}\n"
            "body{margin:0;color:#000}\n"
            ".page{position:relative;overflow:hidden;width:" << px(layout.pageWidth) << ";height:" << px(layout.pageHeight) << "}\n"
            ".page+.page{break-before:page}\n"
            ".band{position:absolute;left:0;right:0}\n"
            ".cell{position:absolute;box-sizing:border-box;overflow:hidden;margin:0;padding:" << px(kReportCellGapY) << " "
         << px(kReportCellGapX) << ";white-space:pre-wrap;overflow-wrap:anywhere;line-height:1.15}\n";
    for (TReportBandKind kind : {TReportBandKind::ReportTitle, TReportBandKind::MasterData, TReportBandKind::Header, TReportBandKind::DetailData})
        head << "." << ReportBandKindName(kind) << "{" << styleCss(ReportCellStyle(kind)) << "}\n";
    for (const auto& [box, index] : boxes)
        head << ".b" << QByteArray::number(index) << "{" << boxCss(box) << "}\n";
    head << "</style>\n</head>\n<body>\n";
    put(out, head);

    // One page at a time into a buffer that keeps its capacity from page to page.
    std::string chunk;
    qsizetype cellNo = 0;
    for (const TReportPage& page : layout.pages) {
        chunk.clear();
        chunk << "<div class=\"page\">\n";
        for (const TReportBand& band : page.bands) {
            // Bands start on whole pixels so that the ruled rows meet without gaps or overlaps.
            const double top = std::round(layout.marginTop + band.top);
            const double bottom = std::round(layout.marginTop + band.top + band.height);
            chunk << "<div class=\"band\" style=\"top:" << px(top) << ";height:" << px(bottom - top) << "\">";
            const char* kind = ReportBandKindName(band.kind);
            for (const TReportCell& cell : band.cells) {
                chunk << "<div class=\"cell " << kind << " b" << boxNames.at(boxOfCell.at(cellNo++)) << "\">";
                // Cells keep their line breaks as LF (white-space:pre-wrap).
                AppendMarkupText(chunk, cell.text, true);
                chunk << "</div>";
            }
            chunk << "</div>\n";
        }
        chunk << "</div>\n";
        put(out, chunk);
    }
    put(out, std::string("</body>\n</html>\n"));
}
