#pragma once

// Learning from mistakes without a window: the spaced-review schedule of a
// question from its answer log, and the marathon's shuffled pass. The topic
// window calls these; tests reach them directly.

#include "data/memory.h"
#include "practice/draw.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>
#include <optional>

namespace review {

// One answer of the log: when (local time) and whether it was wrong.
struct Answer {
    QDateTime when;
    bool wrong = false;
};

// The recall at which a question is due again, and the longest interval.
inline constexpr double targetRecall = 0.9;
inline constexpr int maxIntervalDays = 3650;

// What the model knows per question answered (data/memorystore reads it).
using Known = QHash<int, memory::Question>;
// The same worked out from a whole log, each question's answers oldest first.
Known knownOf(const QMap<int, QList<Answer>> &log);

// Days from the last answer to the next review, by the memory model
// (data/memory): the first day on which the question's recall has fallen to
// the target, at least one. Several answers on one day count by the model's
// same-day rule, so cramming is not rewarded as spacing is. 0 for a question
// never answered. With the learner's own fitted forgetting
// (memory::fitForgetting), the intervals follow how he forgets; the
// published defaults without one.
int intervalDays(const memory::State &s, const memory::Fit &fit = {});
int intervalDays(const QList<Answer> &answers, const memory::Fit &fit = {});
// The day the question is due again; null for one never answered.
QDate dueDate(const memory::State &s, const memory::Fit &fit = {});
QDate dueDate(const QList<Answer> &answers, const memory::Fit &fit = {});

// The questions due on `today` or before, most overdue first (then by ID),
// at most `limit`.
QVector<int> dueQuestions(const Known &known, const QDate &today, int limit, const memory::Fit &fit = {});

// Today's plan toward the exam day, at most `load` questions (0: the
// default for the days left): the new ones' share of the day, in the bank's
// order, such that at that pace the whole bank is met `planMarginDays` before
// the day (those met for the first time today count as done); in the rest,
// yesterday's mistakes, then the due ones most overdue first. The new ones
// are spread among the others. None once the day has passed.
inline constexpr int planMarginDays = 7;
inline constexpr int minDefaultLoad = 20, maxDefaultLoad = 200; // the default's bounds
inline constexpr int maxLoad = 800;                             // the most a learner may set
std::optional<QVector<int>> planForToday(const Known &known, const QVector<int> &bank, const QDate &today,
                                         const QDate &examDay, const memory::Fit &fit = {}, int load = 0);
// The default load: every question not met three times and every one met
// once more, over the days left (today among them), and at least today's
// `due` ones with the new ones' share; within its bounds.
int defaultLoad(int unmet, int met, int due, const QDate &today, const QDate &examDay);
// The plan's rule over what it is made of: the mistakes and the due ones in
// their order (duplicates taken once), the unmet in the bank's order.
QVector<int> composePlan(const QVector<int> &mistakes, const QVector<int> &due, const QVector<int> &unmet, int metToday,
                         const QDate &today, const QDate &examDay, int load);
// What is left of a day's plan as it stood at its first round: the questions
// not answered on `today` since.
QVector<int> planLeft(const QVector<int> &fixed, const Known &known, const QDate &today);
// Today's plan as the learner is given it: the rest of the one fixed on
// `planDay` when that is today, or the plan as it stands now.
std::optional<QVector<int>> planOfDay(const Known &known, const QVector<int> &bank, const QDate &today,
                                      const QDate &examDay, const memory::Fit &fit, int load, const QDate &planDay,
                                      const QVector<int> &fixed);

// The bank's questions in a new random order, for a marathon pass.
QVector<int> shuffled(QVector<int> ids, const UniformDraw &draw);
// The pass's next questions: in the pass's order, those of `allowed` (the
// ticked topics') not yet answered in this pass, at most `limit`.
QVector<int> marathonNext(const QVector<int> &order, const QSet<int> &allowed, const QSet<int> &done, int limit);
// "Марафон: 140 из 800": answered in this pass of the allowed questions.
QString marathonText(const QSet<int> &allowed, const QSet<int> &done);

// The pass's order as stored ("17,503,2") and read back; bad items are dropped.
QString formatOrder(const QVector<int> &order);
QVector<int> parseOrder(const QString &text);

} // namespace review
