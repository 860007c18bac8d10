#pragma once

// Progress without a window: the chance of passing the official exam from
// the learner's answers, and the figures per day. The statistics window and
// the report call these; tests reach them directly.

#include "data/memory.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QVector>
#include <functional>

namespace readiness {

// The exact probability of passing the exam (its draw of the four blocks,
// one error in a block made good by the five extra questions of another
// ticket's same block, at most two such blocks), each answer right with the
// question's own chance and independent of the others. The time is not
// counted. 0 when the bank cannot make an exam.
double passProbability(const QSet<int> &bank, const std::function<double(int id)> &chance);

// The chance of passing on the exam day, with its 90 % range: where the
// chance lies, given what his answers say of the learner (what he knew
// before, how he forgets) and, by the plan, how his answers go.
struct Figure {
    double chance = 0, low = 0, high = 0;
};
struct Outlook {
    Figure byPlan;           // today's plan done each day up to the exam day
    Figure noMore;           // no more answers from today on
    bool enoughData = false; // at least `minMet` questions met on at least two days
};
inline constexpr int minMet = 100;
// What the outlook is worked out from: each question met, the learner's
// first answers and fit, his chance of a guess per question.
struct Learner {
    QVector<int> bank; // in ID order
    const QHash<int, memory::Question> *known = nullptr;
    const QHash<int, memory::Question> *assumed = nullptr; // a last verdict the log has not got; may be none
    std::function<double(int id)> guess;                   // 1 / variants
    int firstRight = 0, firstAnswers = 0;
    int checks = 0; // the answers after a question's first, which the fit learns from
    memory::Fit fit;
    int load = 0; // the plan's questions a day; 0: the default
};
inline constexpr int outlookPaths = 40;
// On `examDay` (today for none or one gone by, and then no plan), from
// `paths` simulated courses, each of the learner drawn from what his data
// leave open, by a generator of its own seed: the same figure every time.
Outlook outlookOf(const Learner &learner, const QDate &today, const QDate &examDay, int paths = outlookPaths);
// The bank's mean chance of a guess.
double meanGuess(const Learner &learner);

// One day of answers.
struct Day {
    QDate date;
    int right = 0;
    int wrong = 0;
    int answers() const { return right + wrong; }
    // Share of right answers in percent; 0 on a day without answers.
    double rightShare() const { return answers() ? 100.0 * right / answers() : 0.0; }
    bool operator==(const Day &) const = default;
};

// The `days` days up to and including `today`, oldest first, each with the
// answers counted on it (days of `counted` outside them are left out).
QVector<Day> lastDays(const QList<Day> &counted, const QDate &today, int days = 30);

} // namespace readiness
