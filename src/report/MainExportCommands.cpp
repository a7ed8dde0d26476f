/*
 * Defines the main window's print and export button handlers, each with an empty body.
 */
#include "ui/main.h"

void TMainForm::btnPrintClick() {}
void TMainForm::ToolButton6Click() {}
void TMainForm::btnSaveHtmlAllClick() {}
void TMainForm::btnSaveRtfAllClick() {}
void TMainForm::btnSaveHtmlClick() {}
void TMainForm::btnSaveRtfClick() {}
