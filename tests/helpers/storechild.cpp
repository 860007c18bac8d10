// One learner of a classroom, for the test of thirty at once: on the server
// CONNINFO (or in the file "ruvex.mdb" of a folder given in its place, for
// the benchmark's comparison) it adds the user "Ученик N" through the user
// list's dataset, then
// stores a finished ticket N (every third answer wrong) and its result, as
// the question window does. Prints "stored MS" (the two stores' time) or the
// failure, and exits 0 or 1.
//
//   ruvex-storechild CONNINFO|FOLDER N

#include "data/dmmain.h"
#include "data/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ruvex-storechild CONNINFO N\n");
        return 2;
    }
    const int n = QString::fromLocal8Bit(argv[2]).toInt();
    QString failure;
    TdmMain::setGuiHooks({[](const QString &) { return true; },
                          [&failure](QObject *, const std::exception &e) {
                              const auto *error = dynamic_cast<const Error *>(&e);
                              failure = error ? error->message() : QString::fromLocal8Bit(e.what());
                          }});
    const QString where = QString::fromLocal8Bit(argv[1]);
    if (QDir(where).exists())
        QDir::setCurrent(where);
    else
        Connection::setServer(where);
    try {
        TdmMain dm;
        if (!failure.isEmpty())
            throw Error(failure);
        dm.qUsers->append();
        dm.qUsersName->setValue(QStringLiteral("Ученик %1").arg(n));
        dm.qUsers->post();
        const int ticket = (n - 1) % 40 + 1;
        QList<std::pair<int, int>> answers;
        for (int p = 1; p <= 20; ++p) {
            const int wrong = p % 3 == 0;
            answers.append({(ticket - 1) * 20 + p, wrong});
        }
        QElapsedTimer timer;
        timer.start();
        dm.StoreAnswers(answers, ExerciseKind::Ticket, ticket);
        std::printf("stored %lld\n", static_cast<long long>(timer.elapsed()));
    } catch (const Error &e) {
        std::printf("failed: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
