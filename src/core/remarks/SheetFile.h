#pragma once
// Spreadsheets as rows of texts: .xlsx as Excel, WPS and LibreOffice save it, and CSV in the
// encodings those programs write (UTF-8 with or without BOM, UTF-16 "Unicode text", and GB18030
// when the bytes are not UTF-8, as Excel on a Chinese Windows saves "CSV (逗号分隔)").
#include "text/ZorlinError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TSheetCells {
    QList<QStringList> rows;  // rows in order; a row may be shorter than others, a gap row is empty
    QString format;           // "xlsx" or "csv"
    QString encoding;         // how a CSV was read: "UTF-8", "UTF-8 (BOM)", "GB18030", "UTF-16LE", "UTF-16BE"
};

// Reads the first worksheet of an .xlsx, or a CSV, as the file's bytes say (not its name).
// Throws ZorlinError naming the file and what is wrong with it (an old binary .xls, a damaged zip,
// text in no known encoding).
TSheetCells ReadSheetFile(const QString& path);
TSheetCells ReadCsvBytes(const QByteArray& bytes);
TSheetCells ReadXlsxFile(const QString& path);

// CSV as Excel and WPS open it without asking: UTF-8 with a BOM, fields separated by commas and
// quoted where needed, CR LF between records and LF inside a cell, every cell through
// CsvGuardedCell.
QByteArray CsvBytes(const QList<QStringList>& rows);
// A text that Excel, WPS or LibreOffice would take for a formula when opening a CSV (its first
// character =, +, -, @, a tab or a CR) gets an apostrophe in front: they show it as text and run
// nothing. So that the guard can be taken off exactly, a text that already starts with
// apostrophes before such a character gets one more; any other text is left as it is.
QString CsvGuardedCell(const QString& text);
// The text before CsvGuardedCell: one apostrophe off a cell of apostrophes and then =, +, -, @,
// a tab or a CR. A spreadsheet that saved the cell without the apostrophe gives the same text.
QString CsvPlainCell(const QString& cell);

// How an .xlsx presents its rows: the first row is the header, kept in view; one column is the
// one to edit (highlighted and the only one unlocked in a protected sheet); hidden columns carry
// what the program needs back but the user need not see.
struct TXlsxLayout {
    QString sheetName;
    int editColumn = -1;
    QList<int> hiddenColumns;
    QList<int> wrappedColumns;
};
// The bytes of an .xlsx of `rows` (the first is the header). Throws ZorlinError.
QByteArray XlsxBytes(const QList<QStringList>& rows, const TXlsxLayout& layout);
