#pragma once

// A learner's progress as the statistics window and the report show it,
// gathered from the database through the data module.

#include "data/dmmain.h"
#include "data/memory.h"
#include "practice/readiness.h"
#include "practice/review.h"

#include <QHash>
#include <QSet>

#include <QVector>

struct Progress {
    QString name;
    double readiness = 0; // 0..1, on the exam day when one is set and still ahead
    QDate examDate;       // null when none is set
    QDate today;
    int bankSize = 0;
    int answered = 0;             // questions with a last verdict
    int rightLast = 0;            // ... that verdict right
    QVector<readiness::Day> days; // the last 30
    QList<ExamStore::Exam> exams;
    QDate lastActive; // the day of the last answer in the log; null for none
    // What the chance is worked out from: each question's memory, and the
    // chance of one never met.
    QSet<int> bank;
    review::Known memories;
    QHash<int, memory::State> assumed; // a last verdict the log has not got
    double prior = 0.5;
    memory::Fit fit; // the learner's own forgetting curve, from his log
    // Today's plan toward the exam day: how many questions it holds; none
    // without a day ahead.
    std::optional<int> planToday;
    // Another exam day (null: none): the chance for it, from the same
    // memories, and today's plan.
    void setExamDate(const QDate &day);
    // ... the chance alone (the group shows no plan).
    void setChanceFor(const QDate &day);
    int examsPassed() const;
    double answeredPercent() const { return bankSize ? 100.0 * answered / bankSize : 0; }
    double errorsPercent() const { return answered ? 100.0 * (answered - rightLast) / answered : 0; }
};

// The progress of the user with this ID and name, up to today.
Progress progressOf(int user, const QString &name, const QDate &today);
// Every learner's, by name in the Russian collation, from a few statements
// for the whole group (the day chart's days left out).
QList<std::pair<int, Progress>> groupProgress(const QDate &today);

// A question as the whole group answered it.
struct HardQuestion {
    int question = 0, ticket = 0, position = 0, answers = 0, wrong = 0;
    double wrongShare() const { return answers ? double(wrong) / answers : 0; }
};
// The group's hardest questions: the highest share of wrong answers in
// every learner's log (then by ID), of those answered at least `minAnswers`
// times; from the memories the group's figures were made of.
QList<HardQuestion> hardestQuestions(const QList<std::pair<int, Progress>> &group, int limit = 20, int minAnswers = 10);

// "Вероятность сдать экзамен: 63 %"; with an exam day ahead (or today)
// "Вероятность сдать экзамен 15.02.2027: 63 %", a day gone by said so.
QString readinessText(double readiness, const QDate &examDate = {}, const QDate &today = {});
QString readinessText(const Progress &p);
// "План на сегодня: вопросов: 24"; empty without a plan.
QString planText(const Progress &p);
// "Отвечено вопросов: 350 из 800, верно в последний раз: 300"
QString coverageText(const Progress &p);
