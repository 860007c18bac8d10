#pragma once

// A PostgreSQL server in place of the file: how a connection string names
// it, and the connection through Qt's QPSQL driver. The password never comes
// from the string: libpq reads it from ~/.pgpass or a service file.

#include "data/errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QString>
#include <optional>

class Error;

namespace server {

// A postgresql:// (or postgres://) URI, or a libpq key=value string
// ("host=/run/pg dbname=ruvex user=school"); a plain path is neither.
bool isConnectionString(const QString &text);

struct Parameters {
    QString host;  // a name, an address or a socket folder
    int port = -1; // -1: libpq's default
    QString dbname;
    QString user;
    QString options; // every other key=value, for libpq as given
};

// Throws Error (in Russian) for a string that holds a password, an unknown
// form, or a malformed key=value pair.
Parameters parse(const QString &conninfo);

// The options with the program's limits on every wait added, where the
// string does not set them itself: the time to connect, TCP keepalives, and
// how long a statement may wait for a lock or run.
QString withLimits(const QString &options);
// Hands the parameters to a QPSQL connection, not yet open, with the limits.
void configure(QSqlDatabase &db, const Parameters &p);

// What libpq said of a failed connection, else Qt's own words.
QString reasonOf(const QSqlError &error);

// Runs one statement of the tools and the schema's rights, its values bound in
// order; without values it runs as text, as PostgreSQL needs for what it does
// not prepare (GRANT, CREATE ROLE). A failure throws the engine's reason, a
// full disk said as such.
QSqlQuery run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// A server that could not be reached or refused the login, in Russian.
Error notReached(const QSqlError &error);

// After a failed statement on a server: whether the connection itself is
// gone (the server restarted, the network fell). Then it is closed, so that
// the next statement opens it again.
bool lostConnection(QSqlDatabase &db);
// After a failed statement: a connection the server dropped is opened again
// (true: run the statement once more), unless it was inside a transaction,
// which went with it (Error). False when the connection is not the cause.
bool reopenIfLost(QSqlDatabase &db, const QSqlError &error);
// The one reconnect rule, for a statement outside a transaction: attempt()
// runs it and answers its error, or none; a failure of a connection the
// server dropped runs it once more on the connection opened again (its
// second failure thrown), every other failure is thrown at once.
template <typename Attempt> void againIfLost(QSqlDatabase &db, Attempt attempt)
{
    const std::optional<QSqlError> first = attempt();
    if (!first)
        return;
    if (!reopenIfLost(db, *first))
        throw databaseError(*first);
    if (const std::optional<QSqlError> again = attempt())
        throw databaseError(*again);
}
// The Russian words for it, with the engine's own beneath.
Error lostError(const QString &engineText);

// Whether a connection is inside a transaction of the program's: a lost
// connection took that transaction with it, and only the whole can run again.
void setInTransaction(const QString &connection, bool open);
bool inTransaction(const QString &connection);

} // namespace server
