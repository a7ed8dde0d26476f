#pragma once
// A small TCP forwarder on 127.0.0.1 in front of the test server that stops answering at a chosen
// point of the MySQL conversation: it passes the login through and then, from the first client
// command that matches, forwards nothing more in either direction while keeping both sockets
// open, as a hung server or a stuck proxy does.
#include <QByteArray>
#include <atomic>
#include <thread>

class StallingProxy {
public:
    // Stalls at the first command after the login whose text contains `trigger`; an empty
    // trigger stalls at the very first command (the client's set-up right after the login).
    StallingProxy(const QString& serverHost, int serverPort, const QByteArray& trigger = {});
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int port() const { return m_port; }
    // True once a command has been held back.
    bool stalled() const { return m_stalled.load(); }

private:
    void serve();

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    int m_serverPort = 0;
    QByteArray m_serverHost;
    QByteArray m_trigger;
    std::atomic<bool> m_stalled{false};
    std::thread m_thread;
};
