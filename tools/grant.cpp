/*
 * Gives two existing server roles, one for learners and one for instructors, their rights on the
 * bank's tables. Both roles are looked up first, then the rights are given and verified inside one
 * transaction, so either both roles end up with everything they need or nothing changes. The
 * returned lines are those grants::give collected.
 */
#include "tools/bank.h"
#include "tools/bankdb.h"

#include "data/errors.h"
#include "data/grants.h"
#include "data/server.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace bank {

QStringList grantRoles(const QString &conninfo, const QString &learners, const QString &instructors)
{
    if (!server::isConnectionString(conninfo))
        throw Error(QStringLiteral("%1: grant works on a server's database only, not on a file").arg(conninfo));
    const auto conn = connectTo(conninfo);
    QSqlDatabase db = conn->database();
    // Looking the roles up before the transaction gives a message that names the absent role and
    // says how to create it.
    for (const QString &role : {learners, instructors}) {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?")))
            throw Error(server::reasonOf(q.lastError()));
        q.addBindValue(role);
        if (!q.exec())
            throw Error(server::reasonOf(q.lastError()));
        if (!q.next())
            throw Error(QStringLiteral("role %1 does not exist on the server: create it first (CREATE ROLE %1 LOGIN)")
                            .arg(role));
    }
    if (learners == instructors)
        throw Error(QStringLiteral("the learners' and the instructors' roles must differ"));
    QStringList said;
    // PostgreSQL's GRANT is transactional, so the ROLLBACK below also takes back the rights that
    // did succeed.
    if (!QSqlQuery(db).exec(QStringLiteral("BEGIN")))
        throw Error(server::reasonOf(db.lastError()));
    try {
        grants::give(db, {learners}, {instructors}, &said);
        // The server grants nothing and only warns when this role may not
        // grant: what the roles hold is looked at before anything is kept.
        if (const QStringList lacking = grants::lacking(db, {learners}, {instructors}); !lacking.isEmpty()) {
            // Runs only to word the error. to_regclass gives NULL when there is no users table, so
            // no row comes back and the message falls back to "this role" without naming an owner.
            QSqlQuery owner(db);
            owner.exec(QStringLiteral("SELECT pg_get_userbyid(relowner), current_user FROM pg_class "
                                      "WHERE oid = to_regclass('users')"));
            const bool known = owner.next();
            throw Error(QStringLiteral("nothing granted: %1 could not grant %2%3 (%4 right(s) missing); "
                                       "run grant as the owner of the tables%5")
                            .arg(known ? owner.value(1).toString() : QStringLiteral("this role"), lacking.first(),
                                 lacking.size() > 1 ? QStringLiteral(" and more") : QString())
                            .arg(lacking.size())
                            .arg(known ? QStringLiteral(", %1").arg(owner.value(0).toString()) : QString()));
        }
        if (!QSqlQuery(db).exec(QStringLiteral("COMMIT")))
            throw Error(server::reasonOf(db.lastError()));
    } catch (...) {
        // Makes "nothing granted" true for the partial case as well, then passes the first error
        // on unchanged.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return said;
}

} // namespace bank
