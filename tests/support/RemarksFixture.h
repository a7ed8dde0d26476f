#pragma once
// A comment file whose blank remarks the schema itself can fill: names repeated across tables
// (create_time, del_flag, tenant_id), remarks that disagree, a name only a glossary or another
// file knows. And the other programs a remark spreadsheet meets: LibreOffice re-saving it and
// Python's openpyxl editing it.
#include <QString>
#include <QStringList>

// Tables in list order: pms_order, sys_dept, sys_log, sys_user (see the .cpp for their columns).
QString MakeRemarksFile(const QString& dir, const QString& name = QStringLiteral("remarks.zlnx"));
// A second comment file that knows `note` as "说明".
QString MakeOtherRemarksFile(const QString& dir);

// Converts `input` with LibreOffice headless into `outDir` (`convertTo` as soffice takes it, an
// input filter when given), on a profile the test program's conversions share. The converted
// file's path; empty on failure, with the reason in `error`.
QString ResaveWithLibreOffice(const QString& input, const QString& outDir, const QString& convertTo, QString& error,
                              const QString& inputFilter = {});
// Runs a script of tests/support/python with python3; its stdout, or on failure an empty text and
// the reason in `error`.
QString RunPython(const QString& script, const QStringList& args, QString& error);
