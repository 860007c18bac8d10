/*
 * Manages the people and service roles of a bank on a PostgreSQL server: adding, removing,
 * passwords, sign-in codes and the web service's role. Each operation hands its work to onServer,
 * which checks that the caller owns the tables, sets up the sign-in and runs everything in one
 * transaction. A learner or instructor is a row in Users tied through Rol to a server role of her
 * own, and the two must be created and removed together. Roles belong to the whole server while
 * Users belongs to one database, which explains the checks for roles that exist already.
 */
#include "tools/bank.h"
#include "tools/bankdb.h"

#include "data/errors.h"
#include "data/signin.h"
#include "data/server.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace bank {

namespace {

using server::run;

// Role names cannot be bound as parameters in CREATE, ALTER or DROP ROLE, so they are quoted by
// the driver before going into the statement's text.
QString identifier(QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

// A role statement cannot be prepared: the password goes in as a literal,
// already encrypted, the only form the server ever sees of it.
QString passwordClause(QSqlDatabase &db, const QString &role, const QString &password)
{
    // An empty password clears the role's password, and PostgreSQL then refuses password sign-in
    // for it.
    if (password.isEmpty())
        return QStringLiteral("PASSWORD NULL");
    return QStringLiteral("PASSWORD '%1'")
        .arg(signin::verifier(db, role, password).replace(u'\'', QStringLiteral("''")));
}

// The work in one transaction on the server, by the tables' owner, with
// the sign-in of each person set up first.
template <typename Work> auto onServer(const QString &conninfo, const char *command, Work work)
{
    if (!server::isConnectionString(conninfo))
        throw Error(QStringLiteral("%1: %2 works on a server's database only, not on a file")
                        .arg(conninfo, QLatin1String(command)));
    const auto conn = connectTo(conninfo);
    QSqlDatabase db = conn->database();
    run(db, QStringLiteral("BEGIN"));
    try {
        // to_regclass gives NULL where there is no users table, so no row means no bank.
        // pg_has_role is also true for a member that inherits the owner's rights, so the caller
        // need not be the owner itself.
        QSqlQuery owner = run(db, QStringLiteral("SELECT pg_has_role(relowner, 'USAGE'), pg_get_userbyid(relowner) "
                                                 "FROM pg_class WHERE oid = to_regclass('users')"));
        if (!owner.next())
            throw Error(QStringLiteral("no bank on this database: import one first"));
        if (!owner.value(0).toBool())
            throw Error(QStringLiteral("%1 must be run as the owner of the tables, %2")
                            .arg(QLatin1String(command), owner.value(1).toString()));
        // Runs inside the transaction, so a command that fails later also takes back whatever was
        // set up here.
        signin::setUp(db);
        auto result = work(db);
        run(db, QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        // CREATE, ALTER and DROP ROLE are transactional in PostgreSQL, so this undoes role changes
        // along with the rows.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

struct Person {
    int id = 0;
    QString role;
};

// Looks a person up by name and by her role's membership in the group for that kind, so asking for
// an instructor by a learner's name finds nobody. Users without a role are not found either.
Person find(QSqlDatabase &db, const QString &name, signin::Kind kind)
{
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT u.ID, u.Rol FROM Users u WHERE u.Name = ? AND EXISTS ("
                                     "SELECT 1 FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member "
                                     "WHERE r.rolname = u.Rol AND m.roleid = to_regrole(?))"),
                      {name, signin::groupOf(kind)});
    if (!q.next())
        throw Error(
            QStringLiteral("no %1 named %2")
                .arg(kind == signin::Kind::Instructor ? QStringLiteral("instructor") : QStringLiteral("learner"),
                     name));
    return {q.value(0).toInt(), q.value(1).toString()};
}

// Written in the caller's transaction, so the journal holds an entry only if the change it tells
// of was kept.
void note(QSqlDatabase &db, const QString &what)
{
    run(db, QStringLiteral("INSERT INTO Zhurnal (Kto, Chto) VALUES (current_user, ?)"), {what});
}

const char *const kWebRole = "ruvex_web";

} // namespace

// A lobby role takes the given name itself and gets no row in Users. For anyone else the role's
// name is derived from the Users ID, so the row must exist before the role can be made. Returns
// the role to sign in with.
QString addPerson(const QString &conninfo, const QString &name, signin::Kind kind, const QString &password)
{
    return onServer(conninfo, kind == signin::Kind::Lobby ? "lobby add" : "add", [&](QSqlDatabase &db) {
        if (kind == signin::Kind::Lobby) {
            const QString role = name;
            run(db, QStringLiteral("CREATE ROLE %1 LOGIN %2 IN ROLE ruvex_lobby")
                        .arg(identifier(db, role), passwordClause(db, role, password)));
            return role;
        }
        // A user of the shared roles' time keeps her statistics and gets a role.
        QSqlQuery existing = run(db, QStringLiteral("SELECT ID, Rol FROM Users WHERE Name = ?"), {name});
        int id = 0;
        if (existing.next()) {
            // Only a row whose Rol is still NULL is taken over, and it keeps its ID, to which her
            // statistics are tied.
            if (!existing.value(1).isNull())
                throw Error(QStringLiteral("%1 has a role already: %2").arg(name, existing.value(1).toString()));
            id = existing.value(0).toInt();
        } else {
            QSqlQuery added = run(db, QStringLiteral("INSERT INTO Users (Name) VALUES (?) RETURNING ID"), {name});
            added.next();
            id = added.value(0).toInt();
        }
        const QString role = signin::roleOf(id);
        // IDs start afresh in each database but roles are shared by the server, so user 5 of two
        // databases would get the same role name. Taking over the existing role would mix two
        // people.
        if (run(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role}).next())
            throw Error(QStringLiteral("role %1 exists already on this server (another database's user?)").arg(role));
        run(db, QStringLiteral("CREATE ROLE %1 LOGIN %2 IN ROLE %3")
                    .arg(identifier(db, role), passwordClause(db, role, password), signin::groupOf(kind)));
        run(db, QStringLiteral("UPDATE Users SET Rol = ? WHERE ID = ?"), {role, id});
        // The web service may work as her.
        if (kind == signin::Kind::Learner &&
            run(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {QString::fromLatin1(kWebRole)}).next())
            run(db, QStringLiteral("GRANT %1 TO %2").arg(identifier(db, role), QLatin1String(kWebRole)));
        return role;
    });
}

void setPassword(const QString &conninfo, const QString &name, signin::Kind kind, const QString &password)
{
    // onServer stores what the work returns, so a lambda with nothing to report still has to
    // return a value.
    onServer(conninfo, "passwd", [&](QSqlDatabase &db) {
        const Person p = find(db, name, kind);
        run(db, QStringLiteral("ALTER ROLE %1 %2").arg(identifier(db, p.role), passwordClause(db, p.role, password)));
        note(db, QStringLiteral("сброшен пароль: «%1» (%2)").arg(name, p.role));
        return 0;
    });
}

// The row and the role go in one transaction: if the server refuses to drop the role, for instance
// because it still owns something, the Users row stays as well.
void removePerson(const QString &conninfo, const QString &name, signin::Kind kind)
{
    onServer(conninfo, "remove", [&](QSqlDatabase &db) {
        const Person p = find(db, name, kind);
        note(db, QStringLiteral("удалён пользователь «%1» (%2)").arg(name, p.role));
        run(db, QStringLiteral("DELETE FROM Users WHERE ID = ?"), {p.id});
        run(db, QStringLiteral("DROP ROLE %1").arg(identifier(db, p.role)));
        return 0;
    });
}

// Only the code's hash is sent to the server. The code itself exists just in the returned string,
// so it cannot be read back later.
QString signInCode(const QString &conninfo, const QString &name)
{
    return onServer(conninfo, "code", [&](QSqlDatabase &db) {
        const Person p = find(db, name, signin::Kind::Learner);
        const QString code = signin::newCode();
        run(db, QStringLiteral("SELECT ruvex_web_put_code(?, ?, current_user)"), {p.id, signin::codeHash(code)});
        return code;
    });
}

namespace {
void makeWebRoleOnce(const QString &conninfo, const QString &password)
{
    onServer(conninfo, "web-service", [&](QSqlDatabase &db) {
        const QString role = QLatin1String(kWebRole);
        const bool exists = run(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role}).next();
        // With NOINHERIT the web role does not use the rights of the learners' roles granted to it
        // until it switches to one with SET ROLE. An existing role has these attributes and its
        // password set anew.
        run(db, QStringLiteral("%1 ROLE %2 LOGIN NOINHERIT %3")
                    .arg(exists ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), identifier(db, role),
                         passwordClause(db, role, password)));
        // Its rights and the learners' roles, now that it exists.
        signin::setUp(db);
        note(db, QStringLiteral("роль веб-сервиса %1 %2")
                     .arg(role, exists ? QStringLiteral("обновлена") : QStringLiteral("создана")));
        return 0;
    });
}
} // namespace

void makeWebRole(const QString &conninfo, const QString &password)
{
    // The role is the whole server's: made or changed for another database
    // at the same moment, the statement meets the other's change and is run
    // again.
    for (int attempt = 1;; ++attempt) {
        try {
            return makeWebRoleOnce(conninfo, password);
        } catch (const Error &e) {
            // The race is recognised by the server's wording. After "already exists" the next
            // attempt finds the role and takes the ALTER branch.
            const bool raced = e.message().contains(QLatin1String("concurrently")) ||
                               e.message().contains(QLatin1String("already exists"));
            // Other errors are passed on at once, and the fifth failed attempt is final.
            if (!raced || attempt == 5)
                throw;
            // Waits 100, 200, 300 and 400 ms, one second in all, before the attempts that follow.
            // Each attempt opens its own transaction, so nothing of the failed one remains.
            QThread::msleep(100 * attempt);
        }
    }
}

} // namespace bank
