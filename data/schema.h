#pragma once

#include <QSqlDatabase>
#include <QString>

// The text of data/schema.sql, built into the program.
QString schemaSql();

// Runs the whole schema on an open, empty database. Throws Error on failure.
void createSchema(QSqlDatabase &db);

// Creates a new database file holding the schema and nothing else (plus the
// settings row). Refuses an existing file. The connection is closed again.
void createDatabaseFile(const QString &path);
