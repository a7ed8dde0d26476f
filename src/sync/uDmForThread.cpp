/*
 * Keeps one MySQL connection per instance under the name from NewConnectionName. ConnectMySQL
 * registers that name with the QMYSQL driver, or reuses it, and then opens the connection. db()
 * returns the same connection without opening it, and the destructor closes it and unregisters the
 * name. The text of the last failure stays in m_lastError until a later successful connect clears
 * it.
 */
#include "sync/uDmForThread.h"

#include "store/CommentFileDb.h"

#include <QSqlError>

TDmForThread::TDmForThread() : m_mysqlConn(NewConnectionName("zorlin_mysql")) {}

TDmForThread::~TDmForThread()
{
    // The name is registered only once ConnectMySQL has run, so an instance that never connected
    // has nothing to remove.
    if (QSqlDatabase::contains(m_mysqlConn)) {
        QSqlDatabase::database(m_mysqlConn, false).close();
        QSqlDatabase::removeDatabase(m_mysqlConn);
    }
}

// Passing false stops Qt from opening the connection here; before any ConnectMySQL this returns an
// invalid QSqlDatabase.
QSqlDatabase TDmForThread::db() const { return QSqlDatabase::database(m_mysqlConn, false); }

bool TDmForThread::ConnectMySQL(const TDBConnectConfig& config)
{
    try {
        // Reusing a registered name on a second connect avoids addDatabase replacing the
        // connection under the same name.
        QSqlDatabase mysql = QSqlDatabase::contains(m_mysqlConn) ? QSqlDatabase::database(m_mysqlConn, false)
                                                                 : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_mysqlConn);
        if (!mysql.isValid()) {
            m_lastError = QStringLiteral("QMYSQL driver not available");
            return false;
        }
        // Host, port and options only take effect on the next open, so an open connection is
        // closed before they change.
        if (mysql.isOpen())
            mysql.close();
        mysql.setHostName(config.Server.isEmpty() ? QStringLiteral("localhost") : config.Server);
        mysql.setPort(config.Port == 0 ? 3306 : config.Port);
        mysql.setDatabaseName(config.DBName);
        mysql.setUserName(config.UserName);
        mysql.setPassword(config.Pass);
        // The connect time-out alone also bounds the wait for the server's greeting; a read
        // time-out would cut off a legitimately long information_schema query of a large schema.
        mysql.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
        if (!mysql.open()) {
            m_lastError = mysql.lastError().text();
            return false;
        }
        m_lastError.clear();
        return true;
    } catch (...) {
        m_lastError = QStringLiteral("unexpected error while connecting");
        return false;
    }
}
