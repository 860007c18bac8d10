// The official exam's rules without a window: every row of the verdict
// table, the draw of the blocks and the extra questions, the countdown text.

#include "data/errors.h"
#include "practice/examrules.h"

#include <QTest>

using namespace exam;

// Lets a Decision travel through QVariant as a test column. The macro has to stand at global
// scope, outside any namespace.
Q_DECLARE_METATYPE(exam::Decision)

namespace {

// Ticket t owns the IDs from (t - 1) * ticketSize + 1 to t * ticketSize, without gaps. Tests that
// need an incomplete bank remove IDs from this set.
QSet<int> wholeBank(int tickets)
{
    QSet<int> ids;
    for (int id = 1; id <= tickets * ticketSize; ++id)
        ids.insert(id);
    return ids;
}

// Answers the values in turn, as a generator of 1..m would.
UniformDraw scripted(QList<int> values)
{
    // The list is shared because a UniformDraw may be copied: every copy then takes from the same
    // queue instead of starting again at the first value.
    auto left = std::make_shared<QList<int>>(std::move(values));
    return [left](int m) {
        // An exhausted script answers 1. A value above m is cut down to m, so the result stays in
        // 1..m as long as the script holds positive numbers.
        const int v = left->isEmpty() ? 1 : left->takeFirst();
        return std::min(v, m);
    };
}

} // namespace

class TestExamRules : public QObject {
    Q_OBJECT

private slots:
    // Errors are listed by block, and the blocks in a Decision count from 0, so the row for block
    // 3 expects {2}. One error, or two in different blocks, leads to extra questions for exactly
    // those blocks. The row with three errors in one block fixes the order of the rules: the total
    // is judged before the pair in one block, and the reason is "три ошибки и более".
    void afterTheMainTwenty_data()
    {
        QTest::addColumn<QList<int>>("errors"); // per block
        QTest::addColumn<Decision>("decision");
        const Decision passed{Verdict::Passed, {}, {}};
        QTest::newRow("no error") << QList<int>{0, 0, 0, 0} << passed;
        QTest::newRow("1 error, block 3") << QList<int>{0, 0, 1, 0} << Decision{Verdict::Extra, {2}, {}};
        QTest::newRow("2 errors, two blocks") << QList<int>{1, 0, 0, 1} << Decision{Verdict::Extra, {0, 3}, {}};
        QTest::newRow("2 errors, one block")
            << QList<int>{0, 2, 0, 0} << Decision{Verdict::Failed, {}, QStringLiteral("две ошибки в одном блоке")};
        QTest::newRow("3 errors, three blocks")
            << QList<int>{1, 1, 1, 0} << Decision{Verdict::Failed, {}, QStringLiteral("три ошибки и более")};
        QTest::newRow("3 errors, one block")
            << QList<int>{0, 0, 0, 3} << Decision{Verdict::Failed, {}, QStringLiteral("три ошибки и более")};
        QTest::newRow("20 errors") << QList<int>{5, 5, 5, 5}
                                   << Decision{Verdict::Failed, {}, QStringLiteral("три ошибки и более")};
    }
    void afterTheMainTwenty()
    {
        QFETCH(QList<int>, errors);
        QFETCH(Decision, decision);
        // Every row must hold four numbers, one for each block, as they are taken by index.
        const Decision d = afterMain({errors[0], errors[1], errors[2], errors[3]});
        QCOMPARE(d.verdict, decision.verdict);
        QCOMPARE(d.extraBlocks, decision.extraBlocks);
        QCOMPARE(d.reason, decision.reason);
    }

    // A single wrong extra answer fails the exam, and ten give the same text as one: the number of
    // errors is not reported.
    void extraQuestionsAndTime_data()
    {
        QTest::addColumn<int>("extraErrors");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("extras all right") << 0 << true << "ЭКЗАМЕН СДАН";
        QTest::newRow("one extra wrong") << 1 << false << "ЭКЗАМЕН НЕ СДАН (ошибка в дополнительных вопросах)";
        QTest::newRow("every extra wrong") << 10 << false << "ЭКЗАМЕН НЕ СДАН (ошибка в дополнительных вопросах)";
    }
    void extraQuestionsAndTime()
    {
        QFETCH(int, extraErrors);
        QFETCH(bool, passed);
        QFETCH(QString, verdict);
        const Decision d = afterExtra(extraErrors);
        QCOMPARE(d.verdict == Verdict::Passed, passed);
        // The text joins the verdict and, for a failure, its reason in brackets, so this also
        // checks the reason that afterExtra sets.
        QCOMPARE(verdictText(d), verdict);
        // The time running out fails whatever was answered.
        QCOMPARE(verdictText(timeOut()), QStringLiteral("ЭКЗАМЕН НЕ СДАН (время истекло)"));
        QCOMPARE(timeOut().verdict, Verdict::Failed);
    }

    // Decided before every question is answered: only a failure no later
    // answer can undo.
    void settledEarly_data()
    {
        QTest::addColumn<QList<int>>("errors"); // per block, of the questions answered so far
        QTest::addColumn<int>("extraErrors");
        QTest::addColumn<QString>("verdict"); // empty: still open
        // Rows with an empty verdict can still end either way. Two errors in two blocks stay open
        // because the extra questions may yet save the exam, while two in one block or three in
        // all settle it at once.
        QTest::newRow("no error yet") << QList<int>{0, 0, 0, 0} << 0 << "";
        QTest::newRow("1 error") << QList<int>{0, 1, 0, 0} << 0 << "";
        QTest::newRow("2 errors, two blocks") << QList<int>{1, 0, 1, 0} << 0 << "";
        QTest::newRow("2 errors, block 1")
            << QList<int>{2, 0, 0, 0} << 0 << "ЭКЗАМЕН НЕ СДАН (две ошибки в одном блоке)";
        QTest::newRow("3 errors") << QList<int>{1, 1, 0, 1} << 0 << "ЭКЗАМЕН НЕ СДАН (три ошибки и более)";
        QTest::newRow("extras right so far") << QList<int>{0, 0, 1, 0} << 0 << "";
        QTest::newRow("an extra wrong") << QList<int>{0, 0, 1, 0} << 1
                                        << "ЭКЗАМЕН НЕ СДАН (ошибка в дополнительных вопросах)";
    }
    void settledEarly()
    {
        QFETCH(QList<int>, errors);
        QFETCH(int, extraErrors);
        QFETCH(QString, verdict);
        // The namespace is spelled out because the test method of the same name hides the function
        // inside this class.
        const auto d = exam::settledEarly({errors[0], errors[1], errors[2], errors[3]}, extraErrors);
        // No value means that the exam is still open, and it becomes an empty string to match the
        // column.
        QCOMPARE(d ? verdictText(*d) : QString(), verdict);
    }

    void messages()
    {
        // The argument is the number of errors, and each one adds five questions and five minutes.
        // The noun and the verb change with the number: "Допущена 1 ошибка" but "Допущены 2
        // ошибки".
        QCOMPARE(extraMessage(1), QStringLiteral("Допущена 1 ошибка. Дополнительно: 5 вопросов, 5 минут."));
        QCOMPARE(extraMessage(2), QStringLiteral("Допущены 2 ошибки. Дополнительно: 10 вопросов, 10 минут."));
        QCOMPARE(verdictText(afterMain({0, 0, 0, 0})), QStringLiteral("ЭКЗАМЕН СДАН"));
    }

    void countdown_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Seconds are rounded up, so 0:00 appears only when no time is left. 1181001 ms becomes
        // 1182 s, which is 19 * 60 + 42, shown as 19:42; a single millisecond still shows 0:01.
        // Negative time is shown as zero. Seconds take two digits, minutes as many as they need.
        QTest::newRow("start") << qint64(mainMs) << "Осталось 20:00";
        QTest::newRow("19:42") << qint64(1182000) << "Осталось 19:42";
        QTest::newRow("a part of a second rounds up") << qint64(1181001) << "Осталось 19:42";
        QTest::newRow("the last minute") << qint64(59000) << "Осталось 0:59";
        QTest::newRow("one millisecond") << qint64(1) << "Осталось 0:01";
        QTest::newRow("none") << qint64(0) << "Осталось 0:00";
        QTest::newRow("past the end") << qint64(-5000) << "Осталось 0:00";
        QTest::newRow("with extras") << qint64(mainMs + 2 * extraMsPerBlock) << "Осталось 30:00";
    }
    void countdown()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(countdownText(ms), text);
    }

    // The same time in words, each number with the word's form it takes.
    void timeLeftInWords_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("words");
        // Russian picks the noun's form by the last digits: 1 and 21 take "минута", 2 to 4 and 22
        // take the second form, and 5, 11, 12 and 19 take "минут". The verb follows the first
        // number, hence "Осталась 21 минута". A part that is zero is left out, unless both are,
        // which gives "0 секунд". Rounding is upwards here too: 59001 ms is 60 s, one minute.
        QTest::newRow("19:42") << qint64(1182000) << "Осталось 19 минут 42 секунды";
        QTest::newRow("start") << qint64(mainMs) << "Осталось 20 минут";
        QTest::newRow("21 minutes") << qint64(21 * 60000) << "Осталась 21 минута";
        QTest::newRow("11:11") << qint64(11 * 60000 + 11000) << "Осталось 11 минут 11 секунд";
        QTest::newRow("12:22") << qint64(12 * 60000 + 22000) << "Осталось 12 минут 22 секунды";
        QTest::newRow("5 minutes") << qint64(5 * 60000) << "Осталось 5 минут";
        QTest::newRow("1:01") << qint64(61000) << "Осталась 1 минута 1 секунда";
        QTest::newRow("a part of a second rounds up") << qint64(59001) << "Осталась 1 минута";
        QTest::newRow("the last seconds") << qint64(3000) << "Осталось 3 секунды";
        QTest::newRow("none") << qint64(0) << "Осталось 0 секунд";
    }
    void timeLeftInWords()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, words);
        QCOMPARE(spokenTimeLeft(ms), words);
    }

    // Each block from a ticket drawn for it alone; questions never move between blocks.
    void theDrawTakesEachBlockFromItsOwnTicket()
    {
        const QSet<int> bank = wholeBank(40);
        std::array<int, blockCount> tickets{};
        // With a full bank the r-th suitable ticket is ticket r, so the scripted numbers are the
        // expected tickets, block by block. drawMain reports them through its last argument.
        const QVector<int> ids = drawMain(bank, scripted({7, 31, 1, 40}), tickets);
        QCOMPARE(tickets, (std::array<int, blockCount>{7, 31, 1, 40}));
        QCOMPARE(ids.size(), mainCount);
        // The IDs come in exam order. For k = 7 the block is 7 / 5 = 1, its ticket is 31, and the
        // ID is 30 * 20 + 8 = 608, whose place in the ticket, counted from 0, is 7 again.
        for (int k = 0; k < mainCount; ++k) {
            QCOMPARE(blockOf(ids[k]), k / blockSize);
            QCOMPARE(ticketOf(ids[k]), tickets[k / blockSize]);
            QCOMPARE((ids[k] - 1) % ticketSize, k); // position k + 1 of its ticket
        }
    }

    void aSeededDrawRepeatsAndVaries()
    {
        const QSet<int> bank = wholeBank(40);
        std::array<int, blockCount> a{}, b{};
        QCOMPARE(drawMain(bank, seededDraw(5), a), drawMain(bank, seededDraw(5), b));
        QSet<int> seen;
        for (unsigned seed = 1; seed <= 50; ++seed) {
            drawMain(bank, seededDraw(seed), a);
            // Ticket numbers stay below 1000, so each pair of tickets gets a number of its own. If
            // the second block's ticket followed from the first, 40 tickets could give at most 40
            // different pairs; more than 40 therefore shows separate draws.
            seen.insert(a[0] * 1000 + a[1]);
        }
        QVERIFY2(seen.size() > 40, "blocks drawn independently of each other");
    }

    // Extra questions: the same block of another ticket.
    void extrasComeFromAnotherTicket()
    {
        const QSet<int> bank = wholeBank(3);
        for (int draw = 1; draw <= 2; ++draw) {
            // One 2 is the block, counted from 0, and the other is the ticket to avoid, counted
            // from 1. Tickets 1 and 3 remain, so both possible draws are tried.
            const QVector<int> ids = drawExtra(bank, 2, 2, scripted({draw}));
            QCOMPARE(ids.size(), blockSize);
            for (int id : ids) {
                QCOMPARE(blockOf(id), 2);
                QVERIFY(ticketOf(id) != 2);
            }
        }
    }

    // A bank with holes: only whole blocks are drawn; too few refuse clearly.
    void incompleteBanks()
    {
        QSet<int> bank = wholeBank(3);
        // Only one block of ticket 3 is broken. Its other blocks can still be drawn, as the check
        // for block 0 shows.
        bank.remove(2 * ticketSize + 12); // ticket 3, position 12: block 3 is not whole there
        QCOMPARE(ticketsWithBlock(bank, 2), (QVector<int>{1, 2}));
        QCOMPARE(ticketsWithBlock(bank, 0), (QVector<int>{1, 2, 3}));
        std::array<int, blockCount> tickets{};
        // The script asks for the third suitable ticket each time. Block 2 has just tickets 1 and
        // 2 to offer, so its 3 is cut down to 2, and ticket 2 is expected there.
        drawMain(bank, scripted({3, 3, 3, 3}), tickets);
        QCOMPARE(tickets, (std::array<int, blockCount>{3, 3, 2, 3}));

        // One whole ticket is not enough, because extra questions must come from a ticket other
        // than the one used in the main part. The refusal names the question numbers of the block,
        // 11 to 15.
        bank.remove(ticketSize + 12); // now only ticket 1 holds block 3 whole
        try {
            drawMain(bank, seededDraw(1), tickets);
            // Reached only if drawMain did not throw.
            QFAIL("drawn from a bank too small");
        } catch (const Error &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Экзамен невозможен: вопросы 11–15 есть полностью меньше чем в двух билетах."));
        }
    }
};

// The rules use no application object, so none is created.
QTEST_APPLESS_MAIN(TestExamRules)
#include "tst_examrules.moc"
