#include "report/ReportLayout.h"

#include "store/DM.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
const QString kTitleSuffix = QStringLiteral("数据库表结构文档");

// Left and width of the seven column cells; the caption row uses the same boxes, so captions and
// values form one ruled grid.
constexpr std::array<double, 7> kColumnLeft = {7, 198.6, 288.95, 335, 381.13, 456, 632};
constexpr std::array<double, 7> kColumnWidth = {191.62, 90.71, 46.02, 46.02, 75.37, 176, 410.65};
constexpr double kRowHeight = 18.9;

const QRectF kTitleRect(8, 12, 1032, 28);
const QRectF kTableLineRect(6.7953, 11.33859, 1034.99258, 18.89765);

// Bands end exactly on the page's edge often enough (18.9 px steps) that the comparison needs a
// little tolerance against rounding.
constexpr double kFitTolerance = 1e-6;

// The page number sits a little below the last band's place, well inside the bottom margin.
constexpr double kFooterGap = 2.0;

const QString kContinued = QStringLiteral("(续)");

// Whether `text` surely stands on one line of `width` in the font of `style`. The widths are the
// widest advance, in thousandths of an em, that the report's fonts or their usual stand-ins
// (Arial, Liberation Sans, Nimbus Sans, DejaVu Sans, Tahoma, Noto Sans CJK) give each printable
// ASCII character, with a tenth more for fonts not among them; Chinese characters are one em, and
// the accented letters and the symbols a remark holds (√, ×, №, arrows, …) are given two, more than
// any of those fonts draws them. Most cells of a dictionary pass this test, and the painter's fonts
// are asked only about the rest.
constexpr std::array<quint16, 95> kWidestRegular = {
    318, 401, 474, 838, 637, 951, 780, 278, 391, 391, 500, 838, 318, 361, 318, 392, 637, 637, 637, 637, 637, 637, 637, 637,
    637, 637, 337, 337, 838, 838, 838, 556, 1015, 685, 687, 722, 771, 667, 611, 778, 752, 295, 535, 667, 558, 863, 749, 788,
    667, 788, 722, 667, 611, 732, 685, 989, 686, 667, 686, 391, 392, 391, 838, 559, 606, 613, 635, 550, 635, 616, 353, 635,
    634, 278, 278, 580, 284, 975, 634, 612, 635, 635, 412, 521, 393, 634, 592, 818, 592, 592, 525, 637, 337, 637, 838};
constexpr std::array<quint16, 95> kWidestBold = {
    349, 457, 574, 838, 696, 1002, 873, 325, 458, 458, 523, 838, 380, 416, 380, 387, 696, 696, 696, 696, 696, 696, 696, 696,
    696, 696, 400, 400, 838, 838, 838, 611, 1007, 774, 763, 734, 831, 684, 684, 821, 837, 373, 568, 775, 638, 996, 837, 851,
    733, 851, 771, 721, 683, 812, 774, 1104, 771, 725, 726, 458, 387, 458, 838, 567, 626, 675, 716, 593, 716, 679, 436, 716,
    712, 343, 343, 666, 343, 1042, 712, 687, 716, 716, 494, 596, 479, 712, 652, 924, 646, 652, 583, 712, 366, 712, 838};

bool surelyOneLine(const QString& text, const TReportCellStyle& style, double width)
{
    const std::array<quint16, 95>& widest = style.bold ? kWidestBold : kWidestRegular;
    const double limit = width * 1000.0 / (style.fontPx * 1.1);
    double em = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F)
            em += widest[u - 0x20];
        else if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF01 && u <= 0xFF5E))
            em += 1000;
        else if ((u >= 0xA0 && u <= 0x4FF) || (u >= 0x2000 && u <= 0x2BFF && u != 0x2028 && u != 0x2029))
            em += 2000;
        else
            return false;
        if (em > limit)
            return false;
    }
    return true;
}

QString tableLineText(const TTableInfo& table, bool continued)
{
    return QStringLiteral("表\u3000") + table.TableName + (continued ? kContinued : QString()) + QStringLiteral("   ") + table.TableComment;
}

QString bookmarkTitle(const TTableInfo& table)
{
    const QString remark = ReportTextLines(table.TableComment).join(u' ').simplified();
    return remark.isEmpty() ? table.TableName : table.TableName + u' ' + remark;
}
} // namespace

const char* ReportBandKindName(TReportBandKind kind)
{
    switch (kind) {
    case TReportBandKind::ReportTitle:
        return "title";
    case TReportBandKind::MasterData:
        return "table";
    case TReportBandKind::Header:
        return "caption";
    case TReportBandKind::PageFooter:
        return "footer";
    case TReportBandKind::DetailData:
        break;
    }
    return "field";
}

const TReportCellStyle& ReportCellStyle(TReportBandKind kind)
{
    static const TReportCellStyle title{QStringLiteral("Arial"), 19, true, Qt::AlignHCenter | Qt::AlignTop, false, 0xFFFFFF, false};
    static const TReportCellStyle tableLine{QStringLiteral("Tahoma"), 14, true, Qt::AlignLeft | Qt::AlignTop, true, 0xC0C0C0, false};
    static const TReportCellStyle grid{QStringLiteral("Arial"), 12, false, Qt::AlignLeft | Qt::AlignVCenter, false, 0xFFFFFF, true};
    static const TReportCellStyle footer{QStringLiteral("Arial"), 12, false, Qt::AlignHCenter | Qt::AlignTop, false, 0xFFFFFF, false};
    switch (kind) {
    case TReportBandKind::ReportTitle:
        return title;
    case TReportBandKind::MasterData:
        return tableLine;
    case TReportBandKind::PageFooter:
        return footer;
    case TReportBandKind::Header:
    case TReportBandKind::DetailData:
        break;
    }
    return grid;
}

double ReportBandHeight(TReportBandKind kind)
{
    switch (kind) {
    case TReportBandKind::ReportTitle:
        return 48;
    case TReportBandKind::MasterData:
        return 41.57483;
    case TReportBandKind::Header:
    case TReportBandKind::DetailData:
    case TReportBandKind::PageFooter:
        break;
    }
    return kRowHeight;
}

TReportBand ReportPageFooter(const TReportLayout& layout, qsizetype page)
{
    const QString text = QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(layout.pages.size());
    return TReportBand{TReportBandKind::PageFooter, layout.UsableHeight() + kFooterGap, kRowHeight,
                       {TReportCell{QRectF(0, 0, layout.BandWidth(), kRowHeight), text}}};
}

const QStringList& ReportColumnCaptions()
{
    static const QStringList captions = {QStringLiteral("字段名称"), QStringLiteral("类型"), QStringLiteral("主键"),
                                         QStringLiteral("自增"),     QStringLiteral("可空"), QStringLiteral("默认Value"),
                                         QStringLiteral("字段说明")};
    return captions;
}

QStringList ReportColumnTexts(const TFieldInfo& f)
{
    return {f.FieldName, f.FieldType, f.IsPK, f.IsIdent, f.WriteNull, f.DefValue, f.FieldComment};
}

double ReportFrameRight(const TReportBand& band, qsizetype index)
{
    const QRectF& rect = band.cells.at(index).rect;
    if (index + 1 < band.cells.size()) {
        const double next = band.cells.at(index + 1).rect.left();
        if (std::abs(next - rect.right()) < 1.0)
            return next;
    }
    return rect.right();
}

QStringList ReportTextLines(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(u'\r', u'\n');
    return normalised.split(u'\n');
}

TReportLayoutBuilder::TReportLayoutBuilder(const QString& dbName, const QString& dbRemark, TReportTextMeasure measure)
    : m_measure(std::move(measure))
{
    m_layout.content.dbName = dbName;
    m_layout.content.dbRemark = dbRemark;
    m_layout.title = dbName + kTitleSuffix;
    m_layout.pages.append(TReportPage{});
    place(band(TReportBandKind::ReportTitle, {TReportCell{kTitleRect, m_layout.title}}));
}

QList<TReportCell> TReportLayoutBuilder::columnCells(const QStringList& texts) const
{
    QList<TReportCell> cells;
    cells.reserve(qsizetype(kColumnLeft.size()));
    for (size_t i = 0; i < kColumnLeft.size(); ++i)
        cells.append(TReportCell{QRectF(kColumnLeft[i], 0, kColumnWidth[i], kRowHeight), texts.value(qsizetype(i))});
    return cells;
}

TReportBand TReportLayoutBuilder::band(TReportBandKind kind, QList<TReportCell> cells) const
{
    double grow = 0;
    if (m_measure) {
        const TReportCellStyle& style = ReportCellStyle(kind);
        for (const TReportCell& cell : cells) {
            const double width = cell.rect.width() - 2 * kReportCellGapX;
            if (cell.text.isEmpty() || surelyOneLine(cell.text, style, width))
                continue;
            const TReportTextSize size = m_measure(kind, cell.text, width);
            if (size.lines <= 1)
                continue;
            double cellGrow = size.height + 2 * kReportCellGapY - cell.rect.height();
            // A column row taller than a page goes on on the next (placeRow). Any other band that
            // tall, or a text the measure cannot divide, could never be placed whole; it is cut
            // at the page's end instead.
            if (kind != TReportBandKind::DetailData || size.lineStarts.size() + 1 < size.lines)
                cellGrow = std::min(cellGrow, m_layout.UsableHeight() - ReportBandHeight(TReportBandKind::ReportTitle)
                                                  - ReportBandHeight(TReportBandKind::MasterData)
                                                  - ReportBandHeight(TReportBandKind::Header) - ReportBandHeight(kind));
            grow = std::max(grow, cellGrow);
        }
    }
    double height = ReportBandHeight(kind);
    if (grow > 0) {
        height += grow;
        for (TReportCell& cell : cells)
            cell.rect.setHeight(cell.rect.height() + grow);
    }
    return TReportBand{kind, 0, height, std::move(cells)};
}

bool TReportLayoutBuilder::fits(double height) const
{
    return m_layout.pages.constLast().bands.isEmpty() || m_y + height <= m_layout.UsableHeight() + kFitTolerance;
}

void TReportLayoutBuilder::newPage()
{
    m_layout.pages.append(TReportPage{});
    m_y = 0;
}

void TReportLayoutBuilder::place(TReportBand band)
{
    if (!fits(band.height))
        newPage();
    band.top = m_y;
    m_y += band.height;
    m_layout.pages.last().bands.append(std::move(band));
}

// Divides `row` into the lines of its texts that fit into `room` and the lines that follow; cells
// whose texts fit whole stay in `piece`, and are empty in `rest`. False when not even a line of
// each divided text fits, or the measure cannot say where its lines begin.
bool TReportLayoutBuilder::splitRow(const TReportBand& row, double room, TReportBand& piece, TReportBand& rest) const
{
    if (!m_measure)
        return false;
    const TReportCellStyle& style = ReportCellStyle(row.kind);
    QStringList pieces, rests;
    bool divided = false;
    for (const TReportCell& cell : row.cells) {
        const double width = cell.rect.width() - 2 * kReportCellGapX;
        // Offsets of lines count each line break as one character.
        const QString text = ReportTextLines(cell.text).join(u'\n');
        TReportTextSize size;
        if (!text.isEmpty() && !surelyOneLine(text, style, width))
            size = m_measure(row.kind, text, width);
        const int fit = size.height > 0 ? int(std::floor((room - 2 * kReportCellGapY) / (size.height / size.lines) + kFitTolerance))
                                         : size.lines;
        if (size.lines <= fit) {
            pieces << cell.text;
            rests << QString();
            continue;
        }
        if (fit < 1 || size.lineStarts.size() < fit)
            return false;
        const qsizetype at = size.lineStarts.at(fit - 1);
        QString head = text.left(at);
        if (head.endsWith(u'\n'))
            head.chop(1);  // the break between the parts is the page's
        pieces << head;
        rests << text.mid(at);
        divided = true;
    }
    if (!divided)
        return false;
    piece = band(row.kind, columnCells(pieces));
    rest = band(row.kind, columnCells(rests));
    return piece.height <= room + kFitTolerance;
}

// Places a column row where it fits, after a page break with the table's repeated heading and
// caption row where it does not; a row taller than such a page is divided between pages.
void TReportLayoutBuilder::placeRow(TReportBand row, const TReportBand& continued, const TReportBand& captions)
{
    const double pageRoom = m_layout.UsableHeight() - continued.height - captions.height;
    bool freshPage = false;
    while (!fits(row.height)) {
        const bool tallerThanPage = row.height > pageRoom + kFitTolerance;
        TReportBand piece, rest;
        if (tallerThanPage && splitRow(row, m_layout.UsableHeight() - m_y, piece, rest)) {
            place(std::move(piece));
            row = std::move(rest);
        } else if (tallerThanPage && freshPage) {
            // Nothing divides it: cut at the page's end, as the painter clips a cell.
            const double cut = m_layout.UsableHeight() - m_y;
            row.height = cut;
            for (TReportCell& cell : row.cells)
                cell.rect.setHeight(cut);
            break;
        }
        newPage();
        place(continued);
        place(captions);
        freshPage = true;
    }
    place(std::move(row));
}

void TReportLayoutBuilder::AddTable(const TTableInfo& table, const QList<TFieldInfo>& fields)
{
    if (fields.isEmpty())
        return;
    m_layout.content.tables.append(TReportTable{table, fields});
    const TReportBand heading = band(TReportBandKind::MasterData, {TReportCell{kTableLineRect, tableLineText(table, false)}});
    const TReportBand continued = band(TReportBandKind::MasterData, {TReportCell{kTableLineRect, tableLineText(table, true)}});
    const TReportBand captions = band(TReportBandKind::Header, columnCells(ReportColumnCaptions()));
    TReportBand row = band(TReportBandKind::DetailData, columnCells(ReportColumnTexts(fields.constFirst())));
    // A heading is never the last thing on a page: it goes where its first row goes, or where the
    // first lines of a row taller than a page go.
    const bool tallerThanPage = row.height > m_layout.UsableHeight() - continued.height - captions.height + kFitTolerance;
    if (!fits(heading.height + captions.height + (tallerThanPage ? kRowHeight : row.height)))
        newPage();
    m_layout.bookmarks.append(TReportBookmark{bookmarkTitle(table), m_layout.pages.size() - 1, m_y});
    place(heading);
    place(captions);
    placeRow(std::move(row), continued, captions);
    for (qsizetype i = 1; i < fields.size(); ++i)
        placeRow(band(TReportBandKind::DetailData, columnCells(ReportColumnTexts(fields.at(i)))), continued, captions);
}

TReportLayout TReportLayoutBuilder::Take()
{
    return std::move(m_layout);
}

namespace {
// Hands each of `tables` to `add` with its column rows in storage order.
void forEachReportTable(TDM& dm, const QList<TTableInfo>& tables, const std::function<void(const TTableInfo&, const QList<TFieldInfo>&)>& add)
{
    if (tables.size() <= 1) {
        for (const TTableInfo& table : tables)
            add(table, dm.ExportFields(table.TableName));
        return;
    }
    // Many tables: one pass over the column rows, grouped by exact (case-sensitive) table name as
    // SQLite's text equality matches them, each group in storage order.
    QHash<QString, QList<TFieldInfo>> byTable;
    for (TFieldInfo& field : dm.ExportAllFields())
        byTable[field.TableName].append(std::move(field));
    for (const TTableInfo& table : tables)
        add(table, byTable.value(FieldInfoTableName(table.TableName, byTable)));
}
} // namespace

TReportLayout BuildReportLayout(TDM& dm, const QString& dbName, const QList<TTableInfo>& tables, const TReportTextMeasure& measure)
{
    TDbInfo db;
    dm.ReadDbInfo(db);
    TReportLayoutBuilder builder(dbName, db.DBComment, measure);
    forEachReportTable(dm, tables, [&](const TTableInfo& table, const QList<TFieldInfo>& fields) { builder.AddTable(table, fields); });
    return builder.Take();
}

TReportContent ReadReportContent(TDM& dm, const QString& dbName, const QString& tableName)
{
    TDbInfo db;
    dm.ReadDbInfo(db);
    TReportContent content{dbName, db.DBComment, {}, {}, {}};
    forEachReportTable(dm, dm.ReportTables(tableName), [&](const TTableInfo& table, const QList<TFieldInfo>& fields) {
        if (!fields.isEmpty())
            content.tables.append(TReportTable{table, fields});
    });
    return content;
}

TReportLayout LayoutReportContent(const TReportContent& content, const TReportTextMeasure& measure)
{
    TReportLayoutBuilder builder(content.dbName, content.dbRemark, measure);
    for (const TReportTable& table : content.tables)
        builder.AddTable(table.table, table.fields);
    return builder.Take();
}

TReportLayout PrepareReport(TDM& dm, const QString& dbName, const QString& tableName, const TReportTextMeasure& measure)
{
    return BuildReportLayout(dm, dbName, dm.ReportTables(tableName), measure);
}
