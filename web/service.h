#pragma once

// The web service: an HTTP server whose pages run for a signed-in learner on
// a pooled database connection of the service's own role, switched to hers.

#include "data/errors.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include <httplib.h>

class Connection;

namespace web {

struct Options {
    std::string address = "127.0.0.1";
    int port = 8080;
    // The server's libpq connection string, as the service role; its password
    // comes from a password file (passfile, PGPASSFILE), never from here.
    QString conninfo;
    // The reverse proxy whose X-Forwarded-For is believed; empty: none.
    std::string trustedProxy;
    // Threads serving HTTP connections, and database connections beside them.
    int threads = 400;
    int connections = 16;
    // Sign-ins checked with the server at once, and the failures allowed in
    // a window per name and per address before the next must wait.
    int signinsAtOnce = 4;
    int failuresPerName = 5;
    int failuresPerAddress = 20;
    int failureWindowSeconds = 15 * 60;
};

struct Caller {       // the learner signed in, for one request
    int learner;      // Polzovateli's ID
    QString name;     // her name as stored
    std::string csrf; // every form carries it as the hidden field "csrf"
    Connection &db;   // data/connection: under her role for this request
};
using Page = std::function<void(const httplib::Request &, httplib::Response &, Caller &)>;

class Pool;
class Signin;

class Service {
public:
    explicit Service(Options options);
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // A page for a signed-in learner: no session -> redirect to /vhod; a POST without the
    // right "csrf" -> 403; run under her role; an Error -> a Russian error page.
    void page(const char *method, const std::string &pattern, Page page);
    // A page anyone may open (sign-in, static files).
    void open(const char *method, const std::string &pattern, httplib::Server::Handler handler);

    // Binds the address and port of the options (0: a free one); returns the
    // port, or -1 when it cannot be bound. Then listen() serves until stop().
    int bind();
    bool listen();
    void stop();

    // Work on a pooled connection as the service role, on the pool's thread
    // that owns the connection; exceptions come back to the caller.
    void withDatabase(const std::function<void(Connection &)> &work);
    // Who is asking: the peer, or what the trusted proxy says it forwarded.
    std::string clientAddress(const httplib::Request &request) const;
    // Whether the browser reached us over TLS (through the trusted proxy).
    bool overTls(const httplib::Request &request) const;
    const Options &options() const { return m_options; }

private:
    void route(const char *method, const std::string &pattern, httplib::Server::Handler handler);

    Options m_options;
    httplib::Server m_server;
    std::unique_ptr<Pool> m_pool;
    std::unique_ptr<Signin> m_signin;
};

// Work under the learner's role on a pooled connection, which is as new
// afterwards (DISCARD ALL, on every path; one that cannot be reset is closed).
void asLearner(Connection &db, int learner, const std::function<void()> &work);

// What the learner sent cannot be taken (no such ticket, a day gone by): a
// 400 with its words, not a failure of the service.
struct BadRequest : Error {
    using Error::Error;
};

// The Russian error page, for a failure the learner may read.
void errorPage(httplib::Response &response, int status, const QString &message);

// Where pages are added (web/pages/pages.cpp).
void addPages(Service &service);

} // namespace web
