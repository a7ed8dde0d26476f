// Drawing of the report for preview, printing and PDF.
#include "ReportRender.h"

#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <array>

namespace {
QRectF scaled(const QRectF& r, double s) { return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s); }

// The font for Chinese characters that a cell's own font lacks. Qt would pick a fallback by
// itself, but the print preview records pages as pictures, and a picture replays text of a
// fallback font on the requesting font's baseline, so Chinese would sit too low there. Naming
// the font explicitly keeps every run on its own baseline in every output.
QString chineseFamily()
{
    const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const char* preferred : {"Microsoft YaHei", "SimSun", "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei"})
        if (installed.contains(QLatin1String(preferred)))
            return QString::fromLatin1(preferred);
    return installed.value(0);
}

// A cell style's font with what is needed to decide, character by character, which font shows it.
struct CellFonts {
    QFont font;
    QRawFont own;
    QRawFont chinese;  // invalid when no Chinese font is installed
    QTextCharFormat chineseFormat;

    explicit CellFonts(const TReportCellStyle& style) : font(style.fontFamily)
    {
        // Points follow the device's resolution, so the text keeps its size on screen, paper and PDF.
        font.setPointSizeF(style.fontPx * 72.0 / kReportPxPerInch);
        font.setBold(style.bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        own = QRawFont::fromFont(font);
        const QString family = chineseFamily();
        if (family.isEmpty())
            return;
        QFont chineseFont(font);
        chineseFont.setFamilies({family});
        chinese = QRawFont::fromFont(chineseFont);
        chineseFormat.setFont(chineseFont);
    }

    // Ranges of `text` that the cell font cannot show but the Chinese font can, set in that font.
    QList<QTextLayout::FormatRange> fallbackRanges(const QString& text) const
    {
        QList<QTextLayout::FormatRange> ranges;
        if (!chinese.isValid())
            return ranges;
        for (qsizetype i = 0; i < text.size();) {
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            const char32_t c = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : char32_t(text.at(i).unicode());
            const int units = pair ? 2 : 1;
            if (c >= 0x80 && !own.supportsCharacter(c) && chinese.supportsCharacter(c)) {
                if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == i)
                    ranges.last().length += units;
                else
                    ranges.append(QTextLayout::FormatRange{int(i), units, chineseFormat});
            }
            i += units;
        }
        return ranges;
    }
};

// Made once: looking fonts up for every cell would dominate the time of a long report.
const CellFonts& cellFonts(TReportBandKind kind)
{
    static const std::array<CellFonts, 4> fonts = {CellFonts(ReportCellStyle(TReportBandKind::ReportTitle)),
                                                   CellFonts(ReportCellStyle(TReportBandKind::MasterData)),
                                                   CellFonts(ReportCellStyle(TReportBandKind::Header)),
                                                   CellFonts(ReportCellStyle(TReportBandKind::DetailData))};
    return fonts.at(size_t(kind));
}

// Wraps the text inside the cell (at word boundaries, or anywhere for a word wider than the cell)
// and draws the lines that fit; what does not fit is cut off at the cell's edge. Vertically
// centred text that overflows starts at the top, so its first line stays readable.
void drawCellText(QPainter& p, const QRectF& cell, const QString& text, const TReportCellStyle& style, const CellFonts& fonts, double s)
{
    if (text.isEmpty())
        return;
    const QRectF inner = cell.adjusted(kReportCellGapX * s, kReportCellGapY * s, -kReportCellGapX * s, -kReportCellGapY * s);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    const QString lines = ReportTextLines(text).join(QChar::LineSeparator);
    QTextLayout layout(lines, fonts.font, p.device());
    layout.setFormats(fonts.fallbackRanges(lines));
    QTextOption option(style.align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(inner.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
        if (height > inner.height())
            break;  // the rest is clipped anyway
    }
    layout.endLayout();
    double offset = 0;
    if ((style.align & Qt::AlignVCenter) && height <= inner.height())
        offset = (inner.height() - height) / 2;
    p.save();
    p.setClipRect(cell, Qt::IntersectClip);
    layout.draw(&p, inner.topLeft() + QPointF(0, offset));
    p.restore();
}
} // namespace

QPageLayout ReportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

void PaintReportPage(QPainter& p, const TReportLayout& layout, qsizetype page)
{
    const double s = p.device()->logicalDpiX() / kReportPxPerInch;
    p.save();
    p.setPen(Qt::black);
    const QPen frame(Qt::black, s, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    for (const TReportBand& band : layout.pages.at(page).bands) {
        const TReportCellStyle& style = ReportCellStyle(band.kind);
        const CellFonts& fonts = cellFonts(band.kind);
        // Fills first and frames last, so that no fill covers a neighbour's shared border.
        if (style.filled)
            for (const TReportCell& cell : band.cells)
                p.fillRect(scaled(layout.PaperRect(band, cell), s), QColor::fromRgb(QRgb(0xFF000000 | style.fillRgb)));
        for (const TReportCell& cell : band.cells)
            drawCellText(p, scaled(layout.PaperRect(band, cell), s), cell.text, style, fonts, s);
        if (style.framed) {
            p.save();
            p.setPen(frame);
            p.setBrush(Qt::NoBrush);
            p.setRenderHint(QPainter::Antialiasing, false);
            for (qsizetype i = 0; i < band.cells.size(); ++i) {
                QRectF rect = layout.PaperRect(band, band.cells.at(i));
                rect.setRight(layout.marginLeft + ReportFrameRight(band, i));
                p.drawRect(scaled(rect, s));
            }
            p.restore();
        }
    }
    p.restore();
}

void PaintReportPages(QPagedPaintDevice& device, const TReportLayout& layout, qsizetype first, qsizetype last)
{
    QPainter p;
    if (!p.begin(&device))
        throw ZorlinError(QStringLiteral("无法开始绘制报表页面"));
    for (qsizetype page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        PaintReportPage(p, layout, page);
    }
    p.end();
}

void WriteReportPdf(const TReportLayout& layout, QIODevice& out)
{
    QPdfWriter pdf(&out);
    pdf.setTitle(layout.title);
    pdf.setCreator(QStringLiteral("Zorlin"));
    pdf.setPageLayout(ReportPageLayout());
    PaintReportPages(pdf, layout, 0, layout.pages.size() - 1);
}

void SaveReport(const TReportLayout& layout, TReportFormat format, const QString& path)
{
    if (format == TReportFormat::Pdf)
        SaveReportFileWith(path, [&](QIODevice& out) { WriteReportPdf(layout, out); });
    else
        SaveReportTextFile(layout, format, path);
}
