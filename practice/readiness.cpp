#include "practice/readiness.h"

#include "practice/examrules.h"

#include <QHash>
#include <algorithm>

namespace readiness {

double passProbability(const QSet<int> &bank, const std::function<double(int id)> &chanceOf)
{
    // Each question's chance asked once: a block's sums take each many times.
    QHash<int, double> known;
    known.reserve(bank.size());
    const auto chance = [&](int id) {
        const auto it = known.constFind(id);
        return it != known.constEnd() ? *it : *known.insert(id, chanceOf(id));
    };
    // Blocks are drawn independently, so each block reduces to two figures:
    // a = P(no error in it), c = P(one error in it and its extras all right).
    double a[exam::blockCount], c[exam::blockCount];
    for (int b = 0; b < exam::blockCount; ++b) {
        const QVector<int> tickets = exam::ticketsWithBlock(bank, b);
        if (tickets.size() < 2)
            return 0.0;
        QVector<double> allRight, oneWrong;
        for (int t : tickets) {
            const QVector<int> ids = exam::blockIds(t, b);
            double all = 1.0, one = 0.0;
            for (int i = 0; i < ids.size(); ++i) {
                double rest = 1.0;
                for (int j = 0; j < ids.size(); ++j)
                    rest *= j == i ? 1.0 - chance(ids[j]) : chance(ids[j]);
                one += rest;
                all *= chance(ids[i]);
            }
            allRight << all;
            oneWrong << one;
        }
        double sumAll = 0.0;
        for (double v : allRight)
            sumAll += v;
        a[b] = sumAll / tickets.size();
        c[b] = 0.0;
        // The extras come from another ticket, drawn among the rest.
        for (qsizetype t = 0; t < tickets.size(); ++t)
            c[b] += oneWrong[t] * (sumAll - allRight[t]) / double(tickets.size() - 1);
        c[b] /= tickets.size();
    }
    double pass = 1.0;
    for (double v : a)
        pass *= v;
    for (int b = 0; b < exam::blockCount; ++b) {
        double one = c[b];
        for (int o = 0; o < exam::blockCount; ++o)
            if (o != b)
                one *= a[o];
        pass += one;
        for (int b2 = b + 1; b2 < exam::blockCount; ++b2) {
            double two = c[b] * c[b2];
            for (int o = 0; o < exam::blockCount; ++o)
                if (o != b && o != b2)
                    two *= a[o];
            pass += two;
        }
    }
    return pass;
}

QVector<Day> lastDays(const QList<Day> &counted, const QDate &today, int days)
{
    QVector<Day> result(days);
    const QDate first = today.addDays(-(days - 1));
    for (int i = 0; i < days; ++i)
        result[i].date = first.addDays(i);
    for (const Day &d : counted) {
        const qint64 i = d.date.isValid() ? first.daysTo(d.date) : -1;
        if (i < 0 || i >= days)
            continue;
        result[i].right += d.right;
        result[i].wrong += d.wrong;
    }
    return result;
}

} // namespace readiness
