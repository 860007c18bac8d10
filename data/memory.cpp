#include "data/memory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace memory {

namespace {
double clampDifficulty(double d)
{
    return std::clamp(d, 1.0, 10.0);
}

double clampStability(double s)
{
    // A NaN (never reached from numbers in bounds) falls to the floor too.
    return s >= minStability ? std::min(s, maxStability) : minStability;
}

double initialDifficulty(Rating g, const Weights &w)
{
    return w[4] - std::exp(w[5] * (int(g) - 1)) + 1;
}

// The difficulty after a rating: moved by the rating, damped towards 10,
// and drawn back a little towards that of a first Easy.
double nextDifficulty(double d, Rating g, const Weights &w)
{
    const double delta = -w[6] * (int(g) - 3);
    const double damped = d + delta * (10 - d) / 9;
    return clampDifficulty(w[7] * initialDifficulty(Rating::Easy, w) + (1 - w[7]) * damped);
}

// The curve's factor: recall is 90 % after the (stretched) stability.
double factorOf(double power)
{
    return std::pow(0.9, -1 / power) - 1;
}
} // namespace

bool State::sound() const
{
    return std::isfinite(stability) && std::isfinite(difficulty) && stability >= minStability &&
           stability <= maxStability && difficulty >= 1 && difficulty <= 10;
}

double recall(double days, double stability, const Fit &fit)
{
    if (!(stability > 0))
        return 0;
    return std::pow(1 + factorOf(fit.power) * std::max(0.0, days) / (stability * fit.scale), -fit.power);
}

double daysUntilRecall(double stability, double target, const Fit &fit)
{
    return stability * fit.scale / factorOf(fit.power) * (std::pow(target, -1 / fit.power) - 1);
}

State next(const State &s, Rating g, const QDate &day, const Fit &fit, const Weights &w)
{
    State n;
    n.last = day;
    if (!s.seen()) {
        n.stability = clampStability(w[int(g) - 1]);
        n.difficulty = clampDifficulty(initialDifficulty(g, w));
        return n;
    }
    const double d = clampDifficulty(s.difficulty), st = clampStability(s.stability);
    n.difficulty = nextDifficulty(d, g, w);
    const qint64 elapsed = std::max<qint64>(0, s.last.daysTo(day));
    if (elapsed == 0) {
        // The same day: growth damped the more, the more stable it is, and a
        // right answer never lowers it.
        double grow = std::exp(w[17] * (int(g) - 3 + w[18])) * std::pow(st, -w[19]);
        if (g >= Rating::Good)
            grow = std::max(grow, 1.0);
        n.stability = clampStability(st * grow);
        return n;
    }
    const double r = recall(double(elapsed), st, fit);
    if (g == Rating::Again) {
        const double forgot = w[11] * std::pow(d, -w[12]) * (std::pow(st + 1, w[13]) - 1) * std::exp(w[14] * (1 - r));
        n.stability = clampStability(std::min(forgot, st / std::exp(w[17] * w[18])));
    } else {
        const double hard = g == Rating::Hard ? w[15] : 1.0;
        const double easy = g == Rating::Easy ? w[16] : 1.0;
        n.stability = clampStability(
            st * (1 + std::exp(w[8]) * (11 - d) * std::pow(st, -w[9]) * (std::exp(w[10] * (1 - r)) - 1) * hard * easy));
    }
    return n;
}

void Question::add(const Answer &a, QList<Check> *checks, const Fit &fit)
{
    if (!a.day.isValid() || (state.seen() && a.day < state.last))
        return;
    const bool first = !state.seen();
    if (first) {
        firstDay = a.day;
        firstRight = a.right;
    } else if (checks && state.last.daysTo(a.day) >= 1) {
        checks->append({a.day, double(state.last.daysTo(a.day)), state.stability, a.right, wrong == 0});
    }
    // A first answer comes before the question's right answer was ever
    // shown: a right one is a guess or known before (the prior's part), so
    // it is rated as not recalled; the showing after it starts the memory.
    state = next(state, a.right && !first ? Rating::Good : Rating::Again, a.day, fit);
}

State replay(const QList<Answer> &answers, const Fit &fit)
{
    Question q;
    for (const Answer &a : answers)
        q.add(a, nullptr, fit);
    return q.state;
}

double recallOn(const State &s, const QDate &day, const Fit &fit)
{
    if (!s.seen())
        return 0;
    return recall(double(std::max<qint64>(0, s.last.daysTo(day))), s.stability, fit);
}

Prior Prior::of(int firstRight, int firstAnswers, double guess)
{
    const double share = double(firstRight + 1) / double(firstAnswers + 2);
    return {std::clamp((share - guess) / (1 - guess), 0.0, 1.0)};
}

double chanceOn(const Question &q, const QDate &day, const Prior &prior, double guess, const Fit &fit)
{
    // Known before: a right first answer is sure for him, a guess for the
    // others; a wrong answer says he did not.
    const double k = prior.known;
    double knew = k;
    if (q.state.seen())
        knew = q.wrong == 0 && q.firstRight && k > 0 ? k / (k + (1 - k) * guess) : 0.0;
    const double recalled = 1 - (1 - knew) * (1 - recallOn(q.state, day, fit));
    return guess + (1 - guess) * recalled;
}

QList<Check> checksOf(const QList<Answer> &answers)
{
    QList<Check> checks;
    Question q;
    for (const Answer &a : answers) {
        q.add(a, &checks);
        q.wrong += !a.right;
    }
    return checks;
}

Fit fitForgetting(QList<Check> checks, double guess, double known, int minAnswers)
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
    for (int j = 0; j <= 15; ++j)
        for (int i = 0; i <= 40; ++i) {
            const Fit fit{0.05 * std::pow(320.0, i / 40.0), 0.05 * std::pow(2.0, j / 3.0)};
            double loss = 0;
            for (const Check &x : std::as_const(checks)) {
                const double knew = x.clean && known > 0 ? known / (known + (1 - known) * guess) : 0.0;
                const double recalled = 1 - (1 - knew) * (1 - recall(x.days, x.stability, fit));
                const double p = std::clamp(guess + (1 - guess) * recalled, 1e-6, 1 - 1e-6);
                loss -= std::log(x.right ? p : 1 - p);
            }
            if (loss < bestLoss)
                bestLoss = loss, best = fit;
        }
    return best;
}

Fit fitForgetting(const QList<QList<Answer>> &histories, double guess, double known, int minAnswers)
{
    QList<Check> checks;
    for (const QList<Answer> &answers : histories)
        checks += checksOf(answers);
    return fitForgetting(std::move(checks), guess, known, minAnswers);
}

} // namespace memory
