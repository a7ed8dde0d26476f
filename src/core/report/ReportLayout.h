#pragma once
// The data-dictionary report as a plain value: pages of bands, each band a strip of positioned
// cells with text, font, fill and frame. Preview, printing, PDF, HTML and RTF all draw this one
// value, so every output shows the same lines on the same pages.
#include "text/ZorlinError.h"
#include "store/Records.h"
#include "relations/Relations.h"
#include "report/ObjectSections.h"
#include "store/SchemaObjects.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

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
    PageFooter,   // "第 N 页 / 共 M 页" in the bottom margin of every painted page
};
inline constexpr int kReportBandKinds = 5;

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

// Where a table's part of the report starts: the page and the top of its table line, for the
// outline of a PDF.
struct TReportBookmark {
    QString title;
    qsizetype page = 0;
    double top = 0;  // from the top margin, like a band's top
};

// What the report shows before it is put on pages: the database's name and remark and the
// included tables with their column rows, in the report's order. A table without column rows is
// not in it, as the report leaves such a table out.
struct TReportTable {
    TTableInfo table;
    QList<TFieldInfo> fields;
};

// What the Word document shows beyond the printed report, read only for it (ReadReportExtras):
// where and when the file was last synchronised, and the relations the file holds.
struct TReportExtras {
    QString server;    // "host:port" of the last synchronisation the file records; empty when none
    QString syncTime;  // its local time, "yyyy-MM-dd HH:mm:ss"
    QList<TRelation> relations;  // declared and user relations, as stored
    QList<TIndexInfo> indexes;   // as the last synchronisation stored them; none in an older file
};

// What the Markdown document shows beyond the columns, read only for it (ReadReportObjects):
// each table's options, indexes, constraints and triggers, and the views and routines.
struct TReportObjects {
    bool read = false;
    QHash<QString, TTableObjects> tables;         // by table name
    QList<TViewInfo> views;                       // in name order
    QHash<QString, QList<TFieldInfo>> viewFields; // by view name, in column order
    QList<TRoutineInfo> routines;                 // procedures, then functions
};

struct TReportContent {
    QString dbName;
    QString dbRemark;
    QList<TReportTable> tables;
    TReportExtras extras;
    TReportObjects objects;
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
    // One per table, in the report's order.
    QList<TReportBookmark> bookmarks;

    double BandWidth() const { return pageWidth - marginLeft - marginRight; }
    double UsableHeight() const { return pageHeight - marginTop - marginBottom; }
    // A cell's rectangle on the paper, from the paper's top-left corner.
    QRectF PaperRect(const TReportBand& band, const TReportCell& cell) const
    {
        return cell.rect.translated(marginLeft, marginTop + band.top);
    }
};

// The page number of page `page` (0-based) among the layout's pages, as a band below the page's
// usable height. Painted outputs show it; HTML and RTF, which a reader pages on his own, do not.
TReportBand ReportPageFooter(const TReportLayout& layout, qsizetype page);

// "title", "table", "caption", "field", "footer": the band's name in the HTML classes.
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

// How many lines `text` takes, and how tall they stand in report pixels, when it is wrapped to
// `innerWidth` in the font of `kind`. The fonts are the painter's, so whoever can paint hands one
// in (ReportTextMeasure). `lineStarts` says where each line after the first begins, counted in
// the text with each line break (CR LF, CR or LF) as one character; a measure that leaves it out
// cannot have a text continued on the next page.
struct TReportTextSize {
    int lines = 1;
    double height = 0;
    QList<qsizetype> lineStarts;
};
using TReportTextMeasure = std::function<TReportTextSize(TReportBandKind kind, const QString& text, double innerWidth)>;

// Lays the report out band by band, the way the template pages: a band that does not fit on the
// current page starts the next one. A band whose texts take more than one line grows to the
// tallest of them (the template's height is the least it has, and fits one line), so no text is
// cut; without a measure every band keeps the template's height. A table's heading and caption row
// stay on the page of its first row, and a table that goes on over a page break repeats them
// there, the heading marked "(续)". A row taller than a whole page fills the page it starts on and
// goes on below the repeated heading of the next, its long texts divided between lines.
class TReportLayoutBuilder {
public:
    explicit TReportLayoutBuilder(const QString& dbName, const QString& dbRemark = {}, TReportTextMeasure measure = {});
    // One table with its column rows in the order given; a table without columns adds nothing.
    void AddTable(const TTableInfo& table, const QList<TFieldInfo>& fields);
    // Hands the finished layout over; the builder is spent afterwards.
    TReportLayout Take();

private:
    TReportBand band(TReportBandKind kind, QList<TReportCell> cells) const;
    bool fits(double height) const;
    void newPage();
    void place(TReportBand band);
    void placeRow(TReportBand row, const TReportBand& continued, const TReportBand& captions);
    bool splitRow(const TReportBand& row, double room, TReportBand& piece, TReportBand& rest) const;
    QList<TReportCell> columnCells(const QStringList& texts) const;
    TReportLayout m_layout;
    TReportTextMeasure m_measure;
    double m_y = 0;
};

// The report of `tables` with their column rows in storage order, titled with `dbName`; the
// database remark is the file's.
TReportLayout BuildReportLayout(TDM& dm, const QString& dbName, const QList<TTableInfo>& tables,
                                const TReportTextMeasure& measure = {});

// What the report of all tables (empty `tableName`) or of the one named so shows, without putting
// it on pages: for documents that page themselves (Word).
TReportContent ReadReportContent(TDM& dm, const QString& dbName, const QString& tableName);
// Reads `content.objects` for the tables of `content`: all relations with the inferred ones, and
// the views and routines unless the report is of one table (`tableName`). Throws ZorlinError.
void ReadReportObjects(TDM& dm, TReportContent& content, const QString& tableName);
// The run of a Markdown export: the report of all tables or of one (PrepareReport without a
// measure: Markdown has no rows to grow) with the objects it shows beside them.
TReportLayout PrepareMarkdownReport(TDM& dm, const QString& dbName, const QString& tableName);
// The report laid out anew from what an earlier layout was made of, with another measure.
TReportLayout LayoutReportContent(const TReportContent& content, const TReportTextMeasure& measure);

// The whole run of one command: all tables (empty `tableName`) or the one named so, laid out.
// A reading failure propagates as ZorlinError.
TReportLayout PrepareReport(TDM& dm, const QString& dbName, const QString& tableName, const TReportTextMeasure& measure = {});
