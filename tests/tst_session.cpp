// One exercise session without a window: how each kind starts, the exam's
// verdict as the answers come, and the one store of a finished session.

#include "data/dmmain.h"
#include "practice/session.h"
#include "support/fixture.h"

#include <QTest>

namespace {
// Every answer here: variant 1 is right, 2 wrong.
void answer(ExerciseSession &s, bool right)
{
    exercise::answer(s.exercise, s.position, right ? 1 : 2, 1);
}
} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void starts()
    {
        const ExerciseSession t = ExerciseSession::ofTicket(7);
        QCOMPARE(t.kind, ExerciseKind::Ticket);
        QCOMPARE(t.ticket, 7);
        QCOMPARE(t.exercise.Count, 20);
        QCOMPARE(t.exercise.QuestionIds[1], 121);
        QCOMPARE(t.exercise.QuestionIds[20], 140);
        QVERIFY(!t.finished() && t.errors == -1 && t.revealsAnswers());
        QVector<int> many;
        for (int id = 1; id <= 30; ++id)
            many << id;
        const ExerciseSession m = ExerciseSession::ofQuestions(ExerciseKind::Marathon, many);
        QCOMPARE(m.exercise.Count, 20); // a round is at most 20
        QCOMPARE(m.ticket, 0);
        QSet<int> bank;
        for (int id = 1; id <= 800; ++id)
            bank.insert(id);
        const ExerciseSession e = ExerciseSession::ofExam(bank, seededDraw(3), 1000);
        QVERIFY(e.isExam() && !e.revealsAnswers());
        QCOMPARE(e.exercise.Count, 20);
        QCOMPARE(e.remainingMs(1000 + 60000), exam::mainMs - 60000);
        for (int k = 1; k <= 20; ++k) // each block from one ticket, position for position
            QCOMPARE((e.exercise.QuestionIds[k] - 1) % 20, k - 1);
    }

    // What the window asks of a session in place of its kind: the clock, the
    // question's place, what closing asks first.
    void whatTheWindowAsks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answered"); // of its 20
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("clock");
        QTest::newRow("ticket, open") << int(ExerciseKind::Ticket) << 3 << "Закрыть это окно? Ответы не будут записаны."
                                      << false;
        QTest::newRow("ticket, all answered") << int(ExerciseKind::Ticket) << 20 << "" << false;
        QTest::newRow("topic round, open") << int(ExerciseKind::Topic) << 3 << "Закрыть это окно?" << false;
        QTest::newRow("marathon, open") << int(ExerciseKind::Marathon) << 0 << "Закрыть это окно?" << false;
        QTest::newRow("exam, open") << int(ExerciseKind::Exam) << 3 << "Прервать экзамен?" << true;
    }
    void whatTheWindowAsks()
    {
        QFETCH(int, kind);
        QFETCH(int, answered);
        QFETCH(QString, close);
        QFETCH(bool, clock);
        QSet<int> bank;
        QVector<int> ids;
        for (int id = 1; id <= 800; ++id)
            bank.insert(id), ids << id;
        ExerciseSession s = kind == int(ExerciseKind::Exam)     ? ExerciseSession::ofExam(bank, seededDraw(5), 0)
                            : kind == int(ExerciseKind::Ticket) ? ExerciseSession::ofTicket(2)
                                                                : ExerciseSession::ofQuestions(ExerciseKind(kind), ids);
        for (s.position = 1; s.position <= answered; ++s.position)
            answer(s, true);
        QCOMPARE(s.closeQuestion(), close);
        QCOMPARE(s.clockRunning(), clock);
        QCOMPARE(s.showsQuestionPlace(), !clock);
        QVERIFY(!s.timeUp(0));
        QCOMPARE(s.timeUp(exam::mainMs).has_value(), clock); // the time runs out for the exam alone
        QCOMPARE(s.clockText(exam::mainMs - 61000).isEmpty(), false);
    }

    // The exam as its answers come: the verdict as soon as it is certain.
    void examVerdicts_data()
    {
        QTest::addColumn<QList<int>>("wrong"); // positions answered wrong
        QTest::addColumn<int>("answered");     // when the verdict comes
        QTest::addColumn<int>("count");        // the questions by then
        QTest::addColumn<QString>("verdict");
        QTest::newRow("no error") << QList<int>{} << 20 << 20 << "ЭКЗАМЕН СДАН";
        QTest::newRow("one error, extras right") << QList<int>{7} << 25 << 25 << "ЭКЗАМЕН СДАН";
        QTest::newRow("two blocks, extras right") << QList<int>{2, 17} << 30 << 30 << "ЭКЗАМЕН СДАН";
        QTest::newRow("an extra wrong") << QList<int>{7, 21} << 21 << 25
                                        << "ЭКЗАМЕН НЕ СДАН (ошибка в дополнительных вопросах)";
        QTest::newRow("two in block 1") << QList<int>{1, 2} << 2 << 20 << "ЭКЗАМЕН НЕ СДАН (две ошибки в одном блоке)";
        QTest::newRow("three") << QList<int>{3, 8, 12} << 12 << 20 << "ЭКЗАМЕН НЕ СДАН (три ошибки и более)";
    }
    void examVerdicts()
    {
        QFETCH(QList<int>, wrong);
        QFETCH(int, answered);
        QFETCH(int, count);
        QFETCH(QString, verdict);
        QSet<int> bank;
        for (int id = 1; id <= 800; ++id)
            bank.insert(id);
        ExerciseSession s = ExerciseSession::ofExam(bank, seededDraw(11), 0);
        std::optional<exam::Decision> d;
        int given = 0;
        while (!d) {
            answer(s, !wrong.contains(s.position));
            ++given;
            const bool last = s.position == s.exercise.Count;
            d = s.examVerdict(last);
            if (!d && last) {
                const QVector<int> blocks = s.extraBlocksAfterMain();
                QVERIFY(!blocks.isEmpty());
                QCOMPARE(s.addExtraQuestions(blocks), 21);
            } else if (!d) {
                ++s.position;
            }
        }
        QCOMPARE(given, answered);
        QCOMPARE(s.exercise.Count, count);
        QCOMPARE(exam::verdictText(*d), verdict);
        if (count > 20) // the extra minutes
            QCOMPARE(s.remainingMs(0), exam::mainMs + (count - 20) / 5 * exam::extraMsPerBlock);
    }

    // Each kind stores under its one log name, in one transaction: a ticket
    // its result too; only what was answered.
    void oneStore_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("logged");
        QTest::newRow("ticket") << int(ExerciseKind::Ticket) << "bilet";
        QTest::newRow("topic") << int(ExerciseKind::Topic) << "tema";
        QTest::newRow("mistakes") << int(ExerciseKind::Mistakes) << "oshibki";
        QTest::newRow("review") << int(ExerciseKind::Review) << "povtor";
        QTest::newRow("marathon") << int(ExerciseKind::Marathon) << "marafon";
        QTest::newRow("plan") << int(ExerciseKind::Plan) << "plan";
        QTest::newRow("a release's changes") << int(ExerciseKind::Changes) << "tema";
    }
    void oneStore()
    {
        QFETCH(int, kind);
        QFETCH(QString, logged);
        TestDatabase db(BankOptions{800, 4, 0});
        db.addUser(QStringLiteral("Ученик"));
        const auto dm = db.openDataModule();
        ExerciseSession s = ExerciseKind(kind) == ExerciseKind::Ticket
                                ? ExerciseSession::ofTicket(3)
                                : ExerciseSession::ofQuestions(ExerciseKind(kind), {41, 42, 43, 44, 45});
        for (int k = 1; k <= s.exercise.Count; ++k, ++s.position)
            answer(s, k != 2);
        s.store();
        QVERIFY(s.finished());
        QCOMPARE(s.errors, 1);
        const int rows = s.exercise.Count;
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(), rows);
        QCOMPARE(db.dump(QStringLiteral("SELECT DISTINCT Rezhim FROM Istoriya")), logged);
        QCOMPARE(db.dump(QStringLiteral("SELECT Bilet, Status FROM Bilety")),
                 ExerciseKind(kind) == ExerciseKind::Ticket ? QStringLiteral("3|1") : QString());
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
