/*
 * Gives PostgreSQL roles their rights from one table of privileges and reads back what they hold.
 * give() issues the GRANTs, lacking() asks the server about the same rows one privilege at a time,
 * and givenBefore() tells the two kinds of role apart by the DELETE right on users. Their
 * statements go through run(), which puts the SQL text before an error's message.
 */
#include "data/grants.h"

#include "data/errors.h"
#include "data/server.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// The bank and the signs are read only; a user row is never deleted but by
// the instructor, and his rows in the other tables with it (the delete
// trigger runs with the deleter's rights).
struct TableRights {
    const char *table;
    // Privileges parted by exactly a comma and a space: the text goes into GRANT as it stands, and
    // privileges() splits it at that mark for the check.
    const char *learners;
    const char *instructors; // beyond the learners'
};
// These names go unquoted to the server, which folds them to lower case, so Users is the table
// users that givenBefore() looks up. A table without a row here is neither granted nor checked.
const TableRights rights[] = {
    {"AB", "SELECT", ""},
    {"TEMY_NAMES", "SELECT", ""},
    {"Znaki", "SELECT", ""},
    {"Shtrafy", "SELECT", ""},
    {"Istochnik", "SELECT", ""},
    {"Kartinki", "SELECT", ""},
    {"Opisaniya", "SELECT", ""},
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
    {"Izbrannoe", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Pamyat", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Pamyat_Uchet", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Pamyat_Dni", "SELECT, INSERT, UPDATE", "DELETE"},
    {"Pamyat_Proverki", "SELECT, INSERT, DELETE", ""}, // the oldest give way
    {"Veb_Sessiya", "SELECT, INSERT, UPDATE", "DELETE"},
};
const char sequenceRights[] = "USAGE, SELECT, UPDATE";

QSqlQuery run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    try {
        return server::run(db, sql, values);
    } catch (const Error &e) {
        // The kind is passed on with the longer text, so a caller can still tell a lost connection
        // from other failures.
        throw Error(QStringLiteral("%1: %2").arg(sql, e.message()), e.kind());
    }
}

QString quoted(QSqlDatabase &db, const QStringList &roles)
{
    QStringList names;
    // Quoted, a role name with capitals or a hyphen is taken as written instead of being folded or
    // misread.
    for (const QString &role : roles)
        names << db.driver()->escapeIdentifier(role, QSqlDriver::FieldName);
    return names.join(QStringLiteral(", "));
}

QStringList privileges(const char *list)
{
    // SkipEmptyParts turns "" into no privileges, so lacking() asks nothing more of instructors
    // for such a row.
    return QString::fromLatin1(list).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}
} // namespace

void grants::give(QSqlDatabase &db, const QStringList &learners, const QStringList &instructors, QStringList *said)
{
    const QStringList everyone = learners + instructors;
    if (everyone.isEmpty())
        return;
    const QString all = quoted(db, everyone);
    const QString named = everyone.join(QStringLiteral(" and "));
    // A GRANT cannot be prepared: it runs as written, its names quoted.
    for (const TableRights &r : rights) {
        const QString table = QString::fromLatin1(r.table);
        run(db, QStringLiteral("GRANT %1 ON %2 TO %3").arg(QLatin1String(r.learners), table, all));
        if (said)
            *said << QStringLiteral("%1: %2 to %3").arg(table, QLatin1String(r.learners), named);
        // With no privileges or no instructors the GRANT would lack a part its syntax requires.
        if (*r.instructors && !instructors.isEmpty()) {
            run(db, QStringLiteral("GRANT %1 ON %2 TO %3")
                        .arg(QLatin1String(r.instructors), table, quoted(db, instructors)));
            if (said)
                *said << QStringLiteral("%1: %2 to %3")
                             .arg(table, QLatin1String(r.instructors), instructors.join(QStringLiteral(" and ")));
        }
    }
    // The new rows' keys.
    run(db, QStringLiteral("GRANT %1 ON ALL SEQUENCES IN SCHEMA public TO %2").arg(QLatin1String(sequenceRights), all));
    if (said)
        *said << QStringLiteral("the ID sequences: %1 to %2").arg(QLatin1String(sequenceRights), named);
}

QStringList grants::lacking(QSqlDatabase &db, const QStringList &learners, const QStringList &instructors)
{
    QStringList missing;
    auto check = [&](const QString &role, const char *table, const char *list) {
        for (const QString &privilege : privileges(list)) {
            QSqlQuery q = run(db, QStringLiteral("SELECT has_table_privilege(?, ?, ?)"),
                              {role, QString::fromLatin1(table), privilege});
            // A NULL answer reads as false, so it counts as lacking.
            if (!q.next() || !q.value(0).toBool())
                missing << QStringLiteral("%1: %2 to %3").arg(QLatin1String(table), privilege, role);
        }
    };
    for (const TableRights &r : rights) {
        // An instructor is checked in both loops: for Users he is asked for SELECT, INSERT and
        // UPDATE here, then for DELETE below.
        for (const QString &role : learners + instructors)
            check(role, r.table, r.learners);
        for (const QString &role : instructors)
            check(role, r.table, r.instructors);
    }
    for (const QString &role : learners + instructors)
        for (const QString &privilege : privileges(sequenceRights)) {
            QSqlQuery q =
                run(db,
                    // the function refuses a table: asked of sequences only, whatever the plan
                    QStringLiteral("SELECT c.relname::text FROM pg_class c "
                                   "WHERE c.relnamespace = 'public'::regnamespace "
                                   "AND CASE WHEN c.relkind = 'S' THEN NOT has_sequence_privilege(?, c.oid, ?) "
                                   "ELSE false END ORDER BY 1"),
                    {role, privilege});
            while (q.next())
                missing << QStringLiteral("%1: %2 to %3").arg(q.value(0).toString(), privilege, role);
        }
    return missing;
}

std::pair<QStringList, QStringList> grants::givenBefore(QSqlDatabase &db)
{
    // aclexplode gives a row for each grantee and privilege, grouped back into one row a role.
    // Grantee 0 is PUBLIC; it and the table's owner are left out. INSERT is needed to appear at
    // all, and DELETE beside it puts the role in the second list. A table that was never granted
    // on has a NULL relacl, and to_regclass gives NULL for a missing one; either way both lists
    // come back empty.
    QSqlQuery q = run(db, QStringLiteral("SELECT pg_get_userbyid(a.grantee), bool_or(a.privilege_type = 'DELETE') "
                                         "FROM pg_class c, aclexplode(c.relacl) a "
                                         "WHERE c.oid = to_regclass('users') AND a.grantee <> 0 "
                                         "AND a.grantee <> c.relowner "
                                         "GROUP BY a.grantee HAVING bool_or(a.privilege_type = 'INSERT') ORDER BY 1"));
    std::pair<QStringList, QStringList> roles;
    while (q.next())
        (q.value(1).toBool() ? roles.second : roles.first) << q.value(0).toString();
    return roles;
}
