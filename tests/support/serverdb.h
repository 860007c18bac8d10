#pragma once

// A connection of a test's own to the test server, open, under a name the
// test removes again.

#include "data/connection.h"
#include "data/errors.h"

#include <QSqlDatabase>

inline QSqlDatabase openServer(const QString &name, const QString &conninfo)
{
    QSqlDatabase db = Target::server(conninfo).add(name);
    if (!db.open()) {
        const Error e = server::notReached(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw e;
    }
    return db;
}

// Every role but the owner signs in on the test server with its password;
// the test server's password file gives this one.
inline constexpr char testPassword[] = "ruvex-test";
