#include "data/schema.h"

#include "data/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>
#include <QVariant>
#include <sqlite3.h>

QString schemaSql()
{
    QFile f(QStringLiteral(":/data/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The built-in schema is missing"));
    return QString::fromUtf8(f.readAll());
}

void createSchema(QSqlDatabase &db)
{
    QVariant v = db.driver()->handle();
    sqlite3 *handle = v.isValid() ? *static_cast<sqlite3 *const *>(v.data()) : nullptr;
    if (!handle)
        throw Error(QStringLiteral("Not an SQLite connection"));
    const QByteArray sql = schemaSql().toUtf8();
    char *message = nullptr;
    if (sqlite3_exec(handle, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "schema failed");
        sqlite3_free(message);
        throw Error(text);
    }
}

void createDatabaseFile(const QString &path)
{
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("%1 already exists").arg(path));
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            throw Error(db.lastError().text());
        try {
            createSchema(db);
        } catch (...) {
            db.close();
            QFile::remove(path);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
