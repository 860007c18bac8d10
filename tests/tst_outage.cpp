// The server away for a while, as a restart or a network takes it: a
// finished exercise is stored once, never twice, never reported failed when
// it landed; the window goes on between answers; every wait has an end. On
// the throw-away test server (RUVEX_TEST_PG) behind a proxy the test cuts;
// skipped without one.

#include "app/application.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "data/server.h"
#include "practice/exercise.h"
#include "practice/question.h"
#include "practice/questionwidgets.h"
#include "support/fixture.h"
#include "support/handler.h"
#include "support/modal.h"
#include "support/pgproxy.h"
#include "support/runner.h"
#include "users/ruvexformat.h"
#include "users/userfile.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace {

// A learner's database on the test server, the program's connection
// through the proxy.
struct OnServer {
    std::unique_ptr<TestDatabase> db = std::make_unique<TestDatabase>();
    int user = db->addUser(QStringLiteral("Вера"));
    std::unique_ptr<PgProxy> proxy = std::make_unique<PgProxy>(db->serverConninfo());
    std::unique_ptr<TdmMain> dm;

    OnServer()
    {
        Connection::setServer(proxy->conninfo());
        dm = db->openDataModule();
    }
    ~OnServer()
    {
        dm.reset();
        proxy.reset();
        db.reset();
        Connection::setServer(QString());
    }
    int count(const QString &sql) const { return db->scalar(sql).toInt(); }
};

// The right answer of the question on show, clicked.
void answerRight(TdlgMain &w)
{
    w.rb[w.QuestionField(QStringLiteral("Otvet")).toInt()]->click();
}

QLabel *hintOf(TdlgMain &w)
{
    auto *hint = w.findChild<QLabel *>(QStringLiteral("laHint"));
    return hint && hint->isVisible() ? hint : nullptr;
}

} // namespace

class TestOutage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("RUVEX_TEST_PG"))
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        qputenv("RUVEX_TEST_BACKEND", "server");
    }

    // The server down for 3 s as the last answer is given: the store waits
    // it out, the window drawing and saying why, and stores the ticket once.
    void aShortOutageAtTheLastAnswer()
    {
        OnServer s;
        TdlgMain w(s.dm.get(), nullptr);
        w.Start(ExerciseSession::ofTicket(1));
        w.show();
        for (int i = 1; i < 20; ++i)
            answerRight(w);
        s.proxy->cut(3000);
        QString hint;
        int ticks = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            ++ticks;
            if (QLabel *h = hintOf(w))
                hint = h->text();
        });
        watch.start(100);
        ModalScript script(30000);
        script.box(exercise::finishText(20, 0));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(runAsHandler([&] { answerRight(w); }, 60000));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY2(waited.elapsed() >= 2500, qPrintable(QString::number(waited.elapsed())));
        qInfo("the server down 3 s: stored after %lld ms, the event loop ran %d times meanwhile", waited.elapsed(),
              ticks);
        QCOMPARE(hint, QStringLiteral("Нет связи с сервером базы данных. Запись повторяется, подождите…"));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // the event loop ran meanwhile
        QVERIFY(!hintOf(w));
        QCOMPARE(w.ErrorCount, 0);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Otvety")), 20);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Istoriya")), 20);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Bilety")), 1);
    }

    // Longer than the retries: the finished ticket stays in the window and
    // "Повторить" stores it once the server is back.
    void aLongOutageOffersTheStoreAgain()
    {
        OnServer s;
        const int window = WriteRunner::retryWindowMs();
        WriteRunner::setRetryWindowMs(1500);
        const auto restored = qScopeGuard([window] { WriteRunner::setRetryWindowMs(window); });
        TdlgMain w(s.dm.get(), nullptr);
        w.Start(ExerciseSession::ofTicket(2));
        w.show();
        for (int i = 1; i < 20; ++i)
            answerRight(w);
        s.proxy->cut();
        ModalScript script(30000);
        script.custom([&](QWidget *box) {
            QCOMPARE(w.ErrorCount, -1);
            s.proxy->restore();
            answerRetryBox(box, QStringLiteral("Связь с сервером базы данных потеряна: изменения не записаны."),
                           QStringLiteral("Повторить"));
        });
        script.box(exercise::finishText(20, 0));
        QVERIFY(runAsHandler([&] { answerRight(w); }, 60000));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(w.ErrorCount, 0);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Istoriya")), 20);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Bilety WHERE Bilet = 2 AND Status = 0")), 1);
    }

    // The connection lost after the commit landed: run again, the store
    // finds its token and writes nothing more; nothing is reported failed.
    void aCommitThatLandedIsStoredOnce_data()
    {
        QTest::addColumn<bool>("exam");
        QTest::newRow("a ticket") << false;
        QTest::newRow("an exam") << true;
    }
    void aCommitThatLandedIsStoredOnce()
    {
        QFETCH(bool, exam);
        OnServer s;
        s.proxy->dropAfterNextCommit();
        const QList<std::pair<int, int>> answers{{1, 0}, {2, 1}, {3, 0}};
        if (exam)
            s.dm->StoreExam(answers, {AnswerLog::nowText(), 20, 1, 600, false, QStringLiteral("ошибка")});
        else
            s.dm->StoreAnswers(answers, ExerciseKind::Ticket, 1);
        QCOMPARE(s.proxy->droppedAtCommit(), 1);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Istoriya")), 3);
        QCOMPARE(s.count(QStringLiteral("SELECT count(DISTINCT Metka) FROM Istoriya")), 1);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Ekzameny")), exam ? 1 : 0);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Bilety")), exam ? 0 : 1);
    }

    // Between two answers the server goes: the next question shows all the
    // same (its picture said missing), its answers can be given, and the
    // round is stored once the server is back.
    void anOutageBetweenAnswers()
    {
        OnServer s;
        TdlgMain w(s.dm.get(), nullptr);
        w.Start(ExerciseSession::ofQuestions(ExerciseKind::Topic, {3, 7, 8, 12}));
        w.show();
        answerRight(w);
        s.proxy->cut();
        QVERIFY(runAsHandler([&] { answerRight(w); }));
        QCOMPARE(w.CurrentPosition, 3);
        QCOMPARE(w.laVopros->text(), QStringLiteral("Вопрос 8"));
        QVERIFY(w.rb[1]->isEnabled());
        QVERIFY(hintOf(w));
        QCOMPARE(hintOf(w)->text(), QStringLiteral("Рисунок не загружен: нет связи с сервером базы данных."));
        QVERIFY(runAsHandler([&] { answerRight(w); }));
        QCOMPARE(w.CurrentPosition, 4);
        s.proxy->restore();
        ModalScript script(30000);
        script.box(exercise::finishText(4, 0));
        QVERIFY(runAsHandler([&] { answerRight(w); }));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Istoriya")), 4);
    }

    // A server that takes the connection and never answers: the start says
    // so in Russian within seconds, and no dataset waits its own time again.
    void aSilentServerIsToldWithinSeconds()
    {
        TestDatabase db;
        PgProxy proxy(db.serverConninfo());
        proxy.silence(true);
        Connection::setServer(proxy.conninfo());
        QStringList failures;
        TdmMain::setGuiHooks({{}, [&](QObject *, const std::exception &e) {
                                  const auto *error = dynamic_cast<const Error *>(&e);
                                  failures << (error ? error->message() : QString::fromLocal8Bit(e.what()));
                              }});
        QElapsedTimer waited;
        waited.start();
        {
            TdmMain dm;
        }
        const qint64 ms = waited.elapsed();
        TdmMain::setGuiHooks({});
        Connection::setServer(QString());
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(QStringLiteral("Не удаётся подключиться к серверу базы данных.\n")),
                 qPrintable(failures.first()));
        QVERIFY2(ms < 15000, qPrintable(QString::number(ms)));
        qInfo("a silent server told after %lld ms", ms);
    }

    // The user list's and the topic list's writes while the server is away
    // for a moment: each waits it out and lands once, the list showing it;
    // away for longer than a write waits, each fails saying so and leaves
    // nothing behind, in the database or the list.
    void userWritesThroughAnOutage_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("check"); // its SQL
        QTest::addColumn<QString>("landed");
        QTest::addColumn<QString>("before");
        const QString topicsOf = QStringLiteral("(SELECT count(*) FROM TEMY t JOIN Users u ON u.ID = t.USER_ID "
                                                "WHERE u.Name = 'Пётр')");
        const QList<std::array<QString, 4>> writes{
            {"add", "SELECT count(*), " + topicsOf + " FROM Users WHERE Name = 'Пётр'", "1|4", "0|0"},
            {"rename", "SELECT count(*) FROM Users WHERE Name = 'Вероника'", "1", "0"},
            {"remove", "SELECT count(*) FROM Users", "0", "1"},
            {"last user", "SELECT count(*) FROM INI WHERE Item = 'Last_User' AND Value = 'Вера'", "1", "0"},
            {"topics", "SELECT count(*) FROM TEMY WHERE CHECKED = 0", "2", "0"},
            {"clear", "SELECT count(*) FROM Otvety", "0", "1"}};
        for (const auto &[write, check, landed, before] : writes) {
            QTest::addRow("%s, a moment", qPrintable(write)) << write << check << landed << before;
            QTest::addRow("%s, too long", qPrintable(write)) << write << check << QString() << before;
        }
    }
    void userWritesThroughAnOutage()
    {
        QFETCH(QString, write);
        QFETCH(QString, check);
        QFETCH(QString, landed);
        QFETCH(QString, before);
        OnServer s;
        s.dm->StoreAnswers({{1, 1}}, ExerciseKind::Topic);
        s.dm->qUsers->refresh();
        QCOMPARE(s.db->dump(check), before);
        const bool lasting = landed.isEmpty();
        const int window = WriteRunner::retryWindowMs();
        if (lasting)
            WriteRunner::setRetryWindowMs(1000);
        const auto restored = qScopeGuard([&] {
            WriteRunner::setRetryWindowMs(window);
            s.proxy->restore();
        });
        s.proxy->cut(lasting ? 0 : 1500);
        const std::map<QString, std::function<void()>> run{
            {"add", [&] { s.dm->AddUser(QStringLiteral("Пётр")); }},
            {"rename", [&] { s.dm->RenameUser(QStringLiteral("Вероника")); }},
            {"remove", [&] { s.dm->RemoveUser(); }},
            {"last user", [&] { s.dm->SetLastUser(QStringLiteral("Вера")); }},
            {"topics",
             [&] {
                 s.dm->CheckTopics({1, 2}, 0);
             }},
            {"clear", [&] { s.dm->ClearAnswers(); }}};
        QString failure;
        try {
            run.at(write)();
        } catch (const Error &e) {
            failure = e.message();
        }
        s.proxy->restore();
        if (lasting) {
            QVERIFY2(failure.contains(QStringLiteral("не записаны")), qPrintable(failure));
            QCOMPARE(s.db->dump(check), before);
        } else {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(s.db->dump(check), landed);
        }
        // The list shows what the database holds.
        s.dm->qUsers->fetchAll();
        QCOMPARE(s.dm->qUsers->recordCount(), s.count(QStringLiteral("SELECT count(*) FROM Users")));
        if (write == u"add" && !lasting)
            QCOMPARE(s.dm->qUsersName->asString(), QStringLiteral("Пётр"));
    }

    // A user file loaded while the server is away for a moment: the load
    // waits it out, lands whole and once, and says so.
    void aUserFileLoadedThroughAnOutage()
    {
        OnServer s;
        RuvexFile::UserFileData d;
        d.user = QStringLiteral("Гость");
        d.tema = 2;
        d.bilet = 3;
        d.topicFlags = QStringLiteral("X.");
        for (RuvexFile::TicketEntry &e : d.tickets)
            e.Status = -1;
        d.tickets[0].Status = 2;
        for (int j = 0; j < RuvexFile::ticketSize; ++j)
            d.tickets[0].Marks[j] = j % 10 == 0 ? RuvexFile::Mark::Wrong : RuvexFile::Mark::Right;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("guest.ruvex"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(RuvexFile::formatUserFile(d));
        f.close();
        ModalScript script(30000);
        script.box(QStringLiteral("Файл данных успешно считан."));
        s.proxy->cut(1500);
        QVERIFY(runAsHandler([&] { loadUserFile(*s.dm, path); }));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Users WHERE Name = 'Гость'")), 1);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Otvety o JOIN Users u ON u.ID = o.User_ID "
                                        "WHERE u.Name = 'Гость'")),
                 20);
        QCOMPARE(s.dm->qUsersName->asString(), QStringLiteral("Гость"));
    }

    // A lock another session keeps: the store is refused in Russian within
    // seconds, not after the other session lets go; afterwards it stores.
    void aLockHeldElsewhereIsToldWithinSeconds()
    {
        OnServer s;
        QSqlQuery lock(s.db->db());
        QVERIFY(lock.exec(QStringLiteral("BEGIN")));
        QVERIFY(lock.exec(QStringLiteral("LOCK TABLE Otvety IN ACCESS EXCLUSIVE MODE")));
        QElapsedTimer waited;
        waited.start();
        try {
            s.dm->StoreAnswers({{1, 0}}, ExerciseKind::Topic);
            QFAIL("stored under another session's lock");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Timeout);
            QVERIFY2(e.message().startsWith(QStringLiteral("Данные заняты другой программой: изменения не записаны.")),
                     qPrintable(e.message()));
        }
        QVERIFY2(waited.elapsed() < 15000, qPrintable(QString::number(waited.elapsed())));
        qInfo("a lock held elsewhere told after %lld ms", waited.elapsed());
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        s.dm->StoreAnswers({{1, 0}}, ExerciseKind::Topic);
        QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Istoriya")), 1);
    }

    // Finished tickets stored one after another while the server goes away
    // 20 times at moments of its own (a few of them right after a commit
    // landed): none lost, none twice, none reported failed that landed.
    void storesUnderTwentyRestarts()
    {
        OnServer s;
        constexpr int restarts = 20;
        std::atomic<bool> over{false};
        std::thread restarter([&] {
            QRandomGenerator random(41);
            for (int n = 1; n <= restarts; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(500, 1500)));
                if (n % 5 == 0) { // the connection goes as a commit has landed
                    const int before = s.proxy->droppedAtCommit();
                    s.proxy->dropAfterNextCommit();
                    for (int k = 0; k < 100 && s.proxy->droppedAtCommit() == before; ++k)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                } else {
                    s.proxy->cut(random.bounded(200, 1500));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            over = true;
        });
        struct Store {
            QList<std::pair<int, int>> answers;
            int ticket = 0;
            QString token;
            bool reported = false;
            bool saidNotStored = false; // the failure said "изменения не записаны"
        };
        QList<Store> stores;
        qint64 longest = 0;
        for (int n = 0; !over; ++n) {
            const int ticket = n % 40 + 1;
            QList<std::pair<int, int>> answers;
            for (int p = 1; p <= 20; ++p)
                answers.append({(ticket - 1) * 20 + p, (p + n) % 7 == 0});
            Store one{answers, ticket, TdmMain::newToken()};
            QElapsedTimer took;
            took.start();
            try {
                s.dm->StoreAnswers({answers, {}, one.token}, ExerciseKind::Ticket, ticket);
                one.reported = true;
            } catch (const Error &e) {
                one.saidNotStored = e.message().contains(QStringLiteral("изменения не записаны"));
            }
            longest = std::max(longest, took.elapsed());
            stores << one;
        }
        restarter.join();
        // What failed is offered again, as the window does, and stored then.
        int failed = 0, falselyFailed = 0;
        for (Store &one : stores) {
            if (one.reported)
                continue;
            ++failed;
            falselyFailed += one.saidNotStored &&
                             s.count(QStringLiteral("SELECT count(*) FROM Istoriya WHERE Metka = '%1'").arg(one.token));
            s.dm->StoreAnswers({one.answers, {}, one.token}, ExerciseKind::Ticket, one.ticket);
        }
        int lost = 0, twice = 0, partial = 0;
        for (const Store &one : std::as_const(stores)) {
            const int rows = s.count(QStringLiteral("SELECT count(*) FROM Istoriya WHERE Metka = '%1'").arg(one.token));
            lost += rows == 0;
            twice += rows > 20;
            partial += rows != 0 && rows < 20;
        }
        qInfo("%lld stores under %d server restarts (%d of them right after a commit landed): lost %d, stored twice "
              "%d, in part %d, falsely reported failed %d; %d told to the learner and stored when offered again; "
              "the longest store took %lld ms",
              qlonglong(stores.size()), restarts, s.proxy->droppedAtCommit(), lost, twice, partial, falselyFailed,
              failed, longest);
        QVERIFY(stores.size() >= restarts);
        QCOMPARE(lost, 0);
        QCOMPARE(twice, 0);
        QCOMPARE(partial, 0);
        QCOMPARE(falselyFailed, 0);
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestOutage test;
    return runTests(&test, argc, argv);
}

#include "tst_outage.moc"
