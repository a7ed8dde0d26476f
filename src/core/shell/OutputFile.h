#pragma once
// Writing files so that a failure never costs the user a good file: every report, diagram and file
// of the program's own goes through here. A regular file is replaced only by a complete new one,
// every write, flush, sync and close is checked, and a failed one leaves the old file as it was,
// removes what was written so far and reports the system's reason ("No space left on device").
#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// What to do when the target is a FIFO that nobody reads yet: a command-line run waits for the
// reader, as a shell redirection does; a window must not freeze, so it reports the target instead.
enum class TPipeWait { WaitForReader, FailWithoutReader };

// Runs `write` on the output the user named. A new or regular file is written to a temporary file
// beside it and put in place only when complete, so a failed export never leaves half a file or
// destroys the previous one. A symbolic link is followed: the file it points to is replaced and the
// link stays. An existing target that is not a regular file (a FIFO, a device such as /dev/null) is
// written in place and stays what it is. "-" is the standard output. Throws ZorlinError naming the
// target and the reason when it cannot be written; `write` reports a refused write by throwing
// ZorlinError with the device's errorString(). A reader that goes away is such a failure
// ("Broken pipe"), not a crash.
void SaveOutputFileWith(const QString& path, const std::function<void(QIODevice&)>& write,
                        TPipeWait wait = TPipeWait::WaitForReader);
void SaveOutputFile(const QString& path, const QByteArray& bytes, TPipeWait wait = TPipeWait::WaitForReader);

// Whether SaveOutputFileWith writes `path` as a regular file (so that there is something to open
// afterwards), rather than a device, a FIFO or the standard output.
bool OutputTargetIsRegularFile(const QString& path);

// Refuses (ZorlinError) a target that is the comment file the output is made from: replacing it
// by its own export would lose the whole documentation.
void CheckOutputTarget(const QString& target, const QString& commentFile);

// Who may read a file of the program's own once written: as the file it replaces allowed (the
// user's umask for a new one), or its owner only (the profiles, which hold passwords).
enum class TOwnFileAccess { AsBefore, OwnerOnly };

// Replaces a file of the program's own (profiles, history, layout, desktop entries) atomically by
// `bytes`. In a folder that refuses new files, an existing file that may be written is written in
// place instead, so that the change is not lost; the writes are checked there as well. Throws
// ZorlinError naming the file and the reason.
void SaveOwnFile(const QString& path, const QByteArray& bytes, TOwnFileAccess access = TOwnFileAccess::AsBefore);
