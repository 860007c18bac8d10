// Learning from mistakes without a window: the review schedule as a table,
// the most overdue first, and the marathon's pass.

#include "practice/review.h"

#include <QTest>

using namespace review;

namespace {

// "+" right, "-" wrong, one answer a day from the given date.
QList<Answer> daily(const QDate &first, const QString &marks)
{
    QList<Answer> answers;
    for (int i = 0; i < marks.size(); ++i)
        answers.append({QDateTime(first.addDays(i), QTime(18, 30)), marks[i] == QLatin1Char('-')});
    return answers;
}

} // namespace

class TestReview : public QObject {
    Q_OBJECT

private slots:
    // Each answer on its day (days after the first); the interval by the
    // memory model (worked out from FSRS-6's formulas: the first day recall
    // is at 90 % or below), and the day it is due.
    void schedule_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QDate>("due");
        QTest::newRow("never answered") << QDate(2026, 1, 30) << "" << QList<int>{} << 0 << QDate();
        QTest::newRow("wrong: the next day, across a month end")
            << QDate(2026, 1, 30) << "-" << QList<int>{0} << 1 << QDate(2026, 1, 31);
        QTest::newRow("right once: a first showing, as a wrong one")
            << QDate(2026, 1, 30) << "+" << QList<int>{0} << 1 << QDate(2026, 1, 31);
        QTest::newRow("wrong, right the next day")
            << QDate(2026, 1, 30) << "-+" << QList<int>{0, 1} << 2 << QDate(2026, 2, 2);
        QTest::newRow("wrong, right, right two days on")
            << QDate(2026, 1, 30) << "-++" << QList<int>{0, 1, 3} << 7 << QDate(2026, 2, 9);
        QTest::newRow("three rights on one day: the same-day rule")
            << QDate(2026, 1, 30) << "+++" << QList<int>{0, 0, 0} << 1 << QDate(2026, 1, 31);
        QTest::newRow("cramming after a wrong")
            << QDate(2026, 1, 30) << "-+++" << QList<int>{0, 1, 1, 1} << 2 << QDate(2026, 2, 2);
        QTest::newRow("a wrong one starts over")
            << QDate(2026, 1, 30) << "-+++-" << QList<int>{0, 1, 3, 7, 15} << 2 << QDate(2026, 2, 16);
        QTest::newRow("spaced rights grow it long")
            << QDate(2026, 1, 30) << "++++" << QList<int>{0, 3, 13, 40} << 51 << QDate(2026, 5, 1);
        QTest::newRow("across the year's end")
            << QDate(2026, 12, 30) << "-++" << QList<int>{0, 1, 3} << 7 << QDate(2027, 1, 9);
        QTest::newRow("a leap day") << QDate(2028, 2, 27) << "-+" << QList<int>{0, 1} << 2 << QDate(2028, 3, 1);
    }
    void schedule()
    {
        QFETCH(QDate, first);
        QFETCH(QString, marks);
        QFETCH(QList<int>, days);
        QFETCH(int, interval);
        QFETCH(QDate, due);
        QList<Answer> answers;
        for (int i = 0; i < marks.size(); ++i)
            answers.append({QDateTime(first.addDays(days[i]), QTime(18, 30)), marks[i] == QLatin1Char('-')});
        QCOMPARE(intervalDays(answers), interval);
        QCOMPARE(dueDate(answers), due);
    }

    // The learner's own forgetting times the review: recall falls to 90 %
    // after the stretched stability, whatever the curve's power.
    void theLearnersFitTimesTheReview_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("power");
        QTest::addColumn<int>("interval"); // wrong, then right twice: stability 4.47 days
        QTest::newRow("the published defaults") << 1.0 << memory::defaultWeights[20] << 5;
        QTest::newRow("forgets twice as fast") << 0.5 << memory::defaultWeights[20] << 3;
        QTest::newRow("forgets half as fast") << 2.0 << memory::defaultWeights[20] << 9;
        QTest::newRow("another power alone") << 1.0 << 0.5 << 5;
    }
    void theLearnersFitTimesTheReview()
    {
        QFETCH(double, scale);
        QFETCH(double, power);
        QFETCH(int, interval);
        const QList<Answer> answers = daily(QDate(2026, 1, 30), "-++");
        QCOMPARE(intervalDays(answers, memory::Fit{scale, power}), interval);
        QCOMPARE(dueDate(answers, memory::Fit{scale, power}), QDate(2026, 2, 1).addDays(interval));
    }

    void mostOverdueFirst()
    {
        const QDate today(2026, 3, 1);
        QMap<int, QList<Answer>> log;
        log[5] = daily(QDate(2026, 2, 27), "-");  // due 2-28
        log[9] = daily(QDate(2026, 2, 10), "-");  // due 2-11
        log[2] = daily(QDate(2026, 2, 27), "-+"); // due 3-2: not yet
        log[7] = daily(QDate(2026, 2, 28), "-");  // due today
        log[1] = daily(QDate(2026, 2, 27), "-");  // due 2-28, a lower ID
        QCOMPARE(dueQuestions(knownOf(log), today, 20), (QVector<int>{9, 1, 5, 7}));
        QCOMPARE(dueQuestions(knownOf(log), today, 2), (QVector<int>{9, 1}));
        QCOMPARE(dueQuestions(knownOf(log), QDate(2026, 2, 1), 20), QVector<int>{});
    }

    // Today's plan: the new ones' share that keeps the pace to meet the
    // whole bank a week before the exam, spread among yesterday's mistakes
    // and the due ones, most overdue first, within the day's load.
    void planForToday_data()
    {
        QTest::addColumn<QDate>("examDay");
        QTest::addColumn<int>("metToday"); // of the questions 11.., met for the first time today
        QTest::addColumn<int>("load");     // 0: the default (at least 20)
        QTest::addColumn<bool>("mistake"); // question 10 answered wrong yesterday
        QTest::addColumn<QString>("plan"); // "none", or the IDs
        const QDate today(2026, 3, 1);
        // Ten questions of 20 met before today; 9 and 1 are due, 2 not yet.
        QTest::newRow("ten to meet in ten days: one a day") << today.addDays(16) << 0 << 0 << false << "11,9,1";
        QTest::newRow("ten in five days: two a day") << today.addDays(11) << 0 << 0 << false << "11,9,12,1";
        QTest::newRow("ten in three days: four, the last day rounded up")
            << today.addDays(9) << 0 << 0 << false << "11,9,12,13,1,14";
        QTest::newRow("met today already counts") << today.addDays(11) << 2 << 0 << false << "9,1";
        QTest::newRow("more than the pace met today") << today.addDays(16) << 3 << 0 << false << "9,1";
        QTest::newRow("inside the last week: all of the rest")
            << today.addDays(3) << 0 << 0 << false << "11,9,12,13,14,15,16,1,17,18,19,20";
        QTest::newRow("the exam today") << today << 8 << 0 << false << "19,9,20,1";
        QTest::newRow("the load caps the new ones") << today.addDays(9) << 0 << 3 << false << "11,12,13";
        QTest::newRow("the load leaves room for the most overdue") << today.addDays(11) << 0 << 3 << false << "11,9,12";
        QTest::newRow("yesterday's mistake before the most overdue")
            << today.addDays(11) << 0 << 3 << true << "11,10,12";
        QTest::newRow("a day gone by: no plan") << today.addDays(-1) << 0 << 0 << false << "none";
        QTest::newRow("no day: no plan") << QDate() << 0 << 0 << false << "none";
    }
    void planForToday()
    {
        QFETCH(QDate, examDay);
        QFETCH(int, metToday);
        QFETCH(int, load);
        QFETCH(bool, mistake);
        QFETCH(QString, plan);
        const QDate today(2026, 3, 1);
        QMap<int, QList<Answer>> log;
        for (int id = 1; id <= 10; ++id) // right on days 0, 3, 13 and 40: due 4-2
            for (int day : {0, 3, 13, 40})
                log[id].append({QDateTime(QDate(2026, 1, 1).addDays(day), QTime(18, 30)), false});
        log[9] = daily(QDate(2026, 2, 10), "-");  // due 2-11
        log[1] = daily(QDate(2026, 2, 27), "-");  // due 2-28
        log[2] = daily(QDate(2026, 2, 27), "-+"); // due 3-2: not yet
        for (int id = 3; id <= 8; ++id)
            log[id] = daily(today.addDays(-2), "-+"); // due tomorrow
        log[10] = daily(today.addDays(-2), mistake ? "--" : "-+");
        for (int k = 0; k < metToday; ++k)
            log[11 + k] = {{QDateTime(today, QTime(9, 0)), false}};
        QVector<int> bank;
        for (int id = 1; id <= 20; ++id)
            bank << id;
        const std::optional<QVector<int>> got = review::planForToday(knownOf(log), bank, today, examDay, {}, load);
        QStringList ids;
        for (int id : got.value_or(QVector<int>()))
            ids << QString::number(id);
        QCOMPARE(got ? ids.join(u',') : QStringLiteral("none"), plan);
    }

    // The default load: the whole bank spread over the days left, and no
    // less than today's due ones with the new ones' share, so that reviews
    // are not put off to pile up.
    void defaultLoad_data()
    {
        QTest::addColumn<int>("unmet");
        QTest::addColumn<int>("met");
        QTest::addColumn<int>("due");
        QTest::addColumn<int>("daysLeft");
        QTest::addColumn<int>("load");
        QTest::newRow("the bank spread over the days left") << 600 << 200 << 0 << 40 << 50;
        QTest::newRow("the due ones and the new ones' share above it") << 600 << 200 << 80 << 40 << 98;
        QTest::newRow("all met, many due: the upper bound") << 0 << 800 << 500 << 40 << review::maxDefaultLoad;
        QTest::newRow("little to do: the lower bound") << 0 << 10 << 0 << 40 << review::minDefaultLoad;
        QTest::newRow("the exam tomorrow: the upper bound") << 800 << 0 << 0 << 1 << review::maxDefaultLoad;
    }
    void defaultLoad()
    {
        QFETCH(int, unmet);
        QFETCH(int, met);
        QFETCH(int, due);
        QFETCH(int, daysLeft);
        QFETCH(int, load);
        const QDate today(2026, 3, 1);
        QCOMPARE(review::defaultLoad(unmet, met, due, today, today.addDays(daysLeft)), load);
    }

    // The day's plan as its first round fixed it: what is answered today
    // leaves it, nothing joins it (a refit counts from tomorrow); another
    // day's is not today's.
    void theDaysPlanStands()
    {
        const QDate today(2026, 3, 1);
        QMap<int, QList<Answer>> log;
        log[4] = daily(QDate(2026, 2, 20), "+");
        log[5] = daily(today, "-"); // answered in the plan's round today
        log[6] = daily(today, "+"); // answered today in another mode
        const Known known = knownOf(log);
        const QVector<int> fixed{4, 5, 6, 7};
        QCOMPARE(planLeft(fixed, known, today), (QVector<int>{4, 7}));
        QVector<int> bank;
        for (int id = 1; id <= 20; ++id)
            bank << id;
        const QDate exam = today.addDays(30);
        QCOMPARE(planOfDay(known, bank, today, exam, {}, 0, today, fixed), (QVector<int>{4, 7}));
        QCOMPARE(planOfDay(known, bank, today, exam, {}, 0, today.addDays(-1), fixed),
                 review::planForToday(known, bank, today, exam));
        QCOMPARE(planOfDay(known, bank, today, today.addDays(-1), {}, 0, today, fixed), std::nullopt);
    }

    // One pass: every allowed question once, in the stored order, resumed by what was done.
    void marathonPass()
    {
        QVector<int> bank;
        for (int id = 1; id <= 100; ++id)
            bank << id;
        const QVector<int> order = shuffled(bank, seededDraw(9));
        QCOMPARE(shuffled(bank, seededDraw(9)), order);
        QVERIFY(order != bank);
        QVector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, bank);
        QCOMPARE(parseOrder(formatOrder(order)), order);
        QCOMPARE(parseOrder(QStringLiteral("3,x,3,-1, 4,5")), (QVector<int>{3, 5}));

        QSet<int> allowed; // the ticked topics: even IDs
        for (int id = 2; id <= 100; id += 2)
            allowed.insert(id);
        QSet<int> done;
        QCOMPARE(marathonText(allowed, done), QStringLiteral("Марафон: 0 из 50"));
        int runs = 0;
        for (QVector<int> next; !(next = marathonNext(order, allowed, done, 20)).isEmpty(); ++runs) {
            for (int id : next) {
                QVERIFY2(allowed.contains(id), "a question of an unticked topic");
                QVERIFY2(!done.contains(id), "a question twice in one pass");
                done.insert(id);
            }
        }
        QCOMPARE(runs, 3); // 20, 20, 10
        QCOMPARE(done, allowed);
        QCOMPARE(marathonText(allowed, done), QStringLiteral("Марафон: 50 из 50"));
        // The order is kept: the first run takes the first allowed ones of it.
        QVector<int> firstAllowed;
        for (int id : order)
            if (allowed.contains(id) && firstAllowed.size() < 20)
                firstAllowed << id;
        QCOMPARE(marathonNext(order, allowed, {}, 20), firstAllowed);
    }
};

QTEST_APPLESS_MAIN(TestReview)
#include "tst_review.moc"
