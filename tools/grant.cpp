#include "tools/bank.h"
#include "tools/bankdb.h"

#include "data/errors.h"
#include "data/server.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace bank {

namespace {
// What the program writes at a learner's PC. The bank and the signs are read
// only; a user row is never deleted but by the instructor, and his rows in
// the other tables with it (the delete trigger runs with the deleter's rights).
struct TableRights {
    const char *table;
    const char *learners;
    const char *instructors; // beyond the learners'
};
const TableRights rights[] = {
    {"AB", "SELECT", ""},
    {"TEMY_NAMES", "SELECT", ""},
    {"Znaki", "SELECT", ""},
    {"Istochnik", "SELECT", ""},
    {"Bank", "SELECT", ""},
    {"Izmeneniya", "SELECT", ""},
    {"ANSWERS", "SELECT", ""},
    {"INI", "SELECT, INSERT, UPDATE", ""},
    {"Users", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Bilety", "SELECT, INSERT, UPDATE, DELETE", ""},
    {"Otvety", "SELECT, INSERT, UPDATE, DELETE", ""},
    {"TEMY", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Ekzameny", "SELECT, INSERT", "DELETE"},
    {"Istoriya", "SELECT, INSERT", "DELETE"},
    {"Trenirovka", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Okna", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Pamyat", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Pamyat_Uchet", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Pamyat_Dni", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Pamyat_Proverki", "SELECT, INSERT, DELETE", ""}, // the oldest give way
};
} // namespace

QStringList grantRoles(const QString &conninfo, const QString &learners, const QString &instructors)
{
    if (!server::isConnectionString(conninfo))
        throw Error(QStringLiteral("%1: grant works on a server's database only, not on a file").arg(conninfo));
    const auto conn = connectTo(conninfo);
    QSqlDatabase db = conn->database();
    // A GRANT cannot be prepared: it runs as written, its names quoted.
    auto exec = [&](const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(db);
        bool ok = false;
        if (values.isEmpty()) {
            ok = q.exec(sql);
        } else if (q.prepare(sql)) {
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok)
            throw Error(QStringLiteral("%1: %2").arg(sql, reasonOf(q.lastError())));
        return q;
    };
    for (const QString &role : {learners, instructors}) {
        QSqlQuery q = exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role});
        if (!q.next())
            throw Error(QStringLiteral("role %1 does not exist on the server: create it first (CREATE ROLE %1 LOGIN)")
                            .arg(role));
    }
    if (learners == instructors)
        throw Error(QStringLiteral("the learners' and the instructors' roles must differ"));
    const QString l = db.driver()->escapeIdentifier(learners, QSqlDriver::FieldName);
    const QString i = db.driver()->escapeIdentifier(instructors, QSqlDriver::FieldName);
    QStringList said;
    if (!QSqlQuery(db).exec(QStringLiteral("BEGIN")))
        throw Error(reasonOf(db.lastError()));
    try {
        for (const TableRights &r : rights) {
            const QString table = QString::fromLatin1(r.table);
            exec(QStringLiteral("GRANT %1 ON %2 TO %3, %4").arg(QLatin1String(r.learners), table, l, i));
            said << QStringLiteral("%1: %2 to %3 and %4").arg(table, QLatin1String(r.learners), learners, instructors);
            if (*r.instructors) {
                exec(QStringLiteral("GRANT %1 ON %2 TO %3").arg(QLatin1String(r.instructors), table, i));
                said << QStringLiteral("%1: %2 to %3").arg(table, QLatin1String(r.instructors), instructors);
            }
        }
        // The new rows' keys.
        exec(QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1, %2").arg(l, i));
        said << QStringLiteral("the ID sequences: USAGE, SELECT, UPDATE to %1 and %2").arg(learners, instructors);
        if (!QSqlQuery(db).exec(QStringLiteral("COMMIT")))
            throw Error(reasonOf(db.lastError()));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return said;
}

} // namespace bank
