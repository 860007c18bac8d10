#include "data/server.h"

#include "data/dialect.h"
#include "data/errors.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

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
    if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
        p.host = value;
    else if (key == QLatin1String("port")) {
        bool ok = false;
        p.port = value.toInt(&ok);
        if (!ok || p.port < 1 || p.port > 65535)
            refuse(QStringLiteral("порт «%1» не число от 1 до 65535").arg(value));
    } else if (key == QLatin1String("dbname"))
        p.dbname = value;
    else if (key == QLatin1String("user"))
        p.user = value;
    else {
        static const QRegularExpression name(QStringLiteral("^[a-z_]+$"));
        if (!name.match(key).hasMatch())
            refuse(QStringLiteral("«%1» не имя параметра").arg(key));
        // Passed on to libpq quoted, so that a value cannot add a key of its
        // own; Qt's driver turns every ';' into a space, so none may be in it.
        if (value.contains(u';'))
            refuse(QStringLiteral("значение «%1» параметра %2 с точкой с запятой").arg(value, key));
        QString quoted = value;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        p.options += (p.options.isEmpty() ? QString() : QStringLiteral(";")) + key + QStringLiteral("='") + quoted + u'\'';
    }
}

// key=value pairs separated by spaces; a value may be quoted with '...'.
void parseKeywords(const QString &text, Parameters &p)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0)
            refuse(QStringLiteral("«%1» не пара ключ=значение").arg(text.mid(i)));
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\\' && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed)
                refuse(QStringLiteral("кавычка после «%1=» не закрыта").arg(key));
        } else {
            while (i < n && !text[i].isSpace())
                value += text[i++];
        }
        take(p, key, value);
    }
}

} // namespace

bool isConnectionString(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://")))
        return true;
    static const QRegularExpression keyword(QStringLiteral("^\\s*(host|hostaddr|port|dbname|user|service|sslmode)\\s*="));
    return keyword.match(t).hasMatch();
}

Parameters parse(const QString &conninfo)
{
    Parameters p;
    const QString t = conninfo.trimmed();
    if (t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(t, QUrl::StrictMode);
        if (!url.isValid())
            refuse(QStringLiteral("адрес не разобран: %1").arg(url.errorString()));
        if (!url.password().isEmpty())
            take(p, QStringLiteral("password"), url.password());
        p.host = url.host();
        p.port = url.port(-1);
        p.user = url.userName();
        p.dbname = url.path().mid(1);
        for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            take(p, key, value);
    } else if (isConnectionString(t)) {
        parseKeywords(t, p);
    } else {
        refuse(QStringLiteral("это не адрес postgresql:// и не пары ключ=значение"));
    }
    return p;
}

void configure(QSqlDatabase &db, const Parameters &p)
{
    db.setHostName(p.host);
    if (p.port > 0)
        db.setPort(p.port);
    db.setDatabaseName(p.dbname);
    db.setUserName(p.user);
    db.setConnectOptions(p.options);
}

QString reasonOf(const QSqlError &error)
{
    const QString libpq = error.databaseText().trimmed();
    return libpq.isEmpty() ? error.text().trimmed() : libpq;
}

QSqlDatabase open(const QString &name, const QString &conninfo)
{
    const Parameters p = parse(conninfo);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!db.isValid())
        throw Error(QStringLiteral("Нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)."));
    configure(db, p);
    if (!db.open()) {
        const QString reason = server::reasonOf(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw Error(QStringLiteral("Не удаётся подключиться к серверу базы данных.\n%1").arg(reason));
    }
    return db;
}

namespace {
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
    return Error(QStringLiteral("Связь с сервером базы данных потеряна: изменения не записаны.\n") + engineText.trimmed(),
                 Error::Kind::Lost);
}

void setInTransaction(const QString &connection, bool open)
{
    if (open)
        transactions().insert(connection);
    else
        transactions().remove(connection);
}

bool inTransaction(const QString &connection)
{
    return transactions().contains(connection);
}

} // namespace server
