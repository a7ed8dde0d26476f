/*
 * Relays TCP between test clients on a loopback port and a MySQL-protocol server, and freezes a
 * connection at a chosen client command. The constructor binds a port the kernel picks, opens a
 * wake-up pipe and starts serve() on a thread. serve() polls the pipe, the listening socket and
 * both ends of each Link. It passes server bytes straight through but cuts client bytes into
 * packets, so it can stop just before forwarding the first matching command. The destructor writes
 * to the pipe to end the loop and then joins; the loop closes every link's sockets on its way out.
 */
#include "support/StallingProxy.h"

#include "text/ZorlinError.h"

#include <QString>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
// Tries each resolved address in turn until one connects; returns -1 when resolution fails or no
// address accepts.
int connectTo(const QByteArray& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &res) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(res);
    return fd;
}

bool sendAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE in the test program; a short
        // send just advances the pointer and loops.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// One client and its connection to the server.
struct Link {
    int client = -1;
    int server = -1;
    QByteArray fromClient;  // bytes of an incomplete packet
    // Counts whole packets seen from the client, so the first one, the login, is never taken for a
    // command.
    int clientPackets = 0;
    // Set once a command has been held; the link's sockets stay open, but neither is polled again.
    bool stalled = false;
    bool closed = false;
};
} // namespace

StallingProxy::StallingProxy(const QString& serverHost, int serverPort, const QByteArray& trigger)
    : m_serverPort(serverPort), m_serverHost(serverHost.toUtf8()), m_trigger(trigger)
{
    if (m_serverHost.isEmpty() || m_serverHost == "localhost")
        m_serverHost = "127.0.0.1";
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port is left 0 so the kernel picks a free port, which getsockname reads back into `a`
    // and then into m_port.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_listen, 8) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe(m_wake) != 0) {
        if (m_listen >= 0)
            ::close(m_listen);
        throw ZorlinError(QStringLiteral("cannot set up the stalling proxy on 127.0.0.1"));
    }
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { serve(); });
}

StallingProxy::~StallingProxy()
{
    const char c = 0;
    // One byte on the pipe wakes poll() in serve(), which sees fds[0] ready and leaves the loop,
    // so the join below returns.
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void StallingProxy::serve()
{
    std::vector<Link> links;
    for (;;) {
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Link& l : links) {
            // A stalled link is watched no more: the bytes stay unread, as with a hung peer.
            const bool idle = l.closed || l.stalled;
            // A negative fd makes poll() ignore the entry while keeping its slot, so link i still
            // sits at 2+2i and 3+2i.
            fds.push_back({idle ? -1 : l.client, POLLIN, 0});
            fds.push_back({idle ? -1 : l.server, POLLIN, 0});
        }
        // A failed or interrupted poll just starts a new round.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        // A link accepted below has no entry in `fds` yet; it is polled from the next round on.
        const size_t polled = links.size();
        // When the server cannot be reached, the accepted client is closed at once and sees its
        // connection end.
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0) {
                Link l;
                l.client = client;
                l.server = connectTo(m_serverHost, m_serverPort);
                if (l.server < 0) {
                    ::close(client);
                } else {
                    links.push_back(l);
                }
            }
        }
        for (size_t i = 0; i < polled; ++i) {
            Link& l = links[i];
            const pollfd& pc = fds[2 + 2 * i];
            const pollfd& ps = fds[3 + 2 * i];
            char buf[65536];
            // Server-to-client bytes are relayed unparsed as they arrive; end of stream or a
            // failed send marks the link closed.
            if (!l.closed && (ps.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(l.server, buf, sizeof buf, 0);
                if (n <= 0 || !sendAll(l.client, buf, n))
                    l.closed = true;
            }
            if (!l.closed && !l.stalled && (pc.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(l.client, buf, sizeof buf, 0);
                if (n <= 0) {
                    l.closed = true;
                    continue;
                }
                l.fromClient.append(buf, n);
                // Whole packets only: 3 bytes of length, 1 of sequence, then the payload. The
                // login is the client's first packet and its answers to an authentication switch,
                // all numbered above 0; a command starts a new exchange at sequence 0.
                while (!l.stalled && l.fromClient.size() >= 4) {
                    const auto* h = reinterpret_cast<const unsigned char*>(l.fromClient.constData());
                    // The length is little-endian over three bytes: a header 05 00 00 followed by
                    // a sequence byte gives a 5-byte payload, so the packet is 9 bytes long.
                    const qsizetype size = 4 + (h[0] | (h[1] << 8) | (h[2] << 16));
                    if (l.fromClient.size() < size)
                        break;
                    const QByteArray packet = l.fromClient.left(size);
                    // Only the very first packet is excused by the count; every later one is told
                    // apart by its sequence byte alone.
                    const bool command = ++l.clientPackets > 1 && h[3] == 0;
                    if (command && (m_trigger.isEmpty() || packet.contains(m_trigger))) {
                        // The held packet stays in fromClient and is never sent. m_stalled lets
                        // the test, on its own thread, see that the hold happened.
                        l.stalled = true;
                        m_stalled = true;
                        break;
                    }
                    if (!sendAll(l.server, packet.constData(), size))
                        l.closed = true;
                    // The forwarded packet is cut from the front, and any bytes after it are
                    // examined in the next turn of the loop.
                    l.fromClient.remove(0, size);
                }
            }
        }
    }
    // Closed and stalled links alike have their sockets closed only here, so a stalled client
    // keeps an open connection until the proxy is destroyed.
    for (const Link& l : links) {
        ::close(l.client);
        ::close(l.server);
    }
}
