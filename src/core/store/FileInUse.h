#pragma once
// A mark beside a comment file that a window of this program has it open, so that a second
// window opening the same file can say so. The mark is a lock file holding the process's id: one
// left behind by a crash is recognised (no such process any more) and taken over, never obeyed.
#include <QString>
#include <memory>
#include <optional>

class QLockFile;

class TFileInUseMark {
public:
    TFileInUseMark();
    ~TFileInUseMark();
    TFileInUseMark(const TFileInUseMark&) = delete;
    TFileInUseMark& operator=(const TFileInUseMark&) = delete;

    // Lets go of the mark held so far and marks `path` as open here. When another running
    // instance has it marked, returns who that is ("进程 1234" and the host when it is another
    // one) and holds no mark; a folder where no mark can be written is no hindrance either.
    std::optional<QString> Take(const QString& path);
    void Release();

private:
    std::unique_ptr<QLockFile> m_lock;
};

// The mark's file beside `path`.
QString FileInUseMarkPath(const QString& path);
