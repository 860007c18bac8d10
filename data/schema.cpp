#include "data/schema.h"

#include "data/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>
#include <QVariant>
#include <sqlite3.h>

namespace {

QString resourceText(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The built-in schema is missing"));
    return QString::fromUtf8(f.readAll());
}

sqlite3 *handleOf(QSqlDatabase &db)
{
    QVariant v = db.driver()->handle();
    sqlite3 *handle = v.isValid() ? *static_cast<sqlite3 *const *>(v.data()) : nullptr;
    if (!handle)
        throw Error(QStringLiteral("Not an SQLite connection"));
    return handle;
}

// Runs a script of several statements.
void runScript(sqlite3 *handle, const QString &script)
{
    const QByteArray sql = script.toUtf8();
    char *message = nullptr;
    const int rc = sqlite3_exec(handle, sql.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "schema failed");
        sqlite3_free(message);
        throw databaseError(rc, text);
    }
}

} // namespace

QString schemaSql()
{
    return resourceText(QStringLiteral(":/data/schema.sql"));
}

QString upgradeSql()
{
    return resourceText(QStringLiteral(":/data/upgrade.sql"));
}

void createSchema(QSqlDatabase &db, SchemaPart part)
{
    sqlite3 *handle = handleOf(db);
    runScript(handle, schemaSql());
    if (part == SchemaPart::Whole)
        runScript(handle, upgradeSql());
}

void upgradeSchema(QSqlDatabase &db)
{
    sqlite3 *handle = handleOf(db);
    auto hasTable = [handle](const char *name) {
        sqlite3_stmt *probe = nullptr;
        bool found = false;
        if (sqlite3_prepare_v2(handle, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &probe,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_text(probe, 1, name, -1, SQLITE_STATIC) == SQLITE_OK)
            found = sqlite3_step(probe) == SQLITE_ROW;
        sqlite3_finalize(probe);
        return found;
    };
    // Another program's database is never written to; a file that has every
    // table of the upgrade needs nothing.
    if (!hasTable("Users") || !hasTable("Otvety") || sqlite3_db_readonly(handle, "main") == 1)
        return;
    static const QRegularExpression created(QStringLiteral("CREATE TABLE IF NOT EXISTS (\\w+)"));
    bool complete = true;
    for (const QRegularExpressionMatch &m : created.globalMatch(upgradeSql()))
        complete = complete && hasTable(m.captured(1).toUtf8().constData());
    if (complete)
        return;
    runScript(handle, QStringLiteral("BEGIN IMMEDIATE;"));
    try {
        runScript(handle, upgradeSql());
        runScript(handle, QStringLiteral("COMMIT;"));
    } catch (...) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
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
