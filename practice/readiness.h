#pragma once

// Progress without a window: the chance of passing the official exam from
// the learner's answers, and the figures per day. The statistics window and
// the report call these; tests reach them directly.

#include <QDate>
#include <QDateTime>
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
