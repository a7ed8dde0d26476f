#pragma once
// What the benchmarks share: running one program to completion and measuring it.
#include <QString>
#include <QStringList>

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system time of the child: steadier than wall time on a busy machine
    double peakMiB = 0;
    int exitCode = -1;
};

// Runs one program to completion, stdin from `stdinPath` and stdout/stderr to `outPath` (both
// may be empty: /dev/null), with extra environment entries; wall time and the child's peak
// resident memory.
Measure runMeasured(const QStringList& argv, const QString& stdinPath = {}, const QString& outPath = {},
                    const QStringList& env = {});
