/*
 * Carries one exercise from its start to its store. The factories fill the numbered slots of
 * `exercise`, answer records a choice and says what follows, and store hands over what was
 * answered. An exam also holds its bank, draw and clock in m_exam. Its verdict can fall inside
 * answer when the errors already settle it, while examNext handles the last position and the
 * clock, and is the step that adds extra questions. A verdict is kept in `verdict`, but the
 * session stays open until store sets the phase.
 */
#include "practice/session.h"

#include "data/errors.h"

#include <QStringList>

#include <algorithm>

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
    // Slots count from 1, so slot k of the flags and of the IDs describes the k-th question put.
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
        // A position is worked out from the ID: with 20 questions to a ticket, ID 45 gives 44 % 20
        // + 1 = 5, and ID 40 gives 20 rather than 0. A ticket's session leaves out the ticket
        // number, which is the same for all its questions.
        for (int id : missed)
            where << (kind == ExerciseKind::Ticket
                          ? QString::number((id - 1) % exam::ticketSize + 1)
                          : QStringLiteral("%1.%2").arg(exam::ticketOf(id)).arg((id - 1) % exam::ticketSize + 1));
        lines << (kind == ExerciseKind::Ticket ? QStringLiteral("Вопросы с ошибками: %1")
                                               : QStringLiteral("Вопросы с ошибками (билет.вопрос): %1"))
                     .arg(where.join(QStringLiteral(", ")));
    }
    // A start later than nowMs shows as 0:00. Minutes are not carried into hours: 125 seconds read
    // 2:05, and 3600 read 60:00.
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
    // IDs beyond maxCount are left out of the round. The list counts from 0 and the slots from 1,
    // so ids[0] lands in slot 1.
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
    // The draw also receives e.tickets, one entry per block. addExtraQuestions later passes a
    // block's entry to drawExtra, so the draw has to come before e is moved into the session.
    const QVector<int> ids = exam::drawMain(e.bank, e.draw, e.tickets);
    s.exercise.Count = exam::mainCount;
    for (int k = 1; k <= exam::mainCount; ++k)
        s.exercise.QuestionIds[k] = ids[k - 1];
    s.m_exam = std::move(e);
    return s;
}

qint64 ExerciseSession::remainingMs(qint64 nowMs) const
{
    // Goes negative once the time is over. The 0 for other kinds is no time-out, which is why
    // timeUp tests m_exam first.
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
    // A choice of 0 means unanswered, so a round that was opened and left untouched has nothing to
    // keep.
    for (int i = 1; i <= exercise.Count; ++i)
        if (exercise.Choices[i] != 0)
            return true;
    return false;
}

// Slots up to mainCount count as errors of their block, later ones as extra errors. A verdict that
// is settled early is returned even with questions open; otherwise the last answer is needed, and
// the rule applied depends on whether extras were added.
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
    // Extra is not a final verdict. Returning none sends examNext on to extraBlocksAfterMain;
    // returning Extra would be kept in `verdict` and end the exam before its extra questions.
    return d.verdict == exam::Verdict::Extra ? std::nullopt : std::optional(d);
}

QVector<int> ExerciseSession::extraBlocksAfterMain() const
{
    // Once extras are in, the main errors still ask for them, so this test is what stops a second
    // set.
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
    // The clock is checked before anything is written, so a late answer leaves the slot's choice,
    // flag and digest as they were.
    if (const auto late = timeUp(nowMs)) {
        a.counted = false;
        a.then = Then::Settled;
        a.verdict = verdict = late;
        return a;
    }
    words[at] = digest;
    a.right = exercise::answer(exercise, at, choice, rightVariant);
    // Last goes by position, not by how many slots are filled.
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
    // At position 3 of 20, a wrong answer shown at once gives Stay and a right one Next. At
    // position 20 both give Finish.
    a.then = !a.right && shownAtOnce && !last ? Then::Stay : last ? Then::Finish : Then::Next;
    return a;
}

ExerciseSession::ExamStep ExerciseSession::examNext(qint64 nowMs)
{
    ExamStep step;
    if (!m_exam)
        return step;
    // Adding extras raises Count, so this then looks at the last extra question, still unanswered,
    // and a repeated call returns Open.
    const bool lastAnswered = exercise.Count > 0 && exercise.Choices[exercise.Count] != 0;
    if (!verdict && !finished()) {
        verdict = examVerdict(lastAnswered);
        // The last answer was in time: its extra questions come before the clock's verdict.
        const QVector<int> blocks = verdict || !lastAnswered ? QVector<int>() : extraBlocksAfterMain();
        if (!blocks.isEmpty()) {
            step.kind = ExamStep::Kind::Extras;
            step.extraBlocks = blocks;
            // Returning here skips the clock check below. The added minutes raise the limit, so
            // the next call measures the time against the new one.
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

// Needs an exam session, as m_exam is used directly. Setting extras switches examVerdict to the
// rule for extra questions.
int ExerciseSession::addExtraQuestions(const QVector<int> &blocks)
{
    m_exam->extras = true;
    // The extra minutes are added to what is left.
    m_exam->limitMs += blocks.size() * exam::extraMsPerBlock;
    // Taken before the loop moves Count: after 20 main questions it is 21, and two blocks of five
    // then bring Count to 30.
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
            // Rows and words grow together, so equal indexes mean the same question. Where no
            // digest was noted, the store is asked for the question's words instead.
            done.words.append(words[i] != 0 ? words[i] : to.questionWords(exercise.QuestionIds[i]));
        }
    }
    const int wrong = exercise::errorCount(exercise);
    if (m_exam) {
        phase = Phase::Finished; // decided, whether or not the store stands
        // A decision passed in goes before the kept verdict, and with neither the exam counts as
        // timed out.
        const exam::Decision d = decision ? *decision : verdict.value_or(exam::timeOut());
        verdict = d;
        const bool passed = d.verdict == exam::Verdict::Passed;
        ExamStore::Exam result;
        result.date = AnswerLog::nowText();
        result.questions = exercise.Count;
        // With 2 wrong and 3 unanswered, a time-out stores 5 errors; a failure settled earlier
        // stores 2.
        result.errors = wrong + (d == exam::timeOut() ? unanswered : 0);
        // Held between 0 and the limit, extra minutes included, so a store run late reports no
        // more than the time allowed.
        result.seconds = int(std::clamp<qint64>(nowMs - m_exam->startMs, 0, m_exam->limitMs) / 1000);
        result.passed = passed;
        result.reason = passed ? QString() : d.reason;
        leftOut = to.storeExam(user, done, result);
        errors = result.errors;
    } else {
        // If this throws, the phase is still Open and the answers are in place, so the store can
        // be run again under the same token.
        leftOut = to.storeAnswers(user, done, kind, ticket);
        errors = wrong;
    }
    phase = Phase::Finished;
}
