#pragma once

// What the memory model knows of a learner, kept in the database as the
// answers are stored (Pamyat: per question; Pamyat_Uchet: up to which log
// row, and the fitted forgetting; Pamyat_Proverki: the latest answers the
// fit learns from), so no window reads the whole log to show it. Rows of the
// log it has not met yet (a first reading, another program's) are taken in
// when it is read.

#include "data/memory.h"

#include <QHash>
#include <QString>

class WriteRunner;

class MemoryStore {
public:
    MemoryStore(const QString &connection, WriteRunner &writes) : m_connection(connection), m_writes(writes) {}

    struct Learner {
        QHash<int, memory::Question> questions; // those answered
        memory::Fit fit;
        qint64 upTo = 0; // the last log row taken in
    };
    // The learner as the whole log says; what it took in anew is stored
    // where it can be (a read-only or older file keeps it in memory only).
    Learner read(int user);
    // Takes in the log's new rows: a step of the caller's transaction.
    void catchUp(int user);

private:
    struct Fresh;
    bool stored();
    Learner load(int user);
    Fresh takeIn(int user, Learner &learner);
    void save(int user, const Learner &learner, const Fresh &fresh);

    QString m_connection;
    WriteRunner &m_writes;
};
