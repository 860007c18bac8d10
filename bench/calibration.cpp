// How far the chance of passing can be trusted: simulated learners whose
// true memory is of another family than the model's, who train in their own
// ways, are shown the two figures some days before the exam, and then either
// stop or follow the plan up to the exam. Printed per family and horizon
// (docs/benchmarks.md shows one run): predicted chances in bins of ten
// points against the share that passed, the Brier score beside that of
// always quoting the share that passed, and how far each learner's figure
// lies from his true chance (worked out exactly from his true memory).
//
//     ruvex-calibration [--learners N] [--seed S] [--threads T]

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
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

// Ids run from 1 to bankSize, so arrays looked up by id hold bankSize + 1 entries and leave slot 0
// idle. With 20 questions a ticket it gives 40 tickets.
constexpr int bankSize = 800;

// Three families of true memory, none the model's: a power law flatter than
// its curve, activation with decay as ACT-R has it (each presentation
// decaying the faster, the more active the memory was then), and two
// exponentials (a short trace and a long one).
enum class Family { Power, Activation, TwoExponential };
// Looked up by the value of Family, so the order here must follow the enum.
const char *const familyNames[] = {"power law (1 + t/h)^-0.4", "ACT-R activation", "two exponentials"};

// How the learner trains before he is shown the figures.
enum class Habit { Plan, Tickets, Cramming, Few, Random };
// Looked up by the value of Habit, in the enum's order.
const char *const habitNames[] = {"plan", "tickets", "same-day repeats", "few answers", "random"};

// One learner's true memory of one question. The fields of all three families lie side by side,
// and just those of the person's own family are filled. A negative last means never shown yet,
// which recallOf and learn both test.
struct Truth {
    bool known = false; // knew it before, for good (slips aside)
    // power law
    double strength = 0, last = -1;
    // activation: the presentations and their decays
    std::vector<std::pair<double, double>> shown;
    // two exponentials
    double shortTime = 0, longTime = 0, share = 0;
};

// Drawn once in simulate and constant from then on; what changes with training is in Truth.
struct Person {
    Family family;
    double rate;  // how fast he learns, 0.5–1.5
    double decay; // activation's base decay
};

// The chance of recall at `day` (days, fractional), guess and slips aside.
double recallOf(const Truth &t, const Person &p, double day)
{
    // Until the first learn() the strengths and times are still zero, so there is no curve to work
    // out.
    if (t.last < 0)
        return 0;
    switch (p.family) {
    case Family::Power:
        // Right after an answer this is 1. With a strength of 6 and six days gone it is 2^-0.4,
        // about 0.76.
        return std::pow(1 + std::max(0.0, day - t.last) / t.strength, -0.4);
    case Family::Activation: {
        double sum = 0;
        // An age below 0.01 day is lifted to 0.01, because an age of zero to a negative power
        // would be infinite.
        for (const auto &[at, d] : t.shown)
            sum += std::pow(std::max(0.01, day - at), -d);
        const double m = std::log(sum);
        // An activation of -0.7 gives a recall of one half, and 0.3 sets how steeply it changes
        // around that. A single presentation one day old has sum 1 and m = 0 whatever its decay,
        // hence a recall of 0.91.
        return 1 / (1 + std::exp((-0.7 - m) / 0.3));
    }
    case Family::TwoExponential: {
        const double t0 = std::max(0.0, day - t.last);
        // A weighted mix of the two traces, 1 at the moment of the answer. A day after the first
        // answer at rate 1 it is 0.3 * e^(-1/0.3) + 0.7 * e^(-1/15), about 0.67: nearly all of it
        // comes from the long trace.
        return t.share * std::exp(-t0 / t.shortTime) + (1 - t.share) * std::exp(-t0 / t.longTime);
    }
    }
    return 0;
}

// The chance of a right answer rather than of recall: what is not recalled may still be guessed.
// With guess 0.25 and recall 0.6 it is 0.25 + 0.75 * 0.6 = 0.70. A question known before ignores
// the curves and keeps 2 % for slips.
double trueChance(const Truth &t, const Person &p, double day, double guess)
{
    if (t.known)
        return 0.98;
    return guess + (1 - guess) * recallOf(t, p, day);
}

// Moves the true memory on by one answer. The answer itself must be drawn from trueChance before
// this call, since the call changes what that chance rests on.
void learn(Truth &t, const Person &p, double day, bool right)
{
    // Recall as it stood just before this answer. The gains below grow with 1 - r, so a repeat
    // while the memory is fresh adds little and a right answer after a long gap adds much.
    const double r = recallOf(t, p, day);
    switch (p.family) {
    // At rate 1 the strength starts at 6 days, whether the first answer was right or wrong. A
    // right answer at recall 0.8 multiplies it by 1.3 + 15 * 0.2 = 4.3, to 25.8 days; a wrong one
    // cuts it to 30 %, but not below half a day.
    case Family::Power:
        // 90 % recall lasts 0.3 h.
        if (t.last < 0)
            t.strength = 6 * p.rate;
        else if (right)
            t.strength *= 1.3 + 15 * p.rate * (1 - r);
        else
            t.strength = std::max(0.5, t.strength * 0.3);
        break;
    case Family::Activation: {
        // The more active at the presentation, the faster it decays.
        double m = -10;
        // Without earlier presentations m stays at -10, and exp(-10) adds next to nothing: the
        // first decay is in effect the person's base decay.
        if (!t.shown.empty()) {
            double sum = 0;
            for (const auto &[at, d] : t.shown)
                sum += std::pow(std::max(0.01, day - at), -d);
            m = std::log(sum);
        }
        // exp(m) is the sum from above again. At rate 1 and base decay 0.2, one earlier
        // presentation a day old gives 0.25 * 1 + 0.2 = 0.45; a faster learner divides the first
        // part and so forgets more slowly.
        t.shown.push_back({day, 0.25 * std::exp(m) / p.rate + p.decay});
        // The latest 30 presentations count. The limit bounds the sum that each call of recallOf
        // works out, and the oldest goes first.
        if (t.shown.size() > 30)
            t.shown.erase(t.shown.begin());
        break;
    }
    case Family::TwoExponential:
        // The first answer and any miss put the short trace back to its full share of 0.3. A miss
        // also cuts the long time to 30 %, with two days as the least.
        if (t.last < 0 || !right) {
            t.shortTime = 0.3, t.share = 0.3;
            t.longTime = t.last < 0 ? 15 * p.rate : std::max(2.0, t.longTime * 0.3);
        } else {
            // At rate 1 and recall 0.67 a right answer stretches the long time by 1.3 + 10 * 0.33
            // = 4.6, from 15 days to 69. The short trace's share halves each time: 0.3, 0.15,
            // 0.075.
            t.longTime *= 1.3 + 10 * p.rate * (1 - r);
            t.share *= 0.5;
        }
        break;
    }
    // Set last of all: recallOf and the tests for a first answer above need the earlier value.
    t.last = day;
}

// The program's view of one learner: each question's memory, his first
// answers, his checks and fit, made again every week as a reading would.
struct Program {
    // Keyed by question id; an entry appears with the first answer to the question.
    review::Known known;
    // Handed to Question::add with each answer and read back by refit.
    QList<memory::Check> checks;
    memory::Fit fit;
    // Counted over questions, not answers: each question adds its very first answer here, and the
    // prior is made from the two numbers.
    int firstRight = 0, firstAnswers = 0;
    // Gives the new fit back without storing it, so that the caller decides on which days the
    // program's fit changes.
    memory::Fit refit(double guess) const
    {
        return memory::fitForgetting(checks, guess, memory::Prior::of(firstRight, firstAnswers, guess).known);
    }
    void answer(int id, const QDate &day, bool right)
    {
        memory::Question &q = known[id];
        // Asked before add() below, which records the answer; afterwards the first answer could no
        // longer be told from a repeat.
        if (!q.state.seen()) {
            ++firstAnswers;
            firstRight += right;
        }
        q.add({day, right}, &checks, fit);
        // Counts the first answer too, so the number of checks is one less per question, as
        // simulate works it out for the figures.
        ++q.answers;
        if (!right)
            ++q.wrong, q.lastWrong = day.toString(Qt::ISODate) + QStringLiteral("T12:00:00");
    }
};

// All that one simulated learner leaves behind: the figures he was shown, the true chances beside
// them, and sums over the plan's reviews. A worker fills it in simulate, and main reads it when
// the workers have ended.
struct Result {
    Family family;
    int horizon = 0;
    Habit habit;
    bool enough = false;
    readiness::Outlook shown;
    // Chances from 0 to 1; the two flags below are one draw from each.
    double trueByPlan = 0, trueNoMore = 0;
    bool passedByPlan = false, passedNoMore = false;
    // No daily load was set for him (load 0); the review table is split by this.
    bool defaultLoad = false;
    // The due questions the plan took, by kind (on their day and due a day
    // or more after the answer before, on their day a day after it, late):
    // the true recall, the model's and the days late, summed.
    struct Recall {
        double truth = 0, model = 0, late = 0;
        qint64 answers = 0;
        Recall &operator+=(const Recall &o)
        {
            truth += o.truth, model += o.model, late += o.late, answers += o.answers;
            return *this;
        }
    };
    std::array<Recall, 3> due;
    std::array<Recall, 3> dueBefore; // ... of those taken before the figures were shown (the plan's habit)
    double modelAfter = 0;           // the model's own chance on the exam day after the plan
    struct Gap {
        double model = 0, truth = 0;
        double modelRecall = 0, trueRecall = 0; // recall alone, the guess and what he knew aside
        int questions = 0;
    };
    // ... of a question met: never wrong and known before, never wrong and
    // not, wrong once or more; summed
    std::array<Gap, 3> afterByQuestion;
};
// In the order of the kind that planDay works out: 0, 1, 2.
const char *const dueKinds[] = {"on the day, due 2+ days after the answer before", "on the day, due the next day",
                                "late"};

// The same ids as the list in simulate, as the set that passProbability is given.
QSet<int> wholeBank()
{
    QSet<int> bank;
    for (int id = 1; id <= bankSize; ++id)
        bank.insert(id);
    return bank;
}

// One learner from his first day to the exam. What he is follows from index and the seed alone, so
// neither the number of threads nor the order in which they finish changes a figure.
Result simulate(int index, unsigned seed, const std::array<double, bankSize + 1> &guess)
{
    // Each learner has a generator of his own. A draw added, dropped or moved below shifts the
    // later ones, and the same seed then prints other tables.
    std::mt19937 rng(seed + 7919u * unsigned(index));
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const UniformDraw draw = [&](int m) { return std::uniform_int_distribution<int>(1, m)(rng); };
    Result res;
    // The index picks family, horizon and habit like the digits of a number. Index 14 gives family
    // 2, horizon 14 (14 / 3 = 4, 4 % 3 = 1) and habit 1, the tickets; any 45 indices in a row hold
    // each combination once.
    res.family = Family(index % 3);
    res.horizon = std::array{1, 14, 28}[(index / 3) % 3];
    res.habit = Habit((index / 9) % 5);
    const Person person{res.family, uniform(0.5, 1.5), uniform(0.12, 0.25)};
    const double knownShare = uniform(0.05, 0.6);
    const int days = std::uniform_int_distribution<int>(35, 90)(rng);
    // Half the learners keep load 0, the default; the others set 30 to 120. The same load goes to
    // the daily plan and to the figures shown.
    const int load = uniform(0, 1) < 0.5 ? 0 : std::uniform_int_distribution<int>(30, 120)(rng);
    // The chance of leaving out a day while he trains in his own way. After the figures are shown
    // the plan is followed without gaps.
    const double skip = uniform(0, 0.3);
    res.defaultLoad = load == 0;
    const QDate start(2027, 1, 1);
    const QDate examDay = start.addDays(days);
    // With at least 35 days to the exam and a horizon of 28 at most, a week or more of training
    // always comes first. For 60 days and horizon 14 the figures are shown on day 46.
    const QDate shownOn = examDay.addDays(-res.horizon);
    QVector<int> ids;
    // The fit and the prior cover all questions at once, so they take the bank's mean guess;
    // single chances use the question's own.
    double meanGuess = 0;
    for (int id = 1; id <= bankSize; ++id)
        ids << id, meanGuess += guess[id] / bankSize;

    std::array<Truth, bankSize + 1> truth{};
    for (int id = 1; id <= bankSize; ++id)
        truth[id].known = uniform(0, 1) < knownShare;
    Program program;
    // One answer on both sides: drawn from the true memory, then learnt there and noted by the
    // program. The memory and the program are parameters because the same code later works on the
    // copies that follow the plan. The truth takes the fractional time, the program the date.
    const auto answerAt = [&](std::array<Truth, bankSize + 1> &t, Program &prog, int id, const QDate &day,
                              double when) {
        const bool right = uniform(0, 1) < trueChance(t[id], person, when, guess[id]);
        learn(t[id], person, when, right);
        prog.answer(id, day, right);
    };
    // One day of the plan; the true recall of the due ones taken.
    const auto planDay = [&](std::array<Truth, bankSize + 1> &t, Program &prog, const QDate &day, int d, bool before) {
        // Taken in full, without a limit, before the day's first answer, because the answers move
        // the due dates.
        const QVector<int> due = review::dueQuestions(prog.known, day, INT_MAX, prog.fit);
        const QSet<int> dueSet(due.begin(), due.end());
        // A day without a plan counts as an empty one.
        const QVector<int> plan =
            review::planForToday(prog.known, ids, day, examDay, prog.fit, load).value_or(QVector<int>());
        for (qsizetype k = 0; k < plan.size(); ++k) {
            // Spreads the answers over the day from 0.3 on: four questions fall at 0.3, 0.4, 0.5
            // and 0.6.
            const double when = d + 0.3 + 0.4 * double(k) / double(plan.size());
            // What he knew before is left out, since his chance there does not come from the
            // recall curve.
            if (dueSet.contains(plan[k]) && !t[plan[k]].known) {
                // A copy of the state before the answer; the due date, the interval and both
                // recalls must describe the memory as the question found it.
                const memory::State st = prog.known.value(plan[k]).state;
                const qint64 late = review::dueDate(st, prog.fit).daysTo(day);
                // Lateness goes first: a question due three days ago is kind 2 whatever its
                // interval. One due today is kind 1 after an interval of a day and kind 0 after a
                // longer one.
                const int kind = late > 0 ? 2 : review::intervalDays(st, prog.fit) <= 1 ? 1 : 0;
                const Result::Recall one{recallOf(t[plan[k]], person, when), memory::recallOn(st, day, prog.fit),
                                         double(late), 1};
                res.due[kind] += one;
                if (before)
                    res.dueBefore[kind] += one;
            }
            answerAt(t, prog, plan[k], day, when);
        }
    };

    // Training in his own way up to the day he is shown the figures.
    const int firstDays = int(start.daysTo(shownOn));
    // Drawn for every learner, though only the habit of few answers reads it.
    const int fewDays = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int d = 0; d < firstDays; ++d) {
        const QDate today = start.addDays(d);
        // Weekly, and ahead of the test for a skipped day, so that a day off does not put the
        // refit off.
        if (d % 7 == 0)
            program.fit = program.refit(meanGuess);
        if (res.habit == Habit::Few && d >= fewDays)
            break;
        if (uniform(0, 1) < skip)
            continue;
        QVector<int> round;
        switch (res.habit) {
        // planDay gives its answers itself, so the day ends here without the common round below.
        case Habit::Plan:
            planDay(truth, program, today, d, true);
            continue;
        case Habit::Tickets:
            for (int n = std::uniform_int_distribution<int>(1, 4)(rng); n > 0; --n) {
                const int ticket = draw(bankSize / 20);
                // Ticket 3 covers the ids 41 to 60. The tickets are drawn independently, so one
                // may come up twice in a day.
                for (int p = 1; p <= 20; ++p)
                    round << (ticket - 1) * 20 + p;
            }
            break;
        case Habit::Cramming: {
            const QVector<int> some = drawPositions(bankSize, std::uniform_int_distribution<int>(20, 40)(rng), draw);
            // The same questions again in the same order, two to four times within the day.
            for (int times = std::uniform_int_distribution<int>(2, 4)(rng); times > 0; --times)
                round += some;
            break;
        }
        case Habit::Few:
            round = drawPositions(bankSize, std::uniform_int_distribution<int>(10, 40)(rng), draw);
            break;
        case Habit::Random:
            round = drawPositions(bankSize, std::uniform_int_distribution<int>(10, 160)(rng), draw);
            break;
        }
        for (qsizetype k = 0; k < round.size(); ++k)
            answerAt(truth, program, round[k], today, d + 0.3 + 0.4 * double(k) / double(round.size()));
    }
    // Brings the fit up to the day of showing. Without it the fit could be most of a week old, or
    // that of the first day for a learner who soon stopped.
    program.fit = program.refit(meanGuess);

    // The figures as the statistics window shows them that day.
    readiness::Learner l;
    l.bank = ids;
    // Only a pointer: program must stay alive and unchanged until outlookOf has returned.
    l.known = &program.known;
    l.guess = [&](int id) { return guess[id]; };
    l.firstRight = program.firstRight;
    l.firstAnswers = program.firstAnswers;
    // Answers after the first one to each question: five answers make four checks.
    for (const memory::Question &q : std::as_const(program.known))
        l.checks += std::max(0, q.answers - 1);
    l.fit = program.fit;
    l.load = load;
    res.shown = readiness::outlookOf(l, shownOn, examDay);
    res.enough = res.shown.enoughData;

    // The truth on the exam day: stopped, or the plan followed every day.
    const QSet<int> bank = wholeBank();
    // The exam is taken in the middle of its day.
    const double at = days + 0.5;
    // Nothing is answered after the day of showing, so each memory just decays until the exam. The
    // chances go straight into the pass probability; no exam is played out.
    res.trueNoMore =
        readiness::passProbability(bank, [&](int q) { return trueChance(truth[q], person, at, guess[q]); });
    // Copies, so that the answers given under the plan leave the memory and the program of the day
    // of showing as they were.
    std::array<Truth, bankSize + 1> followed = truth;
    Program following = program;
    // From the day of showing up to the day before the exam: for 60 days and horizon 14, the days
    // 46 to 59. The weeks of the refit are still counted from the first day.
    for (int d = firstDays; d < days; ++d) {
        if (d % 7 == 0)
            following.fit = following.refit(meanGuess);
        planDay(followed, following, start.addDays(d), d, false);
    }
    res.trueByPlan =
        readiness::passProbability(bank, [&](int q) { return trueChance(followed[q], person, at, guess[q]); });
    const memory::Prior prior = memory::Prior::of(following.firstRight, following.firstAnswers, meanGuess);
    // The model judged on where the plan really led, so the error of forecasting the days in
    // between has no part in it.
    res.modelAfter = readiness::passProbability(bank, [&](int q) {
        return memory::chanceOn(following.known.value(q), examDay, prior, guess[q], following.fit);
    });
    // Per question, met ones: never answered wrong, or wrong once or more.
    for (int q = 1; q <= bankSize; ++q) {
        const memory::Question &mq = following.known.value(q);
        if (mq.state.seen()) {
            // A wrong answer decides first, so a question known before that slipped once is
            // counted under 2.
            Result::Gap &g = res.afterByQuestion[mq.wrong > 0 ? 2 : followed[q].known ? 0 : 1];
            g.model += memory::chanceOn(mq, examDay, prior, guess[q], following.fit);
            g.truth += trueChance(followed[q], person, at, guess[q]);
            g.modelRecall += memory::recallOn(mq.state, examDay, following.fit);
            // For questions known before this still follows the family's curve, although
            // trueChance above sets that curve aside; the two sums therefore differ most in group
            // 0.
            g.trueRecall += recallOf(followed[q], person, at);
            ++g.questions;
        }
    }
    // The outcome is drawn from the true chance, which gives the bins and the Brier score a pass
    // or a fail to be held against.
    res.passedNoMore = uniform(0, 1) < res.trueNoMore;
    res.passedByPlan = uniform(0, 1) < res.trueByPlan;
    return res;
}

struct Scored {
    double predicted, truth;
    bool passed;
};

// One figure's table, Brier score and per-learner error.
void report(QTextStream &out, const QString &title, const QList<Scored> &all, bool *goalsMet)
{
    // An empty group prints nothing and leaves *goalsMet alone.
    if (all.isEmpty())
        return;
    out << "\n" << title << " — " << all.size() << " learners\n\n";
    out << "| predicted | learners | mean predicted | passed | within 8 points |\n|---|---|---|---|---|\n";
    bool within = true;
    for (int bin = 0; bin < 10; ++bin) {
        int n = 0, passed = 0;
        double sum = 0;
        // A chance of 0.37 goes to bin 3. Exactly 1.0 would give 10, so it is held in the last
        // bin.
        for (const Scored &s : all)
            if (std::min(9, int(s.predicted * 10)) == bin)
                ++n, sum += s.predicted, passed += s.passed;
        if (n == 0)
            continue;
        const double mean = 100 * sum / n, share = 100.0 * passed / n;
        // A bin under 50 learners is printed but not judged, as its share swings too much by
        // chance. With 60 learners, a mean of 84 % and 75 % passed is 9 points off and fails the
        // goal.
        const bool counted = n >= 50, near = std::abs(mean - share) <= 8;
        within = within && (!counted || near);
        out << "| " << bin * 10 << "–" << bin * 10 + 10 << " % | " << n << " | " << QString::number(mean, 'f', 1)
            << " % | " << QString::number(share, 'f', 1) << " % | " << (counted ? (near ? "yes" : "NO") : "(under 50)")
            << " |\n";
    }
    double brier = 0, base = 0, error = 0, bias = 0, passRate = 0;
    int far = 0;
    for (const Scored &s : all)
        passRate += s.passed;
    passRate /= all.size();
    for (const Scored &s : all) {
        // passed counts as 1 or 0: a chance of 0.8 costs 0.04 when he passed and 0.64 when he did
        // not.
        brier += std::pow(s.predicted - s.passed, 2);
        base += std::pow(passRate - s.passed, 2);
        error += std::abs(s.predicted - s.truth);
        // Keeps the sign: above zero the figures promise too much.
        bias += s.predicted - s.truth;
        far += std::abs(s.predicted - s.truth) > 0.10;
    }
    // In points of a hundred. With the bins it decides the goal, and *goalsMet can only go from
    // true to false, so one failed table settles the last line of the output.
    const double meanError = 100 * error / all.size();
    out << "\nBrier score " << QString::number(brier / all.size(), 'f', 4) << " (always "
        << QString::number(100 * passRate, 'f', 1) << " %: " << QString::number(base / all.size(), 'f', 4)
        << "); mean error against the true chance " << QString::number(meanError, 'f', 1) << " points ("
        << (bias >= 0 ? "+" : "") << QString::number(100 * bias / all.size(), 'f', 1)
        << " on average; goal 4: " << (meanError <= 4 ? "met" : "NOT met") << "), more than 10 points off for "
        << QString::number(100.0 * far / all.size(), 'f', 0)
        << " %; every bin of 50+ within 8 points: " << (within ? "yes" : "NO") << "\n";
    *goalsMet = *goalsMet && within && meanError <= 4;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // 45 combinations of family, horizon and habit, 30 learners each.
    int learners = 1350;
    unsigned seed = 2027;
    // hardware_concurrency may answer 0 when it does not know, hence at least one thread.
    int threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const QStringList args = app.arguments();
    // A flag in last place has no value and is passed over. A value that is no number reads as 0,
    // which the lower bounds turn into one learner or one thread.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--learners"))
            learners = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--threads"))
            threads = std::max(1, args[i + 1].toInt());
    }
    // Two to five variants a question, as the bank has them.
    std::array<double, bankSize + 1> guess{};
    // One bank for all learners, drawn before the threads start; they only read it.
    std::mt19937 bankRng(seed);
    for (int id = 1; id <= bankSize; ++id)
        guess[id] = 1.0 / std::uniform_int_distribution<int>(2, 5)(bankRng);

    // Full length from the start, so that each worker fills its own places and the list never
    // grows.
    QList<Result> results(learners);
    std::atomic<int> next = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // Each worker takes the next free index, so a slow learner holds up one thread and not
            // a fixed share of the work.
            for (int i = next++; i < learners; i = next++)
                results[i] = simulate(i, seed, guess);
        });
    for (std::thread &t : pool)
        t.join();

    QTextStream out(stdout);
    out << "Calibration: " << learners << " simulated learners, seed " << seed << "\n";
    int few = 0;
    for (const Result &r : std::as_const(results))
        few += !r.enough;
    out << "Shown \"Мало данных\" (fewer than 100 questions met or one day): " << few << " of " << learners
        << ", left out of the tables below\n";
    bool goals = true;
    for (int f = 0; f < 3; ++f)
        for (int horizon : {1, 14, 28}) {
            QList<Scored> byPlan, noMore;
            for (const Result &r : std::as_const(results))
                if (r.enough && int(r.family) == f && r.horizon == horizon) {
                    byPlan.append({r.shown.byPlan.chance, r.trueByPlan, r.passedByPlan});
                    noMore.append({r.shown.noMore.chance, r.trueNoMore, r.passedNoMore});
                }
            const QString where = QStringLiteral("%1, %2 days ahead").arg(QLatin1String(familyNames[f])).arg(horizon);
            report(out, QStringLiteral("### %1: \"Если заниматься по плану\"").arg(where), byPlan, &goals);
            report(out, QStringLiteral("### %1: \"Если больше не заниматься\"").arg(where), noMore, &goals);
        }
    out << "\nPer habit, the mean error of both figures against the true chance (its sign in brackets):\n\n"
           "| habit | learners | by the plan | no more study |\n|---|---|---|---|\n";
    // A mean error of 5 with 5 in brackets means that everyone's figure was too high; 5 with 0
    // means that errors both ways cancel out.
    for (int h = 0; h < 5; ++h) {
        int n = 0;
        double plan = 0, stop = 0, planBias = 0, stopBias = 0;
        for (const Result &r : std::as_const(results))
            if (r.enough && int(r.habit) == h) {
                ++n;
                plan += std::abs(r.shown.byPlan.chance - r.trueByPlan);
                stop += std::abs(r.shown.noMore.chance - r.trueNoMore);
                planBias += r.shown.byPlan.chance - r.trueByPlan;
                stopBias += r.shown.noMore.chance - r.trueNoMore;
            }
        if (n)
            out << "| " << habitNames[h] << " | " << n << " | " << QString::number(100 * plan / n, 'f', 1) << " ("
                << QString::number(100 * planBias / n, 'f', 1) << ") | " << QString::number(100 * stop / n, 'f', 1)
                << " (" << QString::number(100 * stopBias / n, 'f', 1) << ") |\n";
    }
    int inRange = 0, counted = 0;
    for (const Result &r : std::as_const(results))
        if (r.enough) {
            ++counted;
            // The tiny slack keeps a chance that equals a bound inside, whatever the rounding.
            inRange += r.trueByPlan >= r.shown.byPlan.low - 1e-9 && r.trueByPlan <= r.shown.byPlan.high + 1e-9;
        }
    out << "\nThe true chance by the plan inside the 90 % range shown: "
        << QString::number(counted ? 100.0 * inRange / counted : 0, 'f', 1) << " % of learners\n";
    // The plan's reviews: all of them, and by kind and load.
    const auto sumOf = [&](const std::function<bool(const Result &)> &which, int kind) {
        // A negative kind adds up all three. Learners shown too little data are counted here as
        // well, because their reviews are real ones.
        Result::Recall sum;
        for (const Result &r : std::as_const(results))
            if (which(r))
                for (int k = 0; k < 3; ++k)
                    if (kind < 0 || kind == k)
                        sum += r.due[k];
        return sum;
    };
    // Gives 0 for an empty group instead of dividing by zero.
    const auto percent = [](double part, qint64 n) { return QString::number(n ? 100 * part / double(n) : 0, 'f', 1); };
    const Result::Recall all = sumOf([](const Result &) { return true; }, -1);
    const double recall = all.answers ? 100 * all.truth / double(all.answers) : 0;
    out << "True recall of the due questions the plan took: " << QString::number(recall, 'f', 1) << " % (aim "
        << QString::number(100 * review::targetRecall, 'f', 0) << " %, " << all.answers
        << " answers; within 3 points: " << (std::abs(recall - 100 * review::targetRecall) <= 3 ? "yes" : "NO")
        << ")\n\n| due question | load | answers | true recall | the model's | days late "
           "|\n|---|---|---|---|---|---|\n";
    for (int k = 0; k < 3; ++k)
        for (const bool byDefault : {true, false}) {
            const Result::Recall r = sumOf([&](const Result &x) { return x.defaultLoad == byDefault; }, k);
            out << "| " << dueKinds[k] << " | " << (byDefault ? "default" : "set") << " | " << r.answers << " | "
                << percent(r.truth, r.answers) << " % | " << percent(r.model, r.answers) << " % | "
                << QString::number(r.answers ? r.late / double(r.answers) : 0, 'f', 1) << " |\n";
        }
    out << "\nThe same by habit: the plan's own learners before the figures were shown, and every learner after "
           "them (the backlog of his own ways included):\n\n| habit | when | answers | true recall | on the day, "
           "due 2+ days on | on the day, due the next day | late |\n|---|---|---|---|---|---|---|\n";
    for (int h = 0; h < 5; ++h)
        for (const bool before : {true, false}) {
            // The other habits do not go through planDay before the figures are shown, so they
            // have no such row.
            if (before && h != int(Habit::Plan))
                continue;
            std::array<Result::Recall, 3> kinds;
            for (const Result &r : std::as_const(results))
                if (int(r.habit) == h)
                    for (int k = 0; k < 3; ++k) {
                        // due holds the whole time and dueBefore its first part: 120 reviews in
                        // all with 80 before leave 40 after.
                        Result::Recall part = r.dueBefore[k];
                        if (!before)
                            part = {r.due[k].truth - part.truth, r.due[k].model - part.model, r.due[k].late - part.late,
                                    r.due[k].answers - part.answers};
                        kinds[k] += part;
                    }
            Result::Recall sum;
            for (const Result::Recall &k : kinds)
                sum += k;
            out << "| " << habitNames[h] << " | " << (before ? "before" : "after") << " | " << sum.answers << " | "
                << percent(sum.truth, sum.answers) << " %";
            for (const Result::Recall &k : kinds)
                out << " | " << percent(double(k.answers), sum.answers) << " % at " << percent(k.truth, k.answers)
                    << " %";
            out << " |\n";
        }
    out << "\nThe model's own chance on the exam day after the plan, against the true one (plus: too high):";
    for (int f = 0; f < 3; ++f) {
        double bias = 0;
        int n = 0;
        for (const Result &r : std::as_const(results))
            if (r.enough && int(r.family) == f)
                bias += r.modelAfter - r.trueByPlan, ++n;
        out << (f ? "; " : " ") << familyNames[f] << " " << (bias >= 0 ? "+" : "")
            << QString::number(n ? 100 * bias / n : 0, 'f', 1);
    }
    out << " points\n\nThe same per question met, the model's chance against the true one on the exam day "
           "(never answered wrong and known before; never wrong and not known before; wrong once or more):";
    for (int f = 0; f < 3; ++f) {
        // Summed over questions before dividing, so a learner who met more of the bank weighs
        // more.
        std::array<Result::Gap, 3> sum;
        for (const Result &r : std::as_const(results))
            if (r.enough && int(r.family) == f)
                for (int k = 0; k < 3; ++k)
                    sum[k].model += r.afterByQuestion[k].model, sum[k].truth += r.afterByQuestion[k].truth,
                        sum[k].modelRecall += r.afterByQuestion[k].modelRecall,
                        sum[k].trueRecall += r.afterByQuestion[k].trueRecall,
                        sum[k].questions += r.afterByQuestion[k].questions;
        out << (f ? "; " : " ") << familyNames[f];
        for (int k = 0; k < 3; ++k)
            out << (k ? ", " : " ") << percent(sum[k].model, sum[k].questions) << " % / "
                << percent(sum[k].truth, sum[k].questions) << " % (recall alone "
                << percent(sum[k].modelRecall, sum[k].questions) << " % / "
                << percent(sum[k].trueRecall, sum[k].questions) << " %, " << sum[k].questions << " questions)";
    }
    out << "\n";
    // Covers the bins and the mean error of the tables by family and horizon. The recall check is
    // printed on its own, and the exit code is 0 either way.
    out << "Every goal met: " << (goals ? "yes" : "no") << "\n";
    return 0;
}
