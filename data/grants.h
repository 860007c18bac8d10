#pragma once

#include <QSqlDatabase>
#include <QStringList>

#include <utility>

// The rights of a classroom server's two kinds of role: the learners' (what
// the program does at a learner's PC) and the instructors' (that and
// deleting a learner). Only the tables' owner can give them.
namespace grants {

// Gives the learners' rights to both lists and the instructors' own to the
// second, on every table and the ID sequences; in the caller's transaction.
// said, when given, gets a line for each grant. Throws Error.
void give(QSqlDatabase &db, const QStringList &learners, const QStringList &instructors, QStringList *said = nullptr);

// The rights these roles hold not, looked at after a grant (the server only
// warns when it grants nothing): "AB: SELECT to pupils"; empty when all held.
QStringList lacking(QSqlDatabase &db, const QStringList &learners, const QStringList &instructors);

// The roles given the rights before, told by what they may do with the users'
// table: the learners' (add and rename), the instructors' (also delete).
std::pair<QStringList, QStringList> givenBefore(QSqlDatabase &db);

} // namespace grants
