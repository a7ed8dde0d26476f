#pragma once
// Comment files for the checks: one that trips every rule exactly once under kLintFixtureConfig
// (which turns unrelated-table on and sets the wide-table limit to 3), one that trips none.
#include <QString>

inline constexpr char kLintFixtureConfig[] = "[rules]\nunrelated-table=error\n[limits]\nwide-table=3\n";

// `clean` false: the file with one finding per rule; true: the same shop without them. `stored`:
// the file holds what a synchronisation stores of indexes, character sets and table kinds (a
// sequence among the tables, the server's version), so the rules that need them judge too;
// without, it is a file from before they were stored.
QString MakeLintFixture(const QString& dir, const QString& name, bool clean, bool stored = false);
