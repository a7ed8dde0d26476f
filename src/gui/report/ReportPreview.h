#pragma once
// The report's print preview: modal, maximised, at 100 %. Printing starts from its print button
// (never straight to a printer); its export button writes the same report as PDF, HTML, RTF or
// Markdown.
#include "report/ReportLayout.h"

class QWidget;

// `baseName` is the file name the export button proposes (without extension); `commentFile`, the
// file the report comes from, is never written over.
void ShowReportPreview(QWidget* parent, const TReportLayout& layout, const QString& baseName, const QString& commentFile);
