#pragma once

// What the program's statements say differently on a PostgreSQL server than
// in the SQLite file, all in one place. Everything else is written once, in
// the words both engines share.

#include <QHash>
#include <QSqlDatabase>
#include <QString>

namespace dialect {

bool onServer(const QSqlDatabase &db);
// The file an open SQLite connection reads, as an SQLite URI by its
// absolute name and as open (read-only or not); empty for one of no file.
QString fileUri(const QSqlDatabase &db);
// A table's or column's name as a quoted identifier: PostgreSQL folds the
// schema's unquoted names to lower case, so its quoted ones are lower case.
QString name(const QSqlDatabase &db, const QString &identifier);
// A table's columns, lower-case name to declared type ("BLOB" for the
// server's bytea, "" where none is declared); empty when there is no such
// table. Throws Error when the catalogue cannot be read.
QHash<QString, QString> columnsOf(const QSqlDatabase &db, const QString &table);
// Whether the table has the column: a read-only file older than the upgrade
// that added it has not. Throws Error when the catalogue cannot be read.
bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column);
// On the server: every table's columns as columnsOf gives them, the table's
// name in lower case, read afresh (and kept for columnsOf).
QHash<QString, QHash<QString, QString>> catalogue(const QSqlDatabase &db);
// A connection opened again may find another database: what was read of its
// catalogue is forgotten.
void forgetCatalogue(const QString &connection);
// The start of a transaction that takes the write lock at once in the file;
// on the server rows are locked as they are written.
QString beginWrite(const QSqlDatabase &db);

// Where the data is, for the person at the computer: "Сервер: host/db", or
// the file's folder.
QString placeOf(const QSqlDatabase &db);

// The tail of a read that holds its rows until the transaction ends: on the
// file the write lock taken at the begin already does.
QString holdingRows(const QSqlDatabase &db);
// What an INSERT adds to hand back the new row's key ("" in the file: the
// driver knows it).
QString returning(const QSqlDatabase &db, const QString &key);

// A stored day ("2026-12-30", the program's own) as its Julian day number,
// the integer QDate::fromJulianDay takes: read without a string per row.
QString julianDay(const QSqlDatabase &db, const QString &column);

// Whether the connection's role is a person's own on a server where each
// signs in as herself: then her rows are deleted only through the server's
// functions, which take her own alone. Read once per connection.
bool ownRole(const QSqlDatabase &db);
// Whether the connection's role is the lobby's, which reads the users' names
// only, before a person signs in.
bool lobbyRole(const QSqlDatabase &db);
// The statement that clears a user's rows of a table of hers ("Otvety",
// "Bilety"), her ID the one parameter :ID.
QString clearRows(const QSqlDatabase &db, const QString &table);

// The size in bytes of a blob column, an SQL expression.
QString byteLength(const QSqlDatabase &db, const QString &column);

} // namespace dialect
