/*
 * Signs learners in by name and password or by a code, keeps their sessions in the database, and
 * lets them set a password or sign out. A password is checked by connecting to the database server
 * as the learner's role; a code is used up in the transaction that starts the session. Either way
 * startSession() gives the browser a random token and the database only its hash, by which
 * session() finds the learner on later requests. Failures are counted per name and per address
 * across requests, and those counts are consulted before a password or code is tried.
 */
#include "web/signin.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/server.h"
#include "data/signin.h"
#include "web/html.h"
#include "web/service.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

namespace web {

namespace {

using server::run;
using Clock = std::chrono::steady_clock;

const char *const kSessionCookie = "ruvex";
// Before a session, the sign-in forms' own token (login CSRF).
const char *const kFormCookie = "ruvex_forma";
// Sets both the row's expiry and the cookie's Max-Age in startSession(), so the two end together.
constexpr int kSessionDays = 30;
// Goes into the form's minlength and into the check in setPassword(), so the browser and the
// service agree.
constexpr int kShortestPassword = 8;
// The sign-in forms: a label over each field (the style sheet's).
const char *const kFields = " class=\"fields\"";

// Returns the value of the first cookie with exactly this name, or an empty string. The character
// after the name must be '=': a search for "ruvex" meets "ruvex_forma=x", finds '_' there and goes
// on.
std::string cookie(const httplib::Request &request, const std::string &name)
{
    const std::string header = request.get_header_value("Cookie");
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos)
            end = header.size();
        std::string pair = header.substr(at, end - at);
        const size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        at = end + 1;
    }
    return {};
}

// A maxAge of 0 makes the browser drop the cookie, which is how callers clear one. HttpOnly keeps
// it from scripts, and SameSite=Strict from requests that other sites start. The value goes in as
// it is, so it must hold no ';'.
std::string setCookie(const std::string &name, const std::string &value, int maxAge, bool secure)
{
    return name + '=' + value + "; Path=/; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

// Derived from the session token, so it needs no storage of its own. The prefix makes it differ
// from the hash kept in Veb_Seansy, so the stored row does not hold the value the forms carry.
std::string csrfOf(const std::string &token)
{
    return tokenHash("csrf:" + token);
}

QString text(const httplib::Request &request, const char *field)
{
    return QString::fromStdString(request.get_param_value(field));
}

// The sign-in pages: a message when there is one, then the form.
void form(httplib::Response &response, const QString &title, const QString &message, const std::string &body)
{
    const std::string said =
        message.isEmpty() ? std::string() : "<p class=\"error\" role=\"alert\">" + html::escape(message) + "</p>";
    response.set_content(html::page(title, said + body), "text/html; charset=utf-8");
}

// A fresh form token, in the cookie; it goes in the form's hidden field.
std::string formToken(httplib::Response &response, bool secure)
{
    // Each showing of a sign-in form replaces the cookie, so a form opened earlier in another tab
    // is then refused as stale. The cookie lasts 3600 seconds, an hour.
    const std::string token = newToken();
    response.set_header("Set-Cookie", setCookie(kFormCookie, token, 3600, secure));
    return token;
}

// After a failed attempt the name is put back into its field, escaped because it is whatever the
// visitor typed. The password is not sent back.
void passwordForm(httplib::Response &response, bool secure, const QString &message, const QString &name)
{
    form(response, QStringLiteral("Вход"), message,
         html::form("/vhod", formToken(response, secure),
                    "<label for=\"imya\">Имя</label>"
                    "<input id=\"imya\" name=\"imya\" autocomplete=\"username\" maxlength=\"30\" required value=\"" +
                        html::escape(name) +
                        "\"><label for=\"parol\">Пароль</label>"
                        "<input id=\"parol\" name=\"parol\" type=\"password\" autocomplete=\"current-password\" "
                        "required><button type=\"submit\">Войти</button>",
                    kFields) +
             "<p><a href=\"/vhod/kod\">Войти по коду от преподавателя</a></p>");
}

void codeForm(httplib::Response &response, bool secure, const QString &message)
{
    form(response, QStringLiteral("Вход по коду"), message,
         html::form("/vhod/kod", formToken(response, secure),
                    "<label for=\"kod\">Код от преподавателя</label>"
                    "<input id=\"kod\" name=\"kod\" autocomplete=\"one-time-code\" autocapitalize=\"none\" "
                    "spellcheck=\"false\" maxlength=\"64\" required>"
                    "<button type=\"submit\">Войти</button>",
                    kFields) +
             "<p><a href=\"/vhod\">Войти по имени и паролю</a></p>");
}

// A session exists by now, so the form carries its csrf value instead of a token from the form
// cookie.
void newPasswordForm(httplib::Response &response, const Session &session, const QString &message)
{
    const std::string shortest = std::to_string(kShortestPassword);
    form(response, QStringLiteral("Новый пароль"), message,
         "<p>" + html::escape(session.name) +
             ", задайте пароль: с ним вы будете входить и в браузере, и в классе.</p>" +
             html::form("/vhod/parol", session.csrf,
                        "<label for=\"parol\">Новый пароль (не короче " + shortest +
                            " символов)</label>"
                            "<input id=\"parol\" name=\"parol\" type=\"password\" autocomplete=\"new-password\" "
                            "minlength=\"" +
                            shortest +
                            "\" required>"
                            "<label for=\"parol2\">Ещё раз</label>"
                            "<input id=\"parol2\" name=\"parol2\" type=\"password\" autocomplete=\"new-password\" "
                            "minlength=\"" +
                            shortest + "\" required><button type=\"submit\">Сохранить</button>",
                        kFields));
}

// The seconds are what remains of the throttle's wait, or 2 when too many password checks are
// under way.
void tooMany(httplib::Response &response, int seconds)
{
    response.status = 429;
    response.set_header("Retry-After", std::to_string(seconds));
    form(response, QStringLiteral("Вход"),
         QStringLiteral("Слишком много попыток входа. Повторите через %1 с.").arg(seconds),
         "<p><a href=\"/vhod\">Ко входу</a></p>");
}

void note(Connection &db, const QString &role, const QString &what)
{
    QSqlDatabase d = db.database();
    run(d, QStringLiteral("INSERT INTO Zhurnal (Kto, Chto) VALUES (?, ?)"), {role, what});
}

// Whether the server lets the role in with this password: the server checks
// it (SCRAM); nothing of it is kept. A server out of reach is an Error.
bool serverAccepts(const QString &conninfo, const QString &role, const QString &password)
{
    // Named variables keep the UTF-8 bytes alive during the call, since the array of values holds
    // only pointers into them.
    const QByteArray info = conninfo.toUtf8(), user = role.toUtf8(), secret = password.toUtf8();
    // Later keys win over the string's; no password file stands in for hers.
    const char *keys[] = {"dbname", "user", "password", "passfile", "connect_timeout", nullptr};
    const char *values[] = {info.constData(), user.constData(), secret.constData(), "/dev/null", "10", nullptr};
    // The 1 lets dbname hold a whole connection string, which libpq expands in place before it
    // reads the later keys.
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    const bool accepted = PQstatus(conn) == CONNECTION_OK;
    // A failed attempt that had got as far as using a password counts as a refusal. One that
    // failed earlier says nothing about the password, so it becomes the Error below and not a
    // wrong password.
    const bool refused = !accepted && PQconnectionUsedPassword(conn);
    // Has to be read before PQfinish(), which frees the connection together with its message.
    const QString reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    PQfinish(conn);
    if (!accepted && !refused)
        throw Error(
            QStringLiteral("Сервер базы данных недоступен, вход сейчас невозможен. Попробуйте позже.\n%1").arg(reason),
            Error::Kind::Lost);
    return accepted;
}

struct Learner {
    int id = 0;
    QString role;
};

// A learner by her name, as the lobby would find her: instructors sign in
// on the PCs only.
std::optional<Learner> learnerNamed(Connection &db, const QString &name)
{
    QSqlDatabase d = db.database();
    // MEMBER also counts membership through other roles, so someone who is an instructor only
    // indirectly is left out as well.
    QSqlQuery q = run(d,
                      QStringLiteral("SELECT u.ID, u.Rol FROM Users u WHERE u.Name = ? AND u.Rol IS NOT NULL "
                                     "AND pg_has_role(u.Rol, 'ruvex_learners', 'MEMBER') "
                                     "AND NOT pg_has_role(u.Rol, 'ruvex_instructors', 'MEMBER')"),
                      {name});
    if (!q.next())
        return std::nullopt;
    return Learner{q.value(0).toInt(), q.value(1).toString()};
}

// Guards the count of sign-ins under way.
class Busy {
public:
    // Counting and reading the new count are one atomic step, so two requests cannot both take the
    // last place: with a limit of 4, a fifth gets 5 and is not admitted. The destructor subtracts
    // in either case, so a refused request leaves the count as it was.
    Busy(std::atomic<int> &count, int limit) : m_count(count) { m_admitted = ++m_count <= limit; }
    ~Busy() { --m_count; }
    bool admitted() const { return m_admitted; }

private:
    std::atomic<int> &m_count;
    bool m_admitted = false;
};

} // namespace

std::string newToken()
{
    // Eight 32-bit words are 32 random bytes from the system's generator. Unpadded base64url makes
    // them 43 characters that need no quoting in a cookie or a form field.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// The one-way form in which a session token is stored and looked up: a row of Veb_Seansy cannot be
// turned back into a cookie.
std::string tokenHash(const std::string &token)
{
    return signin::hashOf(QByteArray::fromStdString(token)).toStdString();
}

bool sameSecret(const std::string &a, const std::string &b)
{
    // Two empty strings do not match; otherwise a request with neither the form field nor the
    // cookie would pass.
    if (a.size() != b.size() || a.empty())
        return false;
    // The differences are gathered over the whole length with no early exit, so the time taken
    // does not show where the first one lies.
    unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// Returns the seconds until the key may try again, or 0 when it may now. It counts nothing itself;
// that is left to failed().
int Throttle::waitFor(const std::string &key, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    auto found = m_failures.find(key);
    if (found == m_failures.end())
        return 0;
    auto &times = found->second;
    // Failures past the window are dropped here, and a key with none left loses its entry, so an
    // unknown key and a forgiven one look alike.
    std::erase_if(times, [&](auto t) { return t + m_window <= now; });
    if (times.empty()) {
        m_failures.erase(found);
        return 0;
    }
    if (static_cast<int>(times.size()) < m_attempts)
        return 0;
    // The wait ends when fewer than m_attempts failures are left in the window. With 5 attempts, a
    // window of 900 s and failures at 0, 10, 20, 30 and 40 s, a try at 100 s is held by the
    // oldest: 0 + 900 - 100 = 800 s. Rounding up keeps the caller from returning a moment too
    // early.
    const auto left = std::chrono::ceil<std::chrono::seconds>(times[times.size() - m_attempts] + m_window - now);
    return std::max<int>(1, static_cast<int>(left.count()));
}

void Throttle::failed(const std::string &key, Clock::time_point now)
{
    // The sweep below reads back(), an entry's newest failure, and so relies on no entry being
    // left empty.
    std::lock_guard lock(m_mutex);
    // Names made up by the thousand take no memory for long.
    if (m_failures.size() > 100000)
        std::erase_if(m_failures, [&](const auto &entry) { return entry.second.back() + m_window <= now; });
    // Only the latest m_attempts failures are kept, as waitFor() looks at no more: with 5 allowed,
    // a sixth pushes out the first.
    auto &times = m_failures[key];
    times.push_back(now);
    if (static_cast<int>(times.size()) > m_attempts)
        times.erase(times.begin());
}

void Throttle::succeeded(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    m_failures.erase(key);
}

// The service owns this object, so the reference outlives it. Both throttles share one window but
// have limits of their own.
Signin::Signin(Service &service)
    : m_service(service),
      m_names(service.options().failuresPerName, std::chrono::seconds(service.options().failureWindowSeconds)),
      m_addresses(service.options().failuresPerAddress, std::chrono::seconds(service.options().failureWindowSeconds))
{
}

void Signin::addPages()
{
    m_service.open("GET", "/vhod", [this](const httplib::Request &request, httplib::Response &response) {
        passwordForm(response, m_service.overTls(request), QString(), QString());
    });
    m_service.open("GET", "/vhod/kod", [this](const httplib::Request &request, httplib::Response &response) {
        codeForm(response, m_service.overTls(request), QString());
    });
    m_service.open("POST", "/vhod", [this](const httplib::Request &request, httplib::Response &response) {
        signInByPassword(request, response);
    });
    m_service.open("POST", "/vhod/kod", [this](const httplib::Request &request, httplib::Response &response) {
        signInByCode(request, response);
    });
    // Registered with open(), not page(): page() sends a session that must set a password here, so
    // it would redirect this address to itself.
    m_service.open("GET", "/vhod/parol", [this](const httplib::Request &request, httplib::Response &response) {
        setPassword(request, response);
    });
    m_service.open("POST", "/vhod/parol", [this](const httplib::Request &request, httplib::Response &response) {
        setPassword(request, response);
    });
    m_service.open("POST", "/vyhod", [this](const httplib::Request &request, httplib::Response &response) {
        signOut(request, response);
    });
}

std::optional<Session> Signin::session(Connection &db, const httplib::Request &request) const
{
    const std::string token = cookie(request, kSessionCookie);
    // A token from newToken() has 43 characters, so a longer value than this cannot be one and is
    // dropped before it is hashed or looked up.
    if (token.empty() || token.size() > 128)
        return std::nullopt;
    QSqlDatabase d = db.database();
    // Expiry is judged by the database's clock, the same one startSession() sets it by, so the web
    // host's clock plays no part.
    QSqlQuery q = run(d,
                      QStringLiteral("SELECT s.Uchenik, u.Name, s.Novyj_Parol FROM Veb_Seansy s "
                                     "JOIN Users u ON u.ID = s.Uchenik WHERE s.Hash = ? AND s.Istekaet > now()"),
                      {QString::fromStdString(tokenHash(token))});
    if (!q.next())
        return std::nullopt;
    return Session{q.value(0).toInt(), q.value(1).toString(), csrfOf(token), q.value(2).toBool()};
}

int Signin::waitFor(const std::string &name, const std::string &address)
{
    const auto now = Clock::now();
    // The longer wait holds. Sign-in by code passes an empty name, which is skipped; otherwise all
    // code sign-ins would share one count.
    return std::max(name.empty() ? 0 : m_names.waitFor(name, now), m_addresses.waitFor(address, now));
}

void Signin::failed(const std::string &name, const std::string &address)
{
    const auto now = Clock::now();
    if (!name.empty())
        m_names.failed(name, now);
    m_addresses.failed(address, now);
}

void Signin::startSession(Connection &db, httplib::Response &response, const httplib::Request &request, int learner,
                          bool mustSetPassword)
{
    // The token is new at each sign-in, so no value the browser held before can turn into a
    // session.
    const std::string token = newToken();
    QSqlDatabase d = db.database();
    run(d, QStringLiteral("SELECT ruvex_web_end(NULL)"));
    run(d,
        QStringLiteral("INSERT INTO Veb_Seansy (Hash, Uchenik, Istekaet, Novyj_Parol) "
                       "VALUES (?, ?, now() + make_interval(days => ?), ?)"),
        {QString::fromStdString(tokenHash(token)), learner, kSessionDays, mustSetPassword});
    // set_header adds a line and does not replace one of the same name, so both cookies go out:
    // the session's, and the form's being cleared.
    response.set_header("Set-Cookie",
                        setCookie(kSessionCookie, token, kSessionDays * 24 * 3600, m_service.overTls(request)));
    response.set_header("Set-Cookie", setCookie(kFormCookie, "", 0, m_service.overTls(request)));
    // After a code the learner goes to choose a password, and page() keeps sending her there until
    // Novyj_Parol is false.
    response.set_redirect(mustSetPassword ? "/vhod/parol" : "/", 303);
}

void Signin::signInByPassword(const httplib::Request &request, httplib::Response &response)
{
    const bool secure = m_service.overTls(request);
    const QString name = text(request, "imya").trimmed();
    const QString password = text(request, "parol");
    // The hidden field has to equal the cookie set with the form, which another site can neither
    // read nor set through its own form. Checked first, so a stale form does not count as a failed
    // attempt.
    if (!sameSecret(request.get_param_value("csrf"), cookie(request, kFormCookie))) {
        response.status = 403;
        passwordForm(response, secure, QStringLiteral("Форма устарела. Введите имя и пароль ещё раз."), name);
        return;
    }
    const std::string address = m_service.clientAddress(request);
    // Lower-cased, so spelling the name with other capitals does not start a fresh count.
    const std::string account = name.toLower().toStdString();
    // An attempt turned away here is not counted, so trying during the wait does not lengthen it.
    if (const int wait = waitFor(account, address); wait > 0)
        return tooMany(response, wait);
    // Named, so the place is held until the function returns; an unnamed temporary would give it
    // back at once.
    const Busy busy(m_busy, m_service.options().signinsAtOnce);
    if (!busy.admitted())
        return tooMany(response, 2);
    // Blank fields are not counted as a failure. libpq also takes an empty password as none given,
    // so one must not reach serverAccepts().
    if (name.isEmpty() || password.isEmpty()) {
        response.status = 400;
        return passwordForm(response, secure, QStringLiteral("Введите имя и пароль."), name);
    }
    std::optional<Learner> learner;
    // The pooled connection is given back before serverAccepts(), which opens its own and may wait
    // for its timeout, so slow checks do not hold up the pages.
    m_service.withDatabase([&](Connection &db) { learner = learnerNamed(db, name); });
    if (!learner || !serverAccepts(m_service.options().conninfo, learner->role, password)) {
        // An unknown name and a wrong password are counted alike and get the same message, which
        // does not say whether the name exists.
        failed(account, address);
        response.status = 401;
        return passwordForm(response, secure, QStringLiteral("Неверное имя или пароль."), name);
    }
    // Only the name's count is cleared. The address keeps its failures until they age out, so one
    // successful sign-in does not renew its allowance for other names.
    m_names.succeeded(account);
    m_service.withDatabase([&](Connection &db) {
        QSqlDatabase d = db.database();
        // Pages run under the learner's role, which the service may take on only as its member.
        // Checked here, a missing grant is reported at sign-in and not as a failure of the first
        // page.
        QSqlQuery granted = run(d, QStringLiteral("SELECT pg_has_role(current_user, ?, 'MEMBER')"), {learner->role});
        if (!granted.next() || !granted.value(0).toBool())
            throw Error(QStringLiteral("Вход через браузер для этого ученика не открыт. Обратитесь к преподавателю."),
                        Error::Kind::NotPermitted);
        startSession(db, response, request, learner->id, false);
    });
}

void Signin::signInByCode(const httplib::Request &request, httplib::Response &response)
{
    const bool secure = m_service.overTls(request);
    if (!sameSecret(request.get_param_value("csrf"), cookie(request, kFormCookie))) {
        response.status = 403;
        return codeForm(response, secure, QStringLiteral("Форма устарела. Введите код ещё раз."));
    }
    const std::string address = m_service.clientAddress(request);
    // No name is known before the code is used, so only the address is throttled.
    if (const int wait = waitFor({}, address); wait > 0)
        return tooMany(response, wait);
    const QString hash = signin::codeHash(text(request, "kod"));
    bool used = false;
    m_service.withDatabase([&](Connection &db) {
        // The code goes in the transaction that lets her in.
        db.beginTrans();
        try {
            QSqlDatabase d = db.database();
            QSqlQuery q = run(d, QStringLiteral("SELECT ruvex_web_use_code(?)"), {hash});
            // Null means the code was not accepted: no session starts, and used stays false for
            // the answer below.
            if (q.next() && !q.value(0).isNull()) {
                startSession(db, response, request, q.value(0).toInt(), true);
                used = true;
            }
            db.commitTrans();
        } catch (...) {
            // Without this the connection would go back to the pool with the transaction still
            // open for the next request.
            db.rollbackTrans();
            throw;
        }
    });
    if (!used) {
        // Done after withDatabase() has returned, so only a refused code counts; a database error
        // throws past this line.
        failed({}, address);
        response.status = 401;
        codeForm(response, secure, QStringLiteral("Код неверен, уже использован или устарел."));
    }
}

void Signin::setPassword(const httplib::Request &request, httplib::Response &response)
{
    const bool post = request.method == "POST";
    m_service.withDatabase([&](Connection &db) {
        // The session is looked up here because open() pages get no Caller. It runs as the service
        // role, as page() does its own lookup.
        const std::optional<Session> session = this->session(db, request);
        if (!session)
            return response.set_redirect("/vhod", 303);
        if (!post)
            return newPasswordForm(response, *session, QString());
        // Compared only for a POST; a GET has already returned with the form, which carries this
        // value.
        if (!sameSecret(request.get_param_value("csrf"), session->csrf)) {
            response.status = 403;
            return newPasswordForm(response, *session, QStringLiteral("Форма устарела. Введите пароль ещё раз."));
        }
        const QString password = text(request, "parol");
        // The form's minlength binds only a browser that honours it, so the length is checked
        // again here.
        if (password.size() < kShortestPassword) {
            response.status = 400;
            return newPasswordForm(response, *session,
                                   QStringLiteral("Пароль короче %1 символов.").arg(kShortestPassword));
        }
        if (password != text(request, "parol2")) {
            response.status = 400;
            return newPasswordForm(response, *session, QStringLiteral("Пароли не совпадают."));
        }
        const QString role = signin::roleOf(session->learner);
        QSqlDatabase d = db.database();
        // Only the verifier reaches the server, and a role may change its own.
        const QString verifier = signin::verifier(d, role, password);
        asLearner(db, session->learner, [&] {
            QSqlQuery statement = run(d, QStringLiteral("SELECT format('ALTER ROLE %I PASSWORD %L', ?::text, ?::text)"),
                                      {role, verifier});
            statement.next();
            run(d, statement.value(0).toString());
        });
        // asLearner() has reset the connection, so this runs as the service role again. It covers
        // all of the learner's sessions, so another browser signed in by code is no longer sent
        // here either.
        run(d, QStringLiteral("UPDATE Veb_Seansy SET Novyj_Parol = false WHERE Uchenik = ?"), {session->learner});
        note(db, role, QStringLiteral("задан свой пароль через браузер"));
        response.set_redirect("/", 303);
    });
}

void Signin::signOut(const httplib::Request &request, httplib::Response &response)
{
    m_service.withDatabase([&](Connection &db) {
        const std::optional<Session> session = this->session(db, request);
        // A wrong csrf value leaves the session in place, so another site cannot sign the learner
        // out. With no session there is nothing to protect, and the cookie is simply cleared.
        if (session && !sameSecret(request.get_param_value("csrf"), session->csrf)) {
            errorPage(response, 403, QStringLiteral("Форма устарела. Откройте страницу заново и повторите."));
            return;
        }
        if (session) {
            QSqlDatabase d = db.database();
            // The row is found by the token's hash, so only this browser's session is named.
            run(d, QStringLiteral("SELECT ruvex_web_end(?)"),
                {QString::fromStdString(tokenHash(cookie(request, kSessionCookie)))});
        }
        // Sent even when no session was found, so an expired token does not stay in the browser.
        response.set_header("Set-Cookie", setCookie(kSessionCookie, "", 0, m_service.overTls(request)));
        response.set_redirect("/vhod", 303);
    });
}

} // namespace web
