/*
 * Gives the SQL text or catalogue facts that suit a connection's engine: PostgreSQL wording when
 * onServer says yes, SQLite wording otherwise. Column lookups on the server go through a
 * process-wide cache keyed by connection name, which catalogue fills and columnsOf and hasColumn
 * consult; ownRole keeps its answer in the same structure. One mutex guards both maps and is
 * released while a query runs. A connection name that comes to stand for another database or role
 * needs forgetCatalogue first, or the old answers go on being given.
 */
#include "data/dialect.h"

#include "data/errors.h"

#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariant>
#include <sqlite3.h>

namespace dialect {

bool onServer(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

QString name(const QSqlDatabase &db, const QString &identifier)
{
    // In the file the case is left alone, since SQLite matches quoted identifiers without regard
    // to it. An inner quote is doubled: a"b becomes "a""b".
    QString n = onServer(db) ? identifier.toLower() : identifier;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

QString fileUri(const QSqlDatabase &db)
{
    // For an SQLite connection: the QVariant holds a sqlite3 pointer and data() points at that
    // pointer, hence the double indirection.
    const QVariant handle = db.driver()->handle();
    sqlite3 *file = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.data()) : nullptr;
    // Null or an empty string comes back for a database in memory or a temporary one; both end as
    // an empty result.
    const char *path = file ? sqlite3_db_filename(file, "main") : nullptr;
    if (!path || !*path)
        return QString();
    // Full encoding turns a ? in the path into %3F, so the first ? of the result starts the mode;
    // placeOf cuts the URI there.
    return QUrl::fromLocalFile(QString::fromUtf8(path)).toString(QUrl::FullyEncoded) +
           (sqlite3_db_readonly(file, "main") == 1 ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
}

namespace {

using Catalogue = QHash<QString, QHash<QString, QString>>;

// Each connection's, kept under a lock: a group's reads run at once, each
// on a connection of its own.
struct Catalogues {
    QMutex lock;
    QHash<QString, Catalogue> read;
    QHash<QString, bool> ownRole;
};
Catalogues &serverCatalogues()
{
    static Catalogues all;
    return all;
}

// The server's whole schema in one statement: its catalogue is a round trip
// away, and information_schema's views cost milliseconds each.
Catalogue readServerCatalogue(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // System columns have an attnum below 1 and dropped ones stay in pg_attribute, so both are
    // filtered out. format_type with a null modifier gives the type without its length:
    // varchar(50) reads as character varying.
    if (!q.exec(
            QStringLiteral("SELECT c.relname::text, a.attname::text, "
                           "CASE a.atttypid WHEN 'bytea'::regtype THEN 'BLOB' ELSE format_type(a.atttypid, NULL) END "
                           "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                           "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p') "
                           "AND a.attnum > 0 AND NOT a.attisdropped "
                           // as information_schema: a table this role may not use is not there
                           "AND (pg_has_role(c.relowner, 'USAGE') OR has_table_privilege(c.oid, 'SELECT, INSERT, "
                           "UPDATE, REFERENCES'))")))
        throw databaseError(q.lastError());
    Catalogue all;
    while (q.next())
        all[q.value(0).toString().toLower()].insert(q.value(1).toString().toLower(), q.value(2).toString());
    return all;
}

} // namespace

Catalogue catalogue(const QSqlDatabase &db)
{
    // Read before the lock is taken, so a slow round trip holds up no other connection. The insert
    // below replaces the connection's whole entry.
    Catalogue all = readServerCatalogue(db);
    Catalogues &c = serverCatalogues();
    const QMutexLocker locked(&c.lock);
    c.read.insert(db.connectionName(), all);
    return all;
}

QHash<QString, QString> columnsOf(const QSqlDatabase &db, const QString &table)
{
    const QString key = table.toLower();
    if (!onServer(db)) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT lower(name), type FROM pragma_table_info(?)")))
            throw databaseError(q.lastError());
        q.addBindValue(table);
        if (!q.exec())
            throw databaseError(q.lastError());
        QHash<QString, QString> columns;
        while (q.next())
            columns.insert(q.value(0).toString(), q.value(1).toString());
        return columns;
    }
    // Read once per connection; a table not seen is looked for again, since
    // an upgrade on this connection may have made it.
    {
        // This block must end before catalogue is called: that takes the same mutex, which is not
        // recursive, and would wait for itself.
        Catalogues &c = serverCatalogues();
        const QMutexLocker locked(&c.lock);
        const auto known = c.read.constFind(db.connectionName());
        if (known != c.read.constEnd() && known->contains(key))
            return known->value(key);
    }
    return catalogue(db).value(key);
}

bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column)
{
    // On the server a column that is not there costs a fresh read of the whole catalogue with each
    // call.
    if (columnsOf(db, table).contains(column.toLower()))
        return true;
    // An upgrade only adds: a column missing from what was read may be new.
    return onServer(db) && catalogue(db).value(table.toLower()).contains(column.toLower());
}

void forgetCatalogue(const QString &connection)
{
    Catalogues &c = serverCatalogues();
    const QMutexLocker locked(&c.lock);
    c.read.remove(connection);
    c.ownRole.remove(connection);
}

namespace {
bool memberOf(const QSqlDatabase &db, const QString &groups)
{
    // The groups go into the statement as text, a list of quoted literals, so callers pass fixed
    // strings. Direct membership counts; a group reached through another group does not.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
                               "JOIN pg_roles r ON r.oid = m.member WHERE r.rolname = current_user "
                               "AND g.rolname IN (%1))")
                    .arg(groups)) ||
        !q.next())
        throw databaseError(q.lastError());
    return q.value(0).toBool();
}
} // namespace

bool lobbyRole(const QSqlDatabase &db)
{
    return onServer(db) && memberOf(db, QStringLiteral("'ruvex_lobby'"));
}

bool ownRole(const QSqlDatabase &db)
{
    if (!onServer(db))
        return false;
    Catalogues &c = serverCatalogues();
    {
        const QMutexLocker locked(&c.lock);
        const auto known = c.ownRole.constFind(db.connectionName());
        if (known != c.ownRole.constEnd())
            return *known;
    }
    // Asked with the lock released: two threads may both ask, and then store the same answer.
    const bool own = memberOf(db, QStringLiteral("'ruvex_learners', 'ruvex_instructors'"));
    const QMutexLocker locked(&c.lock);
    c.ownRole.insert(db.connectionName(), own);
    return own;
}

QString clearRows(const QSqlDatabase &db, const QString &table)
{
    if (ownRole(db))
        return QStringLiteral("select ruvex_clear_own('%1', cast(:ID as integer))").arg(table.toLower());
    return QStringLiteral("delete from %1 where User_ID = :ID").arg(table);
}

QString beginWrite(const QSqlDatabase &db)
{
    // A plain BEGIN in SQLite that reads first and writes later can fail as busy at the write,
    // without waiting.
    return onServer(db) ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
}

QString placeOf(const QSqlDatabase &db)
{
    if (onServer(db))
        return QStringLiteral("Сервер: %1/%2")
            .arg(db.hostName().isEmpty() ? QStringLiteral("localhost") : db.hostName(), db.databaseName());
    const QString uri = fileUri(db);
    const QString path = uri.isEmpty() ? QString() : QUrl(uri.section(u'?', 0, 0)).toLocalFile();
    return QStringLiteral("Папка: ") +
           QDir::toNativeSeparators(path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath());
}

QString holdingRows(const QSqlDatabase &db)
{
    return onServer(db) ? QStringLiteral(" FOR UPDATE") : QString();
}

QString returning(const QSqlDatabase &db, const QString &key)
{
    return onServer(db) ? QStringLiteral(" RETURNING ") + name(db, key) : QString();
}

QString julianDay(const QSqlDatabase &db, const QString &column)
{
    // Both give the same number: for 2000-01-02 the server counts 1 day + 2451545 = 2451546, and
    // SQLite's midnight value 2451545.5 + 0.5 is 2451546 too.
    return (onServer(db) ? QStringLiteral("(%1::date - date '2000-01-01' + 2451545)")
                         : QStringLiteral("cast(julianday(%1) + 0.5 as integer)"))
        .arg(column);
}

QString byteLength(const QSqlDatabase &db, const QString &column)
{
    // SQLite's length counts bytes for a blob but characters for text, so the column must hold
    // blobs.
    return (onServer(db) ? QStringLiteral("octet_length(%1)") : QStringLiteral("length(%1)")).arg(column);
}

} // namespace dialect
