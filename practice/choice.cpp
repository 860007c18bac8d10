#include "practice/choice.h"

#include "practice/review.h"

#include <algorithm>
#include <climits>

namespace {
// Of the questions known, the ticked topics'.
review::Known tickedOf(review::Known known, const QSet<int> &ticked)
{
    for (auto it = known.begin(); it != known.end();)
        it = ticked.contains(it.key()) ? std::next(it) : known.erase(it);
    return known;
}

template <typename List> QVector<int> firstRound(const List &ids)
{
    return QVector<int>(ids.begin(), ids.begin() + std::min<qsizetype>(QuestionChoice::exerciseSize, ids.size()));
}
} // namespace

QuestionChoice::QuestionChoice(LearnerStore &store, int user, const QVector<int> &ticked, const QDate &today,
                               std::function<UniformDraw()> draw)
    : m_store(store), m_user(user), m_ticked(ticked), m_tickedSet(ticked.begin(), ticked.end()), m_today(today),
      m_draw(std::move(draw))
{
}

QVector<int> QuestionChoice::questionsOf(Mode mode, QString *none)
{
    switch (mode) {
    case Random: {
        const int m = int(m_ticked.size());
        return idsAtPositions(m_ticked, drawPositions(m, std::min(exerciseSize, m), m_draw()));
    }
    case Mistakes: {
        const QList<int> ids = m_store.memory(m_user).byLastMistake(m_store.wrongInTicked(m_user));
        *none = QStringLiteral("Нет вопросов с ошибками в отмеченных темах.");
        return firstRound(ids);
    }
    case Review: {
        *none = QStringLiteral("Нет вопросов на повторение в отмеченных темах.");
        const MemoryStore::Learner known = m_store.memory(m_user);
        return review::dueQuestions(tickedOf(known.questions, m_tickedSet), m_today, exerciseSize, known.fit);
    }
    case Marathon: {
        MarathonPass pass = marathonPass(PassStart::Begin);
        QVector<int> ids = review::marathonNext(pass.order, pass.allowed, pass.done, exerciseSize);
        if (!ids.isEmpty())
            return ids;
        // The ticked topics are done, the pass is not: a new pass would
        // drop what was done of the others, so none is offered.
        const QSet<int> bank(pass.order.begin(), pass.order.end());
        const int done = int((pass.done & bank).size());
        if (done < bank.size()) {
            *none = QStringLiteral("Вопросы отмеченных тем в этом марафоне пройдены (отвечено %1 из %2 вопросов). "
                                   "Отметьте другие темы, чтобы продолжить марафон.")
                        .arg(done)
                        .arg(bank.size());
            return {};
        }
        if (confirm &&
            confirm(QStringLiteral("Марафон пройден: отвечены все %1 вопросов. Начать новый марафон по всем %1?")
                        .arg(bank.size()))) {
            pass = marathonPass(PassStart::Restart);
            ids = review::marathonNext(pass.order, pass.allowed, pass.done, exerciseSize);
        }
        return ids;
    }
    case Plan: {
        // The whole bank, ticked or not: the exam draws from all of it.
        QDate day = m_store.examDate(m_user);
        if (!day.isValid()) {
            // Asked where it is needed.
            const std::optional<QDate> set =
                askExamDate ? askExamDate(QStringLiteral("План на сегодня строится к дате экзамена. Задайте её (её "
                                                         "можно изменить в окне статистики)."))
                            : std::nullopt;
            if (!set)
                return {};
            m_store.setExamDate(m_user, *set);
            day = *set;
        }
        const MemoryStore::Learner known = m_store.memory(m_user);
        // The day's plan stands as its first round finds it: what it learns
        // from today's answers counts from tomorrow.
        if (const TrainingStore::Training t = m_store.training(m_user); t.planDay != m_today)
            if (const std::optional<QVector<int>> now = todaysPlan(known))
                m_store.fixPlan(m_user, m_today, review::formatOrder(*now));
        const std::optional<QVector<int>> plan = todaysPlan(known);
        if (!plan) {
            *none = QStringLiteral("Дата экзамена %1 прошла: плана на сегодня нет.")
                        .arg(day.toString(QStringLiteral("dd.MM.yyyy")));
            return {};
        }
        *none = QStringLiteral("План на сегодня выполнен.");
        return plan->mid(0, exerciseSize);
    }
    case Changes: {
        // The whole bank, ticked or not: every changed question.
        const QList<int> ids = m_store.changesNotAnswered(m_user);
        *none = QStringLiteral("Вопросов, изменённых в новом выпуске банка и ещё не решённых вами, нет.");
        return firstRound(ids);
    }
    case Favourites: {
        // The whole bank, ticked or not: what the learner marked herself.
        *none = QStringLiteral("Нет вопросов в избранном. Отметьте вопрос в окне вопросов: «В избранное» (Ctrl+M).");
        return firstRound(favouritesInTurn(m_store.memory(m_user)));
    }
    case ModeCount:
        break;
    }
    return {};
}

QuestionChoice::Counts QuestionChoice::counts()
{
    const MarathonPass pass = marathonPass(PassStart::Peek);
    const int left = int(
        review::marathonNext(pass.order.isEmpty() ? QVector<int>(pass.allowed.begin(), pass.allowed.end()) : pass.order,
                             pass.allowed, pass.done, INT_MAX)
            .size());
    // The learner's own forgetting, fitted to his log, times every schedule.
    const MemoryStore::Learner known = m_store.memory(m_user);
    Counts c;
    c.modes = {int(m_ticked.size()),
               int(m_store.wrongInTicked(m_user).size()),
               int(review::dueQuestions(tickedOf(known.questions, pass.allowed), m_today, INT_MAX, known.fit).size()),
               left,
               int(todaysPlan(known).value_or(QVector<int>()).size()),
               int(m_store.changesNotAnswered(m_user).size()),
               int(favouritesInTurn(known).size())};
    c.marathon = review::marathonText(pass.allowed, pass.done);
    return c;
}

QList<int> QuestionChoice::favouritesInTurn(const MemoryStore::Learner &known)
{
    // Those the bank still has; never answered first, then the longest
    // unanswered, so that round after round goes through them all.
    const QVector<int> bank = m_store.bankQuestionIds();
    const QSet<int> inBank(bank.begin(), bank.end());
    QList<int> ids;
    for (int id : m_store.favourites(m_user))
        if (inBank.contains(id))
            ids << id;
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        return std::pair(known.questions.value(a).state.last, a) < std::pair(known.questions.value(b).state.last, b);
    });
    return ids;
}

std::optional<QVector<int>> QuestionChoice::todaysPlan(const MemoryStore::Learner &known)
{
    const TrainingStore::Training t = m_store.training(m_user);
    return review::planOfDay(known.questions, m_store.bankQuestionIds(), m_today, m_store.examDate(m_user), known.fit,
                             t.dailyLoad, t.planDay, review::parseOrder(t.plan));
}

QuestionChoice::MarathonPass QuestionChoice::marathonPass(PassStart start)
{
    MarathonPass pass;
    pass.allowed = m_tickedSet;
    TrainingStore::Training training = m_store.training(m_user);
    if (start != PassStart::Restart)
        pass.order = review::parseOrder(training.marathonOrder);
    if (pass.order.isEmpty()) {
        if (start == PassStart::Peek)
            return pass; // not begun: nothing done yet
        // A new pass: the whole bank in a new order.
        pass.order = review::shuffled(m_store.bankQuestionIds(), m_draw());
        m_store.startMarathon(m_user, review::formatOrder(pass.order));
        training = m_store.training(m_user);
    }
    // Questions the bank gained since the shuffle come last.
    const QSet<int> ordered(pass.order.begin(), pass.order.end());
    for (int id : std::as_const(pass.allowed))
        if (!ordered.contains(id))
            pass.order << id;
    pass.done = m_store.marathonDone(m_user, training.marathonStart);
    return pass;
}
