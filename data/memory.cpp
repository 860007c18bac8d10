#include "data/memory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace memory {

namespace {
constexpr double decay = -0.5;
constexpr double factor = 19.0 / 81.0; // 0.9^(1/decay) - 1: recall is 90 % after S days

double clampDifficulty(double d)
{
    return std::clamp(d, 1.0, 10.0);
}

double initialDifficulty(Rating g, const std::array<double, 19> &w)
{
    return w[4] - std::exp(w[5] * (int(g) - 1)) + 1;
}

// The difficulty after a rating: moved by the rating, damped towards 10,
// and drawn back a little towards that of a first Easy.
double nextDifficulty(double d, Rating g, const std::array<double, 19> &w)
{
    const double delta = -w[6] * (int(g) - 3);
    const double damped = d + delta * (10 - d) / 9;
    return clampDifficulty(w[7] * initialDifficulty(Rating::Easy, w) + (1 - w[7]) * damped);
}
} // namespace

double recall(double days, double stability)
{
    if (stability <= 0)
        return 0;
    return std::pow(1 + factor * std::max(0.0, days) / stability, decay);
}

double daysUntilRecall(double stability, double target)
{
    return stability / factor * (std::pow(target, 1 / decay) - 1);
}

State next(const State &s, Rating g, const QDate &day, const std::array<double, 19> &w)
{
    State n;
    n.last = day;
    if (!s.seen()) {
        n.stability = w[int(g) - 1];
        n.difficulty = clampDifficulty(initialDifficulty(g, w));
        return n;
    }
    n.difficulty = nextDifficulty(s.difficulty, g, w);
    const qint64 elapsed = std::max<qint64>(0, s.last.daysTo(day));
    if (elapsed == 0) {
        // The same day: the short-term rule.
        n.stability = s.stability * std::exp(w[17] * (int(g) - 3 + w[18]));
        return n;
    }
    const double r = recall(double(elapsed), s.stability);
    const double d = s.difficulty, st = s.stability;
    if (g == Rating::Again) {
        const double forgot = w[11] * std::pow(d, -w[12]) * (std::pow(st + 1, w[13]) - 1) * std::exp(w[14] * (1 - r));
        n.stability = std::min(forgot, st);
    } else {
        const double hard = g == Rating::Hard ? w[15] : 1.0;
        const double easy = g == Rating::Easy ? w[16] : 1.0;
        n.stability =
            st * (1 + std::exp(w[8]) * (11 - d) * std::pow(st, -w[9]) * (std::exp(w[10] * (1 - r)) - 1) * hard * easy);
    }
    return n;
}

void Question::add(const Answer &a, QList<Check> *checks)
{
    if (!a.day.isValid() || (state.seen() && a.day < state.last))
        return;
    if (!state.seen()) {
        firstDay = a.day;
        firstRight = a.right;
    } else if (checks && state.last.daysTo(a.day) >= 1) {
        checks->append({a.day, double(state.last.daysTo(a.day)), state.stability, a.right});
    }
    state = next(state, a.right ? Rating::Good : Rating::Again, a.day);
}

State replay(const QList<Answer> &answers)
{
    Question q;
    for (const Answer &a : answers)
        q.add(a);
    return q.state;
}

namespace {
double fittedRecall(double days, double stability, const Fit &fit)
{
    if (stability <= 0)
        return 0;
    const double f = std::pow(0.9, -1 / fit.power) - 1; // 90 % after the stability's days
    return std::pow(1 + f * std::max(0.0, days) / (stability * fit.scale), -fit.power);
}
} // namespace

double recallOn(const State &s, const QDate &day, double prior, const Fit &fit)
{
    if (!s.seen())
        return prior;
    return fittedRecall(double(std::max<qint64>(0, s.last.daysTo(day))), s.stability, fit);
}

double daysUntilRecall(double stability, double target, const Fit &fit)
{
    const double f = std::pow(0.9, -1 / fit.power) - 1;
    return stability * fit.scale / f * (std::pow(target, -1 / fit.power) - 1);
}

QList<Check> checksOf(const QList<Answer> &answers)
{
    QList<Check> checks;
    Question q;
    for (const Answer &a : answers)
        q.add(a, &checks);
    return checks;
}

Fit fitForgetting(QList<Check> checks, int minAnswers)
{
    Fit best;
    if (checks.size() < minAnswers)
        return best;
    // The latest ones say how he forgets now, and keep a long log cheap.
    if (checks.size() > maxFitAnswers) {
        std::stable_sort(checks.begin(), checks.end(), [](const Check &a, const Check &b) { return a.day < b.day; });
        checks = checks.mid(checks.size() - maxFitAnswers);
    }
    double bestLoss = std::numeric_limits<double>::infinity();
    for (int j = 1; j <= 10; ++j)
        for (int i = 0; i <= 40; ++i) {
            const Fit fit{0.05 * std::pow(80.0, i / 40.0), 0.1 * j};
            double loss = 0;
            for (const Check &x : std::as_const(checks)) {
                const double p = std::clamp(fittedRecall(x.days, x.stability, fit), 1e-6, 1 - 1e-6);
                loss -= std::log(x.right ? p : 1 - p);
            }
            if (loss < bestLoss)
                bestLoss = loss, best = fit;
        }
    return best;
}

Fit fitForgetting(const QList<QList<Answer>> &histories, int minAnswers)
{
    QList<Check> checks;
    for (const QList<Answer> &answers : histories)
        checks += checksOf(answers);
    return fitForgetting(std::move(checks), minAnswers);
}

double firstAnswerPrior(int firstRight, int firstAnswers)
{
    return double(firstRight + 1) / double(firstAnswers + 2);
}

} // namespace memory
