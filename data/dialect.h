#pragma once

// What the program's statements say differently on a PostgreSQL server than
// in the SQLite file, all in one place. Everything else is written once, in
// the words both engines share.

#include <QSqlDatabase>
#include <QString>

namespace dialect {

bool onServer(const QSqlDatabase &db);
// A table's or column's name as a quoted identifier: PostgreSQL folds the
// schema's unquoted names to lower case, so its quoted ones are lower case.
QString name(const QSqlDatabase &db, const QString &identifier);
// A query of a table's columns: name and declared type, the table bound as ?.
QString columnsQuery(const QSqlDatabase &db);
// Whether the table has the column: a read-only file older than the upgrade
// that added it has not. Throws Error when the query fails.
bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column);
// The start of a transaction that takes the write lock at once in the file;
// on the server rows are locked as they are written.
QString beginWrite(const QSqlDatabase &db);
// What an INSERT adds to hand back the new row's key ("" in the file: the
// driver knows it).
QString returning(const QSqlDatabase &db, const QString &key);

// The size in bytes of a blob column, an SQL expression.
QString byteLength(const QSqlDatabase &db, const QString &column);

} // namespace dialect
