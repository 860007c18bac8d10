#pragma once

// A memory model per question, without a window: FSRS-6, the open Free
// Spaced Repetition Scheduler (open-spaced-repetition, version 6), with the
// 21 default parameters its authors publish. A first answer comes before the
// right one was ever shown: right or wrong, it starts the memory as Again
// (a right one is a guess or known before, the prior's part). After it a
// right answer is rated Good, a wrong one Again. The chance of a right answer
// adds what the learner knew before and the guess among the variants to the
// model's recall.

#include <QDate>
#include <QList>
#include <QString>

#include <array>

namespace memory {

// FSRS-6's default parameters w0..w20 (fsrs-rs and py-fsrs, version 6).
using Weights = std::array<double, 21>;
inline constexpr Weights defaultWeights = {0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                           0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                           1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
// FSRS-6's bounds of a stability, in days.
inline constexpr double minStability = 0.001;
inline constexpr double maxStability = 36500;

enum class Rating { Again = 1, Hard = 2, Good = 3, Easy = 4 };

// What the model knows of one question after its answers.
struct State {
    double stability = 0;  // days until recall falls to 90 %
    double difficulty = 0; // 1..10
    QDate last;            // the day of the last answer; null: never answered
    bool seen() const { return last.isValid(); }
    // Both figures numbers within their bounds: only such a state is stored.
    bool sound() const;
};

// One answer: its day (local) and whether it was right.
struct Answer {
    QDate day;
    bool right = false;
};

// An answer given a day or more after the one before: what the fit learns from.
struct Check {
    QDate day;
    double days = 0;      // since the answer before
    double stability = 0; // then
    bool right = false;
    bool clean = false; // no mistake before it: maybe one he knew before
};

// A learner's own forgetting curve, fitted to his log: every stability
// stretched by scale, and the curve's power in place of the decay w20,
// recall still 90 % after the stretched stability.
struct Fit {
    double scale = 1;
    double power = defaultWeights[20];
    bool operator==(const Fit &) const = default;
};

// What the model knows of one question, and of its first answer (the plan's
// pace reads it).
struct Question {
    State state;
    QDate firstDay;
    bool firstRight = false;
    QString lastWrong;          // when the last wrong answer was given, as stored; "" for none
    int answers = 0, wrong = 0; // in the log, for the group's hardest questions
    // One more answer, the state moved by the learner's curve: one on a
    // damaged day, or before the last, is skipped (the log's order stands);
    // one after a gap is added to `checks`. The counts are the caller's,
    // made after it.
    void add(const Answer &answer, QList<Check> *checks = nullptr, const Fit &fit = {});
};

// The chance of recall `days` after the last answer, by the curve:
// (1 + f t / (scale S))^-power, f such that it is 90 % at t = scale S.
double recall(double days, double stability, const Fit &fit = {});
// The days after the last answer until recall falls to `target`.
double daysUntilRecall(double stability, double target, const Fit &fit = {});
// The state after one more answer on `day`: the first one, one on the same
// day as the last (the short-term term, which damps growth), or one after a
// gap; its stability within the bounds.
State next(const State &s, Rating rating, const QDate &day, const Fit &fit = {}, const Weights &w = defaultWeights);
// The state after every answer, oldest first; a day that is not valid is
// skipped (a damaged row).
State replay(const QList<Answer> &answers, const Fit &fit = {});
// The model's recall on `day`; 0 for a question never answered.
double recallOn(const State &s, const QDate &day, const Fit &fit = {});

// What a learner brings to a question he has not met yet: the share of the
// bank he knows already, for good (the rules from elsewhere), read from his
// first answers beside the guess among the variants.
struct Prior {
    double known = 0;
    // From the first answers, right among all, smoothed towards one half
    // ((right + 1) / (n + 2)), and the bank's mean chance of a guess.
    static Prior of(int firstRight, int firstAnswers, double guess);
};
// The chance of a right answer on `day`: a guess (1 / variants) where he
// neither knew it before nor recalls it. A question never answered wrong may
// be one he knew; one answered right is more likely so than one not met, so a
// right answer never lowers the chance.
double chanceOn(const Question &q, const QDate &day, const Prior &prior, double guess, const Fit &fit = {});

// The checks among one question's answers, oldest first, as replay reads them.
QList<Check> checksOf(const QList<Answer> &answers);

// The fit that best predicts the learner's checks, each right as the chance
// has it: by a guess (the bank's mean chance of one), by what he knew before
// (`known`, for a check without a mistake before it) or by recall (the least
// log loss over a grid: scale 0.05 to 16 evenly on a log scale, power 0.05 to 1.6 likewise);
// the published defaults with fewer than `minAnswers` checks; of more than
// `maxFitAnswers`, the latest by day (in the order given within a day).
inline constexpr int minFitAnswers = 200;
inline constexpr int maxFitAnswers = 2000;
Fit fitForgetting(QList<Check> checks, double guess, double known, int minAnswers = minFitAnswers);
// The same from each question's answers oldest first.
Fit fitForgetting(const QList<QList<Answer>> &histories, double guess, double known, int minAnswers = minFitAnswers);

} // namespace memory
