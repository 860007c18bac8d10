#pragma once

// What the memory model knows of a learner, kept in the database as the
// answers are stored (Pamyat: per question, with its last mistake;
// Pamyat_Dni: the answers per day; Pamyat_Uchet: up to which log row, and
// the fitted forgetting; Pamyat_Proverki: the latest answers the fit learns
// from), so no window reads the whole log to show it. Rows of the
// log it has not met yet (a first reading, another program's) are taken in
// when it is read.

#include "data/memory.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <functional>

class Error;
class WriteRunner;

class MemoryStore {
public:
    MemoryStore(const QString &connection, WriteRunner &writes) : m_connection(connection), m_writes(writes) {}

    struct Day {
        int right = 0, wrong = 0;
    };
    struct Learner {
        QHash<int, memory::Question> questions; // those answered
        QMap<QDate, Day> days;                  // the answers of each day
        memory::Fit fit;
        qint64 upTo = 0; // the last log row taken in
        // The questions of `wrong` (the last verdicts wrong), the oldest
        // mistake first (then by ID); one the log has no mistake of first.
        QList<int> byLastMistake(QList<int> wrong) const;
    };
    // The learner as the whole log says; what it took in anew is stored
    // where it can be (a read-only or older file keeps it in memory only).
    Learner read(int user);
    // The group's memories, in three steps: whether they are stored at all
    // (an older file opened read-only has not got them, and each learner's
    // log is read instead); every learner never taken in (since the
    // upgrade) taken in and stored, on this connection; then the learners
    // fromUser..toUser (their questions' state, first answer and counts, not
    // the first day; their fit, not their days) on any connection, many at
    // once.
    bool stored();
    void takeInNeverRead() { takeIn(neverRead()); }
    // The learners whose log was never taken in (since the upgrade), by the
    // indexes; and such learners taken in and stored, many at once (the
    // group window does it a few at a time, its progress shown).
    QList<int> neverRead();
    void takeIn(const QList<int> &users);
    static QHash<int, Learner> readStored(const QString &connection, int fromUser, int toUser);
    // Every learner's last verdicts (question, wrong) that his memory has
    // not got (an older file's, an import's), by user.
    QHash<int, QList<std::pair<int, bool>>> verdictsNotKnown();
    // Takes in the log's new rows and stores them, in a transaction of its
    // own: a failure leaves the log as it is and is taken in at the next
    // reading, so it never costs the answers just stored.
    void store(int user);
    // Where a refused store (other than a read-only file, a lock, a right or
    // a connection) is said, the first time only.
    void setReport(std::function<void(const Error &)> report) { m_report = std::move(report); }
    // The bank's mean chance of a guess (1 / variants), which the fit counts in.
    double bankGuess();

private:
    struct Fresh;
    void catchUp(int user); // inside the transaction
    qint64 storedUpTo(int user);
    // The write in a transaction of its own; a failure is left to the next reading.
    void storeQuietly(int user, const std::function<void()> &write);
    // What a reading took in from the row after `from` on, stored as it is
    // unless another program stored the learner meanwhile (inside a transaction).
    void storeTaken(int user, qint64 from, const Learner &learner, const Fresh &fresh);
    Learner load(int user);
    Fresh takeIn(int user, Learner &learner);
    void save(int user, const Learner &learner, const Fresh &fresh);

    QString m_connection;
    WriteRunner &m_writes;
    std::function<void(const Error &)> m_report;
    bool m_reported = false;
    double m_guess = -1;
};
