// A learner's figures as the desktop reads them, for the browser tests: on
// the server CONNINFO, through the desktop's own store (ConnectionStore) and
// progress, one line of JSON: her last verdicts counted, her exams, and the
// memory's answers.
//
//   ruvex-learnerfigures CONNINFO ID

#include "data/connection.h"
#include "data/errors.h"
#include "data/learnerstore.h"
#include "users/progress.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ruvex-learnerfigures CONNINFO ID\n");
        return 2;
    }
    try {
        Connection db(QString(), Target::server(QString::fromLocal8Bit(argv[1])));
        db.open();
        ConnectionStore store(db);
        const int id = QString::fromLocal8Bit(argv[2]).toInt();
        const Progress p = progressOf(store, id, QString(), QDate::currentDate());
        QJsonArray exams;
        for (const ExamStore::Exam &e : p.exams)
            exams.append(QJsonObject{{QStringLiteral("questions"), e.questions},
                                     {QStringLiteral("errors"), e.errors},
                                     {QStringLiteral("passed"), e.passed},
                                     {QStringLiteral("reason"), e.reason}});
        int remembered = 0;
        for (const memory::Question &q : std::as_const(p.memories))
            remembered += q.answers;
        const QJsonObject out{{QStringLiteral("answered"), p.answered},
                              {QStringLiteral("right"), p.rightLast},
                              {QStringLiteral("exams"), exams},
                              {QStringLiteral("memoryAnswers"), remembered}};
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
