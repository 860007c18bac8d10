/*
 * Gathers what a learners' store holds of one learner or a whole group into Progress records, and
 * turns those records into the texts shown to people. Both progressOf and groupProgress end in
 * progressFrom, which fills in the memories, the fit, the load and the guesses first, since the
 * chance and the plan are worked out from those fields. The group path finishes its reading of the
 * store before it spreads the arithmetic over threads, and leaves the plan out. The text functions
 * and hardestQuestions need nothing but finished records.
 */
#include "users/progress.h"

#include "data/bankshape.h"
#include "data/memory.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <climits>
#include <cmath>

double Progress::chanceOfGuess(int question) const
{
    // With 4 variants a guess is right 0.25 of the time. A question missing from the hash reads as
    // 0 variants and, like one with a single variant, gives 0 and not a certain hit.
    const int n = variants.value(question);
    return n >= 2 ? 1.0 / n : 0.0;
}

int Progress::dailyLoad() const
{
    // Zero means the learner set no load, so a default is worked out from what is left.
    if (load > 0)
        return load;
    // The memories may hold questions the bank lacks. Counting them too could make bankSize - met
    // too small or even negative.
    const int met =
        int(std::count_if(memories.keyBegin(), memories.keyEnd(), [&](int id) { return bank.contains(id); }));
    const int due = int(review::dueQuestions(memories, today, INT_MAX, fit).size());
    return review::defaultLoad(bankSize - met, met, due, today, examDate);
}

std::optional<QVector<int>> Progress::plan() const
{
    // A QSet has no fixed iteration order, so the IDs are sorted to hand the planner the same list
    // for the same bank each time.
    QVector<int> ids(bank.begin(), bank.end());
    std::sort(ids.begin(), ids.end());
    return review::planOfDay(memories, ids, today, examDate, fit, load, planDay, fixedPlan);
}

void Progress::setExamDate(const QDate &day)
{
    // This comes first because it stores examDate, which plan() then reads.
    setChanceFor(day);
    const std::optional<QVector<int>> left = plan();
    // No plan (nullopt) and a plan with 0 questions left are kept apart: planText gives nothing
    // for the first and a zero for the second.
    planToday = left ? std::optional(int(left->size())) : std::nullopt;
}

void Progress::setChanceFor(const QDate &day)
{
    examDate = day;
    readiness::Learner l;
    l.bank = QVector<int>(bank.begin(), bank.end());
    std::sort(l.bank.begin(), l.bank.end());
    // These pointers and the lambda's this refer to the record itself, so l must not outlive this
    // call or be used after the record moves.
    l.known = &memories;
    l.assumed = &assumed;
    l.guess = [this](int id) { return chanceOfGuess(id); };
    l.firstRight = firstRight;
    l.firstAnswers = firstAnswers;
    l.checks = checks;
    l.fit = fit;
    l.load = load;
    outlook = readiness::outlookOf(l, today, day);
}

int Progress::examsPassed() const
{
    return int(std::count_if(exams.begin(), exams.end(), [](const ExamStore::Exam &e) { return e.passed; }));
}

namespace {
// The figures from what is stored of the learner: his memory, his last
// verdicts counted and those his memory has not got, his exams, his exam day.
Progress progressFrom(const QString &name, const QDate &today, const QSet<int> &bank, const QHash<int, int> &variants,
                      const TrainingStore::Training &training, MemoryStore::Learner learner, AnswerLog::Counts verdicts,
                      const QList<std::pair<int, bool>> &notKnown, QList<ExamStore::Exam> exams, const QDate &examDay,
                      bool withPlan)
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
    p.variants = variants; // shared, not copied
    // The fields from here on feed setChanceFor and setExamDate below, so a new input of the
    // chance must be set before those calls.
    p.fit = learner.fit;
    for (const memory::Question &q : std::as_const(learner.questions)) {
        p.firstRight += q.firstRight;
        // The first answer is no check: 4 answers make 3 checks, and a question with 0 answers
        // adds 0, not -1.
        p.checks += std::max(0, q.answers - 1);
        // A null date compares as earlier than a real one, so the first real date replaces it.
        p.lastActive = std::max(p.lastActive, q.state.last);
    }
    // The size is taken before the move on the next line empties the hash.
    p.firstAnswers = int(learner.questions.size());
    p.memories = std::move(learner.questions);
    // A verdict the log does not know (an older file, an import) counts as
    // one answer a month ago.
    for (const auto &[question, wrong] : notKnown)
        if (p.bank.contains(question) && !p.memories.contains(question)) {
            // Kept in assumed, apart from memories, so the guessed date and answer touch neither
            // firstRight and checks nor the sums of hardestQuestions.
            memory::Question q;
            q.add({today.addDays(-30), !wrong});
            q.answers = 1;
            q.wrong = wrong ? 1 : 0;
            p.assumed.insert(question, q);
        }
    p.load = training.dailyLoad;
    p.planDay = training.planDay;
    p.fixedPlan = review::parseOrder(training.plan);
    if (withPlan)
        p.setExamDate(examDay);
    else
        p.setChanceFor(examDay);
    QList<readiness::Day> counted;
    // Only learner.questions was moved out above, so the days are still whole here.
    for (auto it = learner.days.cbegin(); it != learner.days.cend(); ++it)
        counted.append({it.key(), it->right, it->wrong});
    p.days = readiness::lastDays(counted, today);
    p.exams = std::move(exams);
    return p;
}
} // namespace

Progress progressOf(LearnerStore &store, int user, const QString &name, const QDate &today)
{
    const QVector<int> bank = store.bankQuestionIds();
    return progressFrom(name, today, QSet<int>(bank.begin(), bank.end()), store.bankVariants(), store.training(user),
                        store.memory(user), store.lastVerdictCounts(user), store.lastVerdicts(user), store.exams(user),
                        store.examDate(user), true);
}

QList<std::pair<int, Progress>> groupProgress(LearnerStore &store, const QDate &today)
{
    // A few statements for the whole group, not a few per learner.
    const QVector<int> ids = store.bankQuestionIds();
    const QSet<int> bank(ids.begin(), ids.end());
    const QHash<int, int> variants = store.bankVariants();
    const QHash<int, int> loads = store.dailyLoads();
    // The last use of the store: the threads below work on these copies and never call it.
    const LearnerStore::Group g = store.readGroup();
    // Each learner's figures worked out at once, a share of the group on
    // every core; what they are made of is only read (shared, not copied).
    QList<std::pair<int, Progress>> group(g.learners.size());
    // At least one share, or no learner would be worked out.
    const int shares = std::max(1, QThread::idealThreadCount());
    // A pool of its own, so that waitForDone waits for these tasks alone.
    QThreadPool pool;
    pool.setMaxThreadCount(shares);
    for (int share = 0; share < shares; ++share)
        pool.start([&, share] {
            // Each share steps over the others' learners: with 4 shares, share 1 takes 1, 5, 9 and
            // so on. No two threads write the same element, and the list already has its full
            // size, so nothing is locked.
            for (qsizetype i = share; i < g.learners.size(); i += shares) {
                const LearnerStore::Learner &l = g.learners[i];
                // A learner absent from one of the hashes gets an empty value, and a load of 0,
                // which stands for the default. The stored plan stays empty because the last
                // argument asks for no plan.
                group[i] = {l.id, progressFrom(l.name, today, bank, variants, {0, {}, 0, loads.value(l.id), {}, {}},
                                               g.memories.value(l.id), g.counts.value(l.id), g.notKnown.value(l.id),
                                               g.exams.value(l.id), l.examDay, false)};
            }
        });
    // The tasks hold references to the locals above, so they must be done before group is read or
    // the function returns.
    pool.waitForDone();
    // By name as a Russian reader sorts them: "Ёлкина" beside "Елена", not
    // after "Яковлев"; "Ученик 2" before "Ученик 10".
    QCollator russian{QLocale(QLocale::Russian, QLocale::Russia)};
    russian.setNumericMode(true);
    // Each name is collated once into a key and sorted together with its index, so the heavy
    // records stay put until the order is known.
    QList<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(group.size());
    for (qsizetype i = 0; i < group.size(); ++i)
        keys.append({russian.sortKey(group[i].second.name), i});
    // Learners with equal names keep the order the store gave them.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QList<std::pair<int, Progress>> sorted;
    sorted.reserve(group.size());
    // Each index occurs once in keys, so no record is moved out twice.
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
                // The first learner to have met the question creates a zeroed entry, and the later
                // ones add to it.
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
        // For 3 wrong of 10 against 4 of 12, x is 3 * 12 = 36 and y is 4 * 10 = 40, so the second
        // goes first. Widening to qint64 keeps the products from overflowing an int.
        const qint64 x = qint64(a.wrong) * b.answers, y = qint64(b.wrong) * a.answers;
        return x != y ? x > y : a.question < b.question;
    });
    // Checked first, as resize would pad a shorter list with empty questions.
    if (hard.size() > limit)
        hard.resize(limit);
    return hard;
}

namespace {
// A share in whole per cent; none ("—") for one that is no number.
QString percentOf(double share)
{
    // 0.634 becomes "63 %", and a share outside 0 to 1 is drawn to the nearer end.
    return std::isfinite(share) ? QStringLiteral("%1 %").arg(std::lround(std::clamp(share, 0.0, 1.0) * 100))
                                : QStringLiteral("—");
}
} // namespace

QString chanceText(const readiness::Figure &f, bool enoughData)
{
    return enoughData ? percentOf(f.chance) : QStringLiteral("Мало данных");
}

QString figureText(const readiness::Figure &f, bool enoughData)
{
    // Without both bounds the chance stands alone, which also covers too few answers.
    if (!enoughData || !std::isfinite(f.low) || !std::isfinite(f.high))
        return chanceText(f, enoughData);
    QString low = percentOf(f.low);
    // Both bounds are known to be finite here, so the text ends in a space and the sign, and not
    // in the dash.
    low.chop(2); // "50–74 %", one sign for both
    return QStringLiteral("%1 (%2–%3)").arg(percentOf(f.chance), low, percentOf(f.high));
}

QString rangeHint()
{
    return QStringLiteral("В скобках — границы, в которых шанс лежит с вероятностью 90 %: "
                          "насколько точен он при тех ответах, что уже даны.");
}

QString readinessText(const Progress &p)
{
    const QString day = p.examDate.toString(QStringLiteral("dd.MM.yyyy"));
    // An exam today is not ahead: the heading still names its date, but the line for the plan
    // shows a dash.
    const bool ahead = p.examDate.isValid() && p.examDate > p.today;
    QString head = QStringLiteral("Вероятность сдать экзамен %1:").arg(day);
    if (!p.examDate.isValid())
        head = QStringLiteral("Вероятность сдать экзамен сегодня (дата экзамена не задана):");
    else if (p.examDate < p.today)
        head = QStringLiteral("Вероятность сдать экзамен сегодня (дата экзамена %1 прошла):").arg(day);
    return head + u'\n' + QStringLiteral("Если заниматься по плану: ") +
           (ahead ? figureText(p.outlook.byPlan, p.outlook.enoughData) : QStringLiteral("—")) + u'\n' +
           QStringLiteral("Если больше не заниматься: ") + figureText(p.outlook.noMore, p.outlook.enoughData);
}

QString planText(const Progress &p)
{
    // A finished plan still prints, with 0 questions.
    return p.planToday ? QStringLiteral("План на сегодня: вопросов: %1").arg(*p.planToday) : QString();
}

QString coverageText(const Progress &p)
{
    return QStringLiteral("Отвечено вопросов: %1 из %2, верно в последний раз: %3")
        .arg(p.answered)
        .arg(p.bankSize)
        .arg(p.rightLast);
}
