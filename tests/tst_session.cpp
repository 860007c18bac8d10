// One exercise session without a window: how each kind starts, the exam's
// verdict as the answers come, and the one store of a finished session.

#include "data/connection.h"
#include "data/errors.h"
#include "data/dmmain.h"
#include "practice/session.h"
#include "support/fixture.h"
#include "users/progress.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Every answer here: variant 1 is right, 2 wrong.
void answer(ExerciseSession &s, bool right)
{
    // The choice goes to whatever s.position holds and the position stays put, so callers set or
    // advance it themselves. The last argument, 1, is the right variant's number, which is why
    // choosing 1 counts as right and 2 as wrong.
    exercise::answer(s.exercise, s.position, right ? 1 : 2, 1);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table of
// rows for the slot of the same name. No state is shared between tests: each builds its own
// sessions and, where rows must be stored, its own TestDatabase. Time and chance are passed in as
// millisecond values and seeded draws, so the exam tests neither wait for a real clock nor depend
// on luck.
class TestSession : public QObject {
    Q_OBJECT

private slots:
    void starts()
    {
        // Ticket n holds the IDs from (n - 1) * 20 + 1 to n * 20, so ticket 7 runs from 121 to
        // 140. The question arrays count from 1, hence the checks at indexes 1 and 20.
        const ExerciseSession t = ExerciseSession::ofTicket(7);
        QCOMPARE(t.kind, ExerciseKind::Ticket);
        QCOMPARE(t.ticket, 7);
        QCOMPARE(t.exercise.Count, 20);
        QCOMPARE(t.exercise.QuestionIds[1], 121);
        QCOMPARE(t.exercise.QuestionIds[20], 140);
        // An errors value of -1 marks a session not stored yet; after store() the tests below find
        // the real count there and finished() true.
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
        // The 800 IDs make 40 whole tickets to draw from. The last argument is the start time in
        // milliseconds, so the check at 1000 + 60000 below is exactly one minute into the exam.
        const ExerciseSession e = ExerciseSession::ofExam(bank, seededDraw(3), 1000);
        QVERIFY(e.isExam() && !e.revealsAnswers());
        QCOMPARE(e.exercise.Count, 20);
        QCOMPARE(e.remainingMs(1000 + 60000), exam::mainMs - 60000);
        // The remainder gives an ID's place in its ticket: ID 43 gives (43 - 1) % 20 = 2, so it
        // may stand only at position 3, as may 3 or 23.
        for (int k = 1; k <= 20; ++k) // each block from one ticket, position for position
            QCOMPARE((e.exercise.QuestionIds[k] - 1) % 20, k - 1);
    }

    // What the window asks of a session in place of its kind: the clock, the
    // question's place, what closing asks first.
    void whatTheWindowAsks_data()
    {
        // The kind travels through the table as an int and is cast back to ExerciseKind in the
        // test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answered"); // of its 20
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("clock");
        // An open ticket warns that its answers will not be recorded, while the topic round and
        // the marathon just ask whether to close the window.
        QTest::newRow("ticket, open") << int(ExerciseKind::Ticket) << 3 << "Закрыть это окно? Ответы не будут записаны."
                                      << false;
        // An empty text means the window may close without asking, here because nothing is left
        // unanswered.
        QTest::newRow("ticket, all answered") << int(ExerciseKind::Ticket) << 20 << "" << false;
        QTest::newRow("topic round, open") << int(ExerciseKind::Topic) << 3 << "Закрыть это окно?" << false;
        // Having no answers yet does not spare the question: an untouched marathon still asks.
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
        // The exam and the ticket have factories of their own; the other kinds go through
        // ofQuestions, which takes a round of 20 from the 800 IDs.
        ExerciseSession s = kind == int(ExerciseKind::Exam)     ? ExerciseSession::ofExam(bank, seededDraw(5), 0)
                            : kind == int(ExerciseKind::Ticket) ? ExerciseSession::ofTicket(2)
                                                                : ExerciseSession::ofQuestions(ExerciseKind(kind), ids);
        // The session's own position is the loop counter, so it ends one past the last answer.
        // With 20 answered it stands at 21, beyond the last question, and the calls below must
        // cope with that.
        for (s.position = 1; s.position <= answered; ++s.position)
            answer(s, true);
        QCOMPARE(s.closeQuestion(), close);
        QCOMPARE(s.clockRunning(), clock);
        QCOMPARE(s.showsQuestionPlace(), !clock);
        // The exam began at 0, so these two calls ask at its very start and at the exact end of
        // its main time. Reaching the limit already counts as time up; a kind without a clock
        // gives no value at either moment.
        QVERIFY(!s.timeUp(0));
        QCOMPARE(s.timeUp(exam::mainMs).has_value(), clock); // the time runs out for the exam alone
        // The text must not be empty for any of the kinds, including those whose clock does not
        // run.
        QCOMPARE(s.clockText(exam::mainMs - 61000).isEmpty(), false);
    }

    // The exam as its answers come: the verdict as soon as it is certain.
    void examVerdicts_data()
    {
        // Blocks are five positions each: 1-5, 6-10, 11-15 and 16-20. Which block an error falls
        // in decides between extra questions and failure, so the positions in these rows matter as
        // much as their number.
        QTest::addColumn<QList<int>>("wrong"); // positions answered wrong
        QTest::addColumn<int>("answered");     // when the verdict comes
        QTest::addColumn<int>("count");        // the questions by then
        QTest::addColumn<QString>("verdict");
        QTest::newRow("no error") << QList<int>{} << 20 << 20 << "ЭКЗАМЕН СДАН";
        // Position 7 lies in block 2; its single error brings five extras, so the verdict waits
        // for answer 25.
        QTest::newRow("one error, extras right") << QList<int>{7} << 25 << 25 << "ЭКЗАМЕН СДАН";
        // Positions 2 and 17 lie in blocks 1 and 4, so each block brings five extras and the exam
        // grows to 30.
        QTest::newRow("two blocks, extras right") << QList<int>{2, 17} << 30 << 30 << "ЭКЗАМЕН СДАН";
        // The first extra is wrong, which settles the exam at answer 21 although all five extras,
        // 25 questions in all, had been added.
        QTest::newRow("an extra wrong") << QList<int>{7, 21} << 21 << 25
                                        << "ЭКЗАМЕН НЕ СДАН (ошибка в дополнительных вопросах)";
        QTest::newRow("two in block 1") << QList<int>{1, 2} << 2 << 20 << "ЭКЗАМЕН НЕ СДАН (две ошибки в одном блоке)";
        // The three errors lie in three different blocks, so it is their number that fails the
        // exam, at position 12. Extras are added only after question 20, so the count is still 20.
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
        // Each pass gives one answer and then does one of three things: takes the verdict, adds
        // the extras after the last question, or moves on. No verdict after the last question must
        // mean that some block has earned extras.
        while (!d) {
            answer(s, !wrong.contains(s.position));
            ++given;
            const bool last = s.position == s.exercise.Count;
            // The flag tells whether this was the last of the questions given so far. It is true
            // at 20 and, if extras were added, again at 25 or 30.
            d = s.examVerdict(last);
            if (!d && last) {
                const QVector<int> blocks = s.extraBlocksAfterMain();
                QVERIFY(!blocks.isEmpty());
                // The call returns the first extra's position and also moves the session there.
                // Advancing here as well would skip question 21; not moving at all would answer 20
                // twice and make the total 26 instead of 25.
                QCOMPARE(s.addExtraQuestions(blocks), 21);
            } else if (!d) {
                ++s.position;
            }
        }
        QCOMPARE(given, answered);
        QCOMPARE(s.exercise.Count, count);
        QCOMPARE(exam::verdictText(*d), verdict);
        // The extra time goes by blocks: 30 questions give (30 - 20) / 5 = 2 portions on top of
        // the main time. The exam began at 0, so at time 0 nothing has been used up.
        if (count > 20) // the extra minutes
            QCOMPARE(s.remainingMs(0), exam::mainMs + (count - 20) / 5 * exam::extraMsPerBlock);
    }

    // A session kept as plain data between requests and restored goes on
    // as if it had never stopped: its answers, clock, extras and verdict.
    void savedAndRestored()
    {
        QSet<int> bank;
        for (int id = 1; id <= 800; ++id)
            bank.insert(id);
        ExerciseSession s = ExerciseSession::ofExam(bank, seededDraw(5), 1000);
        s.token = QStringLiteral("t1");
        // A digest that needs all 64 bits: a JSON number read as a double keeps only 53 of them
        // exactly. The saved form holds digests as strings, as the rows of the refusal test below
        // show.
        s.words[1] = size_t(0xfedcba9876543210ULL);
        for (int p = 1; p <= 20; ++p) {
            s.position = p;
            answer(s, p != 7); // one error in block 2
        }
        // The seed differs from the first one on purpose: the questions must come from the saved
        // IDs, and the new draw serves only for extras added later.
        ExerciseSession r = ExerciseSession::restored(s.saved(), bank, seededDraw(9));
        // Comparing the saved forms covers all that is kept at once; the checks after it make sure
        // that the restored session also behaves the same.
        QCOMPARE(r.saved(), s.saved());
        QVERIFY(r.isExam() && !r.finished());
        QCOMPARE(r.words[1], size_t(0xfedcba9876543210ULL));
        QCOMPARE(r.remainingMs(61000), s.remainingMs(61000));
        // Blocks are numbered from 0 here, so the error at position 7, in the second block, gives
        // 1.
        QCOMPARE(r.extraBlocksAfterMain(), QVector<int>{1});
        QCOMPARE(r.addExtraQuestions(r.extraBlocksAfterMain()), 21);
        QCOMPARE(r.exercise.Count, 25);
        // the extras come from another ticket than the block's
        QVERIFY(exam::ticketOf(r.exercise.QuestionIds[21]) != exam::ticketOf(r.exercise.QuestionIds[7]));
        // A second round trip, now with the extras inside: they and their added minutes must
        // survive it too. At 1000, the exam's start, the whole main time and one block's extra
        // time remain.
        ExerciseSession again = ExerciseSession::restored(r.saved(), bank, seededDraw(1));
        QCOMPARE(again.remainingMs(1000), exam::mainMs + exam::extraMsPerBlock);
        QVERIFY(!again.extraBlocksAfterMain().size()); // its extras are given already
        for (int p = 21; p <= 25; ++p) {
            again.position = p;
            answer(again, true);
        }
        // With all 25 answered, one error in the main part and none in the extras, the verdict is
        // certain, so the optional may be dereferenced.
        QCOMPARE(exam::verdictText(*again.examVerdict(true)), QStringLiteral("ЭКЗАМЕН СДАН"));
        // A ticket draws nothing, so an empty draw will do for restoring it. Its last question is
        // 3 * 20 = 60.
        const ExerciseSession ticket = ExerciseSession::restored(ExerciseSession::ofTicket(3).saved(), bank, {});
        QVERIFY(!ticket.isExam() && ticket.kind == ExerciseKind::Ticket && ticket.exercise.QuestionIds[20] == 60);
    }

    void restoredRefusesWhatIsNoSession_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray("{}");
        QTest::newRow("kind") << QByteArray(R"({"kind":99,"ticket":0,"ids":[],"choices":[],"wrong":[],"words":[],)"
                                            R"("position":1,"errors":-1,"leftOut":0,"started":"0"})");
        QTest::newRow("question") << QByteArray(R"({"kind":0,"ticket":1,"ids":[801],"choices":[0],"wrong":[0],)"
                                                R"("words":["0"],"position":1,"errors":-1,"leftOut":0,"started":"0"})");
        // Two IDs but one choice, one wrong mark and one digest: the lists run in parallel, one
        // entry per question.
        QTest::newRow("lengths") << QByteArray(R"({"kind":0,"ticket":1,"ids":[1,2],"choices":[0],"wrong":[0],)"
                                               R"("words":["0"],"position":1,"errors":-1,"leftOut":0,"started":"0"})");
        QTest::newRow("choice") << QByteArray(R"({"kind":0,"ticket":1,"ids":[1],"choices":[6],"wrong":[0],)"
                                              R"("words":["0"],"position":1,"errors":-1,"leftOut":0,"started":"0"})");
        // The number is taken from the enum, so the row stays an exam even if the kinds are
        // reordered.
        QTest::newRow("an exam without its clock")
            << QByteArray(R"({"kind":)") + QByteArray::number(int(ExerciseKind::Exam)) +
                   QByteArray(R"(,"ticket":0,"ids":[1],"choices":[0],"wrong":[0],)"
                              R"("words":["0"],"position":1,"errors":-1,"leftOut":0,"started":"0"})");
        QTest::newRow("verdict") << QByteArray(R"({"kind":0,"ticket":1,"ids":[1],"choices":[0],"wrong":[0],)"
                                               R"("words":["0"],"position":1,"errors":-1,"leftOut":0,"started":"0",)"
                                               R"("verdict":{"verdict":7}})");
    }
    void restoredRefusesWhatIsNoSession()
    {
        QFETCH(QByteArray, json);
        // The refusal must be an Error, not a half-filled session. Text that does not parse
        // becomes an empty object here, the same as the "empty" row, so a new row has to be valid
        // JSON to reach the rule it is meant for.
        QVERIFY_THROWS_EXCEPTION(Error, ExerciseSession::restored(QJsonDocument::fromJson(json).object(), {}, {}));
    }

    // What follows an answer, by the kind, the answers so far ('r' right,
    // 'w' wrong, one per position from the first) and whether a wrong one is
    // shown at once.
    void whatFollowsAnAnswer_data()
    {
        QTest::addColumn<bool>("exam");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<int>("then");
        using Then = ExerciseSession::Then;
        const QString all = QString(20, u'r'), wrongLast = QString(19, u'r') + u'w';
        // Without showing errors at once, a wrong answer leads on just like a right one.
        QTest::newRow("ticket, on") << false << "rrw" << false << int(Then::Next);
        // Stay keeps the window on the question so that the learner can see the error before
        // moving on.
        QTest::newRow("ticket, wrong shown at once") << false << "rw" << true << int(Then::Stay);
        QTest::newRow("ticket, right shown at once") << false << "rr" << true << int(Then::Next);
        QTest::newRow("ticket, the last") << false << all << false << int(Then::Finish);
        // The end outweighs the showing: a wrong last answer finishes the ticket instead of
        // staying on the question.
        QTest::newRow("ticket, the last wrong at once") << false << wrongLast << true << int(Then::Finish);
        QTest::newRow("exam, on") << true << "w" << false << int(Then::Next);
        QTest::newRow("exam, wrong at once is no matter") << true << "w" << true << int(Then::Next);
        // Both errors are in block 1, so the verdict is certain after two answers. This is the one
        // row where answer() itself must return a decision.
        QTest::newRow("exam, two wrong in a block") << true << "ww" << false << int(Then::Settled);
        // Even a faultless exam gets no verdict from answer() on its last question; the caller has
        // to ask for the next step, which may be a pass or extras.
        QTest::newRow("exam, the last") << true << all << false << int(Then::LastOfExam);
    }
    void whatFollowsAnAnswer()
    {
        QFETCH(bool, exam);
        QFETCH(QString, answers);
        QFETCH(bool, atOnce);
        QFETCH(int, then);
        QSet<int> bank;
        for (int id = 1; id <= 800; ++id)
            bank.insert(id);
        ExerciseSession s = exam ? ExerciseSession::ofExam(bank, seededDraw(3), 0) : ExerciseSession::ofTicket(3);
        ExerciseSession::Answered a;
        for (int k = 1; k <= answers.size(); ++k) {
            // The digest 1000 + k differs for each position, so one written to the wrong place
            // would be caught below. After the loop, a holds what followed the last answer, and
            // only that is compared with the row.
            a = s.answer(k, answers[k - 1] == u'r' ? 1 : 2, 1, size_t(1000 + k), atOnce, 0);
            QCOMPARE(a.right, answers[k - 1] == u'r');
            QCOMPARE(s.words[k], size_t(1000 + k));
            QCOMPARE(s.exercise.Choices[k], answers[k - 1] == u'r' ? 1 : 2);
        }
        QCOMPARE(int(a.then), then);
        QCOMPARE(a.verdict.has_value(), ExerciseSession::Then(then) == ExerciseSession::Then::Settled);
        if (a.verdict)
            QCOMPARE(a.verdict->verdict, exam::Verdict::Failed);
        // answer() was given its positions explicitly and left the session's own at 1, so a caller
        // that forgets to advance after Next stays on the same question.
        QCOMPARE(s.position, 1); // moving on is the window's
    }

    // A whole official exam through core calls alone, as a service runs it:
    // one request per answer or look at the clock, the session kept between
    // requests as plain data and taken up again, stored once decided. The
    // script: 'r' a right answer, 'w' a wrong one, 't' the time runs out and
    // the next request comes after it, '.' a request that only looks.
    void wholeExamThroughTheCore_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("row"); // Voprosov|Oshibki|Sdan|Prichina
        QTest::addColumn<int>("answers"); // stored
        const QString r19 = QString(19, u'r');
        QTest::newRow("passed") << QString(20, u'r') << "ЭКЗАМЕН СДАН"
                                << "20|0|1|" << 20;
        // Positions 3 and 4 share block 1, so the fourth answer ends the exam. The row still says
        // 20 questions, while only the 4 answers given are stored.
        QTest::newRow("two in a block, at once") << "rrww"
                                                 << "ЭКЗАМЕН НЕ СДАН (две ошибки в одном блоке)"
                                                 << "20|2|0|две ошибки в одном блоке" << 4;
        QTest::newRow("extras, passed") << "w" + r19 + QString(5, u'r') << "ЭКЗАМЕН СДАН"
                                        << "25|1|1|" << 25;
        // The errors fall at 2 and at 2 + 14 + 1 = 17, in blocks 1 and 4; the final ten answers
        // are the extras of both.
        QTest::newRow("two blocks' extras, passed")
            << "rw" + QString(14, u'r') + "wrrr" + QString(10, u'r') << "ЭКЗАМЕН СДАН"
            << "30|2|1|" << 30;
        // The error at position 22 ends the exam with three extras unanswered. They do not count
        // as errors here: the two are positions 1 and 22.
        QTest::newRow("an extra wrong") << "w" + r19 + "rw"
                                        << "ЭКЗАМЕН НЕ СДАН (ошибка в дополнительных вопросах)"
                                        << "25|2|0|ошибка в дополнительных вопросах" << 22;
        // When the time runs out, unanswered questions count as errors: 20 - 5 = 15. They get no
        // answer rows, so 5 are stored.
        QTest::newRow("time out") << "rrrrrt."
                                  << "ЭКЗАМЕН НЕ СДАН (время истекло)"
                                  << "20|15|0|время истекло" << 5;
        // An answer that arrives after the end changes nothing: the figures are those of the row
        // above, with the sixth answer neither counted nor stored.
        QTest::newRow("an answer after the time") << "rrrrrtr"
                                                  << "ЭКЗАМЕН НЕ СДАН (время истекло)"
                                                  << "20|15|0|время истекло" << 5;
        // One error at position 1 and the three unanswered extras 23 to 25 make 4.
        QTest::newRow("time out in the extras") << "w" + r19 + "rrt."
                                                << "ЭКЗАМЕН НЕ СДАН (время истекло)"
                                                << "25|4|0|время истекло" << 22;
    }
    void wholeExamThroughTheCore()
    {
        QFETCH(QString, script);
        QFETCH(QString, verdict);
        QFETCH(QString, row);
        QFETCH(int, answers);
        // Makes sure that the exam runs without a GUI application, as it would in a service.
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
        TestDatabase db(BankOptions{800, 4, 0});
        const int learner = db.addUser(QStringLiteral("Ученик"));
        Connection connection(QStringLiteral("service"));
        connection.open();
        ConnectionStore store(connection);
        const QVector<int> ids = store.bankQuestionIds();
        const QSet<int> bank(ids.begin(), ids.end());

        qint64 now = 5000;
        // Between requests the exam lives only in these bytes; each step below builds a new
        // session from them, so whatever saved() left out would be lost.
        QByteArray kept = QJsonDocument(ExerciseSession::ofExam(store, seededDraw(9), now).saved()).toJson();
        std::optional<exam::Decision> decided;
        for (const QChar step : script) {
            // A script must end with the step that decides the exam; a further letter fails here.
            QVERIFY2(!decided, "a request after the verdict");
            ExerciseSession s = ExerciseSession::restored(QJsonDocument::fromJson(kept).object(), bank, seededDraw(7));
            // Ten seconds pass between requests, so even 30 answers take only 300 s. Scripts
            // without 't' rely on this fitting into the exam's time.
            now += 10000;
            if (step == u't') {
                // Jumps to the exact end of the time. The step makes no request, so the kept
                // session is unchanged, and the next step comes ten seconds too late.
                now += s.remainingMs(now);
                continue;
            }
            if (step == u'r' || step == u'w') {
                // The right variant runs through 1 to 3 with the ID, and a wrong one is the next
                // in that circle: ID 7 has 2 right and 3 wrong, ID 8 has 3 right and 1 wrong.
                const int at = s.position, id = s.exercise.QuestionIds[at], right = id % 3 + 1;
                const auto a =
                    s.answer(at, step == u'r' ? right : right % 3 + 1, right, store.questionWords(id), false, now);
                // Only Next moves the position here. After the last question examNext either
                // decides or adds the extras and moves to 21 itself.
                if (a.then == ExerciseSession::Then::Next)
                    ++s.position;
            }
            // Asked on every request, with an answer or not; this is how a mere look finds that
            // the time has run out.
            const ExerciseSession::ExamStep next = s.examNext(now);
            if (next.kind == ExerciseSession::ExamStep::Kind::Decided) {
                decided = next.decision;
                // No decision is handed over: the session already holds the one from examNext, and
                // the stored row must show its reason.
                s.store(store, learner, std::nullopt, now);
                QVERIFY(s.finished());
            } else if (next.kind == ExerciseSession::ExamStep::Kind::Extras) {
                QCOMPARE(next.first, 21);
                QCOMPARE(s.position, 21);
                QCOMPARE(s.exercise.Count, 20 + int(next.extraBlocks.size()) * 5);
            }
            // Saved after storing too, so the kept form knows that the exam is finished; the
            // checks after the loop depend on that.
            kept = QJsonDocument(s.saved()).toJson();
        }
        QVERIFY(decided);
        QCOMPARE(exam::verdictText(*decided), verdict);
        QCOMPARE(db.dump(QStringLiteral("SELECT Voprosov, Oshibki, Sdan, Prichina FROM Ekzameny")), row);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(), answers);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Istoriya WHERE Rezhim = 'ekzamen'")).toInt(), answers);
        // Taken up again, the decided exam asks nothing and stores nothing twice.
        ExerciseSession again = ExerciseSession::restored(QJsonDocument::fromJson(kept).object(), bank, {});
        QVERIFY(again.finished() && !again.clockRunning() && again.closeQuestion().isEmpty());
        // An hour later the answer is still the first decision, not a new one for time run out.
        QCOMPARE(again.examNext(now + 3600000).decision, *decided);
        again.store(store, learner, std::nullopt, now);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Ekzameny")).toInt(), 1);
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
        // A release's changes have no log name of their own and share the topic's.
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
        // The loop moves k and the position together; one wrong answer at 2 gives the error count
        // of 1 checked below, for 20 questions or for 5.
        for (int k = 1; k <= s.exercise.Count; ++k, ++s.position)
            answer(s, k != 2);
        s.store(*dm->learnerStore, dm->currentUser());
        QVERIFY(s.finished());
        QCOMPARE(s.errors, 1);
        const int rows = s.exercise.Count;
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(), rows);
        QCOMPARE(db.dump(QStringLiteral("SELECT DISTINCT Rezhim FROM Istoriya")), logged);
        // Only a ticket leaves a row in Bilety; for the other kinds the table stays empty and so
        // does the dump.
        QCOMPARE(db.dump(QStringLiteral("SELECT Bilet, Status FROM Bilety")),
                 ExerciseKind(kind) == ExerciseKind::Ticket ? QStringLiteral("3|1") : QString());
    }

    // Two learners stored at once, each through a store on a connection of
    // its own, with no data module at all: each gets his own answers, log,
    // ticket or exam row and memory, and his figures say so.
    void twoLearnersTwoStores()
    {
        TestDatabase db(BankOptions{800, 4, 0});
        // Named so that the group, sorted by name, comes in the order of their IDs.
        const int first = db.addUser(QStringLiteral("Ученик 1")), second = db.addUser(QStringLiteral("Ученик 2"));
        Connection one(QStringLiteral("one")), two(QStringLiteral("two"));
        one.open();
        two.open();
        ConnectionStore a(one), b(two);

        ExerciseSession ticket = ExerciseSession::ofTicket(3);
        // Only 5 of the ticket's 20 questions are answered, and exactly those 5 must reach the
        // answers and the log.
        for (int k = 1; k <= 5; ++k, ++ticket.position)
            answer(ticket, k != 2);
        const QVector<int> ids = b.bankQuestionIds();
        QCOMPARE(ids.size(), 800);
        ExerciseSession exam = ExerciseSession::ofExam(QSet<int>(ids.begin(), ids.end()), seededDraw(5), 0);
        for (int k = 1; k <= 20; ++k, ++exam.position)
            answer(exam, k != 1);
        ticket.store(a, first);
        // Here the decision is handed to store() instead of being worked out by the session: one
        // error alone would have led to extras. From start 0 to 600000 ms makes the 600 seconds
        // expected in Sekund.
        exam.store(b, second, exam::Decision{exam::Verdict::Failed, {}, QStringLiteral("ошибка")}, 600000);
        QVERIFY(ticket.finished() && exam.finished());
        QCOMPARE(ticket.errors, 1);
        QCOMPARE(exam.errors, 1);

        QCOMPARE(db.dump(QStringLiteral("SELECT User_ID, count(*), sum(Error) FROM Otvety GROUP BY User_ID")),
                 QStringLiteral("%1|5|1\n%2|20|1").arg(first).arg(second));
        QCOMPARE(db.dump(QStringLiteral("SELECT User_ID, Rezhim, count(*) FROM Istoriya GROUP BY User_ID, Rezhim")),
                 QStringLiteral("%1|bilet|5\n%2|ekzamen|20").arg(first).arg(second));
        QCOMPARE(db.dump(QStringLiteral("SELECT User_ID, Bilet, Status FROM Bilety")),
                 QStringLiteral("%1|3|1").arg(first));
        QCOMPARE(db.dump(QStringLiteral("SELECT User_ID, Voprosov, Oshibki, Sekund FROM Ekzameny")),
                 QStringLiteral("%1|20|1|600").arg(second));
        QCOMPARE(a.memory(first).questions.size(), 5);
        QCOMPARE(b.memory(second).questions.size(), 20);
        // Each store reads the other learner's memory as well: it goes by the learner's ID, not by
        // the connection that wrote it.
        QVERIFY(a.memory(second).questions.size() == 20 && b.memory(first).questions.size() == 5);

        const Progress p = progressOf(b, first, QStringLiteral("Ученик 1"), QDate::currentDate());
        QCOMPARE(p.answered, 5);
        QCOMPARE(p.rightLast, 4);
        QVERIFY(p.exams.isEmpty());
        // Sorted by name, "Ученик 2" comes second, hence index 1 for the second learner below.
        const QList<std::pair<int, Progress>> group = groupProgress(a, QDate::currentDate());
        QCOMPARE(group.size(), 2);
        QCOMPARE(group.at(1).first, second);
        QCOMPARE(group.at(1).second.answered, 20);
        QCOMPARE(group.at(1).second.exams.size(), 1);
    }

    // The store over a plain connection knows a question's words as the data
    // module's loaded bank does: an answer is left out by the same rule.
    void wordsAsTheModuleKnowsThem()
    {
        TestDatabase db(BankOptions{40, 4, 0});
        // Edited before the data module is opened, because the module answers from the bank it has
        // loaded. A variant of blanks alone must count as absent, just like NULL.
        db.exec(QStringLiteral("UPDATE AB SET variant3 = '  ', variant5 = NULL WHERE ID = 7"));
        const auto dm = db.openDataModule();
        Connection own(QStringLiteral("own"));
        own.open();
        ConnectionStore store(own);
        // The first and last questions of the bank and the edited one; 41 below lies just past the
        // end and gives 0 instead of an error.
        for (int id : {1, 7, 40})
            QCOMPARE(store.questionWords(id), dm->QuestionWords(id));
        QCOMPARE(store.questionWords(41), size_t(0));
        QCOMPARE(store.bankQuestionIds(), dm->BankQuestionIds());
        QCOMPARE(store.bankVariants(), dm->BankVariants());
        // Question 7 lost its blanked third variant, so it has one fewer than the untouched
        // question 1.
        QCOMPARE(store.bankVariants().value(7), dm->BankVariants().value(1) - 1);
    }

    // A question's words give the same digest in every process: a session
    // kept by the web service and restored after its restart finds its
    // answers given to the words the bank still has.
    void wordsDigestIsTheSameInEveryProcess()
    {
        // The expected value is a constant because two calls in one process would agree even with
        // a hash seeded anew at each start, such as Qt's qHash. A change to how the digest is
        // formed would make the digests in sessions already saved differ from the bank's.
        QCOMPARE(wordsDigest({QStringLiteral("Вопрос"), QStringLiteral("Да"), QStringLiteral("Нет"), QString(),
                              QString(), QString(), QStringLiteral("1")}),
                 size_t(0x5268191dd293d0b7ULL)); // the first 8 bytes of its SHA-256
    }
};

// Creates a QCoreApplication without any GUI, which the whole-exam test checks. The moc include
// after it is needed because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
