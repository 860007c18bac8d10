#pragma once

// A memory model per question, without a window: FSRS-5, the open Free
// Spaced Repetition Scheduler (open-spaced-repetition, "The Algorithm" of its
// wiki, version 5), with the 19 default parameters its authors publish. A
// right answer is rated Good, a wrong one Again. The statistics window's
// chance of passing reads each question's recall from it.

#include <QDate>
#include <QList>
#include <QString>

#include <array>

namespace memory {

// FSRS-5's default parameters w0..w18 (fsrs-rs and py-fsrs, version 5).
inline constexpr std::array<double, 19> defaultWeights = {0.40255, 1.18385, 3.173,  15.69105, 7.1949, 0.5345, 1.4604,
                                                          0.0046,  1.54575, 0.1192, 1.01925,  1.9395, 0.11,   0.29605,
                                                          2.2698,  0.2315,  2.9898, 0.51655,  0.6621};

enum class Rating { Again = 1, Hard = 2, Good = 3, Easy = 4 };

// What the model knows of one question after its answers.
struct State {
    double stability = 0;  // days until recall falls to 90 %
    double difficulty = 0; // 1..10
    QDate last;            // the day of the last answer; null: never answered
    bool seen() const { return last.isValid(); }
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
};

// What the model knows of one question, and of its first answer (the prior
// of questions never met and the plan's pace read it).
struct Question {
    State state;
    QDate firstDay;
    bool firstRight = false;
    QString lastWrong;          // when the last wrong answer was given, as stored; "" for none
    int answers = 0, wrong = 0; // in the log, for the group's hardest questions
    // One more answer: one on a damaged day, or before the last, is skipped
    // (the log's order stands); one after a gap is added to `checks`.
    void add(const Answer &answer, QList<Check> *checks = nullptr);
};

// The chance of recall `days` after the last answer: (1 + 19/81 t/S)^-0.5.
double recall(double days, double stability);
// The days after the last answer until recall falls to `target`.
double daysUntilRecall(double stability, double target);
// The state after one more answer on `day`: the first one, one on the same
// day as the last (the short-term rule), or one after a gap.
State next(const State &s, Rating rating, const QDate &day, const std::array<double, 19> &w = defaultWeights);
// The state after every answer, oldest first; a day that is not valid is
// skipped (a damaged row).
State replay(const QList<Answer> &answers);
// A learner's own forgetting curve, fitted to his log: every stability
// stretched by scale, and the curve's power (FSRS-5 fixes it at 0.5; its
// successor fits it too), recall still 90 % after the stretched stability.
struct Fit {
    double scale = 1;
    double power = 0.5;
};
// The chance of a right answer on `day`; `prior` for a question never answered.
double recallOn(const State &s, const QDate &day, double prior, const Fit &fit = {});

// The checks among one question's answers, oldest first, as replay reads them.
QList<Check> checksOf(const QList<Answer> &answers);

// The fit that best predicts the learner's checks (the least log loss over a
// grid: scale 0.05 to 4 evenly on a log scale, power 0.1 to 1); the
// published defaults with fewer than `minAnswers` checks; of more than
// `maxFitAnswers`, the latest by day (in the order given within a day).
inline constexpr int minFitAnswers = 200;
inline constexpr int maxFitAnswers = 2000;
Fit fitForgetting(QList<Check> checks, int minAnswers = minFitAnswers);
// The same from each question's answers oldest first.
Fit fitForgetting(const QList<QList<Answer>> &histories, int minAnswers = minFitAnswers);
// The days after the last answer until recall under the fit falls to `target`.
double daysUntilRecall(double stability, double target, const Fit &fit);

// The chance of a right answer to a question never met, from the learner's
// own first answers: the share right, smoothed towards one half
// ((right + 1) / (n + 2)); one half before there are any.
double firstAnswerPrior(int firstRight, int firstAnswers);

} // namespace memory
