#pragma once

// A TCP proxy in front of the test server's Unix socket, so that a test can
// take the server away from the program as a restart or a dead network
// would, without touching the server itself.

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

class PgProxy {
public:
    // conninfo: the test server's ("host=DIR dbname=... user=..."), its
    // socket in DIR.
    explicit PgProxy(const QString &conninfo);
    ~PgProxy();
    PgProxy(const PgProxy &) = delete;
    PgProxy &operator=(const PgProxy &) = delete;

    // The same database through the proxy.
    QString conninfo() const { return m_conninfo; }

    // Every connection dropped and none taken (refused) for ms, as a
    // restart looks to a client; 0 until restored.
    void cut(int ms = 0);
    void restore();
    // Connections taken, nothing passed on either way: a server that never answers.
    void silence(bool on);
    // The next COMMIT reaches the server and its answer is dropped with the
    // connection: the commit landed, the program cannot know it.
    void dropAfterNextCommit();
    // How many connections were dropped after their commit so far.
    int droppedAtCommit() const { return m_droppedAtCommit; }

private:
    void run();
    void listen();
    void wake();
    std::string m_socket;
    QString m_conninfo;
    int m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::mutex m_lock;
    long long m_cutUntilMs = -1; // -1: not cut; 0: until restored
    bool m_silent = false;
    bool m_dropAtCommit = false;
    bool m_stop = false;
    std::atomic<int> m_droppedAtCommit{0};
    std::thread m_thread;
};
