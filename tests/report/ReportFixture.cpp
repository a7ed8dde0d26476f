/*
 * Builds fixtures for the report tests: SQL insert statements for TableInfo and FieldInfo rows, a
 * comment file with those statements run against it, and a report layout prepared from such a
 * file. Every string value goes into the SQL as a quoted literal. DumpLayout and LayoutTexts
 * flatten the layout's pages, bands and cells into string lists, so tests compare plain text.
 */
#include "ReportFixture.h"

#include "store/DM.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace {
// Doubles each single quote and wraps the result in quotes, so O'Neil becomes 'O''Neil' and an
// empty text becomes ''.
QString quoted(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QLatin1String("''"));
    return u'\'' + q + u'\'';
}
} // namespace

QString TableRow(const QString& name, const QString& comment)
{
    return QStringLiteral("insert into TableInfo (TableName, TableComment) values (%1, %2)").arg(quoted(name), quoted(comment));
}

// The first .arg fills %1 and the second fills %2; the six-value .arg then fills %3 to %8 in
// order, with %5 used for both IsPK and IsIdent. Order 1 gives a key column marked √ that is not
// null and has an empty default; any other order gives an empty mark, "null" and default '0'.
// FieldSize is always '' and DATA_TYPE is always 'int', whatever `type` is.
QString FieldRow(const QString& table, const QString& name, int order, const QString& comment, const QString& type)
{
    return QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, "
                          "WriteNull, DefValue, FieldComment, DATA_TYPE) values (%1, %2, %3, %4, '', %5, %5, %6, %7, %8, 'int')")
        .arg(quoted(table))
        .arg(order)
        .arg(quoted(name), quoted(type), quoted(order == 1 ? QStringLiteral("√") : QString()),
             quoted(order == 1 ? QStringLiteral("not null") : QStringLiteral("null")), quoted(order == 1 ? QString() : QStringLiteral("0")),
             quoted(comment));
}

QString MakeReportFile(const QString& dir, const QString& dbName, const QStringList& statements)
{
    const QString path = MakeCommentFile(dir, dbName + QStringLiteral(".zlnx"));
    // With no statements, ExecSql is not called and the file stays as MakeCommentFile created it.
    if (!statements.isEmpty())
        ExecSql(path, statements);
    return path;
}

// One line per band, as "page kind cell|cell". Pages are numbered from 1, so a first-page band
// with cells A and B gives "1 <kind name> A|B".
QStringList DumpLayout(const TReportLayout& layout)
{
    QStringList lines;
    for (qsizetype p = 0; p < layout.pages.size(); ++p)
        for (const TReportBand& band : layout.pages.at(p).bands) {
            QStringList texts;
            for (const TReportCell& cell : band.cells)
                texts << cell.text;
            lines << QStringLiteral("%1 %2 %3").arg(p + 1).arg(QLatin1String(ReportBandKindName(band.kind)), texts.join(u'|'));
        }
    return lines;
}

QStringList LayoutTexts(const TReportLayout& layout)
{
    QStringList texts;
    for (const TReportPage& page : layout.pages)
        for (const TReportBand& band : page.bands)
            for (const TReportCell& cell : band.cells)
                texts << ReportTextLines(cell.text).join(u'\n');
    return texts;
}

TReportLayout LayoutOfFile(const QString& file, const QString& dbName, const QString& table)
{
    TDM dm;
    // Throws instead of returning, so a file that cannot be attached fails the test and no report
    // is prepared on an unconnected TDM.
    if (!dm.ConnectFile(file))
        throw ZorlinError(QStringLiteral("cannot attach ") + file);
    return PrepareReport(dm, dbName, table);
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
