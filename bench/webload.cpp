// The web service under load, on loopback: simulated learners answering at
// once, each signed in as herself, for a while (both bounded). Reports the
// answers a second, the latency of an answer (p50, p99) and the memory per
// session, beside two floors measured in the same run: the same pages run
// directly on the database (the same statements, no HTTP), and a static file
// served by the same server. Checks that no answer is lost.
//
//   ruvex-webload --server OWNER_CONNINFO --web RUVEX_WEB --tool RUVEX_BANK
//                 [--learners 300] [--seconds 60] [--threads N] [--connections N]

#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "web/pages/pages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <future>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "ruvex-webload: %s\n", why.toUtf8().constData());
    std::exit(1);
}

QString run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        fail(program + u' ' + args.join(u' ') + u' ' + QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

void exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(sql + u' ' + q.lastError().text());
}

struct Latencies {
    std::mutex mutex;
    std::vector<double> ms;
    void add(double v)
    {
        std::lock_guard lock(mutex);
        ms.push_back(v);
    }
    double at(double share)
    {
        std::lock_guard lock(mutex);
        if (ms.empty())
            return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, size_t(share * double(ms.size())))];
    }
};

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string cookieOf(const httplib::Result &r, const std::string &name)
{
    for (const auto &[key, value] : r->headers)
        if (key == "Set-Cookie" && value.rfind(name + "=", 0) == 0)
            return value.substr(0, value.find(';'));
    return {};
}

std::string fieldOf(const std::string &page, const char *name)
{
    const std::string mark = std::string("name=\"") + name + "\" value=\"";
    const size_t at = page.find(mark);
    if (at == std::string::npos)
        return {};
    const size_t from = at + mark.size();
    return page.substr(from, page.find('"', from) - from);
}

long rssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// One simulated learner in the browser: her cookie and form token.
struct Browser {
    std::unique_ptr<httplib::Client> http;
    httplib::Headers headers;
    std::string csrf;
    int answers = 0, failures = 0;
};

// What went wrong, by the request and its status (0: no answer at all).
struct Failures {
    std::mutex mutex;
    std::map<std::string, int> byKind;
    void add(const char *what, const httplib::Result &r) { add(what, r ? r->status : 0); }
    void add(const char *what, int status)
    {
        std::lock_guard lock(mutex);
        ++byKind[std::string(what) + " " + std::to_string(status)];
    }
};

// Tickets one after another, as a learner goes: the page of the question
// on show, her answer (timed), on to the next; a finished ticket's results,
// then the next ticket. What the page shows decides the step, so a request
// that failed is followed by the page as the server has it.
void answerFor(Browser &b, int ticket, Clock::time_point end, Latencies &times, Failures &failures)
{
    auto post = [&](const char *path, const httplib::Params &params) {
        httplib::Params all = params;
        all.emplace("csrf", b.csrf);
        const auto r = b.http->Post(path, b.headers, all);
        if (!r || r->status != 303) {
            ++b.failures;
            failures.add(path, r);
        }
        return r && r->status == 303;
    };
    while (Clock::now() < end) {
        const auto shown = b.http->Get("/vopros", b.headers);
        if (!shown || (shown->status != 200 && shown->status != 303)) {
            ++b.failures;
            failures.add("/vopros", shown);
            continue;
        }
        const std::string p = fieldOf(shown->body, "p");
        if (shown->status == 303 || p.empty()) { // none under way, or its results
            post("/bilety", {{"bilet", std::to_string(ticket)}});
            ticket = ticket % 40 + 1;
        } else if (shown->body.find("action=\"/otvet\"") == std::string::npos) {
            post("/dalee", {{"p", p}}); // its verdict read
        } else {
            const Clock::time_point t = Clock::now();
            if (post("/otvet", {{"p", p}, {"otvet", std::to_string(1 + std::stoi(p) % 2)}})) {
                times.add(msSince(t));
                ++b.answers;
            }
        }
    }
}

// The floor: the same pages on connections of the learners' roles, as many
// as the service pools, the learners queueing for them as they do there.
struct DirectPool {
    DirectPool(const QString &conninfo, int size)
    {
        for (int i = 0; i < size; ++i)
            threads.emplace_back([this, conninfo, i] {
                Connection db(QStringLiteral("floor-%1").arg(i), Target::server(conninfo));
                db.open();
                for (;;) {
                    std::function<void(Connection &)> *work = nullptr;
                    {
                        std::unique_lock lock(mutex);
                        ready.wait(lock, [this] { return stopping || !tasks.empty(); });
                        if (tasks.empty())
                            return;
                        work = tasks.front();
                        tasks.pop_front();
                    }
                    (*work)(db);
                }
            });
    }
    ~DirectPool()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        ready.notify_all();
        for (std::thread &t : threads)
            t.join();
    }
    void run(std::function<void(Connection &)> work)
    {
        std::promise<void> done;
        std::function<void(Connection &)> task = [&](Connection &db) {
            try {
                work(db);
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        };
        {
            std::lock_guard lock(mutex);
            tasks.push_back(&task);
        }
        ready.notify_one();
        done.get_future().get();
    }
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void(Connection &)> *> tasks;
    bool stopping = false;
    std::vector<std::thread> threads;
};

// A page called as the service calls it, under the learner's role.
void asHer(Connection &db, int learner, const std::function<void(web::Caller &)> &page)
{
    exec(db.database(), QStringLiteral("SET ROLE ruvex_u%1").arg(learner));
    web::Caller caller{learner, QString(), "floor", db};
    try {
        page(caller);
    } catch (...) {
        exec(db.database(), QStringLiteral("RESET ROLE"));
        throw;
    }
    exec(db.database(), QStringLiteral("RESET ROLE"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("owner's conninfo"), QStringLiteral("c"));
    const QCommandLineOption webOption(QStringLiteral("web"), QStringLiteral("ruvex-web"), QStringLiteral("path"));
    const QCommandLineOption toolOption(QStringLiteral("tool"), QStringLiteral("ruvex-bank"), QStringLiteral("path"));
    const QCommandLineOption learnersOption(QStringLiteral("learners"), QStringLiteral("1..1000"), QStringLiteral("n"),
                                            QStringLiteral("300"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("1..600"), QStringLiteral("s"),
                                           QStringLiteral("60"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("HTTP threads"),
                                           QStringLiteral("n"), QStringLiteral("320"));
    const QCommandLineOption connectionsOption(QStringLiteral("connections"), QStringLiteral("database connections"),
                                               QStringLiteral("n"), QStringLiteral("16"));
    parser.addOptions({server, webOption, toolOption, learnersOption, secondsOption, threadsOption, connectionsOption});
    parser.process(app);
    const int learners = std::clamp(parser.value(learnersOption).toInt(), 1, 1000);
    const int seconds = std::clamp(parser.value(secondsOption).toInt(), 1, 600);
    const int connections = std::clamp(parser.value(connectionsOption).toInt(), 1, 100);
    const QString tool = parser.value(toolOption), webProgram = parser.value(webOption);
    if (parser.value(server).isEmpty() || tool.isEmpty() || webProgram.isEmpty())
        parser.showHelp(2);

    const int firstId = 900000001;
    // A database of its own, with the demonstration bank, the service's role and the learners.
    QString owner = parser.value(server);
    {
        Connection admin(QStringLiteral("admin"), Target::server(owner));
        admin.open();
        // A run before left its learners' roles, which are the server's.
        exec(admin.database(), QStringLiteral("DROP DATABASE IF EXISTS ruvex_webload WITH (FORCE)"));
        for (int i = 0; i < learners; ++i)
            exec(admin.database(), QStringLiteral("DROP ROLE IF EXISTS ruvex_u%1").arg(firstId + i));
        exec(admin.database(), QStringLiteral("CREATE DATABASE ruvex_webload"));
    }
    owner.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=ruvex_webload"));
    std::fprintf(stderr, "setting up %d learners...\n", learners);
    run(tool, {QStringLiteral("create"), QStringLiteral("--demo"), owner});
    run(tool, {QStringLiteral("web-service"), owner}, "ruvex-test\n");
    // Far from the tests' role names, which are the server's.
    Connection ownerDb(QStringLiteral("owner"), Target::server(owner));
    ownerDb.open();
    exec(ownerDb.database(), QStringLiteral("ALTER TABLE Users ALTER COLUMN ID RESTART WITH %1").arg(firstId));
    for (int i = 1; i <= learners; ++i)
        run(tool, {QStringLiteral("learner"), QStringLiteral("add"), owner, QStringLiteral("Нагрузка %1").arg(i)},
            "ruvex-test\n");

    // The service on a free port.
    QString service = owner;
    service.replace(QRegularExpression(QStringLiteral("user=\\S+")), QStringLiteral("user=ruvex_web"));
    QProcess web;
    web.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    web.start(webProgram, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--server"), service,
                           QStringLiteral("--threads"), parser.value(threadsOption), QStringLiteral("--connections"),
                           QString::number(connections)});
    if (!web.waitForReadyRead(30000))
        fail(QStringLiteral("ruvex-web did not start"));
    const QString url = QString::fromUtf8(web.readLine()).trimmed();
    const int port = QStringView(url).mid(url.lastIndexOf(u':') + 1).chopped(1).toInt();
    const long rssBefore = rssKb(web.processId());

    // Each signs in as herself and opens her first ticket.
    std::vector<Browser> browsers;
    browsers.resize(static_cast<size_t>(learners));
    {
        std::vector<std::thread> signing;
        std::atomic<int> next{0};
        for (int t = 0; t < 16; ++t)
            signing.emplace_back([&] {
                for (int i; (i = next++) < learners;) {
                    Browser &b = browsers[size_t(i)];
                    b.http = std::make_unique<httplib::Client>("127.0.0.1", port);
                    b.http->set_keep_alive(true);
                    b.http->set_read_timeout(60);
                    for (int attempt = 0; attempt < 200 && b.csrf.empty(); ++attempt) {
                        const auto form = b.http->Get("/vhod");
                        const std::string formCookie = form ? cookieOf(form, "ruvex_forma") : std::string();
                        const auto r = b.http->Post(
                            "/vhod", {{"Cookie", formCookie}},
                            httplib::Params{{"imya", QStringLiteral("Нагрузка %1").arg(i + 1).toStdString()},
                                            {"parol", "ruvex-test"},
                                            {"csrf", fieldOf(form ? form->body : std::string(), "csrf")}});
                        const std::string session = r ? cookieOf(r, "ruvex") : std::string();
                        if (session.empty()) { // too many at once: again shortly
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                            continue;
                        }
                        b.headers = {{"Cookie", session}};
                        const auto home = b.http->Get("/", b.headers);
                        b.csrf = home ? fieldOf(home->body, "csrf") : std::string();
                    }
                    if (b.csrf.empty())
                        fail(QStringLiteral("learner %1 could not sign in").arg(i + 1));
                }
            });
        for (std::thread &t : signing)
            t.join();
    }
    const long rssSignedIn = rssKb(web.processId());

    // The load.
    std::fprintf(stderr, "%d learners answering for %d s...\n", learners, seconds);
    Latencies answerTimes;
    Failures failed;
    const Clock::time_point start = Clock::now(), end = start + std::chrono::seconds(seconds);
    {
        std::vector<std::thread> load;
        for (int i = 0; i < learners; ++i)
            load.emplace_back([&, i] { answerFor(browsers[size_t(i)], i % 40 + 1, end, answerTimes, failed); });
        for (std::thread &t : load)
            t.join();
    }
    const double loadSeconds = msSince(start) / 1000;
    const long rssLoaded = rssKb(web.processId());
    int sent = 0, failures = 0;
    for (const Browser &b : browsers) {
        sent += b.answers;
        failures += b.failures;
    }

    // No answer lost: every one answered is in the log (tickets finished) or
    // in the exercise under way.
    const int logged =
        execSql(ownerDb.connectionName(), QStringLiteral("select count(*) from Istoriya where Rezhim = 'bilet'"))
            .toInt();
    int underWay = 0;
    for (const QVariantList &row : selectRows(
             ownerDb.connectionName(),
             QStringLiteral("select Sostoyanie::json->'session'->'choices', Sostoyanie::json->'session'->>'finished' "
                            "from Veb_Sessiya")))
        if (row.value(1).toString() != QLatin1String("true"))
            underWay += int(row.value(0).toString().count(QRegularExpression(QStringLiteral("[1-5]"))));

    // The floors run at the pace each learner kept under the load: the same
    // requests a second, so that they wait for what the answers waited for.
    const auto paced = [&](int i, int seconds_, const std::function<void()> &step) {
        const auto interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(loadSeconds / std::max(1, browsers[size_t(i)].answers)));
        const Clock::time_point from = Clock::now(), until = from + std::chrono::seconds(seconds_);
        for (Clock::time_point next = from; next < until; next += interval) {
            std::this_thread::sleep_until(next);
            step();
        }
    };
    const int floorSeconds = std::min(seconds, 20);

    // Floor 1: a static file from the same server, three requests an answer
    // as the answers made (the question, the answer, on to the next).
    Latencies staticTimes;
    {
        std::vector<std::thread> load;
        for (int i = 0; i < learners; ++i)
            load.emplace_back([&, i] {
                httplib::Client &c = *browsers[size_t(i)].http;
                paced(i, floorSeconds, [&] {
                    for (int k = 0; k < 3; ++k) {
                        const Clock::time_point t = Clock::now();
                        if (const auto r = c.Get("/static/ruvex.css"); r && r->status == 200)
                            staticTimes.add(msSince(t));
                        else
                            failed.add("/static/ruvex.css", r);
                    }
                });
            });
        for (std::thread &t : load)
            t.join();
    }

    // Floor 2: the same pages directly on the database, no HTTP, on as many
    // connections as the service pools: the question shown, the answer, on
    // to the next; a new ticket after the last.
    Latencies directTimes;
    {
        DirectPool pool(owner, connections); // the owner may act as every learner
        std::vector<std::thread> load;
        for (int i = 0; i < learners; ++i)
            load.emplace_back([&, i] {
                const int id = firstId + i;
                auto page = [&](void (*f)(const httplib::Request &, httplib::Response &, web::Caller &),
                                const httplib::Params &params) {
                    httplib::Request req;
                    req.params = params;
                    httplib::Response res;
                    try {
                        pool.run([&](Connection &db) { asHer(db, id, [&](web::Caller &c) { f(req, res, c); }); });
                    } catch (const std::exception &) {
                        failed.add("direct", 0);
                    }
                };
                int ticket = i % 40 + 1, p = 21;
                paced(i, floorSeconds, [&] {
                    if (p > 20) {
                        page(web::startTicket, {{"bilet", std::to_string(ticket)}});
                        ticket = ticket % 40 + 1;
                        p = 1;
                    }
                    page(web::question, {});
                    const Clock::time_point t = Clock::now();
                    page(web::answer, {{"p", std::to_string(p)}, {"otvet", std::to_string(1 + p % 2)}});
                    directTimes.add(msSince(t));
                    if (p < 20)
                        page(web::goOn, {{"p", std::to_string(p)}});
                    ++p;
                });
            });
        for (std::thread &t : load)
            t.join();
    }

    web.terminate();
    web.waitForFinished(10000);

    const double p50 = answerTimes.at(0.5), p99 = answerTimes.at(0.99);
    const double floor99 = directTimes.at(0.99) + staticTimes.at(0.99);
    std::printf("learners %d, %.0f s, HTTP threads %s, database connections %d\n", learners, loadSeconds,
                qPrintable(parser.value(threadsOption)), connections);
    std::printf("%-40s %10s %10s %8s %s\n", "figure", "value", "floor", "ratio", "goal");
    std::printf("%-40s %10.0f %10s %8s %s\n", "answers per second", sent / loadSeconds, "", "", "");
    std::printf("%-40s %10.1f %10.1f %8.2f %s\n", "answer p50, ms (floor: direct + static)", p50,
                directTimes.at(0.5) + staticTimes.at(0.5),
                p50 / std::max(0.001, directTimes.at(0.5) + staticTimes.at(0.5)), "");
    std::printf("%-40s %10.1f %10.1f %8.2f %s\n", "answer p99, ms (floor: direct + static)", p99, floor99,
                p99 / std::max(0.001, floor99), "<= 3");
    std::printf("%-40s %10.1f %10s %8s %s\n", "  floor: the pages on the database p99", directTimes.at(0.99), "", "",
                "");
    std::printf("%-40s %10.1f %10s %8s %s\n", "  floor: a static file p99", staticTimes.at(0.99), "", "", "");
    std::printf("%-40s %10d %10d %8s %s\n", "answers lost (sent vs stored)", sent - logged - underWay, sent, "", "0");
    std::printf("%-40s %10d %10s %8s %s\n", "requests failed", failures, "", "", "0");
    for (const auto &[what, count] : failed.byKind)
        std::printf("  failed: %s: %d\n", what.c_str(), count);
    std::printf("%-40s %10.1f %10s %8s %s\n", "memory per session, KB (signed in)",
                double(rssSignedIn - rssBefore) / learners, "", "", "");
    std::printf("%-40s %10.1f %10s %8s %s\n", "memory per session, KB (after the load)",
                double(rssLoaded - rssBefore) / learners, "", "", "");
    const bool met = p99 <= 3 * floor99 && sent == logged + underWay && failed.byKind.empty();
    std::printf("%s\n", met ? "GOALS MET" : "GOALS NOT MET");
    return met ? 0 : 1;
}
