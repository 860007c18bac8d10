/*
 * Serves the HTTP pages and hands their database work to a fixed set of threads, each owning one
 * connection. A request enters through the guard made in route(), which turns exceptions into
 * error pages. page() then looks up the session on a pool thread and runs the page there under the
 * learner's role, while the HTTP thread waits for it. bind() has to succeed before listen(), which
 * blocks until stop().
 */
#include "web/service.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/server.h"
#include "data/signin.h"
#include "web/html.h"
#include "web/signin.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace web {

// Database connections on threads of their own: a Qt connection belongs to
// the thread that made it, so the work goes to the connection's thread.
class Pool {
public:
    // The lambda copies target, so the reference serve() holds stays valid for the thread's whole
    // life. A size below 1 still gives one thread.
    Pool(const Target &target, int size)
    {
        for (int i = 0; i < std::max(size, 1); ++i)
            m_threads.emplace_back([this, target, i] { serve(target, i); });
    }
    ~Pool()
    {
        {
            // The flag is set under the lock; otherwise a thread between testing the condition and
            // falling asleep could miss the notification, and join() would hang.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    // Blocks until a pool thread has done the work, and rethrows what it threw. The work must not
    // call run() again: with one connection, the inner task would wait for the very thread that is
    // waiting for it.
    void run(const std::function<void(Connection &)> &work)
    {
        // The queue holds a pointer to this local. It stays alive because done.get() does not
        // return before the worker has set a result.
        Task task{work, {}};
        std::future<void> done = task.done.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(&task);
        }
        m_ready.notify_one();
        done.get();
    }

private:
    struct Task {
        const std::function<void(Connection &)> &work;
        std::promise<void> done;
    };
    void serve(const Target &target, int index)
    {
        Connection connection(QStringLiteral("web-%1").arg(index), target);
        for (;;) {
            Task *task = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                // Stopping ends a thread only once the queue is empty, so work already queued is
                // still done and its callers get their answer.
                if (m_tasks.empty())
                    return;
                task = m_tasks.front();
                m_tasks.pop_front();
            }
            try {
                // Repeated for each task, because asLearner() may have closed the connection.
                // Inside the try, a failure to open reaches the waiting caller instead of ending
                // the thread.
                connection.open();
                task->work(connection);
                task->done.set_value();
            } catch (...) {
                task->done.set_exception(std::current_exception());
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Task *> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

void asLearner(Connection &db, int learner, const std::function<void()> &work)
{
    auto reset = [&db] {
        QSqlDatabase d = db.database();
        const QVariant handle = d.driver()->handle();
        // The driver's handle is a QVariant that holds a PGconn pointer, so constData() points to
        // that pointer. With no handle the connection is closed below, not reset.
        PGconn *conn = handle.isValid() ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
        QSqlQuery q(d);
        // What a failed page left open goes first: DISCARD ALL runs outside a transaction.
        if (conn && PQtransactionStatus(conn) != PQTRANS_IDLE)
            q.exec(QStringLiteral("ROLLBACK"));
        if (!conn || !q.exec(QStringLiteral("DISCARD ALL")))
            db.close();
    };
    try {
        QSqlDatabase d = db.database();
        // set_config takes the role as a bound value, which SET ROLE cannot. The false makes it
        // last for the session, past any transaction the work commits, until DISCARD ALL.
        server::run(d, QStringLiteral("SELECT set_config('role', ?, false)"), {signin::roleOf(learner)});
        work();
    } catch (...) {
        // Also reached when the switch of role itself fails; the work has not run then.
        reset();
        throw;
    }
    reset();
}

namespace {

int statusOf(const Error &e)
{
    // A lost, slow or busy server may recover by itself, hence 503 for those; a kind not listed
    // falls to 500.
    switch (e.kind()) {
    case Error::Kind::Lost:
    case Error::Kind::Timeout:
    case Error::Kind::Busy:
        return 503;
    case Error::Kind::NotPermitted:
        return 403;
    default:
        return 500;
    }
}

} // namespace

void errorPage(httplib::Response &response, int status, const QString &message)
{
    response.status = status;
    // A handler may have set a redirect before it failed, and its target must not go out with the
    // error page.
    response.headers.erase("Location");
    response.set_content(html::page(QStringLiteral("Ошибка"), "<p class=\"error\" role=\"alert\">" +
                                                                  html::lines(message) +
                                                                  "</p><p><a href=\"/\">На главную</a></p>"),
                         "text/html; charset=utf-8");
}

// m_options is declared before m_pool, so it is filled by the time the pool is made from it.
// Swapping the two members would read it too early.
Service::Service(Options options)
    : m_options(std::move(options)),
      m_pool(std::make_unique<Pool>(Target::server(m_options.conninfo), m_options.connections))
{
    const int threads = std::max(m_options.threads, 2);
    m_server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // A port taken already is an error, never shared with another process.
    m_server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server.set_payload_max_length(64 * 1024);
    m_server.set_read_timeout(10);
    m_server.set_write_timeout(10);
    m_server.set_keep_alive_timeout(5);
    m_server.set_keep_alive_max_count(1000);
    m_server.set_default_headers({
        {"Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    });
    m_server.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        // httplib calls this for statuses of 400 and up. A body already there, such as
        // errorPage()'s or a sign-in form sent with 401, must stay.
        if (!response.body.empty())
            return;
        if (response.status == 404)
            errorPage(response, 404, QStringLiteral("Такой страницы нет."));
        else if (response.status == 413)
            errorPage(response, 413, QStringLiteral("Слишком большой запрос."));
        else if (response.status >= 400)
            errorPage(response, response.status, QStringLiteral("Запрос не выполнен."));
    });
    // The last net: what escaped a handler of httplib's own.
    m_server.set_exception_handler(
        [](const httplib::Request &request, httplib::Response &response, std::exception_ptr failure) {
            // route() already catches std::exception, so a routed handler's failure gets here only
            // when it is of another type.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                std::cerr << request.method << ' ' << request.path << ": " << e.what() << std::endl;
            } catch (...) {
            }
            errorPage(response, 500, QStringLiteral("Внутренняя ошибка сервиса. Попробуйте ещё раз."));
        });
    // Comes last, since Signin's constructor reads the options and addPages() registers its routes
    // through this object.
    m_signin = std::make_unique<Signin>(*this);
    m_signin->addPages();
}

// Defined here, where Pool and Signin are complete types, as destroying the unique_ptr members
// requires.
Service::~Service() = default;

void Service::route(const char *method, const std::string &pattern, httplib::Server::Handler handler)
{
    auto guarded = [handler](const httplib::Request &request, httplib::Response &response) {
        try {
            handler(request, response);
        } catch (const BadRequest &e) {
            // BadRequest derives from Error, so its catch must stand first; otherwise it would be
            // logged and answered by statusOf().
            errorPage(response, 400, e.message());
        } catch (const Error &e) {
            std::cerr << request.method << ' ' << request.path << ": " << e.what() << std::endl;
            errorPage(response, statusOf(e), e.message());
        } catch (const std::exception &e) {
            std::cerr << request.method << ' ' << request.path << ": " << e.what() << std::endl;
            errorPage(response, 500, QStringLiteral("Внутренняя ошибка сервиса. Попробуйте ещё раз."));
        }
    };
    const std::string_view m(method);
    if (m == "GET")
        m_server.Get(pattern, guarded);
    else if (m == "POST")
        m_server.Post(pattern, guarded);
    else
        throw Error(QStringLiteral("Unknown method %1").arg(QString::fromLatin1(method)));
}

void Service::open(const char *method, const std::string &pattern, httplib::Server::Handler handler)
{
    route(method, pattern, std::move(handler));
}

void Service::page(const char *method, const std::string &pattern, Page page)
{
    const bool post = std::string_view(method) == "POST";
    route(method, pattern, [this, post, page](const httplib::Request &request, httplib::Response &response) {
        // Only noted on the pool thread: the redirects and the 403 are written once the connection
        // is free for other requests.
        enum { Shown, SignIn, Forbidden, SetPassword } outcome = Shown;
        withDatabase([&](Connection &db) {
            const std::optional<Session> session = m_signin->session(db, request);
            if (!session)
                outcome = SignIn;
            else if (post && !sameSecret(request.get_param_value("csrf"), session->csrf))
                outcome = Forbidden;
            else if (session->mustSetPassword)
                outcome = SetPassword;
            else
                asLearner(db, session->learner, [&] {
                    // The page runs on the pool thread, so it must work through caller.db and not
                    // call withDatabase(), which would wait for a second connection.
                    Caller caller{session->learner, session->name, session->csrf, db};
                    page(request, response, caller);
                });
        });
        switch (outcome) {
        case SignIn:
            response.set_redirect("/vhod", 303);
            break;
        case SetPassword:
            response.set_redirect("/vhod/parol", 303);
            break;
        case Forbidden:
            errorPage(response, 403, QStringLiteral("Форма устарела. Откройте страницу заново и повторите."));
            break;
        case Shown:
            break;
        }
    });
}

void Service::withDatabase(const std::function<void(Connection &)> &work)
{
    m_pool->run(work);
}

std::string Service::clientAddress(const httplib::Request &request) const
{
    if (m_options.trustedProxy.empty() || request.remote_addr != m_options.trustedProxy ||
        !request.has_header("X-Forwarded-For"))
        return request.remote_addr;
    // The proxy appends the address it saw last; what comes before is the browser's word.
    std::string forwarded = request.get_header_value("X-Forwarded-For");
    // From "a, b" this keeps " b", trimmed below to "b"; a blank last entry falls back to the
    // peer's address.
    const size_t comma = forwarded.rfind(',');
    if (comma != std::string::npos)
        forwarded = forwarded.substr(comma + 1);
    const size_t first = forwarded.find_first_not_of(" \t");
    const size_t last = forwarded.find_last_not_of(" \t");
    return first == std::string::npos ? request.remote_addr : forwarded.substr(first, last - first + 1);
}

bool Service::overTls(const httplib::Request &request) const
{
    // The header counts only when the peer is the trusted proxy. With none configured this is
    // false, and the cookies go out without Secure.
    return !m_options.trustedProxy.empty() && request.remote_addr == m_options.trustedProxy &&
           request.get_header_value("X-Forwarded-Proto") == "https";
}

int Service::bind()
{
    // For port 0 the system picks the port, and the number returned is the only way the caller
    // learns it.
    if (m_options.port == 0)
        return m_server.bind_to_any_port(m_options.address);
    return m_server.bind_to_port(m_options.address, m_options.port) ? m_options.port : -1;
}

bool Service::listen()
{
    // Blocks until stop(), which therefore has to come from another thread.
    return m_server.listen_after_bind();
}

void Service::stop()
{
    m_server.stop();
}

} // namespace web
