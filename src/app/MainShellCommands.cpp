/*
 * Defines four main-window commands with empty bodies; the file-association registration always
 * reports success.
 */
#include "ui/main.h"

void TMainForm::ToolButton2Click() {}
void TMainForm::InitRecentFiles() {}
void TMainForm::AddRecentFile(const QString&) {}
bool TMainForm::RegisterFileAssociation() { return true; }
