#include "data/signin.h"

#include "data/errors.h"
#include "data/schema.h"
#include "data/server.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <libpq-fe.h>

namespace signin {

QString groupOf(Kind kind)
{
    switch (kind) {
    case Kind::Learner:
        return QStringLiteral("ruvex_learners");
    case Kind::Instructor:
        return QStringLiteral("ruvex_instructors");
    case Kind::Lobby:
        break;
    }
    return QStringLiteral("ruvex_lobby");
}

QString roleOf(int userId)
{
    return QStringLiteral("ruvex_u%1").arg(userId);
}

bool isSetUp(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT to_regprocedure('ruvex_user_id(name)') IS NOT NULL")) || !q.next())
        throw databaseError(q.lastError());
    return q.value(0).toBool();
}

void setUp(QSqlDatabase &db)
{
    QFile f(QStringLiteral(":/data/signin.pg.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The built-in schema is missing"));
    for (const QString &statement : statementsOf(QString::fromUtf8(f.readAll()))) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw databaseError(q.lastError());
    }
}

QString verifier(QSqlDatabase &db, const QString &role, const QString &password)
{
    const QVariant handle = db.driver()->handle();
    PGconn *conn = handle.isValid() ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
    if (!conn)
        throw Error(QStringLiteral("Not a connection to a server"));
    char *made = PQencryptPasswordConn(conn, password.toUtf8().constData(), role.toUtf8().constData(), "scram-sha-256");
    if (!made)
        throw Error(QStringLiteral("The password could not be encrypted: %1")
                        .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
    const QString text = QString::fromLatin1(made);
    PQfreemem(made);
    return text;
}

} // namespace signin
