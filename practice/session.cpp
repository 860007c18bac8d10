#include "practice/session.h"

#include "data/errors.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <limits>

ExerciseSession ExerciseSession::ofTicket(int ticket)
{
    ExerciseSession s;
    s.kind = ExerciseKind::Ticket;
    s.ticket = ticket;
    s.exercise.Count = exam::ticketSize;
    for (int i = 1; i <= exam::ticketSize; ++i)
        s.exercise.QuestionIds[i] = bank::questionId(ticket, i);
    return s;
}

QVector<int> ExerciseSession::missedIds() const
{
    QVector<int> ids;
    for (int k = 1; k <= std::min(exercise.Count, exercise::maxSlots); ++k)
        if (exercise.ErrorFlags[k])
            ids << exercise.QuestionIds[k];
    return ids;
}

QString ExerciseSession::resultText(qint64 nowMs) const
{
    const QVector<int> missed = missedIds();
    QStringList lines{QStringLiteral("Ошибок: %1 из %2").arg(missed.size()).arg(exercise.Count)};
    if (!missed.isEmpty()) {
        QStringList where;
        for (int id : missed)
            where << (kind == ExerciseKind::Ticket
                          ? QString::number((id - 1) % exam::ticketSize + 1)
                          : QStringLiteral("%1.%2").arg(exam::ticketOf(id)).arg((id - 1) % exam::ticketSize + 1));
        lines << (kind == ExerciseKind::Ticket ? QStringLiteral("Вопросы с ошибками: %1")
                                               : QStringLiteral("Вопросы с ошибками (билет.вопрос): %1"))
                     .arg(where.join(QStringLiteral(", ")));
    }
    const qint64 seconds = std::max<qint64>(0, (nowMs - startedMs) / 1000);
    lines << QStringLiteral("Время: %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (kind == ExerciseKind::Ticket && exercise.Count == exam::mainCount) {
        // The official exam's verdict on the same errors: its blocks are the
        // ticket's positions 1-5, 6-10, 11-15, 16-20.
        std::array<int, exam::blockCount> perBlock{};
        for (int id : missed)
            ++perBlock[exam::blockOf(id)];
        const exam::Decision d = exam::afterMain(perBlock);
        switch (d.verdict) {
        case exam::Verdict::Passed:
            lines << QStringLiteral("На экзамене: сдан");
            break;
        case exam::Verdict::Extra:
            lines << QStringLiteral("На экзамене: %1 дополнительных вопросов")
                         .arg(d.extraBlocks.size() * exam::blockSize);
            break;
        case exam::Verdict::Failed:
            lines << QStringLiteral("На экзамене: не сдан: %1").arg(d.reason);
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

ExerciseSession ExerciseSession::ofQuestions(ExerciseKind kind, const QVector<int> &ids)
{
    Q_ASSERT(!traitsOf(kind).examRules); // the exam starts from its draw
    ExerciseSession s;
    s.kind = kind;
    s.exercise.Count = int(std::min<qsizetype>(ids.size(), exercise::maxCount));
    for (int k = 1; k <= s.exercise.Count; ++k)
        s.exercise.QuestionIds[k] = ids[k - 1];
    return s;
}

ExerciseSession ExerciseSession::ofExam(LearnerStore &store, const UniformDraw &draw, qint64 nowMs)
{
    const QVector<int> ids = store.bankQuestionIds();
    return ofExam(QSet<int>(ids.begin(), ids.end()), draw, nowMs);
}

ExerciseSession ExerciseSession::ofExam(const QSet<int> &bank, const UniformDraw &draw, qint64 nowMs)
{
    ExerciseSession s;
    s.kind = ExerciseKind::Exam;
    Exam e;
    e.bank = bank;
    e.draw = draw;
    e.startMs = nowMs;
    const QVector<int> ids = exam::drawMain(e.bank, e.draw, e.tickets);
    s.exercise.Count = exam::mainCount;
    for (int k = 1; k <= exam::mainCount; ++k)
        s.exercise.QuestionIds[k] = ids[k - 1];
    s.m_exam = std::move(e);
    return s;
}

qint64 ExerciseSession::remainingMs(qint64 nowMs) const
{
    return m_exam ? m_exam->limitMs - (nowMs - m_exam->startMs) : 0;
}

QString ExerciseSession::closeQuestion() const
{
    // An interrupted exam is no result: it asks until its verdict.
    const bool settled = traits().examRules ? finished() : exercise::closesWithoutAsking(exercise);
    return settled ? QString() : QString::fromUtf16(traits().closeQuestion);
}

bool ExerciseSession::keepsAnswersWhenLeft() const
{
    if (finished() || !traits().keepsAnswersWhenLeft)
        return false;
    for (int i = 1; i <= exercise.Count; ++i)
        if (exercise.Choices[i] != 0)
            return true;
    return false;
}

std::optional<exam::Decision> ExerciseSession::examVerdict(bool lastAnswered) const
{
    if (!m_exam)
        return std::nullopt;
    std::array<int, exam::blockCount> perBlock{};
    int extraErrors = 0;
    for (int i = 1; i <= exercise.Count; ++i) {
        if (i <= exam::mainCount)
            perBlock[exam::blockOf(exercise.QuestionIds[i])] += exercise.ErrorFlags[i];
        else
            extraErrors += exercise.ErrorFlags[i];
    }
    if (const auto early = exam::settledEarly(perBlock, extraErrors))
        return early;
    if (!lastAnswered)
        return std::nullopt;
    if (m_exam->extras)
        return exam::afterExtra(extraErrors);
    const exam::Decision d = exam::afterMain(perBlock);
    return d.verdict == exam::Verdict::Extra ? std::nullopt : std::optional(d);
}

QVector<int> ExerciseSession::extraBlocksAfterMain() const
{
    if (!m_exam || m_exam->extras)
        return {};
    std::array<int, exam::blockCount> perBlock{};
    for (int i = 1; i <= exam::mainCount; ++i)
        perBlock[exam::blockOf(exercise.QuestionIds[i])] += exercise.ErrorFlags[i];
    const exam::Decision d = exam::afterMain(perBlock);
    return d.verdict == exam::Verdict::Extra ? d.extraBlocks : QVector<int>();
}

ExerciseSession::Answered ExerciseSession::answer(int at, int choice, int rightVariant, size_t digest, bool shownAtOnce,
                                                  qint64 nowMs)
{
    Answered a;
    if (const auto late = timeUp(nowMs)) {
        a.counted = false;
        a.then = Then::Settled;
        a.verdict = verdict = late;
        return a;
    }
    words[at] = digest;
    a.right = exercise::answer(exercise, at, choice, rightVariant);
    const bool last = at >= exercise.Count;
    if (!revealsAnswers()) {
        // Nothing is left to decide: more questions under the clock would
        // only blur what went wrong.
        if ((a.verdict = examVerdict(false))) {
            verdict = a.verdict;
            a.then = Then::Settled;
            return a;
        }
        a.then = last ? Then::LastOfExam : Then::Next;
        return a;
    }
    a.then = !a.right && shownAtOnce && !last ? Then::Stay : last ? Then::Finish : Then::Next;
    return a;
}

ExerciseSession::ExamStep ExerciseSession::examNext(qint64 nowMs)
{
    ExamStep step;
    if (!m_exam)
        return step;
    const bool lastAnswered = exercise.Count > 0 && exercise.Choices[exercise.Count] != 0;
    if (!verdict && !finished()) {
        verdict = examVerdict(lastAnswered);
        // The last answer was in time: its extra questions come before the clock's verdict.
        const QVector<int> blocks = verdict || !lastAnswered ? QVector<int>() : extraBlocksAfterMain();
        if (!blocks.isEmpty()) {
            step.kind = ExamStep::Kind::Extras;
            step.extraBlocks = blocks;
            step.first = addExtraQuestions(blocks);
            return step;
        }
        if (!verdict)
            verdict = timeUp(nowMs);
    }
    if (verdict) {
        step.kind = ExamStep::Kind::Decided;
        step.decision = *verdict;
    }
    return step;
}

int ExerciseSession::addExtraQuestions(const QVector<int> &blocks)
{
    m_exam->extras = true;
    // The extra minutes are added to what is left.
    m_exam->limitMs += blocks.size() * exam::extraMsPerBlock;
    const int first = exercise.Count + 1;
    for (int b : blocks)
        for (int id : exam::drawExtra(m_exam->bank, b, m_exam->tickets[b], m_exam->draw))
            exercise.QuestionIds[++exercise.Count] = id;
    position = first;
    return first;
}

void ExerciseSession::store(LearnerStore &to, int user, const std::optional<exam::Decision> &decision, qint64 nowMs)
{
    // Only what was answered is stored. At an exam's time-out a question left
    // unanswered counts as an error of the verdict, and nowhere else: it was
    // never seen.
    LearnerStore::Finished done;
    if (token.isEmpty())
        token = LearnerStore::newToken();
    done.token = token;
    QList<std::pair<int, int>> &rows = done.answers;
    int unanswered = 0;
    for (int i = 1; i <= exercise.Count; ++i) {
        if (exercise.Choices[i] == 0) {
            ++unanswered;
        } else {
            rows.append({exercise.QuestionIds[i], exercise.ErrorFlags[i]});
            done.words.append(words[i] != 0 ? words[i] : to.questionWords(exercise.QuestionIds[i]));
        }
    }
    const int wrong = exercise::errorCount(exercise);
    if (m_exam) {
        phase = Phase::Finished; // decided, whether or not the store stands
        const exam::Decision d = decision ? *decision : verdict.value_or(exam::timeOut());
        verdict = d;
        const bool passed = d.verdict == exam::Verdict::Passed;
        ExamStore::Exam result;
        result.date = AnswerLog::nowText();
        result.questions = exercise.Count;
        result.errors = wrong + (d == exam::timeOut() ? unanswered : 0);
        result.seconds = int(std::clamp<qint64>(nowMs - m_exam->startMs, 0, m_exam->limitMs) / 1000);
        result.passed = passed;
        result.reason = passed ? QString() : d.reason;
        leftOut = to.storeExam(user, done, result);
        errors = result.errors;
    } else {
        leftOut = to.storeAnswers(user, done, kind, ticket);
        errors = wrong;
    }
    phase = Phase::Finished;
}

namespace {
[[noreturn]] void notASession()
{
    throw Error(QStringLiteral("Сохранённое упражнение повреждено: его нельзя продолжить."));
}

QJsonArray intsOf(const int *first, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(first[i]);
    return a;
}

// count numbers from the array to `first` on, each within lo..hi.
void intsTo(const QJsonValue &v, int *first, int count, int lo, int hi)
{
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != count)
        notASession();
    for (int i = 0; i < count; ++i) {
        const QJsonValue x = a.at(i);
        if (!x.isDouble() || x.toDouble() != x.toInt() || x.toInt() < lo || x.toInt() > hi)
            notASession();
        first[i] = x.toInt();
    }
}

qint64 msOf(const QJsonValue &v)
{
    if (!v.isDouble())
        notASession();
    return qint64(v.toDouble());
}
} // namespace

QJsonObject ExerciseSession::toJson() const
{
    const int count = exercise.Count;
    QJsonArray digests;
    for (int i = 1; i <= count; ++i)
        digests.append(QString::number(quint64(words[i]))); // 64 bits: more than a JSON number holds
    QJsonObject o{{QStringLiteral("kind"), int(kind)},
                  {QStringLiteral("ticket"), ticket},
                  {QStringLiteral("questions"), intsOf(exercise.QuestionIds + 1, count)},
                  {QStringLiteral("choices"), intsOf(exercise.Choices + 1, count)},
                  {QStringLiteral("wrong"), intsOf(exercise.ErrorFlags + 1, count)},
                  {QStringLiteral("words"), digests},
                  {QStringLiteral("position"), position},
                  {QStringLiteral("finished"), finished()},
                  {QStringLiteral("errors"), errors},
                  {QStringLiteral("token"), token},
                  {QStringLiteral("leftOut"), leftOut},
                  {QStringLiteral("startedMs"), double(startedMs)}};
    if (verdict)
        o[u"verdict"] = QJsonObject{
            {QStringLiteral("verdict"), int(verdict->verdict)},
            {QStringLiteral("extraBlocks"), intsOf(verdict->extraBlocks.data(), int(verdict->extraBlocks.size()))},
            {QStringLiteral("reason"), verdict->reason}};
    if (m_exam)
        o[u"exam"] = QJsonObject{{QStringLiteral("tickets"), intsOf(m_exam->tickets.data(), exam::blockCount)},
                                 {QStringLiteral("startMs"), double(m_exam->startMs)},
                                 {QStringLiteral("limitMs"), double(m_exam->limitMs)},
                                 {QStringLiteral("extras"), m_exam->extras}};
    return o;
}

ExerciseSession ExerciseSession::fromJson(const QJsonObject &o, const QSet<int> &bank, const UniformDraw &draw)
{
    ExerciseSession s;
    const int kind = o.value(u"kind").toInt(-1);
    if (kind < 0 || kind >= int(exerciseKinds.size()))
        notASession();
    s.kind = ExerciseKind(kind);
    s.ticket = o.value(u"ticket").toInt();
    const int count = int(o.value(u"questions").toArray().size());
    if (count < 1 || count > (s.traits().examRules ? exercise::maxSlots : exercise::maxCount))
        notASession();
    s.exercise.Count = count;
    intsTo(o.value(u"questions"), s.exercise.QuestionIds + 1, count, 1, std::numeric_limits<int>::max());
    intsTo(o.value(u"choices"), s.exercise.Choices + 1, count, 0, 5);
    intsTo(o.value(u"wrong"), s.exercise.ErrorFlags + 1, count, 0, 1);
    const QJsonArray digests = o.value(u"words").toArray();
    if (digests.size() != count)
        notASession();
    for (int i = 1; i <= count; ++i) {
        bool ok = false;
        s.words[i] = size_t(digests.at(i - 1).toString().toULongLong(&ok));
        if (!ok)
            notASession();
    }
    s.position = o.value(u"position").toInt();
    if (s.position < 1 || s.position > count)
        notASession();
    s.phase = o.value(u"finished").toBool() ? Phase::Finished : Phase::Open;
    s.errors = o.value(u"errors").toInt(-1);
    s.token = o.value(u"token").toString();
    s.leftOut = o.value(u"leftOut").toInt();
    s.startedMs = msOf(o.value(u"startedMs"));
    if (o.contains(u"verdict")) {
        const QJsonObject v = o.value(u"verdict").toObject();
        const int verdict = v.value(u"verdict").toInt(-1);
        if (verdict < int(exam::Verdict::Passed) || verdict > int(exam::Verdict::Failed))
            notASession();
        exam::Decision d{exam::Verdict(verdict), {}, v.value(u"reason").toString()};
        for (const QJsonValue b : v.value(u"extraBlocks").toArray())
            d.extraBlocks << b.toInt();
        s.verdict = d;
    }
    if (s.traits().examRules != o.contains(u"exam"))
        notASession();
    if (s.traits().examRules) {
        const QJsonObject e = o.value(u"exam").toObject();
        Exam x;
        intsTo(e.value(u"tickets"), x.tickets.data(), exam::blockCount, 1, std::numeric_limits<int>::max());
        x.startMs = msOf(e.value(u"startMs"));
        x.limitMs = msOf(e.value(u"limitMs"));
        x.extras = e.value(u"extras").toBool();
        if (!x.extras && count != exam::mainCount)
            notASession();
        x.bank = bank;
        x.draw = draw ? draw : clockSeededDraw();
        // Its extra questions are drawn from the bank: an open exam needs it.
        if (x.bank.isEmpty() && !x.extras && !s.finished())
            notASession();
        s.m_exam = std::move(x);
    }
    return s;
}
