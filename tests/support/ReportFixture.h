#pragma once
// Comment files and readable dumps for the report's tests.
#include "report/ReportLayout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <thread>

// Statements that add one TableInfo row / one FieldInfo row (in storage order = call order).
QString TableRow(const QString& name, const QString& comment = {});
QString FieldRow(const QString& table, const QString& name, int order = 1, const QString& comment = {},
                 const QString& type = QStringLiteral("int(11)"));

// A comment file named `dbName`.zlnx in `dir` holding the rows `statements` add.
QString MakeReportFile(const QString& dir, const QString& dbName, const QStringList& statements);

// The report as lines "PAGE KIND TEXT" (pages from 1; KIND title, table, caption or field; the
// cells of a row joined by '|'), the form the expectations are written in.
QStringList DumpLayout(const TReportLayout& layout);

// Every cell text of the layout in order, line breaks as LF.
QStringList LayoutTexts(const TReportLayout& layout);

// A file's bytes (empty when it cannot be read).
QByteArray ReadFileBytes(const QString& path);

// The layout of `file` as the window's commands prepare it (they measure with ReportTextMeasure).
TReportLayout LayoutOfFile(const QString& file, const QString& dbName, const QString& table = {},
                           const TReportTextMeasure& measure = {});

// A FIFO made at `path` and read on a thread of its own until its writer closes it, as a shell's
// `cat pipe` would; with `stopAfter`, the reader goes away after that many bytes, as `head -c`
// does. Take() hands the bytes over; when no writer ever came (the program under test
// failed before opening the FIFO), Take() opens it for writing itself, so the reader ends and the
// test fails instead of hanging.
class TFifoReader {
public:
    explicit TFifoReader(const QString& path, qsizetype stopAfter = -1);
    ~TFifoReader();
    QByteArray Take();
    bool Made() const { return m_made; }

private:
    QByteArray m_path;
    QByteArray m_bytes;
    bool m_made = false;
    std::thread m_thread;
};

// Whether `path` is still the kind of special file it was made as (S_IFIFO, S_IFCHR ...).
bool IsSpecialFile(const QString& path, unsigned fileType);
