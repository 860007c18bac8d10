/*
 * Decides which questions to ask on a day, from the log of answers and the exam date. knownOf()
 * replays the log into a memory state per question; intervals and due dates follow from that
 * state. planForToday() sorts the bank into yesterday's mistakes, due and unmet questions, and
 * composePlan() mixes them within the day's load, while planOfDay() prefers a list already fixed
 * for today. The marathon functions stand apart and walk a stored order. Nothing is kept between
 * calls: callers pass in the state and hold the results.
 */
#include "practice/review.h"

#include "data/memory.h"

#include "data/text.h"

#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>

namespace review {

namespace {
// The log marks wrong answers and the memory model right ones, hence the negation.
QList<memory::Answer> historyOf(const QList<Answer> &answers)
{
    QList<memory::Answer> history;
    for (const Answer &a : answers)
        history.append({a.when.date(), !a.wrong});
    return history;
}
} // namespace

Known knownOf(const QMap<int, QList<Answer>> &log)
{
    Known known;
    for (auto it = log.constBegin(); it != log.constEnd(); ++it) {
        memory::Question q;
        for (const Answer &a : it.value()) {
            q.add({a.when.date(), !a.wrong});
            ++q.answers;
            // ISO text sorts by time, so the greater string is the later mistake, whatever the
            // order of the answers.
            if (a.wrong)
                ++q.wrong, q.lastWrong = std::max(q.lastWrong, a.when.toString(Qt::ISODate));
        }
        if (q.state.seen())
            known.insert(it.key(), q);
    }
    return known;
}

int intervalDays(const memory::State &s, const memory::Fit &fit)
{
    // The memory model's: the first day on which the question's recall has
    // fallen to the target, at least the next day.
    if (!s.seen())
        return 0;
    const double days = memory::daysUntilRecall(s.stability, targetRecall, fit);
    // Rounds up to whole days; the tiny subtraction keeps a rounding error from adding one, so
    // 3.0000000001 gives 3, while 2.3 also gives 3. The result lies between 1 and maxIntervalDays.
    return int(std::clamp(std::ceil(days - 1e-9), 1.0, double(maxIntervalDays)));
}

int intervalDays(const QList<Answer> &answers, const memory::Fit &fit)
{
    return intervalDays(memory::replay(historyOf(answers)), fit);
}

QDate dueDate(const memory::State &s, const memory::Fit &fit)
{
    // An unseen question has an invalid date, so callers must test for it before comparing.
    return s.seen() ? s.last.addDays(intervalDays(s, fit)) : QDate();
}

QDate dueDate(const QList<Answer> &answers, const memory::Fit &fit)
{
    return dueDate(memory::replay(historyOf(answers)), fit);
}

QVector<int> dueQuestions(const Known &known, const QDate &today, int limit, const memory::Fit &fit)
{
    QVector<std::pair<QDate, int>> due;
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        const QDate day = dueDate(it->state, fit);
        if (day.isValid() && day <= today)
            due.append({day, it.key()});
    }
    // Longest due first, and by the lower ID on the same day. The limit is applied after sorting,
    // so it drops the most recently due.
    std::sort(due.begin(), due.end());
    QVector<int> ids;
    for (const auto &[day, id] : due) {
        if (ids.size() >= limit)
            break;
        ids << id;
    }
    return ids;
}

int defaultLoad(int unmet, int met, int due, const QDate &today, const QDate &examDay)
{
    const qint64 days = std::max<qint64>(1, today.daysTo(examDay));
    // Counts three answers for each unmet question and one for each met, rounded up: 100 unmet and
    // 50 met over 20 days give 369 / 20 = 18.
    const qint64 spread = (3 * qint64(unmet) + met + days - 1) / days;
    // Today's due ones besides the new ones' share: reviews put off come
    // back later at a lower recall, and pile up.
    const qint64 meeting = std::max<qint64>(1, today.daysTo(examDay.addDays(-planMarginDays)) + 1);
    // With 12 due and 100 unmet over 16 meeting days this is 12 + 115 / 16 = 19. The larger of the
    // two needs counts, within the default limits.
    const qint64 needed = due + (unmet + meeting - 1) / meeting;
    return int(std::clamp<qint64>(std::max(spread, needed), minDefaultLoad, maxDefaultLoad));
}

QVector<int> composePlan(const QVector<int> &mistakes, const QVector<int> &due, const QVector<int> &unmet, int metToday,
                         const QDate &today, const QDate &examDay, int load)
{
    // The days left to meet the rest, today among them; at least today.
    const qint64 days = std::max<qint64>(1, today.daysTo(examDay.addDays(-planMarginDays)) + 1);
    // Those met today are added back, so the quota holds steady during the day: 30 unmet over 10
    // days give 3, and after two are met (28 + 2 + 9) / 10 is still 3, leaving one to meet.
    const qint64 quota = (qint64(unmet.size()) + metToday + days - 1) / days;
    // New questions take their room first, up to the load, which must not be negative; reviews get
    // what remains.
    const qsizetype fresh = qsizetype(std::clamp<qint64>(quota - metToday, 0, std::min<qint64>(unmet.size(), load)));
    QVector<int> reviews;
    QSet<int> taken;
    // Mistakes come before due ones, so they are the last to be cut when room is short. A question
    // in both lists is taken once.
    for (const QVector<int> *list : {&mistakes, &due})
        for (int id : *list)
            if (reviews.size() < load - fresh && !taken.contains(id))
                reviews << id, taken.insert(id);
    // The new ones spread evenly among the reviews.
    QVector<int> plan;
    const qsizetype total = reviews.size() + fresh;
    // Two new and four reviews come out as new, review, review, new, review, review. The test for
    // used-up reviews keeps the index within the list.
    for (qsizetype i = 0, r = 0, n = 0; i < total; ++i) {
        if (n < fresh && (r == reviews.size() || n * total <= i * fresh))
            plan << unmet[n++];
        else
            plan << reviews[r++];
    }
    return plan;
}

std::optional<QVector<int>> planForToday(const Known &known, const QVector<int> &bank, const QDate &today,
                                         const QDate &examDay, const memory::Fit &fit, int load)
{
    if (!examDay.isValid() || examDay < today)
        return std::nullopt;
    QVector<int> unmet, mistakes;
    int metToday = 0;
    // lastWrong holds a date and time as ISO text, so a match on its beginning compares the day
    // alone.
    const QString yesterday = today.addDays(-1).toString(Qt::ISODate);
    for (int id : bank) {
        const auto it = known.constFind(id);
        if (it == known.constEnd()) {
            unmet << id;
            continue;
        }
        if (it->firstDay >= today)
            ++metToday;
        if (it->lastWrong.startsWith(yesterday) && it->state.last < today)
            mistakes << id;
    }
    // Asked for without a limit, because the default load depends on the full number due;
    // composePlan() does the cutting.
    const QVector<int> due = dueQuestions(known, today, INT_MAX, fit);
    if (load <= 0)
        load = defaultLoad(int(unmet.size()), int(bank.size() - unmet.size()), int(due.size()), today, examDay);
    return composePlan(mistakes, due, unmet, metToday, today, examDay, load);
}

QVector<int> planLeft(const QVector<int> &fixed, const Known &known, const QDate &today)
{
    // Any answer today, right or wrong, takes a question off the list; the others keep their
    // order.
    QVector<int> left;
    for (int id : fixed)
        if (const auto it = known.constFind(id); it == known.constEnd() || it->state.last < today)
            left << id;
    return left;
}

std::optional<QVector<int>> planOfDay(const Known &known, const QVector<int> &bank, const QDate &today,
                                      const QDate &examDay, const memory::Fit &fit, int load, const QDate &planDay,
                                      const QVector<int> &fixed)
{
    if (!examDay.isValid() || examDay < today)
        return std::nullopt;
    // A list fixed for today only shrinks. Composing it anew on each call would refill it with
    // other questions as answers come in.
    if (planDay == today)
        return planLeft(fixed, known, today);
    return planForToday(known, bank, today, examDay, fit, load);
}

// draw(n) must return a number from 1 to n: draw(i + 1) - 1 is then an index from 0 to i, and an
// element may stay in its place.
QVector<int> shuffled(QVector<int> ids, const UniformDraw &draw)
{
    // Fisher–Yates, with the program's generator.
    for (qsizetype i = ids.size() - 1; i > 0; --i)
        std::swap(ids[i], ids[draw(int(i + 1)) - 1]);
    return ids;
}

QVector<int> marathonNext(const QVector<int> &order, const QSet<int> &allowed, const QSet<int> &done, int limit)
{
    QVector<int> next;
    for (int id : order) {
        if (next.size() >= limit)
            break;
        if (allowed.contains(id) && !done.contains(id))
            next << id;
    }
    return next;
}

QString marathonText(const QSet<int> &allowed, const QSet<int> &done)
{
    // Answered questions outside the allowed set are not counted, so the first number cannot
    // exceed the second.
    const qsizetype answered = std::count_if(done.begin(), done.end(), [&](int id) { return allowed.contains(id); });
    return QStringLiteral("Марафон: %1 из %2").arg(answered).arg(allowed.size());
}

QString formatOrder(const QVector<int> &order)
{
    QStringList items;
    for (int id : order)
        items << QString::number(id);
    return items.join(QLatin1Char(','));
}

// Reads back what formatOrder() writes and passes over the rest: "3,,7,3,0" gives 3 and 7, without
// the empty item, the repeat and the zero.
QVector<int> parseOrder(const QString &text)
{
    QVector<int> order;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const std::optional<int> id = text::parseInteger(item); id && *id > 0 && !order.contains(*id))
            order << *id;
    return order;
}

} // namespace review
