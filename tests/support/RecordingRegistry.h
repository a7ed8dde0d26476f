#pragma once
// A registry layer that records the calls of RegisterFileType instead of making them, and can be
// told to fail at one of them.
#include "shell/FileAssoc.h"

class TRecordingRegistry : public TRegistryLayer {
public:
    struct Call {
        QString op;  // "write", "delete" or "notify"
        TRegRoot root = TRegRoot::ClassesRoot;
        QString key;
        QString name;
        QString value;
        bool operator==(const Call&) const = default;
    };
    QList<Call> Calls;
    // 1-based number of the call that fails (a write throws, a delete reports false); 0 = none.
    int FailAt = 0;

    void WriteString(TRegRoot root, const QString& key, const QString& name, const QString& value) override;
    bool DeleteKey(TRegRoot root, const QString& key) override;
    void NotifyAssocChanged() override;
};
