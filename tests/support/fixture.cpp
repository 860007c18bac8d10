/*
 * Builds a throwaway question bank, either as an SQLite file in a temporary folder or as a
 * separate database on a PostgreSQL server, as an environment variable chooses. The constructor
 * changes state of the whole process, the current directory and on the server also Connection's
 * target, and the destructor puts the directory back and clears the target. The query helpers look
 * the connection up by name and go through run(), which turns an SQL failure into an Error.
 */
#include "support/serverdb.h"
#include "support/fixture.h"

#include "data/dialect.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "data/schema.h"
#include "data/server.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {
// Runs one statement on the test server's own database.
void onServer(const QString &sql)
{
    const QString name = QStringLiteral("fixture-admin");
    {
        // The inner scope ends the handle and the query before removeDatabase, which needs that
        // nothing still uses the connection.
        QSqlDatabase admin = openServer(name, qEnvironmentVariable("RUVEX_TEST_PG"));
        QSqlQuery q(admin);
        if (!q.exec(sql))
            throw Error(q.lastError().text() + QStringLiteral(": ") + sql);
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

bool TestDatabase::onTheServer()
{
    return qEnvironmentVariable("RUVEX_TEST_BACKEND") == QLatin1String("server");
}

TestDatabase::TestDatabase(const BankOptions &options)
{
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    // A random name keeps one fixture's connection from replacing another's, since Qt holds
    // connections by name for the whole process.
    m_connection = QStringLiteral("fixture-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    QSqlDatabase d;
    if (onTheServer()) {
        // A database of its own on the test server, as the file is the test's own.
        m_serverDatabase = QStringLiteral("ruvex_f") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        // CREATE DATABASE takes no bound values, so the name goes into the text. It is lower-case
        // letters, an underscore and hex digits, and needs no quoting.
        onServer(QStringLiteral("CREATE DATABASE %1").arg(m_serverDatabase));
        QString conninfo = qEnvironmentVariable("RUVEX_TEST_PG");
        // Only the dbname= word is swapped, so RUVEX_TEST_PG has to contain one.
        conninfo.replace(QRegularExpression(QStringLiteral("dbname=\\S+")),
                         QStringLiteral("dbname=") + m_serverDatabase);
        d = openServer(m_connection, conninfo);
        createServerSchema(d);
        Connection::setServer(conninfo);
        m_serverConninfo = conninfo;
    } else {
        d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        d.setDatabaseName(path());
        if (!d.open())
            throw Error(d.lastError().text());
        createSchema(d, options.firstRelease ? SchemaPart::FirstRelease : SchemaPart::Whole);
    }
    // One transaction for the whole bank: in an SQLite file each insert would otherwise be a
    // commit of its own, which is slow for hundreds of rows.
    d.transaction();
    for (int t = 1; t <= options.topics; ++t)
        exec(QStringLiteral("INSERT INTO TEMY_NAMES (ID, Name) VALUES (?, ?)"), {t, QStringLiteral("Тема %1").arg(t)});
    QSqlQuery q(d);
    q.prepare(QStringLiteral("INSERT INTO AB (ID, BILET, NomerPP, TEMA, vopros, variant1, variant2, variant3, "
                             "variant4, variant5, Otvet, Comment, kartinka) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QByteArray picture = jpeg();
    for (int id = 1; id <= options.questions; ++id) {
        // Twenty questions to a ticket: ID 20 is ticket 1, position 20, and ID 21 is ticket 2,
        // position 1.
        const int ticket = (id - 1) / 20 + 1, position = (id - 1) % 20 + 1;
        q.addBindValue(id);
        q.addBindValue(ticket);
        q.addBindValue(position);
        q.addBindValue((id - 1) % options.topics + 1);
        q.addBindValue(QStringLiteral("Вопрос %1").arg(id));
        // Variants 4 and 5 get a null string, so each question has three filled variants.
        for (int k = 1; k <= 5; ++k)
            q.addBindValue(k <= 3 ? QStringLiteral("Вариант %1 вопроса %2").arg(k).arg(id) : QString());
        // The right answer runs 2, 3, 1 over IDs 1, 2, 3 and so stays within the filled variants.
        q.addBindValue(id % 3 + 1);
        q.addBindValue(QStringLiteral("Комментарий %1").arg(id));
        // pictureEvery is tested first, because 0 would divide by zero. With 4, IDs 4, 8, 12 get
        // the picture and the others a NULL of the byte array type.
        q.addBindValue(options.pictureEvery && id % options.pictureEvery == 0
                           ? QVariant(picture)
                           : QVariant(QMetaType(QMetaType::QByteArray)));
        if (!q.exec())
            throw Error(q.lastError().text());
    }
    d.commit();
}

TestDatabase::~TestDatabase()
{
    {
        // The false keeps database() from opening a closed connection again just to close it.
        QSqlDatabase d = QSqlDatabase::database(m_connection, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    // m_dir deletes its folder after this body has run, so the process has to be out of it by
    // then.
    QDir::setCurrent(m_oldDir);
    if (!m_serverDatabase.isEmpty()) {
        Connection::setServer(QString());
        try {
            // FORCE ends sessions still connected to the database, which would otherwise make the
            // DROP fail. An Error must not leave a destructor, as that would end the program.
            onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
        } catch (const Error &) {
            // a test server gone already takes its databases with it
        }
    }
}

QString TestDatabase::path() const
{
    return m_dir.filePath(QStringLiteral("ruvex.mdb"));
}

QSqlDatabase TestDatabase::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

namespace {
// Binds by position, in the order of the list. The query comes back before its first row, so a
// caller has to call next() before it reads a value.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw Error(q.lastError().text() + QStringLiteral(": ") + sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw Error(q.lastError().text() + QStringLiteral(": ") + sql);
    return q;
}
} // namespace

void TestDatabase::exec(const QString &sql, const QVariantList &binds) const
{
    run(db(), sql, binds);
}

// The first column of the first row, or an invalid QVariant when there is no row.
QVariant TestDatabase::scalar(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery q = run(db(), sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

QString TestDatabase::dump(const QString &sql) const
{
    QSqlQuery q = run(db(), sql, {});
    QStringList lines;
    while (q.next()) {
        QStringList cells;
        // NULL is spelled out, so that it differs from an empty text in a comparison.
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        lines << cells.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString TestDatabase::dumpAll() const
{
    QStringList parts;
    // Rows are ordered by their first two columns, so that a changed storage order alone doesn't
    // make two dumps differ.
    for (const char *table : {"Users", "Bilety", "Otvety", "TEMY", "INI"})
        parts << QString::fromLatin1(table) + QStringLiteral(":\n") +
                     dump(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QString::fromLatin1(table)));
    return parts.join(QLatin1Char('\n'));
}

int TestDatabase::addUser(const QString &name) const
{
    QSqlQuery q = run(
        db(), QStringLiteral("INSERT INTO Users (Name) VALUES (?)") + dialect::returning(db(), QStringLiteral("ID")),
        {name});
    // On the server the new ID is read from the row the insert returns, in the file from the
    // driver's lastInsertId.
    const int id = dialect::onServer(db()) ? (q.next() ? q.value(0).toInt() : 0) : q.lastInsertId().toInt();
    exec(QStringLiteral("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) SELECT ?, ID, 1 FROM TEMY_NAMES"), {id});
    return id;
}

std::unique_ptr<TdmMain> TestDatabase::openDataModule() const
{
    return std::make_unique<TdmMain>();
}

QByteArray TestDatabase::jpeg(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}
