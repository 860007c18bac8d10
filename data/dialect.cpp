#include "data/dialect.h"

#include "data/errors.h"

#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace dialect {

bool onServer(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

QString name(const QSqlDatabase &db, const QString &identifier)
{
    QString n = onServer(db) ? identifier.toLower() : identifier;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

QString columnsQuery(const QSqlDatabase &db)
{
    if (onServer(db))
        return QStringLiteral("SELECT column_name, CASE data_type WHEN 'bytea' THEN 'BLOB' ELSE data_type END "
                              "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = lower(?)");
    return QStringLiteral("SELECT name, type FROM pragma_table_info(?)");
}

bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column)
{
    // A column once found stays for the connection's life (an upgrade only
    // adds): a server's catalogue is asked once, not at every reading.
    static QSet<QString> found;
    const QString key = db.connectionName() + u'|' + table.toLower() + u'|' + column.toLower();
    if (found.contains(key))
        return true;
    QSqlQuery q(db);
    if (!q.prepare(columnsQuery(db)))
        throw databaseError(q.lastError());
    q.addBindValue(table);
    if (!q.exec())
        throw databaseError(q.lastError());
    while (q.next())
        if (q.value(0).toString().compare(column, Qt::CaseInsensitive) == 0) {
            found.insert(key);
            return true;
        }
    return false;
}

QString beginWrite(const QSqlDatabase &db)
{
    return onServer(db) ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
}

QString returning(const QSqlDatabase &db, const QString &key)
{
    return onServer(db) ? QStringLiteral(" RETURNING ") + name(db, key) : QString();
}

QString byteLength(const QSqlDatabase &db, const QString &column)
{
    return (onServer(db) ? QStringLiteral("octet_length(%1)") : QStringLiteral("length(%1)")).arg(column);
}

} // namespace dialect
