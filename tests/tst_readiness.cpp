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
    // The memory model against values worked out from FSRS-5's published
    // formulas and default parameters: answer histories (days after the
    // first, right or wrong) -> stability, difficulty, recall ten days later.
    void memoryModel_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QString>("marks"); // + right (Good), - wrong (Again)
        QTest::addColumn<double>("stability");
        QTest::addColumn<double>("difficulty");
        QTest::addColumn<double>("recall10");
        QTest::newRow("right once") << QList<int>{0} << "+" << 3.173 << 5.282434 << 0.758259;
        QTest::newRow("wrong once") << QList<int>{0} << "-" << 0.40255 << 7.1949 << 0.382722;
        QTest::newRow("right, right 3 days later") << QList<int>{0, 3} << "++" << 10.738926 << 5.272968 << 0.905941;
        QTest::newRow("right three times on one day")
            << QList<int>{0, 0, 0} << "+++" << 6.288314 << 5.263545 << 0.853417;
        QTest::newRow("right on three days") << QList<int>{0, 3, 13} << "+++" << 32.615222 << 5.263545 << 0.965870;
        QTest::newRow("right, wrong 5 days later") << QList<int>{0, 5} << "+-" << 1.183025 << 6.796933 << 0.579014;
    }
    void memoryModel()
    {
        QFETCH(QList<int>, days);
        QFETCH(QString, marks);
        QFETCH(double, stability);
        QFETCH(double, difficulty);
        QFETCH(double, recall10);
        const QDate first(2026, 12, 1);
        QList<memory::Answer> answers;
        for (int i = 0; i < marks.size(); ++i)
            answers.append({first.addDays(days[i]), marks[i] == QLatin1Char('+')});
        const memory::State s = memory::replay(answers);
        QVERIFY2(std::abs(s.stability - stability) < 1e-5, qPrintable(QString::number(s.stability, 'f', 6)));
        QVERIFY2(std::abs(s.difficulty - difficulty) < 1e-5, qPrintable(QString::number(s.difficulty, 'f', 6)));
        const double r = memory::recallOn(s, s.last.addDays(10), 0.5);
        QVERIFY2(std::abs(r - recall10) < 1e-5, qPrintable(QString::number(r, 'f', 6)));
        // At the stability's end recall is 90 %, on the day itself whole.
        QVERIFY(std::abs(memory::recall(s.stability, s.stability) - 0.9) < 1e-9);
        QCOMPARE(memory::recallOn(s, s.last, 0.5), 1.0);
    }

    // A question never met takes the learner's own first answers' share;
    // a day that is no date (a damaged row) is skipped, not a crash.
    void priorsAndDamagedRows()
    {
        QCOMPARE(memory::firstAnswerPrior(0, 0), 0.5);
        QCOMPARE(memory::firstAnswerPrior(8, 8), 0.9);
        QCOMPARE(memory::recallOn(memory::State{}, QDate(2026, 12, 30), 0.7), 0.7);
        const memory::State s =
            memory::replay({{QDate(), true}, {QDate(2026, 12, 1), true}, {QDate(2026, 11, 1), false}});
        QCOMPARE(s.last, QDate(2026, 12, 1));
        QCOMPARE(s.stability, memory::defaultWeights[2]);
    }

    // The learner's own forgetting: answers ten days after the first, right
    // at the share given, each question once; too few keep the defaults.
    void fittedForgetting_data()
    {
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("rightPercent");
        QTest::addColumn<QString>("expected"); // "defaults", "faster" or "slower"
        // By the defaults, right once then ten days on: 76 % recall.
        QTest::newRow("too few") << 150 << 20 << "defaults";
        QTest::newRow("forgets faster") << 400 << 40 << "faster";
        QTest::newRow("forgets slower") << 400 << 90 << "slower";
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
                {{first, true}, {first.addDays(10), q * 100 < rightPercent * questions}, {first.addDays(10), true}});
        const memory::Fit fit = memory::fitForgetting(histories);
        const memory::State s = memory::replay({{first, true}});
        const double fitted = memory::recallOn(s, first.addDays(10), 0.5, fit);
        const double defaults = memory::recallOn(s, first.addDays(10), 0.5);
        if (expected == QLatin1String("defaults")) {
            QCOMPARE(fit.scale, 1.0);
            QCOMPARE(fit.power, 0.5);
        } else if (expected == QLatin1String("faster")) {
            QVERIFY2(fitted < defaults && std::abs(fitted - 0.4) < 0.05, qPrintable(QString::number(fitted)));
        } else {
            QVERIFY2(fitted > defaults && std::abs(fitted - 0.9) < 0.05, qPrintable(QString::number(fitted)));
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
