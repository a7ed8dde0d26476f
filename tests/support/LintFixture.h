#pragma once
// Comment files for the checks: one that trips every rule exactly once under kLintFixtureConfig
// (which turns unrelated-table on and sets the wide-table limit to 3), one that trips none.
#include <QString>

inline constexpr char kLintFixtureConfig[] = "[rules]\nunrelated-table=error\n[limits]\nwide-table=3\n";

// `clean` false: the file with one finding per rule; true: the same shop without them.
QString MakeLintFixture(const QString& dir, const QString& name, bool clean);
