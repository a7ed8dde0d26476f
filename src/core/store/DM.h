#pragma once
// The window thread's store for the open comment file: attaching and creating the file, its
// schema, the database row, table remarks, detached query copies, the field query the column grid
// edits, and the report's table query.
#include "text/ZorlinError.h"
#include "store/Records.h"
#include "store/ClientDataSet.h"
#include "store/FieldQuery.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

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
    // Detaches from the file (unsaved grid changes are dropped) and closes its connection.
    void CloseFile();

    // Creates DbInfo, TableInfo and FieldInfo where missing, each in its own transaction. False
    // when a CREATE fails (rolled back; the later tables are not attempted). Throws ZorlinError
    // when the tables cannot even be listed (the file is no SQLite database).
    bool EnsureSchema();

    // Runs `sql` and returns every row, the statement finished before returning. Throws on error.
    TClientDataSet FetchToClientDataSet(const QString& sql);

    void ReadDbInfo(TDbInfo& info);
    void WriteDbInfo(const TDbInfo& info);
    void ReadTableInfo(const QString& name, TTableInfo& info);
    void WriteTableRemark(const TTableInfo& info);

    // The report's table feed: all TableInfo rows in storage order (empty name) or those named so.
    void SelectExportTables(const QString& name);
    void CloseExportQueries();
    bool ExportQueriesOpen() const { return m_exportOpen; }
    const QList<TTableInfo>& ExportTables() const { return m_exportTables; }
    // Column rows of one table in storage order, matched by exact name (the report's field feed).
    QList<TFieldInfo> ExportFields(const QString& tableName);
    // Every column row in storage order: the report of many tables reads them in one scan instead
    // of one scan per table (FieldInfo has no index).
    QList<TFieldInfo> ExportAllFields();

    QString ReportDbName;

    TFieldQuery* qryForField() { return &m_fieldQuery; }
    QString ConnectionName() const { return m_conn; }

private:
    QSqlDatabase database() const;
    QString m_conn;
    QString m_path;
    TFieldQuery m_fieldQuery;
    bool m_exportOpen = false;
    QList<TTableInfo> m_exportTables;
};
