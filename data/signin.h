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

// What is stored of a secret (a sign-in code, a session's token): its
// SHA-256 in hex. Fit for random secrets only, never for a password.
QString hashOf(const QByteArray &secret);
// A one-time sign-in code for the web service: 140 random bits in letters
// hard to mistake, in groups of four; its hash forgives case, spaces,
// dashes and O/I/L typed for 0/1.
QString newCode();
QString codeHash(const QString &typed);
// An instructor's: a new code for a learner (her older one void), valid for a
// day, stored as its hash; the code itself is shown once. Throws Error.
QString issueCode(QSqlDatabase &db, int learner);
// An instructor's: the learner's browsers signed out and her codes void; the
// sessions closed. Throws Error.
int revokeWeb(QSqlDatabase &db, int learner);

// The password as the server keeps it (SCRAM), made on this side, so that
// the clear text never reaches the server. Throws Error.
QString verifier(QSqlDatabase &db, const QString &role, const QString &password);

} // namespace signin
