/*
 * Each override appends a Call before comparing FailAt with the new count, so with FailAt 2 the
 * second call fails: a write by throwing, a delete by returning false. A notify never fails and
 * fills in only op.
 */
#include "support/RecordingRegistry.h"

#include "text/ZorlinError.h"

void TRecordingRegistry::WriteString(TRegRoot root, const QString& key, const QString& name, const QString& value)
{
    Calls.append({QStringLiteral("write"), root, key, name, value});
    if (Calls.size() == FailAt)
        throw ZorlinError(QStringLiteral("无法写入注册表值 \"%1\" (%2)").arg(name, key));
}

bool TRecordingRegistry::DeleteKey(TRegRoot root, const QString& key)
{
    Calls.append({QStringLiteral("delete"), root, key, {}, {}});
    return Calls.size() != FailAt;
}

void TRecordingRegistry::NotifyAssocChanged()
{
    Call call;
    call.op = QStringLiteral("notify");
    Calls.append(call);
}
