/*
 * Works out the chance of passing the exam, now and after simulated study, and sorts answer counts
 * into days. outlookOf() gathers a memory state per bank question, then has passProbability() turn
 * the questions' chances into an exam's. It does so once for the central figure and again in each
 * simulated course, whose prior and forgetting rate are drawn at random; figureOf() reduces the
 * results to a range. The simulated days use the review functions for due dates and plans, so the
 * forecast changes when those rules do.
 */
#include "practice/readiness.h"

#include "practice/examrules.h"
#include "practice/review.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <random>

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
        // The extras need a second ticket, and the sum below divides by the tickets less one. One
        // block short of this makes the whole result 0.
        if (tickets.size() < 2)
            return 0.0;
        QVector<double> allRight, oneWrong;
        for (int t : tickets) {
            const QVector<int> ids = exam::blockIds(t, b);
            double all = 1.0, one = 0.0;
            for (int i = 0; i < ids.size(); ++i) {
                // The chance that question i alone is wrong. With chances 0.9 and 0.8, one becomes
                // 0.1 * 0.8 + 0.9 * 0.2 = 0.26 and all 0.72.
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
        // Each ticket's one-error chance is multiplied by the mean all-right chance of the other
        // tickets. With all-right 0.5 and 0.7 and one-error 0.3 and 0.2, this gives (0.3 * 0.7 +
        // 0.2 * 0.5) / 2 = 0.155.
        c[b] = 0.0;
        // The extras come from another ticket, drawn among the rest.
        for (qsizetype t = 0; t < tickets.size(); ++t)
            c[b] += oneWrong[t] * (sumAll - allRight[t]) / double(tickets.size() - 1);
        c[b] /= tickets.size();
    }
    // No block, one block or two blocks with an error exclude each other, so their chances add up.
    // Over four blocks with a = 0.7 and c = 0.2 the parts are 0.2401, 0.2744 and 0.1176, together
    // 0.6321.
    double pass = 1.0;
    for (double v : a)
        pass *= v;
    for (int b = 0; b < exam::blockCount; ++b) {
        double one = c[b];
        for (int o = 0; o < exam::blockCount; ++o)
            if (o != b)
                one *= a[o];
        pass += one;
        // Starting after b counts each pair of blocks once.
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

namespace {
// A share drawn from Beta(a, b).
double betaDraw(std::mt19937 &rng, double a, double b)
{
    // For gamma draws x and y of equal scale, x / (x + y) follows the beta distribution.
    const double x = std::gamma_distribution<double>(a, 1.0)(rng), y = std::gamma_distribution<double>(b, 1.0)(rng);
    return x / (x + y);
}

// The central figure and the 5th and 95th percentiles of the courses'.
Figure figureOf(QVector<double> values, double central)
{
    // Needs at least one value. Ranks are rounded to the nearest: of 40 values, those at index 2
    // and 37 are taken. The range is then widened if the central figure lies outside it.
    std::sort(values.begin(), values.end());
    const double last = double(values.size() - 1);
    const double low = values[qsizetype(std::lround(0.05 * last))], high = values[qsizetype(std::lround(0.95 * last))];
    return {central, std::min(low, central), std::max(high, central)};
}

// One question as it develops within a simulated course. The due date is kept here, to be worked
// out again only after an answer.
struct Course {
    memory::Question q;
    QDate due, lastWrong;
};
} // namespace

double meanGuess(const Learner &l)
{
    double sum = 0;
    for (int id : l.bank)
        sum += l.guess(id);
    return l.bank.isEmpty() ? 0 : sum / double(l.bank.size());
}

Outlook outlookOf(const Learner &l, const QDate &today, const QDate &examDay, int paths)
{
    Outlook o;
    // At least one course, since the gain is divided by the count and figureOf() reads from the
    // list.
    paths = std::max(1, paths);
    const auto memoryOf = [&](int id) {
        // Logged answers come before an assumed verdict; a question with neither starts as a fresh
        // state.
        if (const auto it = l.known->constFind(id); it != l.known->cend())
            return *it;
        return l.assumed ? l.assumed->value(id) : memory::Question();
    };
    // First and last days are enough to tell one day from several: a question answered on a day in
    // between has two different ends.
    QSet<QDate> days;
    for (const memory::Question &q : *l.known) {
        days.insert(q.state.last);
        if (q.firstDay.isValid())
            days.insert(q.firstDay);
    }
    o.enoughData = l.known->size() >= minMet && days.size() >= 2;

    const bool practises = examDay.isValid() && examDay > today;
    const QDate on = practises ? examDay : today;
    const QSet<int> bank(l.bank.begin(), l.bank.end());
    const double guess = meanGuess(l);
    const auto chanceOfAll = [&](const std::function<const memory::Question &(int)> &q, const memory::Prior &prior,
                                 const memory::Fit &fit) {
        return passProbability(bank, [&](int id) { return memory::chanceOn(q(id), on, prior, l.guess(id), fit); });
    };
    QHash<int, qsizetype> at; // a question's place in the bank
    std::vector<memory::Question> start;
    // start runs parallel to the bank, and so does each course; at leads from an ID back to that
    // index.
    for (int id : l.bank)
        at.insert(id, qsizetype(start.size())), start.push_back(memoryOf(id));
    const auto startOf = [&](int id) -> const memory::Question & { return start[size_t(at.value(id))]; };
    const double noMore = chanceOfAll(startOf, memory::Prior::of(l.firstRight, l.firstAnswers, guess), l.fit);

    // What the data leave open: the share known before (his first answers)
    // and how fast he forgets (the fewer checks, the wider).
    std::mt19937 rng(46001);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit;
    // Up to 200 checks, or with the default fit, the spread is 0.6; 800 checks halve it to 0.3.
    const double spread = l.fit == memory::Fit{} ? 0.6 : 0.6 * std::sqrt(200.0 / std::max(200, l.checks));
    QVector<double> stopped, planned;
    for (int p = 0; p < paths; ++p) {
        // With 8 of 10 first answers right this is Beta(9, 3), of mean 0.75; without answers,
        // every share is equally likely.
        const double share = betaDraw(rng, l.firstRight + 1, l.firstAnswers - l.firstRight + 1);
        // Takes the lucky guesses out of the share: 0.7 right at a guess of 0.25 means 0.6 known.
        // A share below the guess becomes 0. The mean guess must be less than 1.
        const memory::Prior prior{std::clamp((share - guess) / (1 - guess), 0.0, 1.0)};
        const memory::Fit fit{l.fit.scale * std::exp(spread * normal(rng)), l.fit.power};
        stopped << chanceOfAll(startOf, prior, fit);
        if (!practises) {
            planned << stopped.last();
            continue;
        }
        // Today's plan each day, each answer right by its chance.
        std::vector<Course> course(start.size());
        for (size_t i = 0; i < course.size(); ++i) {
            Course &c = course[i];
            c.q = start[i];
            c.due = review::dueDate(c.q.state, fit);
            c.lastWrong = QDate::fromString(c.q.lastWrong.left(10), Qt::ISODate);
        }
        // The exam day itself brings no study: an exam in three days gives three simulated days,
        // today included.
        for (QDate d = today; d < on; d = d.addDays(1)) {
            QVector<int> unmet, mistakes;
            QVector<std::pair<QDate, int>> due;
            int metToday = 0;
            for (qsizetype i = 0; i < l.bank.size(); ++i) {
                const int id = l.bank[i];
                const Course &c = course[size_t(i)];
                if (!c.q.state.seen()) {
                    unmet << id;
                    continue;
                }
                // Counted before this day's simulated answers, so questions really met today
                // already use up part of today's quota.
                metToday += c.q.firstDay >= d;
                // Wrong yesterday and not answered since. Such a question may be due as well;
                // composePlan() takes it once.
                if (c.lastWrong == d.addDays(-1) && c.q.state.last < d)
                    mistakes << id;
                if (c.due <= d)
                    due.append({c.due, id});
            }
            std::sort(due.begin(), due.end());
            QVector<int> dueIds;
            for (const auto &[day, id] : due)
                dueIds << id;
            const int load = l.load > 0 ? l.load
                                        : review::defaultLoad(int(unmet.size()), int(l.bank.size() - unmet.size()),
                                                              int(dueIds.size()), d, examDay);
            for (int id : review::composePlan(mistakes, dueIds, unmet, metToday, d, examDay, load)) {
                Course &c = course[size_t(at.value(id))];
                // The chance is read from the state before the answer is added. The due date below
                // must come after it, as it depends on the new state.
                const bool right = unit(rng) < memory::chanceOn(c.q, d, prior, l.guess(id), fit);
                c.q.add({d, right}, nullptr, fit);
                ++c.q.answers;
                if (!right)
                    ++c.q.wrong, c.lastWrong = d;
                c.due = review::dueDate(c.q.state, fit);
            }
        }
        planned << chanceOfAll([&](int id) -> const memory::Question & { return course[size_t(at.value(id))].q; },
                               prior, fit);
    }
    // By the plan: the exact chance with no more study and what the plan
    // adds to it in each course, beside the same course stopped (the
    // courses' own spread would blur a small gain).
    double gain = 0;
    // Without practice both lists are equal, the gain is 0 and the two figures agree.
    for (qsizetype p = 0; p < planned.size(); ++p)
        gain += (planned[p] - stopped[p]) / double(paths);
    o.noMore = figureOf(stopped, noMore);
    o.byPlan = figureOf(planned, std::clamp(noMore + gain, 0.0, 1.0));
    return o;
}

QVector<Day> lastDays(const QList<Day> &counted, const QDate &today, int days)
{
    QVector<Day> result(days);
    const QDate first = today.addDays(-(days - 1));
    for (int i = 0; i < days; ++i)
        result[i].date = first.addDays(i);
    for (const Day &d : counted) {
        // An undated entry gets -1 and is dropped like one outside the range. Entries of the same
        // day add up.
        const qint64 i = d.date.isValid() ? first.daysTo(d.date) : -1;
        if (i < 0 || i >= days)
            continue;
        result[i].right += d.right;
        result[i].wrong += d.wrong;
    }
    return result;
}

} // namespace readiness
