#pragma once
// The window thread's store for the open comment file: attaching and creating the file, its
// schema, the database row, the table list, table remarks, the field query the column grid edits,
// and the report's reading of tables and columns. Callers get records; no SQL text crosses this
// boundary.
#include "text/ZorlinError.h"
#include "store/Records.h"
#include "store/FieldQuery.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// What an attached file holds before the program writes into it.
enum class TFileKind {
    Empty,        // no tables (a new or zero-byte file)
    CommentFile,  // one or more of the program's tables
    Foreign       // tables, none of them the program's
};

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Detaches from the previous file (unsaved grid changes are dropped) and attaches `path`,
    // creating an empty database when no file is there. False when SQLite cannot open it.
    bool ConnectFile(const QString& path);
    QString FilePath() const { return m_path; }
    // The attached file cannot be written (see CommentFileWritable): it is attached read-only, so
    // that nothing pretends to save into it.
    bool IsReadOnly() const { return m_readOnly; }
    // Writes a copy of the attached file, as it is on disk, to `path` (built beside it and moved
    // there when complete) and attaches the copy, keeping the column grid's unsaved changes for
    // it. Works while the attached file is read-only or deleted. Throws ZorlinError.
    void SaveCopyAs(const QString& path);
    // Detaches from the file (unsaved grid changes are dropped) and closes its connection;
    // LastError stays for the caller to report.
    void CloseFile();

    // Creates DbInfo, TableInfo and FieldInfo where missing, each in its own transaction. False
    // when a CREATE fails (rolled back; the later tables are not attempted). Throws ZorlinError
    // when the tables cannot even be listed (the file is no SQLite database).
    bool EnsureSchema();
    // Reads what the attached file holds, writing nothing. Throws ZorlinError when it is no
    // database, or when its definitions of the program's tables would run code.
    TFileKind InspectFile();
    // SQLite's text behind the last false result of ConnectFile or EnsureSchema.
    QString LastError() const { return m_lastError; }
    void SetLastError(const QString& text) { m_lastError = text; }

    // The table list in name order: every TableInfo row, or those whose name or remark contains
    // `search` as SQL LIKE matches it (% and _ stay wildcards, ASCII letters match either case).
    // The text is bound as a parameter, so quotes in it are plain characters.
    QList<TTableInfo> ListTables(const QString& search = {});
    qsizetype CountTables();

    void ReadDbInfo(TDbInfo& info);
    void WriteDbInfo(const TDbInfo& info);
    void ReadTableInfo(const QString& name, TTableInfo& info);
    void WriteTableRemark(const TTableInfo& info);

    // The report's tables: all TableInfo rows in storage order (empty name) or those named so.
    QList<TTableInfo> ReportTables(const QString& name);
    // Column rows of one table in storage order, matched by exact name (the report's field feed).
    QList<TFieldInfo> ExportFields(const QString& tableName);
    // Every column row in storage order: the report of many tables reads them in one scan instead
    // of one scan per table (FieldInfo has no index).
    QList<TFieldInfo> ExportAllFields();

    TFieldQuery* qryForField() { return &m_fieldQuery; }
    // The connection to the open file, for core readers of tables of their own (relations, the
    // change log, coverage).
    QSqlDatabase Database() const;

private:
    QString m_conn;
    QString m_path;
    QString m_lastError;
    bool m_readOnly = false;
    TFieldQuery m_fieldQuery;
};
