#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The text of data/schema.sql (the first release's file) and of
// data/upgrade.sql (what files gained since), built into the program.
QString schemaSql();
QString upgradeSql();

// Runs the whole schema on an open, empty database: the first release's,
// then the upgrade; or the first release's alone. Throws Error on failure.
enum class SchemaPart { Whole, FirstRelease };
void createSchema(QSqlDatabase &db, SchemaPart part = SchemaPart::Whole);

// Brings a file of an earlier release up to date, in one transaction (its
// own, or the caller's when one is open); a file already up to date is left
// untouched (nothing is written). A file that cannot be written, or another
// program's database, is left as it is. Throws Error on other failures.
void upgradeSchema(QSqlDatabase &db);
// Whether upgradeSchema would write to the file.
bool needsUpgrade(QSqlDatabase &db);

// The schema on a PostgreSQL server (data/schema.pg.sql): the same tables and
// rules, idempotent, so that it both makes a new database and brings an
// older one up to date; one transaction. Throws Error on failure.
QString serverSchemaSql();
void createServerSchema(QSqlDatabase &db);
// The tables a server has and no file: the web service's.
QStringList serverOnlyTables();
// What a server's database lacks of the tables and columns the program
// uses ("Istoriya", "Users.Masshtab"); empty when it has them all.
QStringList missingOnServer(QSqlDatabase &db);
// At the program's start: a server's database of an older schema is brought
// up to date with the script above, when the connection's role may change
// it; otherwise an Error names what is missing and who can mend it.
void upgradeServerSchema(QSqlDatabase &db);
// A script cut into its statements: at each ';' that ends a line, outside
// comments and $$-quoted function bodies.
QStringList statementsOf(const QString &script);

// Creates a new database file holding the schema and nothing else (plus the
// settings row). Refuses an existing file. The connection is closed again.
void createDatabaseFile(const QString &path);
