#include "remarks/SheetFile.h"

#include "text/Text.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace {
// A sheet larger than this is no remark table; reading it whole would only exhaust memory.
constexpr qint64 kMaxSheetBytes = 512LL * 1024 * 1024;

QString decodeStrict(QStringDecoder& decoder, QByteArrayView bytes, const char* encoding)
{
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ZorlinError(QStringLiteral("文本不是有效的 %1 编码").arg(QLatin1String(encoding)));
    return text;
}

// The text of a CSV and the encoding it was read in. A BOM decides; without one, bytes that are
// valid UTF-8 are UTF-8, anything else is taken as GB18030, of which GBK is a part.
QString decodeCsv(const QByteArray& bytes, QString& encoding)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringLiteral("UTF-8 (BOM)");
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return decodeStrict(d, view.sliced(3), "UTF-8");
    }
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        const bool le = view.startsWith("\xFF\xFE");
        encoding = le ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
        QStringDecoder d(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return decodeStrict(d, view.sliced(2), le ? "UTF-16LE" : "UTF-16BE");
    }
    if (QUtf8StringView(view).isValidUtf8()) {
        encoding = QStringLiteral("UTF-8");
        return QString::fromUtf8(view);
    }
    encoding = QStringLiteral("GB18030");
    QStringDecoder d("GB18030");
    if (!d.isValid())
        throw ZorlinError(QStringLiteral("文本不是 UTF-8 编码，本机也无法按 GB18030 读取"));
    QString text = d.decode(view);
    if (d.hasError())
        throw ZorlinError(QStringLiteral("文本既不是 UTF-8 也不是 GB18030/GBK 编码"));
    return text;
}

// The separator of the first record: a comma, or the tab of "Unicode text" and the semicolon of
// locales whose decimal mark is a comma, whichever occurs most outside quotes.
QChar detectSeparator(const QString& text)
{
    int commas = 0, tabs = 0, semicolons = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u'\t')
            ++tabs;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    if (tabs > commas && tabs >= semicolons)
        return u'\t';
    if (semicolons > commas && semicolons > tabs)
        return u';';
    return u',';
}

QList<QStringList> parseCsv(const QString& text, QChar sep)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool inQuotes = false;  // inside a quoted part of a field
    bool quotedField = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c != u'"')
                field += c;
            else if (i + 1 < n && text.at(i + 1) == u'"')
                field += c, ++i;
            else
                inQuotes = false;
            continue;
        }
        if (c == u'"' && field.isEmpty() && !quotedField) {
            inQuotes = quotedField = true;
        } else if (c == sep) {
            row << field;
            field.clear();
            quotedField = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
            quotedField = false;
        } else {
            field += c;
        }
    }
    // Everything after an unclosed quote would otherwise vanish into one cell.
    if (inQuotes)
        throw ZorlinError(QStringLiteral("CSV 的引号没有闭合，文件不完整或已损坏"));
    if (!field.isEmpty() || quotedField || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

bool isSpecial(QChar c, QChar sep) { return c == sep || c == u'"' || c == u'\n' || c == u'\r'; }

bool startsFormula(QChar c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r'; }

// Whether the text is apostrophes (at least `apostrophes` of them) followed by a formula's first character.
bool formulaAfterApostrophes(const QString& text, qsizetype apostrophes)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'\'')
        ++i;
    return i >= apostrophes && i < text.size() && startsFormula(text.at(i));
}
} // namespace

QString CsvGuardedCell(const QString& text)
{
    return formulaAfterApostrophes(text, 0) ? u'\'' + text : text;
}

QString CsvPlainCell(const QString& cell)
{
    return formulaAfterApostrophes(cell, 1) ? cell.mid(1) : cell;
}

TSheetCells ReadCsvBytes(const QByteArray& bytes)
{
    TSheetCells sheet;
    sheet.format = QStringLiteral("csv");
    const QString text = decodeCsv(bytes, sheet.encoding);
    sheet.rows = parseCsv(text, detectSeparator(text));
    return sheet;
}

TSheetCells ReadSheetFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZorlinError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray head = file.peek(8);
    if (head.startsWith("PK\x03\x04")) {
        file.close();
        return ReadXlsxFile(path);
    }
    // Office's older container: a binary .xls, or an .xlsx saved with a password.
    if (head == QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw ZorlinError(QStringLiteral("%1: 这是旧版 Excel (.xls) 或加密的工作簿，请另存为 .xlsx 或 CSV UTF-8 后再导入").arg(path));
    if (file.size() > kMaxSheetBytes)
        throw ZorlinError(QStringLiteral("%1: 文件太大，不像备注表格").arg(path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ZorlinError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    try {
        return ReadCsvBytes(bytes);
    } catch (const ZorlinError& e) {
        throw ZorlinError(QStringLiteral("%1: %2").arg(path, e.text()));
    }
}

QByteArray CsvBytes(const QList<QStringList>& rows)
{
    const QChar sep = u',';
    QString out;
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += sep;
            QString cell = CsvGuardedCell(LfText(row.at(c)));
            if (std::any_of(cell.cbegin(), cell.cend(), [&](QChar ch) { return isSpecial(ch, sep); }))
                out += u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
            else
                out += cell;
        }
        out += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}
