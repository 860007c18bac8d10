// How far the chance of passing can be trusted: simulated learners whose
// true memory follows a forgetting curve of another family than the model's
// train in the program's own modes, then sit simulated exams under the
// exam's rules. Printed as a table (docs/benchmarks.md shows one run):
// predicted chances in bins of ten points against the share that passed,
// the Brier score of the figure beside that of the rule it replaced, and the
// true recall of the questions the review took when they fell due.
//
//     ruvex-calibration [--learners N] [--seed S]

#include "practice/draw.h"
#include "practice/examrules.h"
#include "data/memory.h"
#include "practice/readiness.h"
#include "practice/review.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

// The truth: per question a strength h (days) and recall (1 + t/h)^-0.4, a
// power law flatter than the model's; a guess before the first answer. A
// right answer strengthens most when recall had fallen; a wrong one (the
// right answer then shown) weakens. Each learner learns at a rate of his own,
// each question has a difficulty of its own.
struct Truth {
    double strength = 0; // 0: never met
    double last = 0;     // day of the last answer
};

constexpr double exponent = 0.4;

double trueRecall(const Truth &t, double day, double guess)
{
    if (t.strength <= 0)
        return guess;
    return std::pow(1 + std::max(0.0, day - t.last) / t.strength, -exponent);
}

void learn(Truth &t, double day, bool right, double rate, double difficulty)
{
    const double p = trueRecall(t, day, 0);
    if (t.strength <= 0)
        t.strength = 2 * rate * (1.6 - difficulty);
    else if (right)
        t.strength *= 1.3 + 6 * rate * (1 - p) * (1.3 - difficulty);
    else
        t.strength = std::max(0.5, t.strength * 0.5);
    t.last = day;
}

// The chance of each answer under the rule the figure replaced: (right + 1) /
// (n + 2) over at most the last three answers, one half for a question never met.
double formerRule(const QList<review::Answer> &answers)
{
    if (answers.isEmpty())
        return 0.5;
    int n = 0, right = 0;
    for (qsizetype i = std::max<qsizetype>(0, answers.size() - 3); i < answers.size(); ++i, ++n)
        right += !answers[i].wrong;
    return double(right + 1) / double(n + 2);
}

struct Outcome {
    double predicted = 0, unfitted = 0, former = 0;
    bool passed = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int learners = 1500;
    unsigned seed = 2027;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--learners"))
            learners = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
    }
    std::mt19937 rng(seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const UniformDraw draw = [&](int m) { return std::uniform_int_distribution<int>(1, m)(rng); };

    QSet<int> bank;
    QVector<int> ids;
    for (int id = 1; id <= bank::kQuestions; ++id)
        bank.insert(id), ids << id;
    std::array<double, bank::kQuestions + 1> difficulty{}, guess{};
    for (int id = 1; id <= bank::kQuestions; ++id) {
        difficulty[id] = uniform(0, 1);
        guess[id] = 0.3 + 0.55 * (1 - difficulty[id]);
    }

    const QDate start(2027, 1, 1);
    QList<Outcome> outcomes;
    double dueRecallSum = 0;
    qint64 dueAnswers = 0;
    for (int l = 0; l < learners; ++l) {
        const double rate = uniform(0.5, 1.5);
        const int days = std::uniform_int_distribution<int>(30, 90)(rng);
        const int budget = std::uniform_int_distribution<int>(10, 160)(rng);
        const double skip = uniform(0, 0.4);
        const bool followsThePlan = uniform(0, 1) < 0.7; // the rest practise at random
        const QDate examDay = start.addDays(days);
        std::array<Truth, bank::kQuestions + 1> truth{};
        QMap<int, QList<review::Answer>> log;
        QHash<int, memory::State> states;
        int firstAnswers = 0, firstRight = 0;
        memory::Fit fit; // the learner's own, fitted again each week as the program would
        for (int d = 0; d < days; ++d) {
            if (d % 7 == 0)
                fit = review::fitOf(log);
            if (uniform(0, 1) < skip)
                continue;
            const QDate today = start.addDays(d);
            QVector<int> round;
            int due = 0;
            if (followsThePlan) {
                const review::Known known = review::knownOf(log);
                const QVector<int> plan =
                    review::planForToday(known, ids, today, examDay, fit).value_or(QVector<int>());
                due = int(review::dueQuestions(known, today, INT_MAX, fit).size());
                round = plan.mid(0, budget);
            } else {
                for (int k : drawPositions(bank::kQuestions, budget, draw))
                    round << k;
            }
            for (qsizetype k = 0; k < round.size(); ++k) {
                const int id = round[k];
                const double when = d + 0.3 + 0.4 * double(k) / double(round.size()); // within the day
                const double p = trueRecall(truth[id], when, guess[id]);
                if (k < due) {
                    dueRecallSum += p;
                    ++dueAnswers;
                }
                const bool right = uniform(0, 1) < p;
                if (!log.contains(id)) {
                    ++firstAnswers;
                    firstRight += right;
                }
                learn(truth[id], when, right, rate, difficulty[id]);
                log[id].append({QDateTime(today, QTime(12, 0), Qt::UTC), !right});
                states[id] =
                    memory::next(states.value(id), right ? memory::Rating::Good : memory::Rating::Again, today);
            }
        }
        // The figure as the statistics window works it out for the exam day.
        Outcome o;
        const double prior = memory::firstAnswerPrior(firstRight, firstAnswers);
        QList<QList<memory::Answer>> histories;
        for (auto it = log.cbegin(); it != log.cend(); ++it) {
            QList<memory::Answer> answers;
            for (const review::Answer &a : it.value())
                answers.append({a.when.date(), !a.wrong});
            histories << answers;
        }
        const memory::Fit final = memory::fitForgetting(histories);
        o.predicted = readiness::passProbability(
            bank, [&](int q) { return memory::recallOn(states.value(q), examDay, prior, final); });
        o.unfitted =
            readiness::passProbability(bank, [&](int q) { return memory::recallOn(states.value(q), examDay, prior); });
        o.former = readiness::passProbability(bank, [&](int q) { return formerRule(log.value(q)); });
        // The exam itself, by its rules, each answer right with the true recall.
        const double at = days + 0.5;
        std::array<int, exam::blockCount> tickets{};
        const QVector<int> main = exam::drawMain(bank, draw, tickets);
        std::array<int, exam::blockCount> errors{};
        for (int q : main)
            errors[exam::blockOf(q)] += uniform(0, 1) >= trueRecall(truth[q], at, guess[q]);
        exam::Decision verdict = exam::afterMain(errors);
        if (verdict.verdict == exam::Verdict::Extra) {
            int extraErrors = 0;
            for (int b : verdict.extraBlocks)
                for (int q : exam::drawExtra(bank, b, tickets[b], draw))
                    extraErrors += uniform(0, 1) >= trueRecall(truth[q], at, guess[q]);
            verdict = exam::afterExtra(extraErrors);
        }
        o.passed = verdict.verdict == exam::Verdict::Passed;
        outcomes << o;
    }

    QTextStream out(stdout);
    out << "Calibration: " << learners << " simulated learners, seed " << seed << "\n\n";
    out << "| predicted | learners | mean predicted | passed | within 8 points |\n|---|---|---|---|---|\n";
    bool allWithin = true;
    for (int bin = 0; bin < 10; ++bin) {
        int n = 0, passed = 0;
        double sum = 0;
        for (const Outcome &o : std::as_const(outcomes))
            if (std::min(9, int(o.predicted * 10)) == bin)
                ++n, sum += o.predicted, passed += o.passed;
        if (n == 0)
            continue;
        const double mean = 100 * sum / n, share = 100.0 * passed / n;
        const bool counted = n >= 50;
        const bool within = std::abs(mean - share) <= 8;
        allWithin = allWithin && (!counted || within);
        out << "| " << bin * 10 << "–" << bin * 10 + 10 << " % | " << n << " | " << QString::number(mean, 'f', 1)
            << " % | " << QString::number(share, 'f', 1) << " % | "
            << (counted ? (within ? "yes" : "NO") : "(under 50)") << " |\n";
    }
    double brier = 0, unfittedBrier = 0, formerBrier = 0;
    for (const Outcome &o : std::as_const(outcomes)) {
        brier += std::pow(o.predicted - o.passed, 2);
        unfittedBrier += std::pow(o.unfitted - o.passed, 2);
        formerBrier += std::pow(o.former - o.passed, 2);
    }
    out << "\nBrier score: " << QString::number(brier / outcomes.size(), 'f', 4)
        << " (the published defaults alone: " << QString::number(unfittedBrier / outcomes.size(), 'f', 4)
        << "; the rule it replaced: " << QString::number(formerBrier / outcomes.size(), 'f', 4) << ")\n";
    out << "True recall of the questions the review took when due: "
        << QString::number(dueAnswers ? 100 * dueRecallSum / double(dueAnswers) : 0, 'f', 1) << " % (target "
        << QString::number(100 * review::targetRecall, 'f', 0) << " %, " << dueAnswers << " answers)\n";
    out << "Every bin of 50 or more within 8 points: " << (allWithin ? "yes" : "no") << "\n";
    return 0;
}
