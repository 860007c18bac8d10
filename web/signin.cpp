#include "web/signin.h"

#include "data/connection.h"
#include "web/service.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace web {

std::string newToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string tokenHash(const std::string &token)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256).toHex().toStdString();
}

int Throttle::waitFor(const std::string &key, std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    auto found = m_failures.find(key);
    if (found == m_failures.end())
        return 0;
    auto &times = found->second;
    std::erase_if(times, [&](auto t) { return t + m_window <= now; });
    if (times.empty()) {
        m_failures.erase(found);
        return 0;
    }
    if (static_cast<int>(times.size()) < m_attempts)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::seconds>(times.front() + m_window - now);
    return std::max<int>(1, static_cast<int>(left.count()));
}

void Throttle::failed(const std::string &key, std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    m_failures[key].push_back(now);
}

void Throttle::succeeded(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    m_failures.erase(key);
}

Signin::Signin(Service &service) : m_service(service) {}

void Signin::addPages()
{
    m_service.open("GET", "/vhod", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<!DOCTYPE html><html lang=\"ru\"><meta charset=\"utf-8\"><title>Вход</title></html>",
                             "text/html; charset=utf-8");
    });
}

std::optional<Session> Signin::session(Connection &, const httplib::Request &) const
{
    return std::nullopt;
}

} // namespace web
