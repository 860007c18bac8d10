#include "support/pgproxy.h"

#include <QRegularExpression>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
// The steady clock keeps the end of a cut independent of changes to the system time.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int connectUnix(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // One byte less than the field is copied into a zeroed structure, so the path stays
    // terminated.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

struct Pair {
    int client = -1, server = -1;
    bool committing = false; // the commit went on; its answer is dropped
};

void closePair(Pair &p)
{
    if (p.client >= 0)
        close(p.client);
    if (p.server >= 0)
        close(p.server);
    // The -1 marks the pair as dead for run() and makes a second call do nothing.
    p.client = p.server = -1;
}
} // namespace

PgProxy::PgProxy(const QString &conninfo)
{
    const QRegularExpression host(QStringLiteral("host=(\\S+)"));
    // The host has to be the socket's directory: host=/tmp gives /tmp/.s.PGSQL.5432.
    m_socket = (host.match(conninfo).captured(1) + QStringLiteral("/.s.PGSQL.5432")).toStdString();
    // Non-blocking at both ends: the reader can drain the pipe until it is empty, and wake() can't
    // hang on a full one.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe");
    // Comes before the conninfo is built, since it finds the port, and before the thread starts,
    // which takes the listener over.
    listen();
    QString through = conninfo;
    through.replace(host, QStringLiteral("host=127.0.0.1 port=%1").arg(m_port));
    m_conninfo = through;
    m_thread = std::thread([this] { run(); });
}

PgProxy::~PgProxy()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
    }
    wake();
    // The listener and the pipe are closed only after the thread has ended, as it uses them until
    // then.
    m_thread.join();
    if (m_listener >= 0)
        close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

void PgProxy::listen()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Connections closed by a cut can linger on the port, and without this option the bind after
    // it could fail.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(m_port));
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listener, 64) != 0)
        throw std::runtime_error("the proxy cannot listen");
    socklen_t size = sizeof a;
    getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &size);
    // With m_port at 0 the system picks a free port, which is kept here. Listening again after a
    // cut binds the same port, so a conninfo already handed out stays valid.
    m_port = ntohs(a.sin_port);
}

void PgProxy::wake()
{
    const char c = 1;
    // A failed write is ignored: a full pipe already holds bytes that will wake the thread.
    [[maybe_unused]] const ssize_t n = write(m_wake[1], &c, 1);
}

void PgProxy::cut(int ms)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Above 0 is the time at which the cut ends, 0 a cut until restore(), and -1 no cut. At
        // 5000 on the clock, cut(300) stores 5300.
        m_cutUntilMs = ms > 0 ? nowMs() + ms : 0;
    }
    wake();
}

void PgProxy::restore()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_cutUntilMs = -1;
    }
    wake();
}

void PgProxy::silence(bool on)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_silent = on;
    }
    wake();
}

// Works once: the first connection that sends a COMMIT uses it up.
void PgProxy::dropAfterNextCommit()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_dropAtCommit = true;
    }
    wake();
}

void PgProxy::run()
{
    std::vector<Pair> pairs;
    std::vector<int> held; // taken while silent, never answered
    char buffer[65536];
    for (;;) {
        bool cut = false, silent = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_stop)
                break;
            // An expired cut ends here, and the same round opens the listener again.
            if (m_cutUntilMs > 0 && nowMs() >= m_cutUntilMs)
                m_cutUntilMs = -1;
            cut = m_cutUntilMs >= 0;
            silent = m_silent;
        }
        if (cut) {
            // As a restart: every connection goes, none is taken.
            for (Pair &p : pairs)
                closePair(p);
            pairs.clear();
            if (m_listener >= 0) {
                // With the listener closed new connections are refused, as by a server that is
                // down.
                close(m_listener);
                m_listener = -1;
            }
        } else if (m_listener < 0) {
            listen();
        }
        if (!silent) {
            // Clients taken during the silence never got a server side, so they are closed when it
            // ends and have to connect again.
            for (int fd : held)
                close(fd);
            held.clear();
        }
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
        if (m_listener >= 0)
            fds.push_back({m_listener, POLLIN, 0});
        // The order is the wake pipe, the listener if open, then client and server of each pair; k
        // walks it the same way below. Silent pairs are left out: their bytes wait in the sockets,
        // and poll() doesn't return at once for data nobody reads.
        if (!silent)
            for (const Pair &p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        // The shorter wait during a cut lets its end be noticed within about 20 ms.
        poll(fds.data(), fds.size(), cut ? 20 : 200);
        if (fds[0].revents & POLLIN)
            while (read(m_wake[0], buffer, sizeof buffer) > 0) {
            }
        size_t k = 1;
        // A connection accepted now was not polled: it waits for the next round.
        const size_t polled = pairs.size();
        if (m_listener >= 0) {
            if (fds[k].revents & POLLIN) {
                const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    if (silent) {
                        // The client sees its connection accepted but gets no reply to what it
                        // sends.
                        held.push_back(client);
                    } else {
                        const int server = connectUnix(m_socket);
                        if (server < 0)
                            close(client);
                        else
                            pairs.push_back({client, server, false});
                    }
                }
            }
            ++k;
        }
        if (silent)
            continue;
        for (size_t i = 0; i < polled; ++i) {
            Pair &p = pairs[i];
            const short fromClient = fds[k++].revents, fromServer = fds[k++].revents;
            if (p.client < 0)
                continue;
            // A hang-up or error is read as well: read() then gives 0 or -1, and the pair is
            // closed.
            if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(p.client, buffer, sizeof buffer);
                if (n <= 0) {
                    closePair(p);
                    continue;
                }
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    static const char commit[] = "COMMIT";
                    // sizeof counts the closing zero byte, so COMMIT matches only at the end of a
                    // zero-terminated text, and a longer word such as COMMITTED does not.
                    if (m_dropAtCommit && memmem(buffer, size_t(n), commit, sizeof commit) != nullptr) {
                        m_dropAtCommit = false;
                        p.committing = true;
                    }
                }
                // The commit is still passed on, so the server carries it out. MSG_NOSIGNAL turns
                // a vanished peer into an error instead of a signal that ends the program.
                if (send(p.server, buffer, size_t(n), MSG_NOSIGNAL) != n) {
                    closePair(p);
                    continue;
                }
            }
            if (fromServer & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(p.server, buffer, sizeof buffer);
                if (n <= 0 || p.committing) {
                    // The commit's answer: it landed, and the connection goes without a word.
                    if (p.committing)
                        ++m_droppedAtCommit;
                    closePair(p);
                    continue;
                }
                if (send(p.client, buffer, size_t(n), MSG_NOSIGNAL) != n)
                    closePair(p);
            }
        }
        // Dead pairs go only after the loop, because removing one earlier would shift the indexes
        // against fds.
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
    }
    for (Pair &p : pairs)
        closePair(p);
    for (int fd : held)
        close(fd);
}
