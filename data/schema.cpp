#include "data/schema.h"

#include "data/dialect.h"
#include "data/errors.h"
#include "data/exercisekind.h"
#include "data/grants.h"
#include "data/signin.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <sqlite3.h>

#include <functional>
#include <string>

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

// One row of the probe's answer or none; name and value are bound as text.
bool probe(sqlite3 *handle, const char *sql, const QString &first, const QString &second = QString())
{
    sqlite3_stmt *statement = nullptr;
    bool found = false;
    const QByteArray a = first.toUtf8(), b = second.toUtf8();
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, a.constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        (second.isNull() || sqlite3_bind_text(statement, 2, b.constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK))
        found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

bool hasColumn(sqlite3 *handle, const QString &table, const QString &column)
{
    return probe(handle, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", table, column);
}

bool hasTable(sqlite3 *handle, const QString &name)
{
    return probe(handle, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", name);
}

bool hasIndex(sqlite3 *handle, const QString &name)
{
    return probe(handle, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", name);
}

// Rules an older file holds narrower than this version's. SQLite cannot
// alter a rule: the table's stored text is rewritten in place, its documented
// way for a rule that only admits more (every stored row meets the wider one).
struct Widening {
    std::string table, narrow, wide;
};

// The rule of the log's names, as data/upgrade.sql writes it: every kind's
// name once, in the kinds' order; an older file's rule stops at an earlier
// kind.
std::string logRuleUpTo(ExerciseKind last)
{
    std::string names;
    for (const ExerciseKindTraits &t : exerciseKinds) {
        const std::string name = '\'' + QString::fromUtf16(t.logName).toStdString() + '\'';
        if (names.find(name) == std::string::npos)
            names += (names.empty() ? "" : ", ") + name;
        if (t.kind == last)
            break;
    }
    return "CHECK (Rezhim IN (" + names + "))";
}

// As data/upgrade.sql writes them, line breaks and all.
const char signNumbers[] = R"(CONSTRAINT "номер знака не вида 1.2, 1.2.3.4 или 8.25д"
               CHECK (Nomer GLOB '[0-9]*' AND Nomer GLOB '*.*' AND Nomer NOT GLOB '*..*' AND length(Nomer) <= 20
                      AND (Nomer GLOB '*[0-9]' AND Nomer NOT GLOB '*[^0-9.]*'
                           OR Nomer GLOB '*[0-9][а-я]' AND substr(Nomer, 1, length(Nomer) - 1) NOT GLOB '*[^0-9.]*')))";
const char signNumbersWithoutLetter[] = R"(CONSTRAINT "номер знака не вида 1.2, 1.2.3 или 1.2.3.4"
               CHECK (Nomer GLOB '[0-9]*[0-9]' AND Nomer GLOB '*.*' AND Nomer NOT GLOB '*[^0-9.]*'
                      AND Nomer NOT GLOB '*..*' AND length(Nomer) <= 20))";
const char signNumbersOfTwoOrThreeParts[] = R"(CONSTRAINT "номер знака не вида 1.2 или 1.2.3"
               CHECK (Nomer GLOB '[0-9]*.[0-9]*' AND Nomer NOT GLOB '*[^0-9.]*' AND length(Nomer) <= 20))";
const char modes[] = "CONSTRAINT \"режим вне 0..6\" CHECK (Rezhim BETWEEN 0 AND 6)";
const std::string logRule = logRuleUpTo(exerciseKinds.back().kind);
const Widening widenings[] = {
    {"Istoriya", logRuleUpTo(ExerciseKind::Marathon), logRule},
    {"Istoriya", logRuleUpTo(ExerciseKind::Plan), logRule},
    {"Trenirovka", "CONSTRAINT \"режим вне 0..3\" CHECK (Rezhim BETWEEN 0 AND 3)", modes},
    {"Trenirovka", "CONSTRAINT \"режим вне 0..4\" CHECK (Rezhim BETWEEN 0 AND 4)", modes},
    {"Trenirovka", "CONSTRAINT \"режим вне 0..5\" CHECK (Rezhim BETWEEN 0 AND 5)", modes},
    // The numbers of signs: a small letter after the last part ("8.25д").
    {"Znaki", signNumbersWithoutLetter, signNumbers},
    {"Znaki", signNumbersOfTwoOrThreeParts, signNumbers},
};

bool isNarrow(sqlite3 *handle, const Widening &w)
{
    return probe(handle, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? AND instr(sql, ?) > 0",
                 QString::fromStdString(w.table), QString::fromStdString(w.narrow));
}

// Inside the upgrade's transaction.
void widenRules(sqlite3 *handle)
{
    bool any = false;
    for (const Widening &w : widenings)
        any = any || isNarrow(handle, w);
    if (!any)
        return;
    sqlite3_stmt *version = nullptr;
    sqlite3_prepare_v2(handle, "PRAGMA schema_version", -1, &version, nullptr);
    const qint64 was = version && sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int64(version, 0) : 0;
    sqlite3_finalize(version);
    runScript(handle, QStringLiteral("PRAGMA writable_schema = ON;"));
    try {
        for (const Widening &w : widenings) {
            sqlite3_stmt *st = nullptr;
            const int rc = sqlite3_prepare_v2(handle,
                                              "UPDATE sqlite_master SET sql = replace(sql, ?1, ?2) "
                                              "WHERE type = 'table' AND name = ?3",
                                              -1, &st, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(st, 1, w.narrow.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 2, w.wide.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 3, w.table.c_str(), -1, SQLITE_STATIC);
            }
            const int step = rc == SQLITE_OK ? sqlite3_step(st) : rc;
            sqlite3_finalize(st);
            if (step != SQLITE_DONE)
                throw databaseError(step, QString::fromUtf8(sqlite3_errmsg(handle)));
        }
        // The new text is read by every connection once the version moves on.
        runScript(handle, QStringLiteral("PRAGMA schema_version = %1; PRAGMA writable_schema = OFF;").arg(was + 1));
    } catch (...) {
        sqlite3_exec(handle, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        throw;
    }
}

// The upgrade as this file needs it: SQLite has no "ADD COLUMN IF NOT
// EXISTS", so a column the file already has loses its ALTER statement.
// missing is set when a table, column or index of the upgrade is not there yet.
QString upgradeFor(sqlite3 *handle, bool *missing)
{
    static const QRegularExpression created(QStringLiteral("CREATE TABLE IF NOT EXISTS (\\w+)"));
    static const QRegularExpression indexed(QStringLiteral("CREATE INDEX IF NOT EXISTS (\\w+)"));
    static const QRegularExpression added(QStringLiteral("ALTER TABLE (\\w+) ADD COLUMN (\\w+)[^;]*;"));
    static const QRegularExpression comment(QStringLiteral("--[^\\n]*"));
    QString script = upgradeSql().remove(comment); // what the comments say is not run
    *missing = false;
    for (const QRegularExpressionMatch &m : created.globalMatch(script))
        *missing = *missing || !hasTable(handle, m.captured(1));
    for (const QRegularExpressionMatch &m : indexed.globalMatch(script))
        *missing = *missing || !hasIndex(handle, m.captured(1));
    const QString statements = script;
    for (auto it = added.globalMatch(statements); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (hasTable(handle, m.captured(1)) && hasColumn(handle, m.captured(1), m.captured(2)))
            script.replace(m.captured(0), QString());
        else
            *missing = true;
    }
    for (const Widening &w : widenings)
        *missing = *missing || isNarrow(handle, w);
    return script;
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

QString serverSchemaSql()
{
    // The web service's exercises under way come after the desktop's tables.
    return resourceText(QStringLiteral(":/data/schema.pg.sql")) + u'\n' +
           resourceText(QStringLiteral(":/data/webexam.pg.sql"));
}

QStringList statementsOf(const QString &script)
{
    QStringList statements;
    QString current;
    bool quoted = false; // inside $$ ... $$
    for (const QString &line : script.split(u'\n')) {
        if (!quoted && line.trimmed().startsWith(QLatin1String("--")))
            continue;
        current += line + u'\n';
        if (line.count(QLatin1String("$$")) % 2 == 1)
            quoted = !quoted;
        if (!quoted && line.trimmed().endsWith(u';')) {
            statements << current.trimmed();
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

namespace {
// The server's script, and then what else belongs to the same change, in one transaction.
void runServerSchema(QSqlDatabase &db, const std::function<void()> &before, const std::function<void()> &after)
{
    if (!db.transaction())
        throw databaseError(db.lastError());
    try {
        if (before)
            before();
        for (const QString &statement : statementsOf(serverSchemaSql())) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                throw databaseError(q.lastError());
        }
        // Where each person signs in as herself, what the script added gets
        // its rights and row rules too.
        if (signin::isSetUp(db))
            signin::setUp(db);
        if (after)
            after();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw databaseError(db.lastError());
}
} // namespace

void createServerSchema(QSqlDatabase &db)
{
    runServerSchema(db, {}, {});
}

void createSchema(QSqlDatabase &db, SchemaPart part)
{
    sqlite3 *handle = handleOf(db);
    runScript(handle, schemaSql());
    bool missing = false;
    if (part == SchemaPart::Whole)
        runScript(handle, upgradeFor(handle, &missing));
}

bool needsUpgrade(QSqlDatabase &db)
{
    sqlite3 *handle = handleOf(db);
    // Another program's database is never written to; nor is a file that has
    // every table and column of the upgrade.
    if (!hasTable(handle, QStringLiteral("Users")) || !hasTable(handle, QStringLiteral("Otvety")) ||
        sqlite3_db_readonly(handle, "main") == 1)
        return false;
    bool missing = false;
    upgradeFor(handle, &missing);
    return missing;
}

void upgradeSchema(QSqlDatabase &db)
{
    if (!needsUpgrade(db))
        return;
    sqlite3 *handle = handleOf(db);
    // Inside the caller's transaction, the caller ends it.
    const bool own = sqlite3_get_autocommit(handle) != 0;
    if (own)
        runScript(handle, QStringLiteral("BEGIN IMMEDIATE;"));
    try {
        // Looked at again under the lock: another program may have upgraded it meanwhile.
        bool missing = false;
        const QString script = upgradeFor(handle, &missing);
        if (missing) {
            runScript(handle, script);
            widenRules(handle);
        }
        if (own)
            runScript(handle, QStringLiteral("COMMIT;"));
    } catch (...) {
        if (own)
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

namespace {
// Every table and its columns as the file names them.
QList<std::pair<QString, QStringList>> wantedColumns()
{
    static const QList<std::pair<QString, QStringList>> wanted = [] {
        QList<std::pair<QString, QStringList>> tables;
        sqlite3 *handle = nullptr;
        if (sqlite3_open(":memory:", &handle) != SQLITE_OK) {
            sqlite3_close(handle);
            throw Error(QStringLiteral("The built-in schema cannot be read"));
        }
        try {
            runScript(handle, schemaSql());
            bool missing = false;
            runScript(handle, upgradeFor(handle, &missing));
        } catch (...) {
            sqlite3_close(handle);
            throw;
        }
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(handle,
                           "SELECT m.name, c.name FROM sqlite_master m, pragma_table_info(m.name) c "
                           "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name, c.cid",
                           -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            const QString table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            const QString column = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
            if (tables.isEmpty() || tables.last().first != table)
                tables.append({table, {}});
            tables.last().second << column;
        }
        sqlite3_finalize(st);
        sqlite3_close(handle);
        return tables;
    }();
    return wanted;
}
} // namespace

QStringList serverOnlyTables()
{
    return {QStringLiteral("Veb_Sessiya")};
}

QStringList missingOnServer(QSqlDatabase &db)
{
    // Whether an older database's narrower rule of the modes or of the signs'
    // numbers is still there, then the columns.
    const auto present = dialect::catalogue(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT DISTINCT CASE WHEN conname LIKE 'номер знака%' THEN 'Znaki.Nomer' "
        "ELSE 'Istoriya.Rezhim, Trenirovka.Rezhim' END FROM pg_constraint "
        "WHERE connamespace = current_schema()::regnamespace AND (conname IN ('режим вне 0..3', 'режим вне 0..4', "
        "'режим вне 0..5', 'номер знака не вида 1.2 или 1.2.3', 'номер знака не вида 1.2, 1.2.3 или 1.2.3.4') "
        "OR (conname = 'неизвестный режим' AND pg_get_constraintdef(oid) NOT LIKE ?)) ORDER BY 1"));
    // The newest kind's name is the last the log's rule came to take.
    q.addBindValue(QStringLiteral("%'%1'%").arg(logName(exerciseKinds.back().kind)));
    if (!q.exec())
        throw databaseError(q.lastError());
    QStringList missing;
    while (q.next())
        missing << q.value(0).toString();
    for (const QString &table : serverOnlyTables())
        if (!present.contains(table.toLower()))
            missing << table;
    for (const auto &[table, columns] : wantedColumns()) {
        // The server folds unquoted names to lower case.
        const auto found = present.constFind(table.toLower());
        if (found == present.constEnd()) {
            missing << table;
            continue;
        }
        for (const QString &column : columns)
            if (!found->contains(column.toLower()))
                missing << table + u'.' + column;
    }
    return missing;
}

void upgradeServerSchema(QSqlDatabase &db)
{
    const QStringList missing = missingOnServer(db);
    if (missing.isEmpty())
        return;
    // A table this role may not use looks missing: it is there, the rights are not.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT lower(relname::text), current_user FROM pg_class "
                               "WHERE relnamespace = current_schema()::regnamespace AND relkind IN ('r', 'v', 'p') "
                               "AND NOT (pg_has_role(relowner, 'USAGE') OR "
                               "has_table_privilege(oid, 'SELECT, INSERT, UPDATE, REFERENCES'))")))
        throw databaseError(q.lastError());
    QStringList locked;
    QString role;
    while (q.next())
        for (const QString &m : missing)
            if (m.toLower() == q.value(0).toString()) {
                locked << m;
                role = q.value(1).toString();
            }
    if (!locked.isEmpty())
        throw Error(QStringLiteral("У роли %1 нет прав на таблицы базы данных на сервере: %2.\n"
                                   "Права даёт владелец базы данных (ruvex-bank grant).")
                        .arg(role, locked.join(QStringLiteral(", "))),
                    Error::Kind::NotPermitted);
    try {
        // The roles given rights before get them on what the script adds too.
        std::pair<QStringList, QStringList> roles;
        runServerSchema(
            db, [&] { roles = grants::givenBefore(db); }, [&] { grants::give(db, roles.first, roles.second); });
        dialect::forgetCatalogue(db.connectionName());
    } catch (const Error &e) {
        throw Error(QStringLiteral("В базе данных на сервере нет того, что нужно этой версии программы: %1.\n"
                                   "Обновить её может владелец базы данных: один запуск программы от его имени.\n%2")
                        .arg(missing.join(QStringLiteral(", ")), e.message()));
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
