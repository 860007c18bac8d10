#include "data/server.h"

#include "data/dialect.h"
#include "data/errors.h"

#include <QRegularExpression>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <memory>

namespace server {

namespace {

[[noreturn]] void refuse(const QString &why)
{
    throw Error(QStringLiteral("Строка подключения к серверу не принята: %1.").arg(why));
}

void take(Parameters &p, const QString &key, const QString &value)
{
    // No secret on a command line: a key's password and a client key's too
    // (passfile names a file, and stays).
    if (key == QLatin1String("password") || key == QLatin1String("sslpassword"))
        refuse(QStringLiteral("пароль в ней не допускается, его берут из ~/.pgpass или файла служб"));
    if (key == QLatin1String("host"))
        p.host = value;
    else if (key == QLatin1String("port") && !value.contains(u',')) {
        bool ok = false;
        p.port = value.toInt(&ok);
        if (!ok || p.port < 1 || p.port > 65535)
            refuse(QStringLiteral("порт «%1» не число от 1 до 65535").arg(value));
    } else if (key == QLatin1String("dbname"))
        p.dbname = value;
    else if (key == QLatin1String("user"))
        p.user = value;
    else {
        // Several hosts' ports among them. Passed on to libpq quoted, so that
        // a value cannot add a key of its own; Qt's driver turns every ';'
        // into a space, so none may be in it.
        if (value.contains(u';'))
            refuse(QStringLiteral("значение «%1» параметра %2 с точкой с запятой").arg(value, key));
        QString quoted = value;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        p.options +=
            (p.options.isEmpty() ? QString() : QStringLiteral(";")) + key + QStringLiteral("='") + quoted + u'\'';
    }
}

} // namespace

bool isConnectionString(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://")))
        return true;
    static const QRegularExpression keyword(
        QStringLiteral("^\\s*(host|hostaddr|port|dbname|user|service|sslmode)\\s*="));
    return keyword.match(t).hasMatch();
}

Parameters parse(const QString &conninfo)
{
    const QString t = conninfo.trimmed();
    if (!isConnectionString(t))
        refuse(QStringLiteral("это не адрес postgresql:// и не пары ключ=значение"));
    // libpq reads its own forms: quoting, percent-encoded URIs, several hosts.
    char *why = nullptr;
    PQconninfoOption *options = PQconninfoParse(t.toUtf8().constData(), &why);
    if (!options) {
        const QString reason = why ? QString::fromUtf8(why).trimmed() : QStringLiteral("нет памяти");
        PQfreemem(why);
        refuse(QStringLiteral("libpq её не разобрала: %1").arg(reason));
    }
    const std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption *)> freed(options, PQconninfoFree);
    Parameters p;
    for (const PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val)
            take(p, QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    return p;
}

namespace {
constexpr const char *statementLimits = "-c lock_timeout=3000 -c statement_timeout=20000";
} // namespace

QString withLimits(const QString &options)
{
    // No wait on the server without an end: a server that takes no
    // connection, a network that went silent, a lock another session keeps,
    // a statement that runs away. A key the string gives itself stays its own.
    static const std::pair<const char *, const char *> limits[] = {
        {"connect_timeout", "5"},     {"keepalives", "1"},       {"keepalives_idle", "5"},
        {"keepalives_interval", "2"}, {"keepalives_count", "2"}, {"tcp_user_timeout", "9000"},
        {"options", statementLimits},
    };
    // The string's own server options come after the program's: theirs win.
    QString all = options;
    all.replace(QRegularExpression(QStringLiteral("(^|;)options='")),
                QStringLiteral("\\1options='%1 ").arg(QLatin1String(statementLimits)));
    for (const auto &[key, value] : limits) {
        const QRegularExpression given(QStringLiteral("(^|;)%1=").arg(QLatin1String(key)));
        if (!given.match(options).hasMatch())
            all += (all.isEmpty() ? QString() : QStringLiteral(";")) + QLatin1String(key) + QStringLiteral("='") +
                   QLatin1String(value) + u'\'';
    }
    return all;
}

void configure(QSqlDatabase &db, const Parameters &p)
{
    db.setHostName(p.host);
    if (p.port > 0)
        db.setPort(p.port);
    db.setDatabaseName(p.dbname);
    db.setUserName(p.user);
    db.setConnectOptions(withLimits(p.options));
}

QString reasonOf(const QSqlError &error)
{
    const QString libpq = error.databaseText().trimmed();
    return libpq.isEmpty() ? error.text().trimmed() : libpq;
}

namespace {
// A statement's failure for the tools' messages: a full disk said as such,
// a connection the server dropped named when it gave no words.
QString statementReason(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    if (error.nativeErrorCode() == QLatin1String("13")) // SQLITE_FULL
        return QStringLiteral("no space left on the disk (%1)").arg(text);
    if (text.isEmpty())
        return QStringLiteral("the database gave no reason: the connection to the server was lost");
    return reasonOf(error);
}
} // namespace

QSqlQuery run(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else if (q.prepare(sql)) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        throw Error(statementReason(q.lastError()), databaseError(q.lastError()).kind());
    return q;
}

Error notReached(const QSqlError &error)
{
    return Error(QStringLiteral("Не удаётся подключиться к серверу базы данных.\n%1").arg(reasonOf(error)));
}

namespace {
// Connections of several threads (a service's pool) come here at once.
QMutex g_transactionsLock;
QSet<QString> &transactions()
{
    static QSet<QString> open;
    return open;
}
} // namespace

bool lostConnection(QSqlDatabase &db)
{
    // Qt's driver asks libpq of the connection's state: a server that went
    // away leaves it closed.
    if (!dialect::onServer(db) || db.isOpen())
        return false;
    db.close();
    return true;
}

bool reopenIfLost(QSqlDatabase &db, const QSqlError &error)
{
    if (!lostConnection(db))
        return false;
    if (inTransaction(db.connectionName()))
        throw lostError(error.text());
    if (!db.open())
        throw lostError(reasonOf(db.lastError()));
    return true;
}

Error lostError(const QString &engineText)
{
    return Error(QStringLiteral("Связь с сервером базы данных потеряна: изменения не записаны.\n") +
                     engineText.trimmed(),
                 Error::Kind::Lost);
}

void setInTransaction(const QString &connection, bool open)
{
    const QMutexLocker locked(&g_transactionsLock);
    if (open)
        transactions().insert(connection);
    else
        transactions().remove(connection);
}

bool inTransaction(const QString &connection)
{
    const QMutexLocker locked(&g_transactionsLock);
    return transactions().contains(connection);
}

} // namespace server
