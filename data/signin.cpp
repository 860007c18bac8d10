/*
 * Sets up per-person sign-in on a PostgreSQL database and makes the secrets that go with it. setUp
 * runs the built-in scripts, and isSetUp probes for a function to tell whether that was done.
 * issueCode ties the code helpers together: newCode draws the text, codeHash reduces it to a
 * normal form and hashes it, and the hash goes to the server. Database failures surface as
 * exceptions, so a normal return means the statement ran.
 */
#include "data/signin.h"

#include "data/errors.h"
#include "data/schema.h"
#include "data/server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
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
    // to_regprocedure yields NULL for an unknown function instead of an error, so a database
    // without the setup answers false rather than throwing.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT to_regprocedure('ruvex_user_id(name)') IS NOT NULL")) || !q.next())
        throw databaseError(q.lastError());
    return q.value(0).toBool();
}

void setUp(QSqlDatabase &db)
{
    // The web service's part after the rights it takes back from the groups.
    for (const char *script : {":/data/signin.pg.sql", ":/data/web.pg.sql"}) {
        QFile f(QString::fromLatin1(script));
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("The built-in schema is missing"));
        // Statements run one at a time, and the first failure throws with the earlier ones already
        // executed; the caller's transaction is what undoes them.
        for (const QString &statement : statementsOf(QString::fromUtf8(f.readAll()))) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                throw databaseError(q.lastError());
        }
    }
}

QString hashOf(const QByteArray &secret)
{
    return QString::fromLatin1(QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex());
}

namespace {
// Crockford's letters: no I, L, O, U to mistake.
constexpr char kCodeLetters[] = "0123456789abcdefghjkmnpqrstvwxyz";
// Each letter is one of 32 and so carries 5 bits: 28 * 5 = 140.
constexpr int kCodeLength = 28; // 140 bits
} // namespace

QString newCode()
{
    QString code;
    for (int i = 0; i < kCodeLength; ++i) {
        // Dashes fall before letters 4, 8, ... 24, never at either end: 28 letters and 6 dashes
        // make 34 characters.
        if (i > 0 && i % 4 == 0)
            code += u'-';
        // The bound must equal the number of letters in kCodeLetters, its closing NUL not counted.
        code += QLatin1Char(kCodeLetters[QRandomGenerator::system()->bounded(32)]);
    }
    return code;
}

// Hashes the normalized letters, so "ABCD-O1l" and "abcd011" give the same hash. Changing the
// normalization would stop codes already stored from matching.
QString codeHash(const QString &typed)
{
    QString plain;
    for (QChar c : typed.toLower()) {
        if (c == u'-' || c.isSpace())
            continue;
        if (c == u'o')
            c = u'0';
        else if (c == u'i' || c == u'l')
            c = u'1';
        plain += c;
    }
    return hashOf(plain.toUtf8());
}

QString issueCode(QSqlDatabase &db, int learner)
{
    const QString code = newCode();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT ruvex_web_code(?, ?)"));
    q.addBindValue(learner);
    // The hash is taken by codeHash, not hashOf, because the code holds dashes that typed input
    // may lack.
    q.addBindValue(codeHash(code));
    if (!q.exec())
        throw databaseError(q.lastError());
    return code;
}

int revokeWeb(QSqlDatabase &db, int learner)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT ruvex_web_revoke(?)"));
    q.addBindValue(learner);
    if (!q.exec() || !q.next())
        throw databaseError(q.lastError());
    return q.value(0).toInt();
}

QString verifier(QSqlDatabase &db, const QString &role, const QString &password)
{
    const QVariant handle = db.driver()->handle();
    // The variant holds a PGconn pointer, so constData() is the address of that pointer and is
    // dereferenced once. The connection stays the driver's and is not freed here.
    PGconn *conn = handle.isValid() ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
    if (!conn)
        throw Error(QStringLiteral("Not a connection to a server"));
    char *made = PQencryptPasswordConn(conn, password.toUtf8().constData(), role.toUtf8().constData(), "scram-sha-256");
    if (!made)
        throw Error(QStringLiteral("The password could not be encrypted: %1")
                        .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
    // Copied before the release below, since libpq allocated the buffer and PQfreemem must free
    // it.
    const QString text = QString::fromLatin1(made);
    PQfreemem(made);
    return text;
}

} // namespace signin
