#pragma once
// Breaking off a MySQL call that waits on a server which stopped answering. The client library
// blocks in a socket read that no flag of ours can reach; shutting the socket down from another
// thread makes that read fail at once, so the call returns with "lost connection" and the run can
// end cleanly. The worker registers its connection here; whoever cancels calls Break().
#include <QMutex>

class QSqlDriver;

class TServerBreaker {
public:
    TServerBreaker() = default;
    TServerBreaker(const TServerBreaker&) = delete;
    TServerBreaker& operator=(const TServerBreaker&) = delete;

    // Worker side, on the thread that owns the connection. While the driver opens the connection
    // (login, character set, the first statements) the socket is taken from the driver's handle;
    // once it is open, the socket is remembered. Detach before the connection is closed, so that
    // a socket number the system hands out again is never shut down by mistake.
    void BeginOpen(QSqlDriver* driver);
    void EndOpen(QSqlDriver* driver, bool opened);
    void Detach();

    // Any thread: from now on the registered connection, and any connection registered later, is
    // cut off. Calling it again is harmless (a connection still being set up is tried again).
    void Break();
    bool Broken() const;

private:
    void breakLocked();

    mutable QMutex m_mutex;
    QSqlDriver* m_opening = nullptr;
    int m_socket = -1;
    bool m_broken = false;
    bool m_cut = false;
};
