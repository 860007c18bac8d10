#pragma once

// The databases the benchmarks run on, made by the benchmark itself in a
// temporary folder: a question bank plus users with full statistics.

#include <QString>

struct sqlite3;

namespace benchdb {

inline constexpr int syntheticTopics = 26;

// path gets the bank's questions and topics: a copy of bankFile, or, when
// bankFile is empty, 800 generated questions (no pictures) in 26 topics.
// Then `users` users, each with a TEMY row for every topic, 40 Bilety rows
// and 800 Otvety rows, all in one transaction. Returns the seconds taken.
double buildDatabase(const QString &path, const QString &bankFile, int users);

// Adds `names` users who have only a name (added, never practised) to the
// database at path, in one transaction.
void addNamedUsers(const QString &path, int names);
// The user the list opens on: the "Last_User" row of INI.
void setLastUser(const QString &path, const QString &name);

// Adds `rows` answer log rows to user 1 of the database at path, spread
// over the last 60 days oldest first (as a learner makes them), in one
// transaction.
void addAnswerLog(const QString &path, int rows);
// Begins user 1's marathon before the first row of his log: the first
// `answered` rows become the pass's answers, every later one another mode's.
void beginMarathonAtFirstRow(const QString &path, int answered);

// Spreads `rows` answer log rows over every user of the database at path
// (taking turns, over the last 60 days, oldest first) and gives each user
// `exams` exams, one statement each.
void addGroupLog(const QString &path, int rows, int exams);
// Gives user 1 `exams` exams: ten in the last 30 days, the rest before.
void addExams(const QString &path, int exams);

// Makes the bank at path an older release, "v2023.Q2.0", of the one it was
// copied from: `reworded` questions spread over the tickets read otherwise,
// and as many others have another explanation.
void makeOlderRelease(const QString &path, int reworded);

// The sqlite3 handle behind a QSQLITE connection; null when there is none.
sqlite3 *handleOf(const QString &connectionName);

} // namespace benchdb
