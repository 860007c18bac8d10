#pragma once

// Each person signs in on a classroom server as a role of her own, and the
// server keeps her to her own rows (data/signin.pg.sql). The tables' owner
// sets it up and makes the roles; the program stores and hashes no password.

#include <QSqlDatabase>
#include <QString>

namespace signin {

enum class Kind { Learner, Instructor, Lobby };
// The group role a person's role is a member of.
QString groupOf(Kind kind);
// The generated name of the role of the user with this ID: never reused,
// since the users' IDs are not.
QString roleOf(int userId);

// Whether this database keeps each person to her own rows.
bool isSetUp(QSqlDatabase &db);
// Makes the groups (the first time, when the role may create roles), the
// role column, the audit, the functions and the rights; again on every run,
// so that tables added since get their rights and row rules. In the
// caller's transaction; throws Error.
void setUp(QSqlDatabase &db);

// The password as the server keeps it (SCRAM), made on this side, so that
// the clear text never reaches the server. Throws Error.
QString verifier(QSqlDatabase &db, const QString &role, const QString &password);

} // namespace signin
