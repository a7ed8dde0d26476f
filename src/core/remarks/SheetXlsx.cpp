// .xlsx: written by libxlsxwriter, read here with libzip and QXmlStreamReader. The reader follows
// the package's relationships to the first worksheet instead of assuming Excel's part names, and
// knows the forms other programs save: shared or inline strings, rich text runs, cells without a
// reference, namespace prefixes.
#include "remarks/SheetFile.h"

#include "text/Text.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>
#include <xlsxwriter.h>
#include <zip.h>

namespace {
// No part of a remark sheet comes near this; a larger one is a zip bomb or no remark sheet.
constexpr zip_uint64_t kMaxPartBytes = 256ULL * 1024 * 1024;
// Excel's own limits; a reference beyond them is a damaged file.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

class TZipReader {
public:
    explicit TZipReader(const QString& path) : m_path(path)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw ZorlinError(QStringLiteral("%1: 不是有效的 .xlsx 文件 (%2)").arg(path, reason));
        }
    }
    ~TZipReader() { zip_discard(m_zip); }
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // The part of that name (OPC names ignore letter case); nothing when the package has none.
    std::optional<QByteArray> Read(const QString& name)
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            fail(name, QString::fromLocal8Bit(zip_strerror(m_zip)));
        if (st.size > kMaxPartBytes)
            fail(name, QStringLiteral("部件过大"));
        zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            fail(name, QString::fromLocal8Bit(zip_strerror(m_zip)));
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = st.size ? zip_fread(file, bytes.data(), st.size) : 0;
        const QString reason = got < 0 ? QString::fromLocal8Bit(zip_file_strerror(file)) : QString();
        zip_fclose(file);
        if (got < 0 || zip_uint64_t(got) != st.size)
            fail(name, reason.isEmpty() ? QStringLiteral("数据不完整") : reason);
        return bytes;
    }

private:
    [[noreturn]] void fail(const QString& part, const QString& reason) const
    {
        throw ZorlinError(QStringLiteral("%1: 无法读取其中的 %2 (%3)").arg(m_path, part, reason));
    }
    QString m_path;
    zip_t* m_zip = nullptr;
};

[[noreturn]] void xmlFailure(const QString& path, const QString& part, const QXmlStreamReader& xml)
{
    throw ZorlinError(QStringLiteral("%1: %2 不是有效的 XML (第 %3 行: %4)")
                          .arg(path, part, QString::number(xml.lineNumber()), xml.errorString()));
}

// The attribute of that local name, whatever prefix the writer gave it.
QString attribute(const QXmlStreamReader& xml, QStringView localName)
{
    // A const list: iterating the reader's copy as non-const would copy every attribute.
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == localName)
            return a.value().toString();
    return {};
}

// The relationships of a part (the package's own with an empty name): Id -> target part, resolved
// against the part's folder, and its type.
struct TRelationship {
    QString target;
    QString type;
};
QHash<QString, TRelationship> readRelationships(TZipReader& zip, const QString& path, const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : part.left(slash);
    const QString relsName = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") +
                             part.mid(slash + 1) + QStringLiteral(".rels");
    QHash<QString, TRelationship> rels;
    const std::optional<QByteArray> bytes = zip.Read(relsName);
    if (!bytes)
        return rels;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"Relationship" || attribute(xml, u"TargetMode") == u"External")
            continue;
        const QString target = attribute(xml, u"Target");
        rels.insert(attribute(xml, u"Id"),
                    {QDir::cleanPath(target.startsWith(u'/') ? target.mid(1) : folder.isEmpty() ? target : folder + u'/' + target),
                     attribute(xml, u"Type")});
    }
    if (xml.hasError())
        xmlFailure(path, relsName, xml);
    return rels;
}

// The target of the first relationship of a type ("/officeDocument", "/sharedStrings").
QString targetOfType(const QHash<QString, TRelationship>& rels, QStringView typeEnd)
{
    for (const TRelationship& r : rels)
        if (r.type.endsWith(typeEnd))
            return r.target;
    return {};
}

// Excel keeps characters XML cannot carry as _xHHHH_ (a carriage return is _x000D_), and a literal
// "_x" that would read so as _x005F_x.
QString decodeEscapes(const QString& text)
{
    if (!text.contains(u"_x"))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    return out;
}

// The text of a string item (<si> or <is>): its <t>, or the <t> of each rich text run; the
// phonetic guides (<rPh>) are no part of the text. The reader stands on the item's start.
QString readStringItem(QXmlStreamReader& xml)
{
    QString text;
    int phonetic = 0;
    const QString itemName = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == itemName)
                break;
        }
    }
    return decodeEscapes(text);
}

QStringList readSharedStrings(TZipReader& zip, const QString& path, const QString& part)
{
    QStringList strings;
    const std::optional<QByteArray> bytes = zip.Read(part);
    if (!bytes)
        return strings;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si")
            strings << readStringItem(xml);
    }
    if (xml.hasError())
        xmlFailure(path, part, xml);
    return strings;
}

// "AB12" -> column 27 (0-based 27), row 11 (0-based); -1 where the reference does not say.
void parseReference(QStringView ref, int& column, int& row)
{
    int c = 0, r = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i)
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    for (; i < ref.size() && ref.at(i).isDigit(); ++i)
        r = r * 10 + (ref.at(i).unicode() - '0');
    column = c > 0 && c <= kMaxColumns ? c - 1 : -1;
    row = r > 0 && r <= kMaxRows ? r - 1 : -1;
}

void putCell(QList<QStringList>& rows, int row, int column, const QString& value)
{
    if (value.isEmpty())
        return;
    // resize() grows to the exact size; growing row by row would copy the rows read so far each time.
    if (rows.size() <= row) {
        if (rows.capacity() <= row)
            rows.reserve(std::max<qsizetype>(row + 1, rows.capacity() * 2));
        rows.resize(row + 1);
    }
    QStringList& cells = rows[row];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = value;
}

QList<QStringList> readWorksheet(const QByteArray& bytes, const QStringList& shared, const QString& path, const QString& part)
{
    QList<QStringList> rows;
    QXmlStreamReader xml(bytes);
    int row = -1, column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            int ignored = 0, r = -1;
            parseReference(QString(u'A' + attribute(xml, u"r")), ignored, r);
            row = r >= 0 ? r : row + 1;
            column = -1;
            if (row >= kMaxRows)
                throw ZorlinError(QStringLiteral("%1: 工作表的行数超出范围").arg(path));
        } else if (xml.name() == u"c") {
            int c = -1, r = -1;
            parseReference(attribute(xml, u"r"), c, r);
            column = c >= 0 ? c : column + 1;
            if (r >= 0)
                row = r;
            if (row < 0)
                row = 0;
            if (column >= kMaxColumns)
                throw ZorlinError(QStringLiteral("%1: 工作表的列数超出范围").arg(path));
            const QString type = attribute(xml, u"t");
            QString value, inlineText;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"v")
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (xml.isStartElement() && xml.name() == u"is")
                    inlineText = readStringItem(xml);
                else if (xml.isStartElement())
                    xml.skipCurrentElement();
                else if (xml.isEndElement() && xml.name() == u"c")
                    break;
            }
            QString text;
            if (type == u"s") {
                bool ok = false;
                const int index = value.trimmed().toInt(&ok);
                if (!value.isEmpty() && (!ok || index < 0 || index >= shared.size()))
                    throw ZorlinError(QStringLiteral("%1: 单元格引用了不存在的共享字符串 %2").arg(path, value));
                text = value.isEmpty() ? QString() : shared.at(index);
            } else if (type == u"inlineStr") {
                text = inlineText;
            } else if (type == u"b") {
                text = value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == u"str") {
                text = decodeEscapes(value);
            } else {
                text = value;
            }
            putCell(rows, row, column, text);
        }
    }
    if (xml.hasError())
        xmlFailure(path, part, xml);
    return rows;
}
} // namespace

TSheetCells ReadXlsxFile(const QString& path)
{
    TZipReader zip(path);
    QString workbook = targetOfType(readRelationships(zip, path, {}), u"/officeDocument");
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const std::optional<QByteArray> workbookXml = zip.Read(workbook);
    if (!workbookXml)
        throw ZorlinError(QStringLiteral("%1: 不是 Excel 工作簿（缺少 %2）").arg(path, workbook));
    const QHash<QString, TRelationship> rels = readRelationships(zip, path, workbook);
    const QString folder = workbook.left(workbook.lastIndexOf(u'/') + 1);

    // The first sheet in the workbook's order, not the first part by name.
    QString sheetPart;
    QXmlStreamReader xml(*workbookXml);
    while (!xml.atEnd() && sheetPart.isEmpty()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"sheet") {
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute& a : attributes)
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    sheetPart = rels.value(a.value().toString()).target;
            if (sheetPart.isEmpty())
                sheetPart = folder + QStringLiteral("worksheets/sheet1.xml");
        }
    }
    if (xml.hasError())
        xmlFailure(path, workbook, xml);
    if (sheetPart.isEmpty())
        throw ZorlinError(QStringLiteral("%1: 工作簿中没有工作表").arg(path));
    const std::optional<QByteArray> sheetXml = zip.Read(sheetPart);
    if (!sheetXml)
        throw ZorlinError(QStringLiteral("%1: 缺少工作表 %2").arg(path, sheetPart));

    QString sharedPart = targetOfType(rels, u"/sharedStrings");
    if (sharedPart.isEmpty())
        sharedPart = folder + QStringLiteral("sharedStrings.xml");
    const QStringList shared = readSharedStrings(zip, path, sharedPart);

    TSheetCells sheet;
    sheet.format = QStringLiteral("xlsx");
    sheet.rows = readWorksheet(*sheetXml, shared, path, sheetPart);
    return sheet;
}

namespace {
// Columns as wide as their longest line (Chinese counted double), within reason.
double columnWidth(const QList<QStringList>& rows, int column)
{
    int widest = 6;
    for (const QStringList& row : rows)
        if (column < row.size())
            for (const QString& line : row.at(column).split(u'\n'))
                widest = std::max(widest, GbkByteLength(line) + 2);
    return std::min(widest, 60);
}

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw ZorlinError(QStringLiteral("无法写出 .xlsx: %1").arg(QString::fromUtf8(lxw_strerror(error))));
}
} // namespace

QByteArray XlsxBytes(const QList<QStringList>& rows, const TXlsxLayout& layout)
{
    // libxlsxwriter writes only to a file name: build the workbook in a folder of our own and hand
    // back its bytes, so that the caller puts the file in place the checked, atomic way.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw ZorlinError(QStringLiteral("无法建立临时文件夹: %1").arg(dir.errorString()));
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("sheet.xlsx")));
    QByteArray tmpdir = QFile::encodeName(dir.path());
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook* workbook = workbook_new_opt(file.constData(), &options);
    if (!workbook)
        throw ZorlinError(QStringLiteral("无法建立 .xlsx 工作簿"));
    bool closed = false;
    const auto closeOnError = [&] {
        if (!closed)
            workbook_close(workbook);
    };
    try {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, layout.sheetName.isEmpty() ? nullptr : layout.sheetName.toUtf8().constData());
        if (!sheet)
            throw ZorlinError(QStringLiteral("无法建立工作表"));
        const auto newFormat = [&](bool header, bool edit, bool wrap) {
            lxw_format* f = workbook_add_format(workbook);
            // Text format keeps what a user types (a "0012" or a "1-2") as the text it is.
            format_set_num_format(f, "@");
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
            if (header) {
                format_set_bold(f);
                format_set_bottom(f, LXW_BORDER_THIN);
            }
            if (edit) {
                format_set_unlocked(f);
                format_set_bg_color(f, header ? 0xFFD966 : 0xFFF2CC);
            } else if (header) {
                format_set_bg_color(f, 0xD9D9D9);
            }
            if (wrap)
                format_set_text_wrap(f);
            return f;
        };
        lxw_format* header = newFormat(true, false, false);
        lxw_format* editHeader = newFormat(true, true, false);
        lxw_format* plain = newFormat(false, false, false);
        lxw_format* wrapped = newFormat(false, false, true);
        lxw_format* edit = newFormat(false, true, true);

        const int columns = rows.isEmpty() ? 0 : int(rows.constFirst().size());
        for (int c = 0; c < columns; ++c) {
            lxw_format* f = c == layout.editColumn ? edit : layout.wrappedColumns.contains(c) ? wrapped : plain;
            lxw_row_col_options colOptions{};
            colOptions.hidden = layout.hiddenColumns.contains(c) ? LXW_TRUE : LXW_FALSE;
            check(worksheet_set_column_opt(sheet, lxw_col_t(c), lxw_col_t(c), columnWidth(rows, c), f, &colOptions));
        }
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList& cells = rows.at(r);
            for (int c = 0; c < cells.size(); ++c) {
                lxw_format* f = r == 0 ? (c == layout.editColumn ? editHeader : header)
                                       : c == layout.editColumn ? edit : layout.wrappedColumns.contains(c) ? wrapped : plain;
                const QByteArray text = LfText(cells.at(c)).toUtf8();
                check(text.isEmpty() ? worksheet_write_blank(sheet, lxw_row_t(r), lxw_col_t(c), f)
                                     : worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.constData(), f));
            }
        }
        if (!rows.isEmpty()) {
            worksheet_freeze_panes(sheet, 1, 0);
            if (columns > 0)
                check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows.size() - 1), lxw_col_t(columns - 1)));
        }
        // Only the column to edit takes input; widths, heights and the filter stay the user's.
        lxw_protection protection{};
        protection.format_columns = LXW_TRUE;
        protection.format_rows = LXW_TRUE;
        protection.autofilter = LXW_TRUE;
        protection.sort = LXW_TRUE;
        if (layout.editColumn >= 0)
            worksheet_protect(sheet, nullptr, &protection);
        closed = true;
        check(workbook_close(workbook));
    } catch (...) {
        closeOnError();
        throw;
    }
    QFile built(QString::fromLocal8Bit(file));
    if (!built.open(QIODevice::ReadOnly))
        throw ZorlinError(QStringLiteral("无法读取生成的 .xlsx: %1").arg(built.errorString()));
    QByteArray bytes = built.readAll();
    if (built.error() != QFileDevice::NoError)
        throw ZorlinError(QStringLiteral("无法读取生成的 .xlsx: %1").arg(built.errorString()));
    return bytes;
}
