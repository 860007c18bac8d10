// How ready a learner is, without a window: the memory of one question, the
// exact chance of passing against a simulation of the exam's own rules, and
// the figures per day across midnight and month ends.

#include "practice/draw.h"
#include "practice/examrules.h"
#include "data/answerlog.h"
#include "data/memory.h"
#include "practice/readiness.h"

#include <QTest>
#include <random>

using namespace readiness;

namespace {

QSet<int> wholeBank(int tickets)
{
    QSet<int> ids;
    for (int id = 1; id <= tickets * exam::ticketSize; ++id)
        ids.insert(id);
    return ids;
}

// The exam sat many times by the rules' own functions, each answer right
// with its chance: the share of passes.
double simulate(const QSet<int> &bank, const std::function<double(int)> &chance, int runs, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const UniformDraw draw = seededDraw(seed + 1);
    auto wrong = [&](int id) { return unit(engine) >= chance(id); };
    int passed = 0;
    for (int r = 0; r < runs; ++r) {
        std::array<int, exam::blockCount> tickets{};
        const QVector<int> ids = exam::drawMain(bank, draw, tickets);
        std::array<int, exam::blockCount> errors{};
        for (int k = 0; k < ids.size(); ++k)
            errors[k / exam::blockSize] += wrong(ids[k]);
        exam::Decision d = exam::afterMain(errors);
        if (d.verdict == exam::Verdict::Extra) {
            int extraErrors = 0;
            for (int b : d.extraBlocks)
                for (int id : exam::drawExtra(bank, b, tickets[b], draw))
                    extraErrors += wrong(id);
            d = exam::afterExtra(extraErrors);
        }
        passed += d.verdict == exam::Verdict::Passed;
    }
    return double(passed) / runs;
}

} // namespace

class TestReadiness : public QObject {
    Q_OBJECT

private slots:
    // The memory model against values worked out from FSRS-6's published
    // formulas and default parameters: ratings on their days (days after the
    // first, Good or Again) -> stability, difficulty, recall ten days later.
    // Cramming is not spacing: ten right on one day leave it where one does;
    // seventy wrong and then a right one leave a number above the floor.
    void memoryModel_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QString>("marks"); // + Good, - Again
        QTest::addColumn<double>("stability");
        QTest::addColumn<double>("difficulty");
        QTest::addColumn<double>("recall10");
        QTest::newRow("right once") << QList<int>{0} << "+" << 2.3065 << 2.118104 << 0.774367;
        QTest::newRow("wrong once") << QList<int>{0} << "-" << 0.212 << 6.4133 << 0.551845;
        QTest::newRow("right, right 3 days later") << QList<int>{0, 3} << "++" << 13.826904 << 2.111214 << 0.920684;
        QTest::newRow("right three times on one day") << QList<int>{0, 0, 0} << "+++" << 2.3065 << 2.104331 << 0.774367;
        QTest::newRow("ten right on one day")
            << QList<int>(10, 0) << QString(10, u'+') << 2.3065 << 2.056344 << 0.774367;
        QTest::newRow("three right over a week") << QList<int>{0, 3, 7} << "+++" << 29.573578 << 2.104331 << 0.956813;
        QTest::newRow("right on three days") << QList<int>{0, 3, 13} << "+++" << 47.452034 << 2.104331 << 0.971456;
        QTest::newRow("right, wrong 5 days later") << QList<int>{0, 5} << "+-" << 0.682598 << 7.394503 << 0.656221;
        QList<int> days;
        for (int d = 0; d < 14; ++d)
            days << d << d << d << d << d;
        QTest::newRow("five wrong a day for two weeks, then right")
            << (days << 14) << QString(70, u'-') + u'+' << 0.015356 << 9.963246 << 0.369276;
    }
    void memoryModel()
    {
        QFETCH(QList<int>, days);
        QFETCH(QString, marks);
        QFETCH(double, stability);
        QFETCH(double, difficulty);
        QFETCH(double, recall10);
        const QDate first(2026, 12, 1);
        memory::State s;
        for (int i = 0; i < marks.size(); ++i)
            s = memory::next(s, marks[i] == QLatin1Char('+') ? memory::Rating::Good : memory::Rating::Again,
                             first.addDays(days[i]));
        QVERIFY(s.sound());
        QVERIFY2(std::abs(s.stability - stability) < 1e-5, qPrintable(QString::number(s.stability, 'f', 6)));
        QVERIFY2(std::abs(s.difficulty - difficulty) < 1e-5, qPrintable(QString::number(s.difficulty, 'f', 6)));
        const double r = memory::recallOn(s, s.last.addDays(10));
        QVERIFY2(std::abs(r - recall10) < 1e-5, qPrintable(QString::number(r, 'f', 6)));
        // At the stability's end recall is 90 %, on the day itself whole.
        QVERIFY(std::abs(memory::recall(s.stability, s.stability) - 0.9) < 1e-9);
        QCOMPARE(memory::recallOn(s, s.last), 1.0);
    }

    // Stability stays within its bounds whatever a state comes in with (a
    // stored zero, a NaN); a state out of them is not sound, so not stored.
    void stabilityIsBounded_data()
    {
        QTest::addColumn<double>("stability");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("daysLater");
        QTest::newRow("zero, then right the same day") << 0.0 << true << 0;
        QTest::newRow("zero, then right the next day") << 0.0 << true << 1;
        QTest::newRow("NaN, then right") << std::nan("") << true << 3;
        QTest::newRow("tiny, then wrong") << 1e-300 << false << 0;
        QTest::newRow("huge, then right years later") << 1e300 << true << 3000;
    }
    void stabilityIsBounded()
    {
        QFETCH(double, stability);
        QFETCH(bool, right);
        QFETCH(int, daysLater);
        const memory::State s{stability, 5, QDate(2026, 12, 1)};
        QCOMPARE(s.sound(), stability >= memory::minStability && stability <= memory::maxStability);
        const memory::State n = memory::next(s, right ? memory::Rating::Good : memory::Rating::Again,
                                             s.last.addDays(daysLater), memory::Fit{0.5, 0.3});
        QVERIFY2(n.sound(), qPrintable(QString::number(n.stability)));
    }

    // A question never met: what the learner knew before (his first answers)
    // beside the guess; a right answer, even the first, never lowers it; a
    // day that is no date (a damaged row) is skipped, not a crash.
    void priorsAndDamagedRows()
    {
        QCOMPARE(memory::Prior::of(0, 0, 0.25).known, 1.0 / 3); // one half, less the guess
        QCOMPARE(memory::Prior::of(0, 8, 0.25).known, 0.0);     // below the guess: nothing known
        const memory::Prior prior = memory::Prior::of(18, 20, 0.25);
        const QDate day(2026, 12, 1);
        const double unmet = memory::chanceOn({}, day.addDays(30), prior, 0.25);
        QCOMPARE(unmet, 0.25 + 0.75 * prior.known);
        memory::Question q;
        q.add({day, true});
        QVERIFY(memory::chanceOn(q, day.addDays(30), prior, 0.25) > unmet);
        q.add({day.addDays(1), false});
        q.wrong = 1;
        QVERIFY(memory::chanceOn(q, day.addDays(400), prior, 0.25) >= 0.25); // never below the guess
        const memory::State s =
            memory::replay({{QDate(), true}, {QDate(2026, 12, 1), true}, {QDate(2026, 11, 1), false}});
        QCOMPARE(s.last, QDate(2026, 12, 1));
        QCOMPARE(s.stability, memory::defaultWeights[0]);
    }

    // The answers of the log through the model: a first answer comes before
    // the right one was ever shown, so right or wrong it starts the memory
    // alike (a right one counts as known before, by the prior); the answers
    // after it are rated. Cramming still is not spacing.
    void firstAnswerIsAFirstShowing_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QList<int>>("otherDays");
        QTest::addColumn<QString>("otherMarks");
        QTest::addColumn<bool>("same"); // the same state, or less stable than the other
        QTest::newRow("right or wrong first") << QList<int>{0} << "+" << QList<int>{0} << "-" << true;
        QTest::newRow("right or wrong first, right 3 days on")
            << QList<int>{0, 3} << "++" << QList<int>{0, 3} << "-+" << true;
        QTest::newRow("right or wrong first, then three on one day")
            << QList<int>{0, 2, 2, 2} << "++-+" << QList<int>{0, 2, 2, 2} << "-+-+" << true;
        QTest::newRow("a right answer after the first grows it")
            << QList<int>{0} << "+" << QList<int>{0, 3} << "++" << false;
        QTest::newRow("ten right on one day, three over a week")
            << QList<int>(10, 0) << QString(10, u'+') << QList<int>{0, 3, 7} << "+++" << false;
    }
    void firstAnswerIsAFirstShowing()
    {
        QFETCH(QList<int>, days);
        QFETCH(QString, marks);
        QFETCH(QList<int>, otherDays);
        QFETCH(QString, otherMarks);
        QFETCH(bool, same);
        const auto stateOf = [](const QList<int> &on, const QString &m) {
            QList<memory::Answer> answers;
            for (int i = 0; i < m.size(); ++i)
                answers.append({QDate(2026, 12, 1).addDays(on[i]), m[i] == QLatin1Char('+')});
            return memory::replay(answers);
        };
        const memory::State a = stateOf(days, marks), b = stateOf(otherDays, otherMarks);
        QVERIFY(a.sound() && b.sound());
        if (same) {
            QCOMPARE(a.stability, b.stability);
            QCOMPARE(a.difficulty, b.difficulty);
        } else {
            QVERIFY2(a.stability < b.stability, qPrintable(QStringLiteral("%1 %2").arg(a.stability).arg(b.stability)));
        }
        const memory::State shown = stateOf({0}, QStringLiteral("+"));
        QCOMPARE(shown.stability, memory::defaultWeights[0]);
        QCOMPARE(shown.difficulty, memory::defaultWeights[4]);
    }

    // Perfect tickets answered today, the exam some days ahead: the chance
    // of passing never falls as more are answered, the whole bank ten times
    // over included.
    void rightAnswersNeverLowerTheChance_data()
    {
        QTest::addColumn<int>("horizon");
        for (int days : {1, 14, 28, 90})
            QTest::addRow("exam in %d days", days) << days;
    }
    void rightAnswersNeverLowerTheChance()
    {
        QFETCH(int, horizon);
        const QDate today(2026, 12, 1);
        Learner l;
        for (int id = 1; id <= 800; ++id)
            l.bank << id;
        l.guess = [](int id) { return id % 2 ? 1.0 / 3 : 0.25; };
        double before = -1;
        for (int tickets : {0, 1, 2, 5, 10, 40, 400}) {
            QHash<int, memory::Question> known;
            for (int k = 0; k < tickets * 20; ++k) {
                memory::Question &q = known[k % 800 + 1];
                q.add({today, true});
                ++q.answers;
            }
            l.known = &known;
            l.firstAnswers = l.firstRight = int(known.size());
            const double chance = outlookOf(l, today, today.addDays(horizon), 1).noMore.chance;
            QVERIFY2(chance >= before,
                     qPrintable(QStringLiteral("%1 tickets: %2 after %3").arg(tickets).arg(chance).arg(before)));
            before = chance;
        }
        QVERIFY(before > 0.9);
    }

    // The learner's own forgetting: answers ten days after a first wrong one,
    // right at the share given, each question once; too few keep the
    // defaults.
    void fittedForgetting_data()
    {
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("rightPercent");
        QTest::addColumn<QString>("expected"); // "defaults", "faster" or "slower"
        // By the defaults, wrong once then ten days on: 55 % recall.
        QTest::newRow("too few") << 150 << 20 << "defaults";
        QTest::newRow("forgets faster") << 400 << 40 << "faster";
        QTest::newRow("forgets slower") << 400 << 80 << "slower";
    }
    void fittedForgetting()
    {
        QFETCH(int, questions);
        QFETCH(int, rightPercent);
        QFETCH(QString, expected);
        const QDate first(2026, 11, 1);
        QList<QList<memory::Answer>> histories;
        for (int q = 0; q < questions; ++q)
            histories.append(
                {{first, false}, {first.addDays(10), q * 100 < rightPercent * questions}, {first.addDays(10), true}});
        const memory::Fit fit = memory::fitForgetting(histories, 0.0, 0.0);
        const memory::State s = memory::replay({{first, false}});
        const double fitted = memory::recallOn(s, first.addDays(10), fit);
        const double defaults = memory::recallOn(s, first.addDays(10));
        if (expected == QLatin1String("defaults")) {
            QCOMPARE(fit, memory::Fit{});
            QCOMPARE(fit.power, memory::defaultWeights[20]);
        } else if (expected == QLatin1String("faster")) {
            QVERIFY2(fitted < defaults && std::abs(fitted - 0.4) < 0.05, qPrintable(QString::number(fitted)));
        } else {
            QVERIFY2(fitted > defaults && std::abs(fitted - 0.8) < 0.05, qPrintable(QString::number(fitted)));
        }
    }

    void knownAnswers()
    {
        const QSet<int> bank = wholeBank(3);
        QCOMPARE(passProbability(bank, [](int) { return 1.0; }), 1.0);
        QCOMPARE(passProbability(bank, [](int) { return 0.0; }), 0.0);
        // One question of a ticket always wrong, the rest right: that ticket's
        // block fails only if it is drawn and then... its extras are right: a pass.
        QCOMPARE(passProbability(bank, [](int id) { return id == 3 ? 0.0 : 1.0; }), 1.0);
        // Too small a bank makes no exam.
        QCOMPARE(passProbability(wholeBank(1), [](int) { return 1.0; }), 0.0);
    }

    // The exact figure against a simulation of the exam by its own rules.
    void matchesASimulation_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("all unknown (0.5)") << "unknown";
        QTest::newRow("all at 0.9") << "good";
        QTest::newRow("one block weak") << "weak block";
        QTest::newRow("mixed per question") << "mixed";
    }
    void matchesASimulation()
    {
        QFETCH(QString, fixture);
        const QSet<int> bank = wholeBank(3);
        std::function<double(int)> chance;
        if (fixture == "unknown")
            chance = [](int) { return 0.5; };
        else if (fixture == "good")
            chance = [](int) { return 0.9; };
        else if (fixture == "weak block")
            chance = [](int id) { return exam::blockOf(id) == 2 ? 0.7 : 0.97; };
        else
            chance = [](int id) { return 0.75 + 0.25 * ((id * 37) % 11) / 10.0; };
        const double exact = passProbability(bank, chance);
        const int runs = 100000;
        const double simulated = simulate(bank, chance, runs, 17);
        const double sigma = std::sqrt(std::max(exact * (1 - exact), 1e-6) / runs);
        QVERIFY2(std::abs(exact - simulated) < 4 * sigma + 1e-4,
                 qPrintable(QStringLiteral("exact %1, simulated %2").arg(exact).arg(simulated)));
    }

    void figuresPerDay()
    {
        const QDate today(2026, 3, 1);
        // As the log stores them.
        const QList<std::pair<QString, bool>> stored{
            {QStringLiteral("2026-02-28T23:59:59"), false}, // the last second of February
            {QStringLiteral("2026-03-01T00:00:00"), true},  // the first of March
            {QStringLiteral("2026-03-01T12:00:00"), false},
            {QStringLiteral("2026-01-31T08:00:00"), true}, // the first day of the 30
            {QStringLiteral("2026-01-30T08:00:00"), true}, // a day too old
            {QStringLiteral("2026-03-02T08:00:00"), true}, // tomorrow: not counted
            {QStringLiteral("2026-02-30T08:00:00"), true}, // no such day: not counted
        };
        QList<Day> counted; // one answer each, as the database counts them by the stored day
        for (const auto &[when, wrong] : stored)
            counted.append({AnswerLog::dayOf(when), wrong ? 0 : 1, wrong ? 1 : 0});
        QCOMPARE(AnswerLog::dayOf(QStringLiteral("2028-02-29T10:00:00")), QDate(2028, 2, 29));
        QVERIFY(AnswerLog::dayOf(QStringLiteral("garbage")).isNull());
        const QVector<Day> days = lastDays(counted, today, 30);
        QCOMPARE(days.size(), 30);
        QCOMPARE(days.first().date, QDate(2026, 1, 31));
        QCOMPARE(days.last().date, today);
        QCOMPARE(days.first(), (Day{QDate(2026, 1, 31), 0, 1}));
        QCOMPARE(days[28], (Day{QDate(2026, 2, 28), 1, 0}));
        QCOMPARE(days[29], (Day{today, 1, 1}));
        QCOMPARE(days[29].rightShare(), 50.0);
        QCOMPARE(days[10].answers(), 0);
        QCOMPARE(days[10].rightShare(), 0.0);
    }
};

QTEST_APPLESS_MAIN(TestReadiness)
#include "tst_readiness.moc"
