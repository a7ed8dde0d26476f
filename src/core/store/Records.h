#pragma once
// Plain records of one DbInfo, TableInfo and FieldInfo row of the comment file.
#include <QString>
#include <QtGlobal>

struct TDbInfo {
    QString FilePath;  // the open comment file; not a column
    QString FormDB;
    QString DBComment;
};

struct TTableInfo {
    qint64 TableID = 0;
    QString TableName;
    qint64 TableOrderNum = 0;
    QString TableComment;
};

struct TFieldInfo {
    qint64 FieldID = 0;
    QString TableName;
    qint64 FieldOrderNum = 0;
    QString FieldName;
    QString FieldType;
    QString FieldSize;
    QString IsPK;
    QString IsIdent;
    QString WriteNull;
    QString DefValue;
    QString FieldComment;
    QString DATA_TYPE;
};

// Lists of thousands of rows grow by moving their memory, not row by row.
Q_DECLARE_TYPEINFO(TTableInfo, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(TFieldInfo, Q_RELOCATABLE_TYPE);
