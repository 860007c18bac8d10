#pragma once

// A PostgreSQL server in place of the file: how a connection string names
// it, and the connection through Qt's QPSQL driver. The password never comes
// from the string: libpq reads it from ~/.pgpass or a service file.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace server {

// A postgresql:// (or postgres://) URI, or a libpq key=value string
// ("host=/run/pg dbname=ruvex user=school"); a plain path is neither.
bool isConnectionString(const QString &text);

struct Parameters {
    QString host;    // a name, an address or a socket folder
    int port = -1;   // -1: libpq's default
    QString dbname;
    QString user;
    QString options; // every other key=value, for libpq as given
};

// Throws Error (in Russian) for a string that holds a password, an unknown
// form, or a malformed key=value pair.
Parameters parse(const QString &conninfo);

// Hands the parameters to a QPSQL connection, not yet open.
void configure(QSqlDatabase &db, const Parameters &p);

// What libpq said of a failed connection, else Qt's own words.
QString reasonOf(const QSqlError &error);

// Opens a QPSQL connection under name; throws Error with the reason in Russian
// when the server cannot be reached or refuses the login.
QSqlDatabase open(const QString &name, const QString &conninfo);

} // namespace server
