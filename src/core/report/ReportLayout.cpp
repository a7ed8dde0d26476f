#include "report/ReportLayout.h"

#include "store/DM.h"

#include <QHash>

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
    switch (kind) {
    case TReportBandKind::ReportTitle:
        return title;
    case TReportBandKind::MasterData:
        return tableLine;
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
        break;
    }
    return kRowHeight;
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

TReportLayoutBuilder::TReportLayoutBuilder(const QString& dbName, const QString& dbRemark)
{
    m_layout.content.dbName = dbName;
    m_layout.content.dbRemark = dbRemark;
    m_layout.title = dbName + kTitleSuffix;
    m_layout.pages.append(TReportPage{});
    addBand(TReportBandKind::ReportTitle, {TReportCell{kTitleRect, m_layout.title}});
}

QList<TReportCell> TReportLayoutBuilder::columnCells(const QStringList& texts) const
{
    QList<TReportCell> cells;
    cells.reserve(qsizetype(kColumnLeft.size()));
    for (size_t i = 0; i < kColumnLeft.size(); ++i)
        cells.append(TReportCell{QRectF(kColumnLeft[i], 0, kColumnWidth[i], kRowHeight), texts.value(qsizetype(i))});
    return cells;
}

void TReportLayoutBuilder::AddTable(const TTableInfo& table, const QList<TFieldInfo>& fields)
{
    if (fields.isEmpty())
        return;
    m_layout.content.tables.append(TReportTable{table, fields});
    addBand(TReportBandKind::MasterData,
            {TReportCell{kTableLineRect, QStringLiteral("表\u3000") + table.TableName + QStringLiteral("   ") + table.TableComment}});
    addBand(TReportBandKind::Header, columnCells(ReportColumnCaptions()));
    for (const TFieldInfo& f : fields)
        addBand(TReportBandKind::DetailData, columnCells(ReportColumnTexts(f)));
}

void TReportLayoutBuilder::addBand(TReportBandKind kind, QList<TReportCell> cells)
{
    const double height = ReportBandHeight(kind);
    if (!m_layout.pages.constLast().bands.isEmpty() && m_y + height > m_layout.UsableHeight() + kFitTolerance) {
        m_layout.pages.append(TReportPage{});
        m_y = 0;
    }
    m_layout.pages.last().bands.append(TReportBand{kind, m_y, height, std::move(cells)});
    m_y += height;
}

TReportLayout TReportLayoutBuilder::Take()
{
    return std::move(m_layout);
}

TReportLayout BuildReportLayout(TDM& dm, const QString& dbName, const QList<TTableInfo>& tables)
{
    TDbInfo db;
    dm.ReadDbInfo(db);
    TReportLayoutBuilder builder(dbName, db.DBComment);
    if (tables.size() <= 1) {
        for (const TTableInfo& table : tables)
            builder.AddTable(table, dm.ExportFields(table.TableName));
        return builder.Take();
    }
    // Many tables: one pass over the column rows, grouped by exact (case-sensitive) table name as
    // SQLite's text equality matches them, each group in storage order.
    QHash<QString, QList<TFieldInfo>> byTable;
    for (TFieldInfo& field : dm.ExportAllFields())
        byTable[field.TableName].append(std::move(field));
    for (const TTableInfo& table : tables)
        builder.AddTable(table, byTable.value(FieldInfoTableName(table.TableName, byTable)));
    return builder.Take();
}

TReportLayout PrepareReport(TDM& dm, const QString& dbName, const QString& tableName)
{
    return BuildReportLayout(dm, dbName, dm.ReportTables(tableName));
}
