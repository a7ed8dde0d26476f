// Drawing of the report for preview, printing and PDF.
#include "ReportRender.h"

#include "PdfJoin.h"

#include <QBuffer>
#include <QHash>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <algorithm>
#include <array>
#include <zlib.h>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// Qt would pick a fallback for Chinese by itself, but the print preview records pages as pictures,
// and a picture replays text of a fallback font on the requesting font's baseline, so Chinese would
// sit too low there. Naming the font explicitly keeps every run on its own baseline in every output.
QString ReportChineseFamily()
{
    // Asked once: every painting thread makes its fonts, and the question goes through every
    // installed family.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        for (const char* preferred : {"Microsoft YaHei", "SimSun", "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei"})
            if (installed.contains(QLatin1String(preferred)))
                return QString::fromLatin1(preferred);
        return installed.value(0);
    }();
    return family;
}

namespace {
QRectF scaled(const QRectF& r, double s) { return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s); }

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
        const QString family = ReportChineseFamily();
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

// Made once per thread: looking fonts up for every cell would dominate the time of a long report,
// and a raw font's engine must not be shared by threads that paint parts of one report at once.
thread_local std::unique_ptr<const std::array<CellFonts, kReportBandKinds>> t_cellFonts;

const CellFonts& cellFonts(TReportBandKind kind)
{
    if (!t_cellFonts)
        t_cellFonts.reset(new const std::array<CellFonts, kReportBandKinds>{
            CellFonts(ReportCellStyle(TReportBandKind::ReportTitle)), CellFonts(ReportCellStyle(TReportBandKind::MasterData)),
            CellFonts(ReportCellStyle(TReportBandKind::Header)), CellFonts(ReportCellStyle(TReportBandKind::DetailData)),
            CellFonts(ReportCellStyle(TReportBandKind::PageFooter))});
    return t_cellFonts->at(size_t(kind));
}

// A painting thread lets its fonts go before it ends: Qt takes down a thread's font engines when
// the thread finishes, earlier than the thread's own variables would go.
void releaseThreadFonts() { t_cellFonts.reset(); }

// The one way a cell text is wrapped, for painting and for measuring alike.
void setUpTextLayout(QTextLayout& layout, const QString& text, const TReportCellStyle& style, const CellFonts& fonts)
{
    layout.setFormats(fonts.fallbackRanges(text));
    QTextOption option(style.align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
}

// A cell text wrapped inside its cell (at word boundaries, or anywhere for a word wider than the
// cell), with the lines that can show; the rest is cut off at the cell's edge when drawn. Shaping
// is the dear part of painting a report, and a dictionary repeats the same texts (types, marks,
// common column names) on every page, so a text is laid out once per style and cell size.
struct PreparedText {
    QList<QGlyphRun> runs;  // positioned from the inner box's top-left corner
    bool clipped = false;   // some ink lies outside the cell, so it is drawn clipped to the cell

    // `cell` is the cell's box seen from its inner box's top-left corner.
    PreparedText(const QString& text, const TReportCellStyle& style, const CellFonts& fonts, const QRectF& cell, const QSizeF& inner,
                 QPaintDevice* device)
    {
        QTextLayout layout(text, fonts.font, device);
        setUpTextLayout(layout, text, style, fonts);
        // Lines are as high as the cell's own font makes them, and the glyphs of the Chinese font
        // sit on that font's baseline. The Chinese font's ascent and descent are much larger than
        // its glyphs; letting them set the line pushed the baseline down until the underscores
        // and descenders of a table line fell below its band, and put Chinese cells higher than
        // their neighbours in the grid.
        const QFontMetricsF own(fonts.font, device);
        const double lineHeight = own.ascent() + own.descent();
        double height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(inner.width());
            line.setPosition(QPointF(0, height + own.ascent() - line.ascent()));
            height += lineHeight;
            if (height > inner.height())
                break;  // the rest is clipped anyway
        }
        layout.endLayout();
        // Vertically centred text that overflows starts at the top, so its first line stays readable.
        const double offset = (style.align & Qt::AlignVCenter) && height <= inner.height() ? (inner.height() - height) / 2 : 0;
        // The runs' order is the order in which a viewer extracts the text. Qt hands a line's
        // glyphs out one run per font, in an order that follows where its font engines lie in
        // memory, so a Chinese remark with a Latin word in it came out of the PDF scrambled; each
        // stretch of one font is asked for on its own, line by line, which keeps the text's order.
        const QList<QTextLayout::FormatRange> fallback = layout.formats();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int start = line.textStart();
            const int end = start + line.textLength();
            QList<int> cuts{start, end};
            for (const QTextLayout::FormatRange& range : fallback)
                for (int cut : {range.start, range.start + range.length})
                    if (cut > start && cut < end)
                        cuts.append(cut);
            std::sort(cuts.begin(), cuts.end());
            for (qsizetype c = 0; c + 1 < cuts.size(); ++c)
                if (cuts.at(c + 1) > cuts.at(c))
                    runs += line.glyphRuns(cuts.at(c), cuts.at(c + 1) - cuts.at(c));
        }
        QRectF ink;
        for (QGlyphRun& run : runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& at : positions)
                at.ry() += offset;
            run.setPositions(positions);
            ink |= run.boundingRect();
        }
        // The clip costs a state change per cell in every output, and only matters when ink would
        // fall outside the cell: long texts, and fonts whose glyphs reach below the box.
        clipped = !cell.contains(ink);
    }
};

struct TextKey {
    QString text;
    TReportBandKind kind;
    QSizeF inner;
    bool operator==(const TextKey& o) const { return kind == o.kind && inner == o.inner && text == o.text; }
};

struct TextKeyHash {
    size_t operator()(const TextKey& key) const { return qHashMulti(0, key.text, int(key.kind), key.inner.width(), key.inner.height()); }
};

// Paints the pages of one run on one device, keeping the texts it has laid out for that device.
class PagePainter {
public:
    explicit PagePainter(QPainter& p)
        : m_p(p), m_scale(p.device()->logicalDpiX() / kReportPxPerInch), m_snap(p.device()->logicalDpiX() >= 600)
    {
    }

    void paint(const TReportLayout& layout, qsizetype page)
    {
        const double s = m_scale;
        QList<TReportBand> bands = layout.pages.at(page).bands;
        bands.append(ReportPageFooter(layout, page));
        m_p.save();
        m_p.setPen(Qt::black);
        // Fills first and frames last, so that no fill covers a neighbour's shared border; the
        // bands of a page do not overlap, so each kind of drawing is done for the page at once.
        for (const TReportBand& band : bands) {
            const TReportCellStyle& style = ReportCellStyle(band.kind);
            if (style.filled)
                for (const TReportCell& cell : band.cells)
                    m_p.fillRect(onDevice(layout.PaperRect(band, cell)), QColor::fromRgb(QRgb(0xFF000000 | style.fillRgb)));
        }
        m_frames.clear();
        for (const TReportBand& band : bands) {
            for (const TReportCell& cell : band.cells)
                drawText(scaled(layout.PaperRect(band, cell), s), cell.text, band.kind);
            if (ReportCellStyle(band.kind).framed)
                for (qsizetype i = 0; i < band.cells.size(); ++i) {
                    QRectF rect = layout.PaperRect(band, band.cells.at(i));
                    rect.setRight(layout.marginLeft + ReportFrameRight(band, i));
                    m_frames.append(onDevice(rect));
                }
        }
        flushGlyphs();
        if (!m_frames.isEmpty()) {
            m_p.setPen(QPen(Qt::black, s, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            m_p.setBrush(Qt::NoBrush);
            m_p.setRenderHint(QPainter::Antialiasing, false);
            m_p.drawRects(m_frames);
        }
        m_p.restore();
    }

private:
    // A rectangle on the paper in device units; whole units at print resolution, like the glyphs:
    // a page holds a frame per cell, and whole numbers are a good part shorter to write and compress.
    QRectF onDevice(const QRectF& paper) const
    {
        const QRectF r = scaled(paper, m_scale);
        if (!m_snap)
            return r;
        const double left = std::round(r.left()), top = std::round(r.top());
        return QRectF(left, top, std::round(r.right()) - left, std::round(r.bottom()) - top);
    }

    void drawText(const QRectF& cell, const QString& text, TReportBandKind kind)
    {
        if (text.isEmpty())
            return;
        const double s = m_scale;
        const QRectF inner = cell.adjusted(kReportCellGapX * s, kReportCellGapY * s, -kReportCellGapX * s, -kReportCellGapY * s);
        if (inner.width() <= 0 || inner.height() <= 0)
            return;
        const PreparedText& prepared = this->prepared(text, kind, cell.translated(-inner.topLeft()), inner.size());
        if (!prepared.clipped) {
            for (const QGlyphRun& run : prepared.runs)
                addGlyphs(run, inner.topLeft());
            return;
        }
        flushGlyphs();
        m_p.save();
        m_p.setClipRect(cell, Qt::IntersectClip);
        for (const QGlyphRun& run : prepared.runs)
            m_p.drawGlyphRun(inner.topLeft(), run);
        m_p.restore();
    }

    // Glyphs of one font that follow each other in painting order go out as one run: every run
    // costs a text object with its own graphics state in a PDF, which, for a dictionary of short
    // cells, is as much as the glyphs themselves. The order of the glyphs stays as it was, so a
    // viewer extracts the text in the same order.
    void addGlyphs(const QGlyphRun& run, const QPointF& at)
    {
        if (!m_batchIndexes.isEmpty() && (run.rawFont() != m_batch.rawFont() || run.flags() != m_batch.flags()))
            flushGlyphs();
        if (m_batchIndexes.isEmpty()) {
            m_batch.setRawFont(run.rawFont());
            m_batch.setFlags(run.flags());
        }
        m_batchIndexes += run.glyphIndexes();
        for (const QPointF& position : run.positions()) {
            const QPointF p = position + at;
            m_batchPositions.append(m_snap ? QPointF(std::round(p.x()), std::round(p.y())) : p);
        }
    }

    void flushGlyphs()
    {
        if (m_batchIndexes.isEmpty())
            return;
        m_batch.setGlyphIndexes(m_batchIndexes);
        m_batch.setPositions(m_batchPositions);
        m_p.drawGlyphRun(QPointF(), m_batch);
        m_batchIndexes.clear();
        m_batchPositions.clear();
    }

    const PreparedText& prepared(const QString& text, TReportBandKind kind, const QRectF& cell, const QSizeF& inner)
    {
        TextKey key{text, kind, inner};
        auto it = m_texts.find(key);
        if (it == m_texts.end()) {
            // Texts met once (remarks, table lines) must not pile up over a long report.
            if (m_texts.size() >= kMaxTexts)
                m_texts.clear();
            const QString lines = ReportTextLines(text).join(QChar::LineSeparator);
            it = m_texts
                     .emplace(std::move(key),
                              std::make_unique<PreparedText>(lines, ReportCellStyle(kind), cellFonts(kind), cell, inner, m_p.device()))
                     .first;
        }
        return *it->second;
    }

    static constexpr size_t kMaxTexts = 4096;
    QPainter& m_p;
    const double m_scale;
    // At a PDF's or a printer's resolution a device unit is invisible, and whole numbers make the
    // page contents markedly shorter than fractions; on a screen the fractions keep text smooth.
    const bool m_snap;
    std::unordered_map<TextKey, std::unique_ptr<PreparedText>, TextKeyHash> m_texts;
    QList<QRectF> m_frames;
    QGlyphRun m_batch;
    QList<quint32> m_batchIndexes;
    QList<QPointF> m_batchPositions;
};
} // namespace


namespace {
// Texts are measured at the report's own resolution and a little narrower than their cells, so
// that painting them at any resolution never takes a line more than the layout gave them.
constexpr double kMeasureSlack = 0.5;

QPaintDevice* measureDevice()
{
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kReportPxPerInch / 0.0254));
        image.setDotsPerMeterY(qRound(kReportPxPerInch / 0.0254));
        return image;
    }();
    return &device;
}
} // namespace

TReportTextMeasure ReportTextMeasure()
{
    return [](TReportBandKind kind, const QString& text, double innerWidth) {
        const TReportCellStyle& style = ReportCellStyle(kind);
        const CellFonts& fonts = cellFonts(kind);
        const QString lines = ReportTextLines(text).join(QChar::LineSeparator);
        QTextLayout layout(lines, fonts.font, measureDevice());
        setUpTextLayout(layout, lines, style, fonts);
        TReportTextSize size{0, 0, {}};
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(innerWidth - kMeasureSlack);
            if (size.lines++ > 0)
                size.lineStarts.append(line.textStart());
        }
        layout.endLayout();
        const QFontMetricsF own(fonts.font, measureDevice());
        // A browser sets the HTML file's lines 1.15 em apart; the row leaves room for that too.
        size.height = size.lines * std::max(own.ascent() + own.descent(), 1.15 * style.fontPx);
        return size;
    };
}

QPageLayout ReportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

void PaintReportPage(QPainter& p, const TReportLayout& layout, qsizetype page)
{
    PagePainter(p).paint(layout, page);
}

void PaintReportPages(QPagedPaintDevice& device, const TReportLayout& layout, qsizetype first, qsizetype last,
                      const TPageProgress& progress)
{
    QPainter p;
    if (!p.begin(&device))
        throw ZorlinError(QStringLiteral("无法开始绘制报表页面"));
    PagePainter painter(p);
    for (qsizetype page = first; page <= last; ++page) {
        if (progress && !progress(page - first, last - first + 1))
            break;
        if (page > first)
            device.newPage();
        painter.paint(layout, page);
    }
    if (p.isActive())
        p.end();
}

namespace {
// Set while this thread paints a PDF, whose page streams zlib then packs at its fastest level.
thread_local bool t_fastDeflate = false;
} // namespace

// Qt's PDF writer packs every page stream at zlib's default level and offers no other; a report's
// pages are long runs of glyph positions, and that packing was over a quarter of a PDF export.
// zlib's fastest level takes well under half the time for a file about a sixth larger. Every other
// stream of the process keeps the level it asks for.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize)
{
    if (t_fastDeflate && level == Z_DEFAULT_COMPRESSION)
        level = Z_BEST_SPEED;
    return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, version, streamSize);
}

namespace {
void paintPdf(const TReportLayout& layout, QIODevice& out, qsizetype first, qsizetype last)
{
    struct FastDeflate {
        FastDeflate() { t_fastDeflate = true; }
        ~FastDeflate() { t_fastDeflate = false; }
    } fast;
    QPdfWriter pdf(&out);
    pdf.setTitle(layout.title);
    pdf.setCreator(QStringLiteral("Zorlin"));
    pdf.setPageLayout(ReportPageLayout());
    PaintReportPages(pdf, layout, first, last);
}

// Qt's PDF writer names each glyph in a font's text map by the lowest character the font draws
// with it, and the Chinese fonts draw the radicals (U+2E80-U+2FDF) with the glyphs of the
// ideographs they stand for: text copied or extracted from the PDF had 文, 长 and 页 as radicals,
// and a search for a word holding them found nothing. The ideograph that shares the radical's
// glyph is the character that was drawn.
char16_t ideographOfRadical(char16_t c)
{
    if (c < 0x2E80 || c > 0x2FDF)
        return c;
    static const QHash<char16_t, char16_t> ideographs = [] {
        QHash<char16_t, char16_t> found;
        const QRawFont& font = cellFonts(TReportBandKind::DetailData).chinese;
        if (!font.isValid())
            return found;
        QString radicals;
        for (char16_t r = 0x2E80; r <= 0x2FDF; ++r)
            radicals += QChar(r);
        QHash<quint32, char16_t> radicalOfGlyph;
        const QList<quint32> radicalGlyphs = font.glyphIndexesForString(radicals);
        for (qsizetype i = 0; i < radicalGlyphs.size() && i < radicals.size(); ++i)
            if (radicalGlyphs.at(i) != 0)
                radicalOfGlyph.insert(radicalGlyphs.at(i), radicals.at(i).unicode());
        QString unified;
        for (char16_t u = 0x3400; u <= 0x9FFF; ++u)
            if (u <= 0x4DBF || u >= 0x4E00)
                unified += QChar(u);
        const QList<quint32> unifiedGlyphs = font.glyphIndexesForString(unified);
        for (qsizetype i = 0; i < unifiedGlyphs.size() && i < unified.size(); ++i) {
            const auto radical = radicalOfGlyph.constFind(unifiedGlyphs.at(i));
            if (radical != radicalOfGlyph.cend() && !found.contains(*radical))
                found.insert(*radical, unified.at(i).unicode());
        }
        return found;
    }();
    return ideographs.value(c, c);
}

// A long report is painted in contiguous parts on several threads, each into a document of its own,
// and the parts joined: painting and compressing the pages is nearly all of the time, and the parts
// need nothing from each other. Short reports are not worth the threads and the join.
constexpr qsizetype kPagesPerPart = 20;
constexpr int kMaxParts = 4;

std::optional<QByteArray> paintPdfInParts(const TReportLayout& layout)
{
    const qsizetype pages = layout.pages.size();
    const int parts = int(std::min<qsizetype>({qsizetype(QThread::idealThreadCount()), qsizetype(kMaxParts), pages / kPagesPerPart}));
    if (parts < 2)
        return std::nullopt;
    std::vector<QByteArray> documents(static_cast<size_t>(parts));
    std::vector<char> painted(size_t(parts), 0);
    auto paintPart = [&](int part) {
        const qsizetype first = pages * part / parts;
        const qsizetype last = pages * (part + 1) / parts - 1;
        try {
            // About 4 KiB a page: the document grows without being moved again and again.
            documents[size_t(part)].reserve((last - first + 1) * 4096);
            QBuffer buffer(&documents[size_t(part)]);
            buffer.open(QIODevice::WriteOnly);
            paintPdf(layout, buffer, first, last);
            painted[size_t(part)] = 1;
        } catch (...) {
            // The whole report is painted again on one thread, which reports the error if it recurs.
        }
        if (part > 0)
            releaseThreadFonts();
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int part = 1; part < parts; ++part) {
        threads.emplace_back(QThread::create(paintPart, part));
        threads.back()->start();
    }
    paintPart(0);
    for (const auto& thread : threads)
        thread->wait();
    if (std::count(painted.begin(), painted.end(), 1) != parts)
        return std::nullopt;
    return JoinPdfDocuments(QList<QByteArray>(std::make_move_iterator(documents.begin()), std::make_move_iterator(documents.end())));
}
} // namespace

void WriteReportPdf(const TReportLayout& layout, QIODevice& out)
{
    // Qt's PDF writer does not look at what its device's writes return, so a full disk or a pipe
    // whose reader went away passed for success; the document is made in memory and written at
    // once, and that write is checked.
    std::optional<QByteArray> pdf = paintPdfInParts(layout);
    if (!pdf) {
        pdf.emplace();
        QBuffer buffer(&*pdf);
        buffer.open(QIODevice::WriteOnly);
        paintPdf(layout, buffer, 0, layout.pages.size() - 1);
    }
    // The outline is added to the finished document, so that it leads to the right pages whether
    // the pages were painted in one piece or joined from parts.
    const double paperHeight = ReportPageLayout().fullRectPoints().height();
    QList<TPdfBookmark> bookmarks;
    for (const TReportBookmark& b : layout.bookmarks)
        bookmarks.append(TPdfBookmark{b.title, b.page, paperHeight - (layout.marginTop + b.top) * 72.0 / kReportPxPerInch});
    RewritePdfTextMaps(*pdf, ideographOfRadical);
    if (std::optional<QByteArray> outlined = AddPdfOutline(*pdf, bookmarks))
        pdf = std::move(outlined);
    if (out.write(*pdf) != pdf->size())
        throw ZorlinError(out.errorString());
}

void SaveReport(const TReportLayout& layout, TReportFormat format, const QString& path, TPipeWait wait, const TDocxOptions& docx)
{
    if (format == TReportFormat::Pdf)
        SaveOutputFileWith(path, [&](QIODevice& out) { WriteReportPdf(layout, out); }, wait);
    else
        SaveReportTextFile(layout, format, path, wait, docx);
}
