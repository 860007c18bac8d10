#include "users/progress.h"

#include "data/bankshape.h"
#include "data/memory.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QThread>
#include <QThreadPool>
#include <cmath>

void Progress::setExamDate(const QDate &day)
{
    setChanceFor(day);
    QVector<int> ids(bank.begin(), bank.end());
    std::sort(ids.begin(), ids.end());
    const std::optional<QVector<int>> plan = review::planForToday(memories, ids, today, day, fit);
    planToday = plan ? std::optional(int(plan->size())) : std::nullopt;
}

void Progress::setChanceFor(const QDate &day)
{
    examDate = day;
    // The chance on the exam day if the learner does nothing more; a day gone
    // by, or none, is today.
    const QDate on = day.isValid() && day > today ? day : today;
    readiness = readiness::passProbability(bank, [&](int q) {
        const auto m = memories.constFind(q);
        return memory::recallOn(m != memories.cend() ? m->state : assumed.value(q), on, prior, fit);
    });
}

int Progress::examsPassed() const
{
    return int(std::count_if(exams.begin(), exams.end(), [](const ExamStore::Exam &e) { return e.passed; }));
}

namespace {
// The figures from what is stored of the learner: his memory, his last
// verdicts counted and those his memory has not got, his exams, his exam day.
Progress progressFrom(const QString &name, const QDate &today, const QSet<int> &bank, MemoryStore::Learner learner,
                      AnswerLog::Counts verdicts, const QList<std::pair<int, bool>> &notKnown,
                      QList<ExamStore::Exam> exams, const QDate &examDay, bool withPlan)
{
    Progress p;
    p.name = name;
    p.today = today;
    p.bank = bank; // shared, not copied
    p.bankSize = int(p.bank.size());
    p.answered = verdicts.answered;
    p.rightLast = verdicts.right;
    // Each question's memory as its answers left it; the learner's own first
    // answers give the chance of one never met.
    p.fit = learner.fit;
    int firstRight = 0;
    for (const memory::Question &q : std::as_const(learner.questions)) {
        firstRight += q.firstRight;
        p.lastActive = std::max(p.lastActive, q.state.last);
    }
    p.prior = memory::firstAnswerPrior(firstRight, int(learner.questions.size()));
    p.memories = std::move(learner.questions);
    // A verdict the log does not know (an older file, an import) counts as
    // one answer a month ago.
    for (const auto &[question, wrong] : notKnown)
        if (p.bank.contains(question) && !p.memories.contains(question))
            p.assumed.insert(question, memory::replay({{today.addDays(-30), !wrong}}));
    if (withPlan)
        p.setExamDate(examDay);
    else
        p.setChanceFor(examDay);
    QList<readiness::Day> counted;
    for (auto it = learner.days.cbegin(); it != learner.days.cend(); ++it)
        counted.append({it.key(), it->right, it->wrong});
    p.days = readiness::lastDays(counted, today);
    p.exams = std::move(exams);
    return p;
}
} // namespace

Progress progressOf(int user, const QString &name, const QDate &today)
{
    const QVector<int> bank = dmMain->BankQuestionIds();
    return progressFrom(name, today, QSet<int>(bank.begin(), bank.end()), dmMain->memories->read(user),
                        dmMain->answerLog->lastVerdictCounts(user).value(user), dmMain->answerLog->lastVerdicts(user),
                        dmMain->exams->list(user), dmMain->ExamDate(user), true);
}

QList<std::pair<int, Progress>> groupProgress(const QDate &today)
{
    // A few statements for the whole group, not a few per learner.
    const QVector<int> ids = dmMain->BankQuestionIds();
    const QSet<int> bank(ids.begin(), ids.end());
    const TdmMain::Group g = dmMain->ReadGroup();
    // Each learner's figures worked out at once, a share of the group on
    // every core; what they are made of is only read (shared, not copied).
    QList<std::pair<int, Progress>> group(g.learners.size());
    const int shares = std::max(1, QThread::idealThreadCount());
    QThreadPool pool;
    pool.setMaxThreadCount(shares);
    for (int share = 0; share < shares; ++share)
        pool.start([&, share] {
            for (qsizetype i = share; i < g.learners.size(); i += shares) {
                const TdmMain::Learner &l = g.learners[i];
                group[i] = {l.id, progressFrom(l.name, today, bank, g.memories.value(l.id), g.counts.value(l.id),
                                               g.notKnown.value(l.id), g.exams.value(l.id), l.examDay, false)};
            }
        });
    pool.waitForDone();
    // By name as a Russian reader sorts them: "Ёлкина" beside "Елена", not
    // after "Яковлев"; "Ученик 2" before "Ученик 10".
    QCollator russian{QLocale(QLocale::Russian, QLocale::Russia)};
    russian.setNumericMode(true);
    QList<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(group.size());
    for (qsizetype i = 0; i < group.size(); ++i)
        keys.append({russian.sortKey(group[i].second.name), i});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QList<std::pair<int, Progress>> sorted;
    sorted.reserve(group.size());
    for (const auto &key : std::as_const(keys))
        sorted.append(std::move(group[key.second]));
    return sorted;
}

QList<HardQuestion> hardestQuestions(const QList<std::pair<int, Progress>> &group, int limit, int minAnswers)
{
    QHash<int, HardQuestion> byId;
    for (const auto &[user, p] : group)
        for (auto it = p.memories.cbegin(); it != p.memories.cend(); ++it)
            if (p.bank.contains(it.key())) {
                HardQuestion &h = byId[it.key()];
                h.answers += it->answers;
                h.wrong += it->wrong;
            }
    QList<HardQuestion> hard;
    for (auto it = byId.begin(); it != byId.end(); ++it)
        if (it->answers >= minAnswers) {
            it->question = it.key();
            it->ticket = bank::ticketOf(it.key());
            it->position = bank::positionOf(it.key());
            hard.append(*it);
        }
    // The shares compared exactly: wrong / answers as integers crossed.
    std::sort(hard.begin(), hard.end(), [](const HardQuestion &a, const HardQuestion &b) {
        const qint64 x = qint64(a.wrong) * b.answers, y = qint64(b.wrong) * a.answers;
        return x != y ? x > y : a.question < b.question;
    });
    if (hard.size() > limit)
        hard.resize(limit);
    return hard;
}

QString readinessText(double readiness, const QDate &examDate, const QDate &today)
{
    const long percent = std::lround(readiness * 100);
    if (!examDate.isValid())
        return QStringLiteral("Вероятность сдать экзамен: %1 %").arg(percent);
    const QString day = examDate.toString(QStringLiteral("dd.MM.yyyy"));
    if (examDate < today)
        return QStringLiteral("Вероятность сдать экзамен: %1 % (дата экзамена %2 прошла)").arg(percent).arg(day);
    return QStringLiteral("Вероятность сдать экзамен %1: %2 %").arg(day).arg(percent);
}

QString readinessText(const Progress &p)
{
    return readinessText(p.readiness, p.examDate, p.today);
}

QString planText(const Progress &p)
{
    return p.planToday ? QStringLiteral("План на сегодня: вопросов: %1").arg(*p.planToday) : QString();
}

QString coverageText(const Progress &p)
{
    return QStringLiteral("Отвечено вопросов: %1 из %2, верно в последний раз: %3")
        .arg(p.answered)
        .arg(p.bankSize)
        .arg(p.rightLast);
}
