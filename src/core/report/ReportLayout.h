#pragma once
// The data-dictionary report as a plain value: pages of bands, each band a strip of positioned
// cells with text, font, fill and frame. Preview, printing, PDF, HTML and RTF all draw this one
// value, so every output shows the same lines on the same pages.
#include "text/ZorlinError.h"
#include "store/Records.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class TDM;

// Report units are pixels at 96 per inch; fonts are given in the same pixels.
inline constexpr double kReportPxPerInch = 96.0;
inline constexpr double kReportPxPerMm = kReportPxPerInch / 25.4;

// The four bands of the template, top to bottom.
enum class TReportBandKind : quint8 {
    ReportTitle,  // "[DbName]数据库表结构文档", once on the first page
    MasterData,   // the shaded table line
    Header,       // the caption row of a table's columns
    DetailData,   // one row per column
};

struct TReportCellStyle {
    QString fontFamily;
    int fontPx = 12;
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    bool filled = false;
    quint32 fillRgb = 0xFFFFFF;  // 0xRRGGBB, used when filled
    bool framed = false;         // 1 px solid black on all four sides
};

// Inner gap between a cell's edge and its text, in report pixels.
inline constexpr double kReportCellGapX = 2.0;
inline constexpr double kReportCellGapY = 1.0;

struct TReportCell {
    QRectF rect;  // Left from the band's left edge (the left margin), Top from the band's top
    QString text; // as stored; line breaks may be CR LF, CR or LF
};

struct TReportBand {
    TReportBandKind kind = TReportBandKind::DetailData;
    double top = 0;  // from the top margin of its page
    double height = 0;
    QList<TReportCell> cells;
};

struct TReportPage {
    QList<TReportBand> bands;
};

// What the report shows before it is put on pages: the database's name and remark and the
// included tables with their column rows, in the report's order. A table without column rows is
// not in it, as the report leaves such a table out.
struct TReportTable {
    TTableInfo table;
    QList<TFieldInfo> fields;
};

struct TReportContent {
    QString dbName;
    QString dbRemark;
    QList<TReportTable> tables;
};

struct TReportLayout {
    // A4 landscape with 10.00125 mm margins all round.
    double pageWidth = 297.0 * kReportPxPerMm;
    double pageHeight = 210.0 * kReportPxPerMm;
    double marginLeft = 10.00125 * kReportPxPerMm;
    double marginTop = 10.00125 * kReportPxPerMm;
    double marginRight = 10.00125 * kReportPxPerMm;
    double marginBottom = 10.00125 * kReportPxPerMm;
    QString title;  // the title cell's text, also the document title of the files
    QList<TReportPage> pages;
    // What the pages were laid out from, for a writer that does not draw pages (Markdown): the
    // table line has joined a table's name and remark, which such a writer needs apart.
    TReportContent content;

    double BandWidth() const { return pageWidth - marginLeft - marginRight; }
    double UsableHeight() const { return pageHeight - marginTop - marginBottom; }
    // A cell's rectangle on the paper, from the paper's top-left corner.
    QRectF PaperRect(const TReportBand& band, const TReportCell& cell) const
    {
        return cell.rect.translated(marginLeft, marginTop + band.top);
    }
};

// "title", "table", "caption", "field": the band's name in the HTML classes.
const char* ReportBandKindName(TReportBandKind kind);

const TReportCellStyle& ReportCellStyle(TReportBandKind kind);
double ReportBandHeight(TReportBandKind kind);

// The caption texts of the seven column cells, and what a column row shows under them.
const QStringList& ReportColumnCaptions();
QStringList ReportColumnTexts(const TFieldInfo& field);

// Where the frame of cell `index` of `band` ends on the right: the template's neighbouring cells
// overlap or miss each other by up to half a pixel, and are meant to share one border line, so a
// cell that nearly touches the next one ends where the next one starts.
double ReportFrameRight(const TReportBand& band, qsizetype index);

// A cell text split at its line breaks (CR LF, CR or LF each count once).
QStringList ReportTextLines(const QString& text);

// Lays the report out band by band, the way the template pages: a band that does not fit on the
// current page starts the next one; nothing is kept together and no caption is repeated.
class TReportLayoutBuilder {
public:
    explicit TReportLayoutBuilder(const QString& dbName, const QString& dbRemark = {});
    // One table with its column rows in the order given; a table without columns adds nothing.
    void AddTable(const TTableInfo& table, const QList<TFieldInfo>& fields);
    // Hands the finished layout over; the builder is spent afterwards.
    TReportLayout Take();

private:
    void addBand(TReportBandKind kind, QList<TReportCell> cells);
    QList<TReportCell> columnCells(const QStringList& texts) const;
    TReportLayout m_layout;
    double m_y = 0;
};

// The report of `tables` with their column rows in storage order, titled with `dbName`; the
// database remark is the file's.
TReportLayout BuildReportLayout(TDM& dm, const QString& dbName, const QList<TTableInfo>& tables);

// The whole run of one command: all tables (empty `tableName`) or the one named so, laid out.
// A reading failure propagates as ZorlinError.
TReportLayout PrepareReport(TDM& dm, const QString& dbName, const QString& tableName);
