/*
 * Defines the main window's structure-synchronisation button handler, whose body is empty.
 */
#include "ui/main.h"

void TMainForm::btnSynDBStructClick() {}
