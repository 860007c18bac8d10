// The draw of an exercise's questions: N distinct positions of 1..M, each
// drawn uniformly and drawn again on a repeat, and the slots they fill.

#include "practice/draw.h"

#include <QTest>
#include <algorithm>
#include <cmath>

class TestDraw : public QObject {
    Q_OBJECT

    // Pearson's statistic of observed counts against equal expected counts.
    static double chiSquare(const QVector<int> &counts)
    {
        double total = 0;
        for (int c : counts)
            total += c;
        const double expected = total / counts.size();
        double chi = 0;
        for (int c : counts)
            chi += (c - expected) * (c - expected) / expected;
        return chi;
    }

private slots:
    void drawsDistinctPositionsInRange_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("expected");
        QTest::newRow("one question") << 1 << 1 << 1;
        QTest::newRow("seven, all of them") << 7 << 7 << 7;
        QTest::newRow("twenty of twenty") << 20 << 20 << 20;
        QTest::newRow("twenty of the bank") << 800 << 20 << 20;
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("more asked than there are") << 5 << 20 << 5;
    }
    void drawsDistinctPositionsInRange()
    {
        QFETCH(int, m);
        QFETCH(int, n);
        QFETCH(int, expected);
        for (unsigned seed = 1; seed <= 50; ++seed) {
            QVector<int> p = drawPositions(m, n, seededDraw(seed));
            QCOMPARE(p.size(), expected);
            QVERIFY(std::all_of(p.begin(), p.end(), [m](int r) { return r >= 1 && r <= m; }));
            std::sort(p.begin(), p.end());
            QVERIFY2(std::adjacent_find(p.begin(), p.end()) == p.end(), "a position was drawn twice");
        }
    }

    void drawsAgainOnlyOnARepeat()
    {
        // The scripted numbers show the order: 2, then 2 again (redrawn),
        // 5, then 2 and 5 again (redrawn), 1.
        const QVector<int> script{2, 2, 5, 2, 5, 1};
        int next = 0;
        QVector<int> asked;
        const QVector<int> p = drawPositions(5, 3, [&](int m) {
            asked << m;
            return script.at(next++);
        });
        QCOMPARE(p, (QVector<int>{2, 5, 1}));
        QCOMPARE(next, script.size());
        QVERIFY(std::all_of(asked.begin(), asked.end(), [](int m) { return m == 5; }));
    }

    void slotsTakeTheIdsAtTheirPositions()
    {
        const QVector<int> ids{101, 205, 333, 470};
        QCOMPARE(idsAtPositions(ids, {3, 1}), (QVector<int>{333, 101}));
        QCOMPARE(idsAtPositions(ids, {4, 3, 2, 1}), (QVector<int>{470, 333, 205, 101}));
        QCOMPARE(idsAtPositions(ids, {}), QVector<int>());
    }

    void everyPositionIsEquallyLikelyAtEveryDraw()
    {
        // 30 positions, 5 drawn per exercise, 60000 exercises: each draw k
        // must hit every position equally often. 29 degrees of freedom:
        // 58.3 is exceeded with probability 0.001 by a uniform draw.
        const int m = 30, n = 5, runs = 60000;
        QVector<QVector<int>> counts(n, QVector<int>(m, 0));
        const UniformDraw draw = seededDraw(20240611);
        for (int run = 0; run < runs; ++run) {
            const QVector<int> p = drawPositions(m, n, draw);
            for (int k = 0; k < n; ++k)
                ++counts[k][p[k] - 1];
        }
        for (int k = 0; k < n; ++k) {
            const double chi = chiSquare(counts[k]);
            QVERIFY2(chi < 58.3, qPrintable(QStringLiteral("draw %1: chi-square %2").arg(k + 1).arg(chi)));
        }
    }

    void everyOrderIsEquallyLikelyWhenAllAreDrawn()
    {
        // Four questions in all: each of the 24 orders equally likely.
        // 23 degrees of freedom: 49.7 at probability 0.001.
        const int m = 4, runs = 48000;
        QVector<int> counts(24, 0);
        QVector<int> order{1, 2, 3, 4};
        QList<QVector<int>> orders;
        do
            orders << order;
        while (std::next_permutation(order.begin(), order.end()));
        const UniformDraw draw = seededDraw(7);
        for (int run = 0; run < runs; ++run)
            ++counts[orders.indexOf(drawPositions(m, m, draw))];
        const double chi = chiSquare(counts);
        QVERIFY2(chi < 49.7, qPrintable(QStringLiteral("chi-square %1").arg(chi)));
        QVERIFY(!counts.contains(0));
    }

    void aSeedRepeatsItsDrawAndTheClockDrawsInRange()
    {
        QCOMPARE(drawPositions(800, 20, seededDraw(99)), drawPositions(800, 20, seededDraw(99)));
        QVERIFY(drawPositions(800, 20, seededDraw(99)) != drawPositions(800, 20, seededDraw(100)));
        const UniformDraw clock = clockSeededDraw();
        for (int i = 0; i < 1000; ++i) {
            const int r = clock(3);
            QVERIFY(r >= 1 && r <= 3);
        }
    }
};

QTEST_APPLESS_MAIN(TestDraw)
#include "tst_draw.moc"
