/*
 * Turns the choice between a database file and a server into a named Qt connection, and wraps its
 * opening, closing and transactions. A Target holds the parsed choice, and its add() registers the
 * connection with Qt. A Connection keeps no handle: it looks the QSqlDatabase up by objectName()
 * for each call, so that name must not change while it lives. The server given to setServer() is
 * read when a Connection is constructed, so it has to be set before those meant to use it.
 */
#include "data/connection.h"

#include "data/dialect.h"
#include "data/errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <optional>

// ---------------------------------------------------------------- Target

Target::Target() = default;

Target Target::file(const QString &path, const QString &sqliteOptions)
{
    Target t;
    t.m_path = path;
    t.m_options = sqliteOptions;
    return t;
}

Target Target::server(const QString &conninfo)
{
    Target t;
    t.m_onServer = true;
    t.m_server = server::parse(conninfo);
    return t;
}

Target Target::of(const QString &text, const QString &fileOptions)
{
    return server::isConnectionString(text) ? server(text) : file(text, fileOptions);
}

QSqlDatabase Target::add(const QString &name) const
{
    if (m_onServer) {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            throw Error(QStringLiteral("Нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)."));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        server::configure(db, m_server);
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (m_path.isEmpty()) {
        // An existing file only (mode=rw): a missing one must fail, not appear empty.
        db.setDatabaseName(QStringLiteral("file:%1?mode=rw").arg(Connection::fileName()));
        // The "?mode=rw" in the name counts only with QSQLITE_OPEN_URI; without it SQLite would
        // take the whole string for a plain file name.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(Connection::busyTimeout()));
    } else {
        db.setDatabaseName(m_path);
        db.setConnectOptions(m_options);
    }
    return db;
}

// ---------------------------------------------------------------- Connection

namespace {
int g_busyTimeoutMs = 5000;
std::optional<Target> g_server; // the server in place of the program's file

void check(bool ok, const QSqlDatabase &db)
{
    if (!ok)
        throw databaseError(db.lastError());
}
} // namespace

void Connection::setServer(const QString &conninfo)
{
    // Emptied first, so a string that Target::server() throws on does not leave the former server
    // in force: later connections go to the file.
    g_server.reset();
    if (!conninfo.isEmpty())
        g_server = Target::server(conninfo);
}

// A default Target has an empty path, which add() reads as the program's file.
Connection::Connection(const QString &name, QObject *parent) : Connection(name, g_server.value_or(Target()), parent) {}

Connection::Connection(const QString &name, const Target &target, QObject *parent)
    : QObject(parent), m_onServer(target.onServer())
{
    // Qt replaces a connection when its name is added again; the UUID keeps unnamed ones from
    // displacing each other.
    setObjectName(name.isEmpty() ? QStringLiteral("ruvex-") + QUuid::createUuid().toString(QUuid::Id128) : name);
    target.add(objectName());
}

int Connection::busyTimeout()
{
    return g_busyTimeoutMs;
}

void Connection::setBusyTimeout(int ms)
{
    g_busyTimeoutMs = ms;
}

Connection::~Connection()
{
    {
        // The handle lives in its own block because Qt wants no copy of it left when
        // removeDatabase() runs. The false keeps the lookup from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(objectName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(objectName());
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(objectName(), false);
}

void Connection::open()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    dialect::forgetCatalogue(objectName());
    if (!db.open()) {
        if (m_onServer)
            throw server::notReached(db.lastError());
        throw databaseError(db.lastError());
    }
}

void Connection::close()
{
    database().close();
}

bool Connection::isOpen() const
{
    return database().isOpen();
}

void Connection::beginTrans()
{
    QSqlDatabase db = database();
    // The write lock is taken at once, under the busy timeout. A deferred
    // transaction would read first and then, wanting to write while another
    // process holds the lock, fail at once instead of waiting. A connection
    // a server dropped is opened again first: nothing was under way.
    server::againIfLost(db, [&]() -> std::optional<QSqlError> {
        QSqlQuery q(db);
        return q.exec(dialect::beginWrite(db)) ? std::nullopt : std::optional(q.lastError());
    });
    // Reached only when the transaction has begun; an exception above leaves the mark unset.
    server::setInTransaction(objectName(), true);
}

void Connection::commitTrans()
{
    QSqlDatabase db = database();
    server::setInTransaction(objectName(), false);
    if (!db.commit()) {
        // Copied before db is handed on, so what is thrown describes the failed commit.
        const QSqlError error = db.lastError();
        if (server::lostConnection(db))
            throw server::lostError(error.text());
        throw databaseError(error);
    }
}

void Connection::rollbackTrans()
{
    QSqlDatabase db = database();
    server::setInTransaction(objectName(), false);
    // A lost connection took its transaction with it.
    if (!db.isOpen())
        return;
    check(db.rollback(), db);
}
