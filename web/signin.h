#pragma once

// Signing in on the web: by the learner's own role (the server checks the
// password), or by a one-time code an instructor gave; the session after it.

#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

class Connection;

namespace web {

class Service;

// A browser's session, as found from its cookie.
struct Session {
    int learner = 0;
    QString name;
    std::string csrf;
    bool mustSetPassword = false;
};

// Failed attempts in a sliding window, per key (a name, an address).
class Throttle {
public:
    Throttle(int attempts, std::chrono::seconds window) : m_attempts(attempts), m_window(window) {}
    // Seconds to wait before the next attempt; 0 when it may go ahead.
    int waitFor(const std::string &key, std::chrono::steady_clock::time_point now);
    void failed(const std::string &key, std::chrono::steady_clock::time_point now);
    void succeeded(const std::string &key);

private:
    int m_attempts;
    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> m_failures;
};

class Signin {
public:
    explicit Signin(Service &service);
    // /vhod, /vhod/kod, /vhod/parol and /vyhod.
    void addPages();
    // The session the request's cookie names, looked up as the service role.
    std::optional<Session> session(Connection &db, const httplib::Request &request) const;

private:
    void signInByPassword(const httplib::Request &request, httplib::Response &response);
    void signInByCode(const httplib::Request &request, httplib::Response &response);
    void setPassword(const httplib::Request &request, httplib::Response &response);
    void signOut(const httplib::Request &request, httplib::Response &response);
    // Seconds the request must wait before trying; 0: it may try now.
    int waitFor(const std::string &name, const std::string &address);
    void failed(const std::string &name, const std::string &address);
    void startSession(Connection &db, httplib::Response &response, const httplib::Request &request, int learner,
                      bool mustSetPassword);

    Service &m_service;
    Throttle m_names, m_addresses;
    std::atomic<int> m_busy{0};
};

// A random 256-bit token for a cookie, and what is stored of it.
std::string newToken();
std::string tokenHash(const std::string &token);
// Two secrets compared in a time that does not tell where they differ.
bool sameSecret(const std::string &a, const std::string &b);

} // namespace web
