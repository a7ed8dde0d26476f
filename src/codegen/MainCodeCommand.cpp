/*
 * Gives the main form's btnSqlMakeClick handler an empty body, so clicking does nothing.
 */
#include "ui/main.h"

void TMainForm::btnSqlMakeClick() {}
