#pragma once
// The verbs of zorlin-cli, declared with their help in VerbTable.cpp. Each takes the arguments
// after its name and returns the exit code; wrong usage throws CliUsageError, a failure CliFailure
// or ZorlinError.
#include <QStringList>

int VerbNew(const QStringList& argv);
int VerbInfo(const QStringList& argv);
int VerbTables(const QStringList& argv);
int VerbColumns(const QStringList& argv);
int VerbRemark(const QStringList& argv);
int VerbClass(const QStringList& argv);
int VerbProfiles(const QStringList& argv);
int VerbTestConnection(const QStringList& argv);
int VerbSync(const QStringList& argv);
int VerbChanges(const QStringList& argv);
int VerbWriteBack(const QStringList& argv);
int VerbExport(const QStringList& argv);
int VerbCoverage(const QStringList& argv);
int VerbDump(const QStringList& argv);
int VerbRelations(const QStringList& argv);
int VerbDiagram(const QStringList& argv);
int VerbAreas(const QStringList& argv);
int VerbGen(const QStringList& argv);
int VerbSql2Code(const QStringList& argv);
int VerbLint(const QStringList& argv);
int VerbDiff(const QStringList& argv);
int VerbSuggest(const QStringList& argv);
int VerbRemarks(const QStringList& argv);
