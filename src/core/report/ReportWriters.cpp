// What the file writers share: format names, writing to memory or to a file, and the
// file's error text.
#include "report/ReportWriters.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>

namespace {
QByteArray inMemory(const std::function<void(QIODevice&)>& write)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return data;
}
} // namespace

QByteArray ReportHtml(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportHtml(layout, out); });
}

QByteArray ReportRtf(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportRtf(layout, out); });
}

QByteArray ReportMarkdown(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportMarkdown(layout, out); });
}

QString ReportFormatSuffix(TReportFormat format)
{
    switch (format) {
    case TReportFormat::Html:
        return QStringLiteral("html");
    case TReportFormat::Rtf:
        return QStringLiteral("rtf");
    case TReportFormat::Markdown:
        return QStringLiteral("md");
    case TReportFormat::Pdf:
        break;
    }
    return QStringLiteral("pdf");
}

QString ReportFormatTitle(TReportFormat format)
{
    return format == TReportFormat::Markdown ? QStringLiteral("Markdown") : ReportFormatSuffix(format);
}

std::optional<TReportFormat> ReportFormatFromName(const QString& name)
{
    for (TReportFormat f : {TReportFormat::Html, TReportFormat::Rtf, TReportFormat::Pdf, TReportFormat::Markdown})
        if (name.compare(ReportFormatSuffix(f), Qt::CaseInsensitive) == 0 || name.compare(ReportFormatTitle(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

namespace {
QString writeError(const QString& path, const QString& reason) { return QStringLiteral("无法写入文件 %1：%2").arg(path, reason); }
} // namespace

void CheckReportTarget(const QString& target, const QString& commentFile)
{
    const QFileInfo t(target), c(commentFile);
    if (!commentFile.isEmpty() && t.exists() && c.exists() && t.canonicalFilePath() == c.canonicalFilePath())
        throw ZorlinError(QStringLiteral("不能用导出的文件覆盖正在使用的注释文件 %1").arg(target));
}

void SaveReportFileWith(const QString& path, const std::function<void(QIODevice&)>& write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ZorlinError(writeError(path, file.errorString()));
    try {
        write(file);
    } catch (const ZorlinError& e) {
        file.cancelWriting();
        throw ZorlinError(writeError(path, e.text()));
    }
    if (!file.commit())
        throw ZorlinError(writeError(path, file.errorString()));
}

void SaveReportTextFile(const TReportLayout& layout, TReportFormat format, const QString& path)
{
    SaveReportFileWith(path, [&](QIODevice& out) {
        if (format == TReportFormat::Rtf)
            WriteReportRtf(layout, out);
        else if (format == TReportFormat::Markdown)
            WriteReportMarkdown(layout, out);
        else
            WriteReportHtml(layout, out);
    });
}
