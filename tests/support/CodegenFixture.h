#pragma once
// The comment file the code generator tests work on: table user with the columns id, name and age
// (in FieldOrderNum order, stored out of order), and table empty_t without columns.
#include "support/TestSupport.h"

#include <QString>

inline QString MakeCodegenFixture(const QString& dir)
{
    const QString path = MakeCommentFile(dir, QStringLiteral("codegen.zlnx"), QStringLiteral("测试库"));
    ExecSql(path, {
        QStringLiteral("insert into TableInfo (TableName, TableComment) values ('user', '用户表'), ('empty_t', '')"),
        QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldComment, DATA_TYPE) values "
                       "('user', 3, 'age', '', 'int'), ('user', 1, 'id', '编号', 'int'), "
                       "('user', 2, 'name', '姓名', 'varchar')"),
    });
    return path;
}

// Generated texts are compared with their lines written out one by one.
inline QString CrLf(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }
