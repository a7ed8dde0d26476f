#pragma once
// The dialog before a Word export: the table style (网格表 or 三线表) and, optionally, a company's
// Word document whose styles, page, header and footer the export takes. Both are remembered.
#include "report/ReportDocx.h"

#include <optional>

class QWidget;

// Shows the dialog modally; the chosen options, or nothing when the user cancelled.
std::optional<TDocxOptions> AskDocxOptions(QWidget* parent);
