#pragma once
// A worker's own data module: created, used and destroyed on the worker's thread, never shared.
// Its MySQL connection serves the connection test and the synchronisation.
#include "app/uCommon.h"

#include <QSqlDatabase>
#include <QString>

class TDmForThread {
public:
    TDmForThread();
    ~TDmForThread();
    TDmForThread(const TDmForThread&) = delete;
    TDmForThread& operator=(const TDmForThread&) = delete;

    // Opens the MySQL connection with the values of `config` (port 0 → 3306, empty host → local
    // host), a 10-second connect time-out and Unicode text. Every failure gives false; nothing is
    // shown and the error text is kept only for callers that want to log it.
    bool ConnectMySQL(const TDBConnectConfig& config);
    QSqlDatabase db() const;
    QString LastMySqlError() const { return m_lastError; }

private:
    QString m_mysqlConn;
    QString m_lastError;
};
