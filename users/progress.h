#pragma once

// A learner's progress as the statistics window and the report show it,
// gathered through a learners' store.

#include "data/learnerstore.h"
#include "data/memory.h"
#include "practice/readiness.h"
#include "practice/review.h"

#include <QHash>
#include <QSet>

#include <QVector>

struct Progress {
    QString name;
    // The chance of passing on the exam day (today without one ahead): by
    // the plan and with no more study, with their ranges.
    readiness::Outlook outlook;
    QDate examDate; // null when none is set
    QDate today;
    int bankSize = 0;
    int answered = 0;             // questions with a last verdict
    int rightLast = 0;            // ... that verdict right
    QVector<readiness::Day> days; // the last 30
    QList<ExamStore::Exam> exams;
    QDate lastActive; // the day of the last answer in the log; null for none
    // What the chance is worked out from: each question's memory, the
    // variants of each (the chance of a guess), the first answers.
    QSet<int> bank;
    QHash<int, int> variants;
    review::Known memories;
    review::Known assumed; // a last verdict the log has not got
    int firstRight = 0, firstAnswers = 0, checks = 0;
    memory::Fit fit; // the learner's own forgetting curve, from his log
    // The plan's questions a day as he set them (0: the default for the
    // days left), and the day's plan as its first round fixed it.
    int load = 0;
    QDate planDay;
    QVector<int> fixedPlan;
    // Today's plan toward the exam day: how many questions are left of it;
    // none without a day ahead.
    std::optional<int> planToday;
    // Another exam day (null: none): the chance for it, from the same
    // memories, and today's plan.
    void setExamDate(const QDate &day);
    // ... the chance alone (the group shows no plan).
    void setChanceFor(const QDate &day);
    // Today's plan as the topic window gives it: the fixed one's rest, or
    // the plan as it stands now.
    std::optional<QVector<int>> plan() const;
    double chanceOfGuess(int question) const;
    // The load in effect: the one set, or the default for the days left.
    int dailyLoad() const;
    int examsPassed() const;
    double answeredPercent() const { return bankSize ? 100.0 * answered / bankSize : 0; }
    double errorsPercent() const { return answered ? 100.0 * (answered - rightLast) / answered : 0; }
};

// The progress of the user with this ID and name, up to today.
Progress progressOf(LearnerStore &store, int user, const QString &name, const QDate &today);
// Every learner's, by name in the Russian collation, from a few statements
// for the whole group (the day chart's days left out).
QList<std::pair<int, Progress>> groupProgress(LearnerStore &store, const QDate &today);

// A question as the whole group answered it.
struct HardQuestion {
    int question = 0, ticket = 0, position = 0, answers = 0, wrong = 0;
    double wrongShare() const { return answers ? double(wrong) / answers : 0; }
};
// The group's hardest questions: the highest share of wrong answers in
// every learner's log (then by ID), of those answered at least `minAnswers`
// times; from the memories the group's figures were made of.
QList<HardQuestion> hardestQuestions(const QList<std::pair<int, Progress>> &group, int limit = 20, int minAnswers = 10);

// The two figures, each on a line of its own, under the exam day:
// "Вероятность сдать экзамен 15.02.2027:", "Если заниматься по плану: 63 %
// (50–74 %)", "Если больше не заниматься: 41 % (30–52 %)"; "Мало данных" in
// place of the numbers while there are too few answers; without a day ahead
// the chance today, and no plan.
QString readinessText(const Progress &p);
// A figure as a person reads it: "63 % (50–74 %)", or "Мало данных"; the
// chance alone, "63 %".
QString figureText(const readiness::Figure &f, bool enoughData);
QString chanceText(const readiness::Figure &f, bool enoughData);
// What the range means, for a hint.
QString rangeHint();
// "План на сегодня: вопросов: 24"; empty without a plan.
QString planText(const Progress &p);
// "Отвечено вопросов: 350 из 800, верно в последний раз: 300"
QString coverageText(const Progress &p);
