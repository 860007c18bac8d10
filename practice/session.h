#pragma once

// One exercise as state and rules, without a window: its questions and
// answers, the position on show, its phase and kind, and for the official
// exam its blocks, extra questions and time. The question window is a view
// of one; each kind starts in one call, and a finished session stores in one.

#include "data/exercisekind.h"
#include "data/learnerstore.h"
#include "practice/draw.h"
#include "practice/examrules.h"
#include "practice/exercise.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

class ExerciseSession {
public:
    enum class Phase { Open, Finished };

    static ExerciseSession ofTicket(int ticket);
    // A topic round, work on mistakes, spaced review, a marathon chunk.
    static ExerciseSession ofQuestions(ExerciseKind kind, const QVector<int> &ids);
    // The four blocks drawn from bank, the clock started at nowMs. Throws
    // Error when the bank holds too few whole blocks.
    static ExerciseSession ofExam(const QSet<int> &bank, const UniformDraw &draw, qint64 nowMs);
    // ... from the whole bank the store knows.
    static ExerciseSession ofExam(LearnerStore &store, const UniformDraw &draw, qint64 nowMs);

    ExerciseKind kind = ExerciseKind::Topic;
    int ticket = 0; // the ticket of a ticket's session
    TExercise exercise;
    int position = 1;
    Phase phase = Phase::Open;
    int errors = -1; // the wrong answers, once finished; -1 while open
    // Per position, the digest of the question's words the answer was given
    // to (LearnerStore::questionWords); 0 where none was noted.
    std::array<size_t, exercise::maxSlots + 1> words{};
    // The finished exercise's own, made at its first store and kept for a
    // store run again: what landed is never stored twice.
    QString token;
    // How many answers the last store left out: their questions changed in
    // the bank meanwhile.
    int leftOut = 0;

    // When the window showed the first question (monotonic milliseconds).
    qint64 startedMs = 0;
    bool finished() const { return phase == Phase::Finished; }
    // The questions answered wrong, in the order they were put.
    QVector<int> missedIds() const;
    // Under a finished round's verdict: "Ошибок: 2 из 20", the questions
    // missed, the time taken, and for a ticket what the official exam's
    // rules make of its errors.
    QString resultText(qint64 nowMs) const;
    const ExerciseKindTraits &traits() const { return traitsOf(kind); }
    // The words a window's title names the kind by ("Марафон, вопрос 3 из 20");
    // empty for a ticket and a topic round, whose windows keep the base's title.
    QString kindTitle() const { return QString::fromUtf16(traits().title); }
    // The exam shows neither right nor wrong until its verdict, and runs on a clock.
    bool isExam() const { return m_exam.has_value(); }
    bool revealsAnswers() const { return !traits().examRules || finished(); }
    bool clockRunning() const { return traits().examRules && !finished(); }
    qint64 remainingMs(qint64 nowMs) const;
    // The exam keeps a question's ticket, position and topic to itself.
    bool showsQuestionPlace() const { return !traits().examRules; }
    // What closing the window asks first; empty when it closes at once.
    QString closeQuestion() const;
    // A round of the memory's or a plan's questions left midway keeps the
    // answers given (a ticket and a topic round store nothing before the finish).
    bool keepsAnswersWhenLeft() const;

    // An answer of `choice` at `position`, whose right variant is
    // rightVariant, given to the question's words `digest`, at nowMs (the
    // exam's clock): recorded, and what follows it. Settled: the exam's
    // verdict is certain already (an answer after its time is not recorded
    // and settles it as a time-out); Stay: a wrong answer shown at once stays
    // on its question (but the last); Next: on to the next position; Finish:
    // the last position of an exercise; LastOfExam: the exam's last position,
    // examNext tells its verdict or its extra questions.
    enum class Then { Settled, Stay, Next, Finish, LastOfExam };
    struct Answered {
        bool right = false;
        bool counted = true; // false: given after the exam's time, not recorded
        Then then = Then::Next;
        std::optional<exam::Decision> verdict; // Settled's
    };
    Answered answer(int position, int choice, int rightVariant, size_t digest, bool shownAtOnce, qint64 nowMs);

    // The exam after an answer: the verdict when it is certain now (a failure
    // no later answer can undo), or once its last position is answered; else none.
    std::optional<exam::Decision> examVerdict(bool lastAnswered) const;
    // The extra blocks the verdict after the main 20 asks for, or none.
    QVector<int> extraBlocksAfterMain() const;
    // Adds the extra questions of the blocks and their minutes; returns the first new position.
    int addExtraQuestions(const QVector<int> &blocks);

    // What the exam does next, at nowMs, once an answer is recorded or the
    // clock ticks: Decided, with the verdict (kept in `verdict`) when it is
    // certain, when every question is answered and no extras are due, or
    // when the time ran out; Extras when the last of the main 20 asks for
    // extra questions: they are added, with their minutes, the position on
    // the first of them; Open while neither. Nothing happens twice: a call
    // again answers the same Decided, or Open once the extras are there.
    struct ExamStep {
        enum class Kind { Open, Extras, Decided } kind = Kind::Open;
        exam::Decision decision;  // Decided's
        QVector<int> extraBlocks; // Extras'
        int first = 0;            // Extras': the first new position
    };
    ExamStep examNext(qint64 nowMs);
    // The exam's verdict once decided (by an answer or examNext); none before.
    std::optional<exam::Decision> verdict;

    // The exam's words for its window: the clock, the box of the extra
    // questions, the verdict; and the verdict once the time has run out.
    QString clockText(qint64 nowMs) const { return exam::countdownText(remainingMs(nowMs)); }
    static QString extraText(int blocks) { return exam::extraMessage(blocks); }
    static QString verdictText(const exam::Decision &d) { return exam::verdictText(d); }
    std::optional<exam::Decision> timeUp(qint64 nowMs) const
    {
        return m_exam && remainingMs(nowMs) <= 0 ? std::optional(exam::timeOut()) : std::nullopt;
    }

    // The one store of a session for the learner `user`, one transaction:
    // what was answered, its log rows, and the ticket's result or the exam's
    // row. Sets the phase and the errors only when it stands. decision and
    // the clock: the exam's (none: the verdict kept, else a time-out).
    void store(LearnerStore &to, int user, const std::optional<exam::Decision> &decision = std::nullopt,
               qint64 nowMs = 0);

    // The session as plain data, for a service that keeps it between
    // requests, and back: the exam's draw goes on with `draw` over `bank`.
    // restored throws Error for data that is no session; with no draw, an
    // exam's extras are drawn from the clock.
    QJsonObject saved() const;
    static ExerciseSession restored(const QJsonObject &data, const QSet<int> &bank, const UniformDraw &draw);

private:
    struct Exam {
        QSet<int> bank;
        UniformDraw draw;
        std::array<int, exam::blockCount> tickets{};
        qint64 startMs = 0;
        qint64 limitMs = exam::mainMs; // from the start; extra questions add to it
        bool extras = false;
    };
    std::optional<Exam> m_exam;
};
