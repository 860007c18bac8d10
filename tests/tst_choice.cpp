// The choice of questions of each topic mode, for a learner named by ID
// through a store on a connection of its own, with no data module and no
// window.

#include "data/connection.h"
#include "data/dmmain.h"
#include "data/favourites.h"
#include "data/writes.h"
#include "practice/choice.h"
#include "support/fixture.h"

#include <QTest>

namespace {
QVector<int> range(int from, int to)
{
    QVector<int> ids;
    for (int id = from; id <= to; ++id)
        ids << id;
    return ids;
}
} // namespace

class TestChoice : public QObject {
    Q_OBJECT

private slots:

    // Each mode for a learner who answered 5 and 6 wrong and 7 right: what
    // it offers, or the words shown instead; the other learner's answers
    // are never his.
    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("offered"); // the first few, or "20 of the ticked"
        QTest::addColumn<QString>("none");
        QTest::newRow("random") << int(QuestionChoice::Random) << "20 of the ticked"
                                << "";
        QTest::newRow("mistakes") << int(QuestionChoice::Mistakes) << "5,6"
                                  << "Нет вопросов с ошибками в отмеченных темах.";
        QTest::newRow("review") << int(QuestionChoice::Review) << ""
                                << "Нет вопросов на повторение в отмеченных темах.";
        QTest::newRow("marathon") << int(QuestionChoice::Marathon) << "20 of the ticked"
                                  << "";
        QTest::newRow("a release's changes")
            << int(QuestionChoice::Changes) << ""
            << "Вопросов, изменённых в новом выпуске банка и ещё не решённых вами, нет.";
    }
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QString, offered);
        QFETCH(QString, none);
        TestDatabase db(BankOptions{800, 4, 0});
        const int me = db.addUser(QStringLiteral("Я")), other = db.addUser(QStringLiteral("Другой"));
        Connection c(QStringLiteral("choice"));
        c.open();
        ConnectionStore store(c);
        store.storeAnswers(me, {{{5, 1}, {6, 1}, {7, 0}}, {}, QString()}, ExerciseKind::Topic);
        store.storeAnswers(other, {{{8, 1}, {9, 1}}, {}, QString()}, ExerciseKind::Topic);
        const QVector<int> ticked = range(1, 100);
        QuestionChoice choice(store, me, ticked, QDate::currentDate(), [] { return seededDraw(11); });
        QString said;
        const QVector<int> ids = choice.questionsOf(QuestionChoice::Mode(mode), &said);
        if (offered == QLatin1String("20 of the ticked")) {
            QCOMPARE(ids.size(), 20);
            QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), 20);
            for (int id : ids)
                QVERIFY(ticked.contains(id));
        } else {
            QStringList shown;
            for (int id : ids)
                shown << QString::number(id);
            QCOMPARE(shown.join(u','), offered);
            QCOMPARE(said, none);
        }
        const QuestionChoice::Counts counts = choice.counts();
        QCOMPARE(counts.modes[QuestionChoice::Random], 100);
        QCOMPARE(counts.modes[QuestionChoice::Mistakes], 2);
        QCOMPARE(counts.modes[QuestionChoice::Changes], 0);
    }

    // The marked questions are hers, from the whole bank ticked or not, the
    // never answered first, then the longest unanswered; one the bank has no
    // more is left out, and one taken back is no longer offered.
    void theMarkedQuestionsInTurn()
    {
        TestDatabase db(BankOptions{100, 4, 0});
        const int me = db.addUser(QStringLiteral("Я")), other = db.addUser(QStringLiteral("Другой"));
        Connection c(QStringLiteral("choice"));
        c.open();
        WriteRunner writes(c);
        Favourites marks(c.connectionName(), writes);
        for (int id : {50, 3, 90, 150, 7})
            marks.mark(me, id, true);
        marks.mark(me, 3, true); // again: nothing more
        marks.mark(other, 9, true);
        marks.mark(me, 90, false);
        ConnectionStore store(c);
        // 7 answered long ago, 3 today.
        db.exec(QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES "
                               "(?, 7, 0, '2026-01-05T10:00:00', 'tema')"),
                {me});
        store.storeAnswers(me, {{{3, 0}}, {}, QString()}, ExerciseKind::Favourites);
        QuestionChoice choice(store, me, range(1, 10), QDate::currentDate(), [] { return seededDraw(1); });
        QString none;
        QCOMPARE(choice.questionsOf(QuestionChoice::Favourites, &none), (QVector<int>{50, 7, 3}));
        QCOMPARE(choice.counts().modes[QuestionChoice::Favourites], 3);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Rezhim FROM Istoriya WHERE Vopros_ID = 3")).toString(),
                 QStringLiteral("izbrannoe"));
        for (int id : {50, 7, 3})
            marks.mark(me, id, false);
        QVERIFY(choice.questionsOf(QuestionChoice::Favourites, &none).isEmpty());
        QCOMPARE(none,
                 QStringLiteral("Нет вопросов в избранном. Отметьте вопрос в окне вопросов: «В избранное» (Ctrl+M)."));
        QCOMPARE(marks.of(other), QList<int>{9});
    }

    // The marathon's pass is the learner's own: begun at his first round,
    // kept in his training row, and a round answered leaves the next one.
    void aMarathonPassOfHisOwn()
    {
        TestDatabase db(BankOptions{800, 4, 0});
        const int me = db.addUser(QStringLiteral("Я")), other = db.addUser(QStringLiteral("Другой"));
        Connection c(QStringLiteral("choice"));
        c.open();
        ConnectionStore store(c);
        QuestionChoice choice(store, me, range(1, 30), QDate::currentDate(), [] { return seededDraw(3); });
        QString none;
        const QVector<int> first = choice.questionsOf(QuestionChoice::Marathon, &none);
        QCOMPARE(first.size(), 20);
        QVERIFY(!store.training(me).marathonOrder.isEmpty());
        QVERIFY(store.training(other).marathonOrder.isEmpty());
        QList<std::pair<int, int>> answers;
        for (int id : first)
            answers << std::pair(id, 0);
        store.storeAnswers(me, {answers, {}, QString()}, ExerciseKind::Marathon);
        const QVector<int> next = choice.questionsOf(QuestionChoice::Marathon, &none);
        QCOMPARE(next.size(), 10); // the rest of the 30 ticked
        for (int id : next)
            QVERIFY(!first.contains(id));
        QCOMPARE(choice.counts().modes[QuestionChoice::Marathon], 10);
    }

    // Today's plan is built toward the exam day: asked for when none is set,
    // nothing stored when the learner declines.
    void aPlanAsksForTheExamDay_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("declined") << false;
        QTest::newRow("a day in a month") << true;
    }
    void aPlanAsksForTheExamDay()
    {
        QFETCH(bool, answers);
        TestDatabase db(BankOptions{800, 4, 0});
        const int me = db.addUser(QStringLiteral("Я"));
        Connection c(QStringLiteral("choice"));
        c.open();
        ConnectionStore store(c);
        const QDate today = QDate::currentDate();
        QuestionChoice choice(store, me, range(1, 30), today, [] { return seededDraw(3); });
        QStringList asked;
        choice.askExamDate = [&](const QString &why) -> std::optional<QDate> {
            asked << why;
            return answers ? std::optional(today.addDays(30)) : std::nullopt;
        };
        QString none;
        const QVector<int> ids = choice.questionsOf(QuestionChoice::Plan, &none);
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().startsWith(QStringLiteral("План на сегодня строится к дате экзамена.")));
        QCOMPARE(store.examDate(me), answers ? today.addDays(30) : QDate());
        QCOMPARE(ids.size(), answers ? 20 : 0);
        QCOMPARE(store.training(me).planDay, answers ? today : QDate());
        QVERIFY(answers ? none == QStringLiteral("План на сегодня выполнен.") : none.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChoice)
#include "tst_choice.moc"
