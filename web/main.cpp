// ruvex-web: the exercises in a browser, on the school's server.

#include "data/errors.h"
#include "web/service.h"

#include <QCoreApplication>
#include <QCommandLineParser>

#include <csignal>
#include <iostream>
#include <thread>

// Returns 2 for options it cannot use, 1 when the service fails to start or to keep running, and 0
// after a stop by signal.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvex-web"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ruvex in a browser, on the school's PostgreSQL server."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("listen"), QStringLiteral("Address to listen on (127.0.0.1)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (8080); 0 picks a free one."),
                                  QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("libpq connection string of the service role; its password "
                                                   "from a password file (passfile, PGPASSFILE)."),
                                    QStringLiteral("conninfo"));
    const QCommandLineOption proxy(QStringLiteral("trusted-proxy"),
                                   QStringLiteral("Address of the reverse proxy whose X-Forwarded-For is believed."),
                                   QStringLiteral("address"));
    const QCommandLineOption threads(QStringLiteral("threads"), QStringLiteral("HTTP threads (400)."),
                                     QStringLiteral("n"), QStringLiteral("400"));
    const QCommandLineOption connections(QStringLiteral("connections"), QStringLiteral("Database connections (16)."),
                                         QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption perName(QStringLiteral("failures-per-name"),
                                     QStringLiteral("Failed sign-ins of one name before it waits (5)."),
                                     QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption perAddress(QStringLiteral("failures-per-address"),
                                        QStringLiteral("Failed sign-ins from one address before it waits (20)."),
                                        QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption atOnce(QStringLiteral("signins-at-once"),
                                    QStringLiteral("Sign-ins checked with the server at once (4)."),
                                    QStringLiteral("n"), QStringLiteral("4"));
    parser.addOptions({address, port, server, proxy, threads, connections, perName, perAddress, atOnce});
    // Ends the process by itself for --help and for an unknown option, so what follows sees only
    // options declared above.
    parser.process(app);

    // Stopped by SIGINT/SIGTERM, taken by a thread of its own.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    // Blocked before the service or the stopper exists, because a new thread inherits the mask of
    // the one that starts it. A thread with these signals open could receive one, and its default
    // action would end the process without service.stop(). A signal that comes during the start
    // stays pending until sigwait() takes it.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    web::Options options;
    options.address = parser.value(address).toStdString();
    // A whole number of at least "least", or the usage's error.
    bool valid = true;
    // One bad number makes valid false for good, so all the options can be read first and checked
    // once. Text that is no number fails through ok, and --threads 1 fails because 1 is below the
    // least of 2.
    auto number = [&](const QCommandLineOption &option, int least) {
        bool ok = false;
        const int n = parser.value(option).toInt(&ok);
        valid = valid && ok && n >= least;
        return n;
    };
    options.port = number(port, 0);
    options.threads = number(threads, 2);
    options.connections = number(connections, 1);
    options.failuresPerName = number(perName, 1);
    options.failuresPerAddress = number(perAddress, 1);
    options.signinsAtOnce = number(atOnce, 1);
    options.conninfo = parser.value(server);
    options.trustedProxy = parser.value(proxy).toStdString();
    // number() has no upper limit, so a port such as 65536 gets through it and is caught here.
    if (!valid || options.port > 65535) {
        std::cerr << "ruvex-web: неверное число в параметрах (--help)" << std::endl;
        return 2;
    }
    if (options.conninfo.isEmpty()) {
        std::cerr << "ruvex-web: не задан сервер (--server)" << std::endl;
        return 2;
    }
    try {
        web::Service service(options);
        // The pages are added before listen() is called, so they are in place when serving begins.
        web::addPages(service);
        const int bound = service.bind();
        if (bound < 0) {
            std::cerr << "ruvex-web: не удалось занять адрес " << options.address << ':' << options.port << std::endl;
            return 1;
        }
        // Prints the port really bound, which differs from the option when that is 0. std::endl
        // flushes, so a program reading the output through a pipe gets the line at once.
        std::cout << "http://" << options.address << ':' << bound << '/' << std::endl;
        // Started only after bind() has succeeded: the return above would otherwise destroy a
        // thread not yet joined, which ends the program through std::terminate. It uses stopping
        // and service by reference, so it must be joined before either goes out of scope.
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stopping, &signal);
            service.stop();
        });
        if (!service.listen()) {
            std::cerr << "ruvex-web: сервер остановился из-за ошибки" << std::endl;
            // When listen() fails by itself, the stopper may still be waiting in sigwait(), and
            // join() would then wait forever. This signal, sent to that thread alone, wakes it; it
            // calls service.stop() and ends.
            pthread_kill(stopper.native_handle(), SIGTERM);
            stopper.join();
            return 1;
        }
        // listen() can return while the stopper is still inside service.stop(); the join keeps the
        // service alive until that call is over.
        stopper.join();
    } catch (const Error &e) {
        std::cerr << "ruvex-web: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
