#pragma once

// What a finished exercise stores and what a learner's figures are read
// from, for a learner named by his ID: no "current user" here, so a service
// serving several learners gives each thread a store on a connection of its
// own. ConnectionStore is the store over one connection; the data module
// holds one over its own and forwards to it.

#include "data/answerlog.h"
#include "data/examstore.h"
#include "data/favourites.h"
#include "data/exercisekind.h"
#include "data/memorystore.h"
#include "data/trainingstore.h"
#include "data/writes.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>
#include <memory>

class Connection;

class LearnerStore {
public:
    virtual ~LearnerStore() = default;

    // The bank's question IDs, in ID order.
    virtual QVector<int> bankQuestionIds() = 0;
    // A digest of a question's words (its text, variants and right answer);
    // 0 for one the bank has not got. An answer is a verdict on these words only.
    virtual size_t questionWords(int question) = 0;
    // Each question's number of answer variants (those not empty), by ID.
    virtual QHash<int, int> bankVariants() = 0;

    // The results of a finished exercise, in one transaction of their own:
    // each written over the row the database holds, and refused when another
    // program deleted the learner. Each answer also gets its row in the log,
    // under the kind's log name; a ticket's result goes with them. On the
    // server a lost connection runs the store again (the write runner's
    // rule); token, the exercise's own (a new one when empty), tells a store
    // that landed before its commit was answered, so that nothing is stored
    // twice. Returns how many answers were left out: their question's words
    // changed in the bank since they were given.
    struct Finished {
        QList<std::pair<int, int>> answers; // question, wrong
        QList<size_t> words;                // per answer, the words it was given to; none: not checked
        QString token;
    };
    virtual int storeAnswers(int user, const Finished &done, ExerciseKind kind, int ticket = 0) = 0;
    // A finished exam: its answers and its one exam row, together.
    virtual int storeExam(int user, const Finished &done, const ExamStore::Exam &result) = 0;
    // A token for a finished exercise, unique.
    static QString newToken();

    // A learner's figures: his memory, his last verdicts (counted, and each),
    // his exams (oldest first), his exam day (null when none is set).
    virtual MemoryStore::Learner memory(int user) = 0;
    virtual AnswerLog::Counts lastVerdictCounts(int user) = 0;
    virtual QList<std::pair<int, bool>> lastVerdicts(int user) = 0;
    virtual QList<ExamStore::Exam> exams(int user) = 0;
    virtual QDate examDate(int user) = 0;
    // His training: the mode, the marathon's pass, the plan and its load;
    // and every learner's questions a day that he set, by user.
    virtual TrainingStore::Training training(int user) = 0;
    virtual QHash<int, int> dailyLoads() = 0;

    // What the choice of questions reads and keeps: the ticked topics'
    // questions last answered wrong; the questions a bank update changed
    // that he has not answered since; those answered in the marathon after
    // log row `since`; his exam day set (null: none), a new marathon pass's
    // order, the day's plan fixed.
    virtual QList<int> wrongInTicked(int user) = 0;
    virtual QList<int> changesNotAnswered(int user) = 0;
    virtual QSet<int> marathonDone(int user, int since) = 0;
    // The questions he marked ("В избранное"), by ID.
    virtual QList<int> favourites(int user) = 0;
    virtual void setExamDate(int user, const QDate &day) = 0;
    virtual void startMarathon(int user, const QString &order) = 0;
    virtual void fixPlan(int user, const QDate &day, const QString &plan) = 0;

    // Every learner, in the list's order (by ID), read in one statement.
    struct Learner {
        int id = 0;
        QString name;
        QDate examDay;
    };
    virtual QList<Learner> learners() = 0;
    // What the group's figures are made of: every learner (as learners()),
    // his memory, his last verdicts counted, those his memory has not got,
    // his exams; the larger reads at once, each on a connection of its own.
    struct Group {
        QList<Learner> learners;
        QHash<int, MemoryStore::Learner> memories;
        QHash<int, AnswerLog::Counts> counts;
        QHash<int, QList<std::pair<int, bool>>> notKnown;
        QHash<int, QList<ExamStore::Exam>> exams;
    };
    virtual Group readGroup() = 0;
};

// The digest of a question's words, from its text, variants and right answer
// in that order (the columns wordColumns names).
size_t wordsDigest(const QStringList &words);
inline constexpr const char *wordColumns[] = {"vopros",   "variant1", "variant2", "variant3",
                                              "variant4", "variant5", "Otvet"};

class ConnectionStore : public LearnerStore {
public:
    // Over an open connection, with a write runner and a memory of its own.
    explicit ConnectionStore(Connection &connection);
    // ... with the runner every write on that connection goes through, and
    // the memory store that says a refused store once.
    ConnectionStore(Connection &connection, WriteRunner &writes, MemoryStore &memories);
    ~ConnectionStore() override;

    QVector<int> bankQuestionIds() override;
    size_t questionWords(int question) override;
    QHash<int, int> bankVariants() override;
    int storeAnswers(int user, const Finished &done, ExerciseKind kind, int ticket = 0) override;
    int storeExam(int user, const Finished &done, const ExamStore::Exam &result) override;
    MemoryStore::Learner memory(int user) override { return m_memories.read(user); }
    AnswerLog::Counts lastVerdictCounts(int user) override { return m_log.lastVerdictCounts(user).value(user); }
    QList<std::pair<int, bool>> lastVerdicts(int user) override { return m_log.lastVerdicts(user); }
    QList<ExamStore::Exam> exams(int user) override { return m_exams.list(user); }
    QDate examDate(int user) override;
    TrainingStore::Training training(int user) override { return m_training.read(user); }
    QHash<int, int> dailyLoads() override { return m_training.dailyLoads(); }
    QList<int> wrongInTicked(int user) override { return m_log.wrongInTicked(user); }
    QList<int> changesNotAnswered(int user) override { return m_log.changesNotAnswered(user); }
    QSet<int> marathonDone(int user, int since) override { return m_log.marathonDone(user, since); }
    QList<int> favourites(int user) override { return m_favourites.of(user); }
    void setExamDate(int user, const QDate &day) override;
    void startMarathon(int user, const QString &order) override { m_training.startMarathon(user, order); }
    void fixPlan(int user, const QDate &day, const QString &plan) override { m_training.fixPlan(user, day, plan); }
    QList<Learner> learners() override;
    Group readGroup() override;

protected:
    // Inside a store's transaction, before the words are compared: the bank
    // another program updated meanwhile read again, where it is kept.
    virtual void followBank() {}
    // After a store stood: the memory takes the new answers in (a failure
    // there is left to its next reading). tickets: a ticket's result was stored.
    virtual void stored(int user, bool tickets);

private:
    int storeFinished(int user, const Finished &done, ExerciseKind kind, const QString &when,
                      const std::function<void(const QList<std::pair<int, int>> &answers, const QString &token)> &rest);
    bool hasColumn(const QString &table, const QString &column);

    Connection &m_connection;
    std::unique_ptr<WriteRunner> m_ownWrites;
    std::unique_ptr<MemoryStore> m_ownMemories;
    WriteRunner &m_writes;
    MemoryStore &m_memories;
    AnswerLog m_log;
    ExamStore m_exams;
    TrainingStore m_training;
    Favourites m_favourites;
};
