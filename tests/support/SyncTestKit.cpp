#include "support/SyncTestKit.h"

#include "support/MariaDbServer.h"

void MakeSyncSchema(const QString& db, const QStringList& ddl)
{
    TestMariaDbExec({QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db),
                     QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(db)});
    TestMariaDbExec(ddl, db);
}

QStringList NumberedTables(int tables, int columns, const QString& columnType)
{
    QStringList ddl;
    for (int t = 1; t <= tables; ++t) {
        QStringList cols;
        for (int c = 1; c <= columns; ++c)
            cols << QStringLiteral("c%1 %2 COMMENT '第%1列'").arg(c).arg(columnType);
        ddl << QStringLiteral("CREATE TABLE t%1 (%2) COMMENT '表%1'").arg(t).arg(cols.join(u','));
    }
    return ddl;
}
