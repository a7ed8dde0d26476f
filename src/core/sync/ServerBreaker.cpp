#include "sync/ServerBreaker.h"

#include <QMutexLocker>
#include <QSqlDriver>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#include <sys/socket.h>
#endif

namespace {
#ifdef Q_OS_UNIX
// The client library comes with Qt's MySQL plugin, not with this program, so its socket accessor
// is looked up in the loaded library rather than linked.
using GetSocket = int (*)(void*);
GetSocket getSocketFunction()
{
    static const GetSocket f = [] {
        for (const char* lib : {"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.24", "libmysqlclient.so.20"}) {
            if (void* h = ::dlopen(lib, RTLD_LAZY | RTLD_NOLOAD))
                if (void* sym = ::dlsym(h, "mysql_get_socket"))
                    return reinterpret_cast<GetSocket>(sym);
        }
        return GetSocket(nullptr);
    }();
    return f;
}

// The connection's socket, or -1 while it has none (still resolving or connecting).
int socketOf(QSqlDriver* driver)
{
    if (!driver)
        return -1;
    const QVariant h = driver->handle();
    // The plugin registers the handle under the client library's struct name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return -1;
    void* mysql = *static_cast<void* const*>(h.constData());
    const GetSocket get = getSocketFunction();
    return mysql && get ? get(mysql) : -1;
}
#else
int socketOf(QSqlDriver*) { return -1; }
#endif

void cut(int socket)
{
#ifdef Q_OS_UNIX
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
#else
    Q_UNUSED(socket);
#endif
}
} // namespace

void TServerBreaker::BeginOpen(QSqlDriver* driver)
{
    QMutexLocker lock(&m_mutex);
    m_opening = driver;
    m_socket = -1;
    m_cut = false;
}

void TServerBreaker::EndOpen(QSqlDriver* driver, bool opened)
{
    // Read on the owning thread, where the handle is stable.
    const int socket = opened ? socketOf(driver) : -1;
    QMutexLocker lock(&m_mutex);
    m_opening = nullptr;
    m_socket = socket;
    m_cut = false;
    if (m_broken)
        breakLocked();
}

void TServerBreaker::Detach()
{
    QMutexLocker lock(&m_mutex);
    m_opening = nullptr;
    m_socket = -1;
}

void TServerBreaker::Break()
{
    QMutexLocker lock(&m_mutex);
    m_broken = true;
    breakLocked();
}

bool TServerBreaker::Broken() const
{
    QMutexLocker lock(&m_mutex);
    return m_broken;
}

void TServerBreaker::breakLocked()
{
    if (m_cut)
        return;
    if (m_socket >= 0) {
        cut(m_socket);
        m_cut = true;
    } else if (m_opening) {
        // The driver is still logging in on the worker's thread. Its handle lives until open()
        // returns; the socket appears once the TCP connection stands, so a later Break() retries.
        const int socket = socketOf(m_opening);
        if (socket >= 0) {
            cut(socket);
            m_cut = true;
        }
    }
}
