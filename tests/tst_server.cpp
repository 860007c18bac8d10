// The PostgreSQL server in place of the file: connection strings, the
// connection's failures in Russian, and the server's schema held against the
// file's one. The live cases run on the throw-away server that the test
// command starts (RUVEX_TEST_PG) and skip without one.

#include "support/serverdb.h"
#include "data/citations.h"
#include "data/dialect.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "data/grants.h"
#include "data/schema.h"
#include "data/server.h"
#include "data/signin.h"
#include "tools/bank.h"

#include <QDir>
#include <functional>
#include <optional>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// Empty when the variable is unset, and the live cases test for that before they build a
// ScratchDatabase. The string has to be in the key=value form with host=, dbname= and user= in it,
// because the helpers and cases below swap those parts by a pattern and would leave another form
// unchanged.
QString liveServer()
{
    return qEnvironmentVariable("RUVEX_TEST_PG");
}

// The same connection string, signing in as another role.
QString asRole(QString conninfo, const QString &role)
{
    // The pattern runs to the next blank, so "host=/run/pg dbname=x user=ruvex" with the role
    // learner_1 ends in "user=learner_1". A string without user= comes back as it was. The
    // argument is taken by value, so the caller's string keeps its role.
    return conninfo.replace(QRegularExpression(QStringLiteral("user=\\S+")), QStringLiteral("user=") + role);
}

// A database of its own on the test server, dropped again at the end.
class ScratchDatabase {
public:
    // CREATE DATABASE has to be sent from a session on some other database, so a short admin
    // connection does it and is gone again before m_db opens the new database. If the creation
    // failed, the opening of m_db is where it shows.
    ScratchDatabase()
    {
        // Twelve hex digits of a random UUID, so two runs on one server do not meet. The name is
        // lower case with no dash or brace, which lets it stand unquoted in SQL and come out the
        // same after PostgreSQL folds it.
        m_name = QStringLiteral("ruvex_t%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QSqlDatabase admin = openServer(QStringLiteral("admin"), liveServer());
        QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE %1").arg(m_name));
        admin.close();
        // Qt wants no QSqlDatabase handle left when a connection is removed, or it warns that the
        // connection is still in use. Emptying the variable gives up the last one. The name
        // "admin" is then free for the destructor to use again.
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        m_db = openServer(m_name, conninfo());
    }
    // The order matters: PostgreSQL refuses to drop a database that has sessions, so the own
    // connection closes first and the admin one, on another database, drops it. Any connection a
    // case opened here itself has to be closed by then too.
    ~ScratchDatabase()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        QSqlDatabase admin = openServer(QStringLiteral("admin"), liveServer());
        QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
        // Roles belong to the whole server and would outlive the database. They go after it
        // because a role that still holds rights on a table cannot be dropped, and dropping the
        // database takes those rights along. std::as_const keeps the loop from detaching the list.
        for (const QString &role : std::as_const(m_roles))
            QSqlQuery(admin).exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        admin.close();
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    }
    // The reference is to the member, so it ends with this object. A copy of the handle has to be
    // gone before the destructor runs, or the connection is still in use when it is removed.
    QSqlDatabase &db() { return m_db; }
    QString name() const { return m_name; }
    // A role of the test's, dropped after the database.
    void dropLater(const QString &role) { m_roles << role; }
    // A new login role of the test's, its name begun by prefix.
    QString newRole(const QString &prefix)
    {
        // A role's name is shared by the whole server, not by one database, so it gets a random
        // tail like the database. The prefix should be lower case: the name goes unquoted into
        // SQL, where it is folded, and also into connection strings, where it is not.
        const QString role = prefix + u'_' + QUuid::createUuid().toString(QUuid::Id128).left(10);
        // Registered for dropping only if the server made it. The name is returned in either case,
        // so a failed creation is seen at the first use of the role and not here.
        if (QSqlQuery(m_db).exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'ruvex-test'").arg(role)))
            dropLater(role);
        return role;
    }
    // The test server's string with the scratch database in place of its own, still signing in as
    // the same user. That user made the database and, through the bank tool, its tables, so this
    // string stands for the owner in the cases on roles and upgrades.
    QString conninfo() const
    {
        QString c = liveServer();
        return c.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=") + m_name);
    }

private:
    // Serves twice: as the database's name on the server and as the name of Qt's connection to it.
    QString m_name;
    // Roles to drop at the end. A role that still holds rights in a database other than this one
    // would stay on the server.
    QStringList m_roles;
    QSqlDatabase m_db;
};

// Whether a database takes new connections, said from another one.
void allowConnections(const QString &database, bool allow)
{
    {
        // PostgreSQL does not let a session forbid connections to the database it is on, hence the
        // detour through the test server's own one. The setting stops new sessions only. Those
        // already open go on, so a caller that wants the program cut off has to end them as well.
        QSqlDatabase admin = openServer(QStringLiteral("allow"), liveServer());
        QSqlQuery q(admin);
        if (!q.exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2").arg(database, allow ? "true" : "false")))
            qWarning() << q.lastError().text();
        admin.close();
    }
    // Stands after the inner block because both the query and the handle must be destroyed before
    // the connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("allow"));
}

// The file's side of a comparison: an SQLite database in memory with the program's schema in it.
// The connection's name is fixed, so two of these cannot live at once. The data is gone as soon as
// the connection closes.
struct Memory {
    Memory()
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("memory"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        createSchema(db);
    }
    ~Memory()
    {
        db.close();
        // The member would otherwise live until after the destructor's body and still hold the
        // connection while it is being removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("memory"));
    }
    QSqlDatabase db;
};

// Runs one statement and gives each row as its cells joined by a bar, so a result can be compared
// as a plain list: "SELECT count(*), count(kartinka) > 0" gives "800|true". NULL and an empty text
// both come out empty. The binds fill the question marks in order.
QStringList column(QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    // A failure becomes a row of its own instead of an empty list. Otherwise a broken query could
    // pass where no rows are expected, and the comparison would not show the reason.
    if (!q.exec())
        return {QStringLiteral("error: ") + q.lastError().text()};
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(u'|');
    }
    return out;
}

// A column's kind as both engines can say it: integer, text of a length, bytes.
QString kindOf(QString type)
{
    // The two engines write the same type in different words and case, for example BLOB and bytea.
    // Both are reduced to one word before they are compared.
    type = type.toLower();
    // Tried first, because the length is part of what is compared: varchar(30) becomes text(30),
    // and a column of 30 on one engine and 40 on the other is a difference.
    static const QRegularExpression varchar(QStringLiteral("(?:varchar|character varying)\\((\\d+)\\)"));
    if (const auto m = varchar.match(type); m.hasMatch())
        return QStringLiteral("text(%1)").arg(m.captured(1));
    // Any type with "int" in it counts, so INTEGER in the file matches integer, smallint or bigint
    // on the server. The width of a number is not compared.
    if (type.contains(QLatin1String("int")))
        return QStringLiteral("integer");
    if (type.contains(QLatin1String("blob")) || type.contains(QLatin1String("bytea")))
        return QStringLiteral("bytes");
    if (type.contains(QLatin1String("text")))
        return QStringLiteral("text");
    // A type not known here is passed on in lower case, so it matches only if both engines use the
    // same word for it.
    return type;
}

// PostgreSQL keeps the first 63 bytes of a name.
QString pgName(const QString &name)
{
    // Built up character by character because the limit is in bytes of UTF-8 and a cut must not
    // split a letter. A Cyrillic letter takes two bytes: after 31 of them, 62 bytes, another would
    // make 64 and is left out, while a blank would still fit as the 63rd.
    QString out;
    for (const QChar c : name) {
        // Stops at the first character that does not fit. Going on would let a later, shorter one
        // slip in and give a name the server never made.
        if ((out + c).toUtf8().size() > 63)
            break;
        out += c;
    }
    return out;
}

// The rows both engines hold for the view and the rules.
const char *const fixtureRows[] = {
    "INSERT INTO TEMY_NAMES (ID, Name) VALUES (1, 'Общие положения'), (2, 'Знаки')",
    "INSERT INTO AB (ID, BILET, NomerPP, TEMA, vopros, Otvet) VALUES (1, 1, 1, 1, 'В1', 1), (2, 1, 2, 2, 'В2', 2), "
    "(3, 1, 3, 2, 'В3', 1)",
    "INSERT INTO Users (ID, Name) VALUES (1, 'Вера'), (2, 'Антон')",
    "INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) VALUES (1, 1, 1), (1, 2, 0), (2, 2, 1)",
    "INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 1, 0), (1, 2, 1), (1, 3, 1), (2, 3, 0)",
    "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES (1, 2, 1, '2026-12-30T10:00:00', 'tema')",
};

} // namespace

// Qt Test runs each private slot as a case, and a slot ending in _data fills the table of rows for
// the one of the same name. Cases that write to the server build a database of their own, so they
// depend neither on each other's rows nor on their order.
class TestServer : public QObject {
    Q_OBJECT

private slots:
    // The rows cover both forms that libpq reads, key=value and URI, and hold the parsed result to
    // one notation. What the program has no field for is expected in the options, written as
    // key='value' and joined by semicolons.
    void connectionStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isServer");
        QTest::addColumn<QString>("parsed"); // host|port|dbname|user|options, or the error's start
        // A port that is not given is -1, and a part that is missing is empty between its bars.
        // The bar at the end is the one before the empty options.
        QTest::newRow("key=value") << "host=/run/pg dbname=ruvex user=school" << true << "/run/pg|-1|ruvex|school|";
        QTest::newRow("a port and an option") << "host=db.school port=5433 dbname=ruvex sslmode=require" << true
                                              << "db.school|5433|ruvex||sslmode='require'";
        // In the C++ text the two backslashes are one, so the string holds it\'s. The quote has to
        // stay escaped in the options as well, since they are handed on in the same quoted
        // notation.
        QTest::newRow("a quoted value") << "host='/run/my pg' dbname=ruvex application_name='it\\'s'" << true
                                        << "/run/my pg|-1|ruvex||application_name='it\\'s'";
        QTest::newRow("a URI") << "postgresql://school@db.school:5433/ruvex?sslmode=require" << true
                               << "db.school|5433|ruvex|school|sslmode='require'";
        // A service names a group of settings that libpq looks up itself. Host, database and user
        // therefore stay empty, and only the service goes on as an option.
        QTest::newRow("a service") << "service=classroom" << true << "|-1|||service='classroom'";
        // The refusal covers both notations and the client key's password too, as the next rows
        // show. The expected text is just the message's beginning.
        QTest::newRow("a password as a key") << "host=db dbname=ruvex password=secret" << true
                                             << "Строка подключения к серверу не принята: пароль в ней не допускается";
        QTest::newRow("a client key's password")
            << "host=db dbname=ruvex sslpassword=secret" << true
            << "Строка подключения к серверу не принята: пароль в ней не допускается";
        QTest::newRow("a URI's client key's password")
            << "postgresql://db/ruvex?sslpassword=secret" << true
            << "Строка подключения к серверу не принята: пароль в ней не допускается";
        // This one holds a path and not a secret, so it is passed on as an option like any other.
        // A rule that refused every key starting with "pass" would break it.
        QTest::newRow("a password file is a file") << "host=db dbname=ruvex passfile=/home/school/.pgpass" << true
                                                   << "db|-1|ruvex||passfile='/home/school/.pgpass'";
        QTest::newRow("a password in a URI") << "postgresql://school:secret@db/ruvex" << true
                                             << "Строка подключения к серверу не принята: пароль в ней не допускается";
        // Qt splits the connection options at semicolons. A value with one inside would end there,
        // and its rest would be read as a new key, here a password. Such a value has to be refused
        // even though libpq itself would accept it.
        QTest::newRow("a value that would add a key") << "host=db dbname=ruvex options='a;password=x'" << true
                                                      << "Строка подключения к серверу не принята: значение";
        QTest::newRow("a port that is no number")
            << "host=db port=abc" << true << "Строка подключения к серверу не принята: порт";
        // After the program's Russian words comes libpq's own text, so the row asks only for its
        // first word.
        QTest::newRow("an open quote")
            << "host='db dbname=ruvex" << true
            << "Строка подключения к серверу не принята: libpq её не разобрала: unterminated";
        QTest::newRow("a key libpq does not know")
            << "host=db colour=red" << true
            << "Строка подключения к серверу не принята: libpq её не разобрала: invalid";
        // The percent signs have to be decoded: %2F is a slash and %20 a blank, which makes the
        // host "/run/my pg", a socket folder and not a machine's name.
        QTest::newRow("a URI's percent-encoded socket folder")
            << "postgresql://%2Frun%2Fmy%20pg/ruvex?user=school" << true << "/run/my pg|-1|ruvex|school|";
        QTest::newRow("a socket folder as a URI's host parameter")
            << "postgresql:///ruvex?host=/run/pg" << true << "/run/pg|-1|ruvex||";
        // A list of ports does not fit into one number. The port field stays at -1 and the list
        // travels as an option, where libpq pairs it with the hosts by position: db1 with 5432 and
        // db2 with 5433.
        QTest::newRow("several hosts") << "host=db1,db2 port=5432,5433 dbname=ruvex target_session_attrs=read-write"
                                       << true
                                       << "db1,db2|-1|ruvex||port='5432,5433';target_session_attrs='read-write'";
        QTest::newRow("several hosts in a URI")
            << "postgresql://db1:5432,db2:5433/ruvex" << true << "db1,db2|-1|ruvex||port='5432,5433'";
        // Something that is no address has to be told from a server's string, because the same
        // argument may name a file. An equals sign alone does not decide it, as the next row's
        // path shows. Parsing it all the same throws.
        QTest::newRow("a file") << "ruvex.mdb" << false << "Строка подключения к серверу не принята: это не адрес";
        QTest::newRow("a file with = in its name")
            << "/tmp/a=b/ruvex.mdb" << false << "Строка подключения к серверу не принята: это не адрес";
    }
    // Asks two functions about the same text: whether it is a server's address at all, and what it
    // parses to. A throw is turned into its message, so good and refused rows share one expected
    // column.
    void connectionStrings()
    {
        QFETCH(QString, text);
        QFETCH(bool, isServer);
        QFETCH(QString, parsed);
        QCOMPARE(server::isConnectionString(text), isServer);
        QString got;
        try {
            const server::Parameters p = server::parse(text);
            // The port is a number and needs a call of its own. The last three texts go in
            // together, so a percent sign in one is not taken for the place of the next.
            got = QStringLiteral("%1|%2|%3|%4|%5").arg(p.host).arg(p.port).arg(p.dbname, p.user, p.options);
        } catch (const Error &e) {
            got = e.message();
        }
        // Compared by the beginning, because the rows for refusals leave out the end of the
        // message, which may be libpq's own wording.
        QVERIFY2(got.startsWith(parsed), qPrintable(got));
    }

    // Every wait on the server has an end: the limits join what a string
    // says, which keeps its own where it sets one.
    void everyWaitHasALimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("has");
        // The server reads these two in milliseconds: 3 seconds for a lock and 20 for a whole
        // statement, so a wait for a lock ends well before the statement's limit does. Of the
        // connection's own limits below, connect_timeout is in seconds and tcp_user_timeout in
        // milliseconds.
        const QString statements = QStringLiteral("options='-c lock_timeout=3000 -c statement_timeout=20000'");
        QTest::newRow("none given") << "host=db dbname=ruvex"
                                    << QStringList{"connect_timeout='5'", "keepalives='1'", "keepalives_idle='5'",
                                                   "tcp_user_timeout='9000'", statements};
        // The 30 has to take the place of the 5 and not stand beside it. The count of
        // connect_timeout entries in the case itself checks that.
        QTest::newRow("its own time to connect")
            << "host=db dbname=ruvex connect_timeout=30" << QStringList{"connect_timeout='30'", statements};
        // Both sets must end up in one options value, the program's first. The server applies them
        // in order and the last one wins: the lock limit becomes 10000 while the statement limit
        // stays at 20000. The other order would undo the string's own choice.
        QTest::newRow("its own server options, after the program's")
            << "host=db dbname=ruvex options='-c lock_timeout=10000'"
            << QStringList{"options='-c lock_timeout=3000 -c statement_timeout=20000 -c lock_timeout=10000'",
                           "connect_timeout='5'"};
    }
    void everyWaitHasALimit()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, has);
        // Splitting at the semicolon is sound here because parse refuses a value that contains
        // one.
        const QStringList options = server::withLimits(server::parse(text).options).split(u';');
        for (const QString &one : std::as_const(has))
            QVERIFY2(options.contains(one), qPrintable(options.join(u';')));
        // One entry each, for the connect time and for the server options: the program's defaults
        // replace or merge with what was given and never double it.
        QCOMPARE(options.filter(QStringLiteral("connect_timeout=")).size(), 1);
        QCOMPARE(options.filter(QStringLiteral("options=")).size(), 1);
    }

    // A server that is not there, or a database that is not on it: the reason in Russian.
    void unreachableServer()
    {
        // A host that starts with a slash is a socket folder to libpq. A folder without a server
        // fails at once, so the case needs neither a network nor a time-out.
        const QString socketDir = QDir::tempPath() + QStringLiteral("/ruvex-no-server-here");
        try {
            openServer(QStringLiteral("nowhere"), QStringLiteral("host=%1 dbname=ruvex user=ruvex").arg(socketDir));
            QFAIL("a connection to no server");
        } catch (const Error &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Не удаётся подключиться к серверу базы данных.\n")),
                     qPrintable(e.message()));
            // The reason from libpq is kept below the Russian heading, and it names the folder
            // that was tried.
            QVERIFY2(e.message().contains(socketDir), qPrintable(e.message()));
        }
        // A plain return and not a skip: the part above needs no server and has already been
        // checked.
        if (liveServer().isEmpty())
            return;
        // Several hosts reach libpq as given: the first is not there, the second is.
        QString twoHosts = liveServer();
        // Puts the missing folder in front of the real host: "host=/run/pg" becomes
        // "host=/tmp/ruvex-no-server-here,/run/pg". libpq tries them from left to right, so the
        // connection succeeds only if the whole list reached it.
        twoHosts.replace(QRegularExpression(QStringLiteral("host=(\\S+)")),
                         QStringLiteral("host=%1,\\1").arg(socketDir));
        // Makes sure the pattern matched. Without a host= in the string nothing would be replaced,
        // and the next step would only prove that the ordinary connection works.
        QVERIFY(twoHosts.contains(u','));
        openServer(QStringLiteral("second"), twoHosts).close();
        QSqlDatabase::removeDatabase(QStringLiteral("second"));
        QString other = liveServer();
        // Here the server answers and refuses, unlike the first part, where there is none. The
        // name of the missing database must reach the user.
        other.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=no_such_database"));
        try {
            openServer(QStringLiteral("nodb"), other);
            QFAIL("a connection to a database that is not there");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("no_such_database")), qPrintable(e.message()));
        }
    }

    // The same tables, columns, kinds, named rules and indexes on both
    // engines, and the schema runs twice without a change.
    void theServersSchemaIsTheFilesOne()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        createServerSchema(pg.db());
        createServerSchema(pg.db()); // idempotent
        Memory file;

        // Names are compared in lower case because SQLite keeps them as written and PostgreSQL
        // folds unquoted ones. SQLite's internal tables are left out.
        const QStringList fileTables =
            column(file.db, QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite_%' ORDER BY 1"));
        QStringList serverTables =
            column(pg.db(), QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                           "table_schema = 'public' AND table_type = 'BASE TABLE' "
                                           "ORDER BY 1"));
        // Tables that exist only on the server are taken out before the comparison. removeOne
        // gives false if the name is not there, so this also checks that each of them was made.
        for (const QString &own : serverOnlyTables())
            QVERIFY(serverTables.removeOne(own.toLower()));
        QCOMPARE(serverTables, fileTables);
        for (const QString &table : fileTables) {
            // Each column becomes "name:kind". The section call cuts at the first bar, and
            // everything after it is the type as the engine wrote it.
            QStringList fileColumns;
            for (const QString &row :
                 column(file.db, QStringLiteral("SELECT lower(name), type FROM pragma_table_info(?)"), {table}))
                fileColumns << row.section(u'|', 0, 0) + u':' + kindOf(row.section(u'|', 1));
            // The server's query puts the length back into the type, so a column of 30 reads
            // varchar(30) and goes through kindOf like the file's. INI has a rowid column here
            // that SQLite supplies by itself and does not list, so it is left out.
            QStringList serverColumns;
            for (const QString &row :
                 column(pg.db(),
                        QStringLiteral("SELECT lower(column_name), CASE WHEN character_maximum_length IS NULL "
                                       "THEN data_type ELSE 'varchar(' || character_maximum_length || ')' END "
                                       "FROM information_schema.columns WHERE table_name = ?"),
                        {table}))
                if (!(table == QLatin1String("ini") && row.startsWith(QLatin1String("rowid|")))) // SQLite's own
                    serverColumns << row.section(u'|', 0, 0) + u':' + kindOf(row.section(u'|', 1));
            // The order of columns is not part of the comparison. A column added later stands last
            // in one database and elsewhere in another.
            fileColumns.sort();
            serverColumns.sort();
            QCOMPARE(serverColumns, fileColumns);

            // Every rule with a name: the name is what a failure shows.
            // (SQLite keeps an added column's rules in the table's text.)
            const QString sql =
                column(file.db, QStringLiteral("SELECT sql FROM sqlite_master WHERE lower(name) = ?"), {table})
                    .value(0);
            // SQLite has no catalogue of its check rules, so their names are read out of the
            // table's CREATE text. They are cut as PostgreSQL cuts them, or a long Russian name
            // would never match.
            QStringList fileRules;
            static const QRegularExpression named(QStringLiteral("CONSTRAINT \"([^\"]+)\""));
            for (const QRegularExpressionMatch &m : named.globalMatch(sql))
                fileRules << pgName(m.captured(1));
            // Type 'c' is a check rule. Names ending in _check, with or without a number, are
            // those PostgreSQL gives to rules that have none, and the file's pattern finds only
            // named ones, so they are left out here.
            QStringList serverRules =
                column(pg.db(),
                       QStringLiteral("SELECT conname FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid "
                                      "WHERE t.relname = ? AND c.contype = 'c' AND conname !~ '_check[0-9]*$'"),
                       {table});
            fileRules.sort();
            serverRules.sort();
            QCOMPARE(serverRules, fileRules);
        }
        const QStringList fileIndexes =
            column(file.db, QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'index' "
                                           "AND name NOT LIKE 'sqlite_%' ORDER BY 1"));
        // Asked from the file's side: each of its indexes must be on the server once, under the
        // same name. Indexes the server has beyond these are not compared.
        for (const QString &index : fileIndexes)
            QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = ?"), {index}),
                     QStringList{QStringLiteral("1")});
    }

    // The bank tool writes a bank onto the server in one transaction, the
    // schema with it; a second bank only with --force, the users staying.
    void theBankToolOnTheServer()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        // The database is still empty here. No schema was made beforehand, so the tool has to
        // create it together with the bank.
        bank::createDemoBank(pg.conninfo(), false);
        // count(kartinka) skips NULL, so the second cell says whether at least one question got a
        // picture.
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*), count(kartinka) > 0 FROM AB")),
                 QStringList{"800|true"});
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT Kategoriya FROM Bank")), QStringList{"A_B"});
        // Checked where it stands, by the same rules as a file.
        bank::CheckResult check = bank::checkBank(pg.conninfo());
        QVERIFY2(check.ok(), qPrintable(check.violations.join(u'\n')));
        QCOMPARE(check.questions, 800);
        QCOMPARE(check.category, QStringLiteral("A_B"));
        // Damages the bank by one question, to show that the check reads the server's rows anew:
        // 800 less one is the 799 in its message.
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("DELETE FROM AB WHERE ID = 5")));
        check = bank::checkBank(pg.conninfo());
        QVERIFY2(check.violations.contains(QStringLiteral("AB holds 799 questions instead of 800")),
                 qPrintable(check.violations.join(u'\n')));
        // Replaces the damaged bank. The user is added only after this, so the forced run further
        // down has someone it must leave in place.
        bank::createDemoBank(pg.conninfo(), true);
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("INSERT INTO Users (Name) VALUES ('Вера')")));
        try {
            bank::createDemoBank(pg.conninfo(), false);
            QFAIL("a second bank without --force");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("already holds a bank")), qPrintable(e.message()));
        }
        bank::createDemoBank(pg.conninfo(), true);
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM AB")), QStringList{"800"});
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT Name FROM Users")), QStringList{"Вера"});
        // The schema is applied again with each run of the tool, and its starting row in INI must
        // not be added a second time.
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM INI WHERE Item = 'Last_User'")),
                 QStringList{"1"});
    }

    // update on a server: in one transaction there, the learners' answers of
    // reworded questions gone, the rest kept; a second run changes nothing.
    void updateOnTheServer()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        // The environment may point to another data set, otherwise the path set at build time is
        // used. Without the tickets folder in it there is nothing to import, and the case skips.
        const QString set = qEnvironmentVariable("RUVEX_REAL_BANK", QStringLiteral(RUVEX_REAL_BANK));
        if (!QFileInfo::exists(set + QStringLiteral("/questions/A_B/tickets")))
            QSKIP("The real ticket data set (../shared/data/pdd-ab) is absent");
        ScratchDatabase pg;
        bank::importBank(set, pg.conninfo(), QStringLiteral("A_B"), false);
        // The ID is given by hand because the two answers below refer to user 1. One of them is
        // for the question about to be reworded, the other for one that stays.
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("INSERT INTO Users (ID, Name) VALUES (1, 'Вера')")));
        QVERIFY(QSqlQuery(pg.db()).exec(
            QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 1, 0), (1, 2, 1)")));
        // Question 1 reworded on the server: the update takes it back to the data set's.
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("UPDATE AB SET vopros = 'иначе' WHERE ID = 1")));
        // A dry run: it reports the change but leaves the server's text at 'иначе', which the
        // second check after it confirms.
        const bank::UpdateResult dry = bank::updateBank(set, pg.conninfo(), QString(), true, false);
        QCOMPARE(dry.changes, QStringList{QStringLiteral("Билет 1, вопрос 1: изменён вопрос")});
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT vopros FROM AB WHERE ID = 1")), QStringList{"иначе"});
        const bank::UpdateResult done = bank::updateBank(set, pg.conninfo(), QString(), false, false);
        // The real run has to report the very list that the dry run promised.
        QCOMPARE(done.changes, dry.changes);
        // User 1 had answered questions 1 and 2. Question 1 changed, so its answer is removed and
        // counted, and the row for question 2 is the one left.
        QCOMPARE(done.answersRemoved, 1);
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT Vopros_ID FROM Otvety")), QStringList{"2"});
        QVERIFY(column(pg.db(), QStringLiteral("SELECT vopros FROM AB WHERE ID = 1")) != QStringList{"иначе"});
        QCOMPARE(bank::updateBank(set, pg.conninfo(), QString(), false, false).summary,
                 QStringLiteral("Итого: изменений нет."));
    }

    // The server dropped the connection (a restart): the next store opens a
    // new one and runs whole there, once; a read too. A server that takes no
    // connection: the Russian reason, nothing half-stored.
    void aLostConnectionIsOpenedAgain()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("INSERT INTO Users (Name) VALUES ('Вера')")));
        // Ends all sessions on this database but the one that asks, so pg.db() stays usable for
        // the checks while the program's own connection is cut as by a restart.
        const auto dropOthers = [&pg] {
            QVERIFY(QSqlQuery(pg.db()).exec(
                QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = current_database() AND pid <> pg_backend_pid()")));
        };
        // Has to come before the TdmMain is built, since that one opens its data from the server
        // named here. The inner block destroys it again before the address is cleared and the
        // scratch database dropped.
        Connection::setServer(pg.conninfo());
        {
            TdmMain dm;
            QCOMPARE(dm.qUsersName->asString(), QStringLiteral("Вера"));
            dropOthers();
            // Pairs of a question and its error mark: question 1 right, question 2 wrong. The
            // connection is already dead here, so the store has to notice that, open another and
            // start from the beginning.
            dm.StoreAnswers({{1, 0}, {2, 1}}, ExerciseKind::Ticket);
            QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM Otvety")), QStringList{"2"});
            // The log shows a double run best: it gets a row for every answer, so a store that ran
            // twice would leave four rows here instead of two.
            QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM Istoriya")), QStringList{"2"});
            dropOthers();
            dm.qUsers->refresh();
            QCOMPARE(dm.qUsersName->asString(), QStringLiteral("Вера"));

            // Forbidding new connections comes before ending the old ones. The other way round,
            // the program could connect again in between, and the store would go through.
            allowConnections(pg.name(), false);
            dropOthers();
            // Run again for a while (tst_outage waits it out), then told.
            const int window = WriteRunner::retryWindowMs();
            // One second of retries instead of the usual window, so the case does not sit through
            // the whole wait before the error comes.
            WriteRunner::setRetryWindowMs(1000);
            // The window is a setting shared by the whole program. The guard puts it back even
            // when a check fails and leaves the function early.
            const auto restored = qScopeGuard([window] { WriteRunner::setRetryWindowMs(window); });
            try {
                dm.StoreAnswers({{3, 0}}, ExerciseKind::Ticket);
                QFAIL("a store on a server that takes no connection");
            } catch (const Error &e) {
                QVERIFY2(e.message().startsWith(
                             QStringLiteral("Связь с сервером базы данных потеряна: изменения не записаны.\n")),
                         qPrintable(e.message()));
            }
            allowConnections(pg.name(), true);
            // Question 4 is stored once the server takes connections again. Question 3 was
            // reported as not written and must not turn up later, so the answers are 1, 2 and 4,
            // and the log has two rows and one more.
            dm.StoreAnswers({{4, 0}}, ExerciseKind::Ticket); // and back
        }
        Connection::setServer(QString());
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT Vopros_ID FROM Otvety ORDER BY 1")),
                 (QStringList{"1", "2", "4"}));
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM Istoriya")), QStringList{"3"});
    }

    // A server's database of an older program: check names what is missing;
    // a learners' role that may not change it is refused with the same names;
    // the owner's program brings it up to date and stores there.
    // A server of an earlier version: four modes and no plan in the log, or
    // five or six modes and no marked questions in the log nor their table;
    // the owner's start widens the rules to seven modes and both log names
    // and adds the table, once.
    void theModesRulesWidenOnTheServer_data()
    {
        // The number of modes the older database knew. The case derives from it the upper bound of
        // the old rule and whether the log already accepted 'plan'.
        QTest::addColumn<int>("modes");
        QTest::newRow("four modes, no plan") << 4;
        QTest::newRow("five modes") << 5;
        QTest::newRow("six modes") << 6;
    }

    // Works backwards: makes today's schema, then swaps the wide rules for the narrow ones of that
    // time. Before the upgrade the newer values must be refused, after it accepted, and the rows
    // stored under the old rules must still be there.
    void theModesRulesWidenOnTheServer()
    {
        QFETCH(int, modes);
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        const auto run = [&](const QString &sql) { return QSqlQuery(pg.db()).exec(sql); };
        // Modes count from 0, so four modes are the range 0..3. The old rule carries its bound in
        // its name, which therefore differs from row to row.
        const int top = modes - 1;
        // The rules are narrowed first and the rows added after, so each row is one the old
        // version could have stored. Mode 3 is the highest that the four-mode rule allows.
        const QStringList older{
            QStringLiteral("DROP TABLE Izbrannoe"),
            QStringLiteral("ALTER TABLE Trenirovka DROP CONSTRAINT \"режим вне 0..6\""),
            QStringLiteral("ALTER TABLE Trenirovka ADD CONSTRAINT \"режим вне 0..%1\" CHECK (Rezhim BETWEEN 0 AND %1)")
                .arg(top),
            QStringLiteral("ALTER TABLE Istoriya DROP CONSTRAINT \"неизвестный режим\""),
            QStringLiteral("ALTER TABLE Istoriya ADD CONSTRAINT \"неизвестный режим\" "
                           "CHECK (Rezhim IN ('bilet', 'tema', 'ekzamen', 'oshibki', 'povtor', 'marafon'%1))")
                .arg(modes == 4 ? QString() : QStringLiteral(", 'plan'")),
            QStringLiteral("INSERT INTO Users (ID, Name) VALUES (1, 'Вера')"),
            QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES (1, 1, 0, "
                           "'2026-12-30T10:00:00', 'marafon')"),
            QStringLiteral("INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (1, 3)")};
        for (const QString &sql : older)
            QVERIFY2(run(sql), qPrintable(sql));
        const QString plan = QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                            "VALUES (1, 2, 0, '2026-12-30T10:00:01', 'plan')");
        // The same log row with the mode exchanged. It is made from a copy, since replace changes
        // the string it is called on.
        const QString marked = QString(plan).replace(QLatin1String("'plan'"), QLatin1String("'izbrannoe'"));
        // With five or six modes this row is stored here already, with four it is refused and
        // stored after the upgrade instead. Either way the log ends with the same three rows.
        QCOMPARE(run(plan), modes != 4);
        QVERIFY(!run(marked));
        // The first number past the old range: with five modes the rule is 0..4, and 5 must be
        // refused.
        QVERIFY(!run(QStringLiteral("UPDATE Trenirovka SET Rezhim = %1").arg(modes)));
        // The two outdated rules come as one entry and the missing table as another, so the list
        // has two elements and not three.
        QCOMPARE(missingOnServer(pg.db()),
                 (QStringList{QStringLiteral("Istoriya.Rezhim, Trenirovka.Rezhim"), QStringLiteral("Izbrannoe")}));
        upgradeServerSchema(pg.db());
        QCOMPARE(missingOnServer(pg.db()).join(u','), QString());
        if (modes == 4)
            QVERIFY(run(plan));
        QVERIFY(run(marked));
        QVERIFY(run(QStringLiteral("UPDATE Trenirovka SET Rezhim = 6")));
        // The upgrade widens the rule to 0..6 and does not drop it: 7 is still refused.
        QVERIFY(!run(QStringLiteral("UPDATE Trenirovka SET Rezhim = 7")));
        QVERIFY(run(QStringLiteral("INSERT INTO Izbrannoe (User_ID, Vopros_ID) VALUES (1, 5)")));
        QSqlQuery kept(pg.db());
        // Joined in the order of their IDs, the modes show that the row from before the upgrade is
        // still there and comes first.
        QVERIFY(kept.exec(QStringLiteral("SELECT string_agg(Rezhim, ',' ORDER BY ID) FROM Istoriya")) && kept.next());
        QCOMPARE(kept.value(0).toString(), QStringLiteral("marafon,plan,izbrannoe"));
        // A second run on an up-to-date schema has to pass without an error, because the upgrade
        // is run at every start of the program.
        upgradeServerSchema(pg.db()); // once is enough
        QCOMPARE(missingOnServer(pg.db()), QStringList());
        // The marks go with their learner.
        QVERIFY(run(QStringLiteral("DELETE FROM Users WHERE ID = 1")));
        QVERIFY(kept.exec(QStringLiteral("SELECT count(*) FROM Izbrannoe")) && kept.next());
        QCOMPARE(kept.value(0).toInt(), 0);
    }

    // A server of the version before the web service: the owner's start adds
    // the table of the exercises under way, with the row rule of the others.
    void theWebTableComesWithAnUpgrade()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        signin::setUp(pg.db());
        // The table is removed after everything else is in place, so it is the single difference
        // that the next check may report.
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("DROP TABLE Veb_Sessiya")));
        QCOMPARE(missingOnServer(pg.db()), QStringList{QStringLiteral("Veb_Sessiya")});
        upgradeServerSchema(pg.db());
        QCOMPARE(missingOnServer(pg.db()), QStringList());
        QSqlQuery q(pg.db());
        // relrowsecurity is the catalogue's mark that row security is switched on for a table. The
        // name is in lower case because the table was created unquoted. A table brought back
        // without the mark would show its rows to every role that may read it.
        QVERIFY(q.exec(QStringLiteral("SELECT relrowsecurity FROM pg_class WHERE relname = 'veb_sessiya'")) &&
                q.next());
        QVERIFY(q.value(0).toBool());
        upgradeServerSchema(pg.db()); // once is enough
        QCOMPARE(missingOnServer(pg.db()), QStringList());
    }

    // An older database's rule of the signs' numbers, without the letter
    // after the last part, widens at the owner's start; the rows stay.
    void theSignNumbersRuleWidensOnTheServer()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        const auto run = [&](const QString &sql) { return QSqlQuery(pg.db()).exec(sql); };
        for (const char *sql :
             {"ALTER TABLE Znaki DROP CONSTRAINT \"номер знака не вида 1.2, 1.2.3.4 или 8.25д\"",
              "ALTER TABLE Znaki ADD CONSTRAINT \"номер знака не вида 1.2, 1.2.3 или 1.2.3.4\" "
              "CHECK (Nomer ~ '^[0-9]+(\\.[0-9]+)+$' AND length(Nomer) <= 20)",
              "INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya) VALUES (9001, 'znak', '8.4.3.1', 'Знаки')"})
            QVERIFY2(run(QString::fromUtf8(sql)), sql);
        const QString lettered =
            QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya) VALUES (9002, 'znak', '8.25д', 'Знаки')");
        QVERIFY(!run(lettered));
        QCOMPARE(missingOnServer(pg.db()), QStringList{QStringLiteral("Znaki.Nomer")});
        upgradeServerSchema(pg.db());
        QCOMPARE(missingOnServer(pg.db()), QStringList());
        QVERIFY(run(lettered));
        // One letter after the last part is allowed now, two are not, so the new rule is wider but
        // still a rule.
        QVERIFY(!run(
            QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya) VALUES (9003, 'znak', '8.25дд', 'Знаки')")));
        // The IDs above 9000 keep these two signs apart from those of the demo bank.
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT Nomer FROM Znaki WHERE ID > 9000 ORDER BY ID")),
                 (QStringList{"8.4.3.1", "8.25д"}));
    }

    // Three views of one outdated database: the check names what is missing, a role that does not
    // own the tables is refused with the same names, and the owner's start repairs it. The refused
    // attempt must come before the repair, or nothing would be left to refuse.
    void anOlderSchemaOnTheServer()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        // Two tables and one column are taken away, so both kinds of gap are looked for: a missing
        // table is named alone, a missing column with its table, as in Users.Masshtab.
        for (const char *sql : {"INSERT INTO Users (Name) VALUES ('Вера')", "DROP TABLE Istoriya", "DROP TABLE Okna",
                                "ALTER TABLE Users DROP COLUMN Masshtab"})
            QVERIFY2(QSqlQuery(pg.db()).exec(QString::fromUtf8(sql)), sql);
        const bank::CheckResult check = bank::checkBank(pg.conninfo());
        const QString said = check.violations.join(u'\n');
        QVERIFY2(said.contains(QStringLiteral("Istoriya missing")) && said.contains(QStringLiteral("Okna missing")) &&
                     said.contains(QStringLiteral("no column Masshtab"), Qt::CaseInsensitive),
                 qPrintable(said));

        const QString role = QStringLiteral("learner_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
        // The role may read and write every row there is and still cannot alter the schema, which
        // PostgreSQL leaves to the tables' owner. So it is the ownership and not a missing right
        // on the data that the refusal turns on.
        for (const QString &sql :
             {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'ruvex-test'"),
              QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"),
              QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1")})
            QVERIFY2(QSqlQuery(pg.db()).exec(sql.arg(role)), qPrintable(sql));
        {
            QString asLearner = pg.conninfo();
            asLearner.replace(QRegularExpression(QStringLiteral("user=\\S+")), QStringLiteral("user=") + role);
            QSqlDatabase db = openServer(QStringLiteral("learner"), asLearner);
            try {
                upgradeServerSchema(db);
                QFAIL("a learner's role changed the schema");
            } catch (const Error &e) {
                QVERIFY2(
                    e.message().startsWith(QStringLiteral("В базе данных на сервере нет того, что нужно этой версии "
                                                          "программы: Istoriya, Okna, Users.Masshtab.\n")),
                    qPrintable(e.message()));
            }
            // Still the same three gaps: the refused attempt left no table behind.
            QCOMPARE(missingOnServer(pg.db()).size(), 3);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("learner"));

        Connection::setServer(pg.conninfo());
        {
            // Building the TdmMain is the owner's start. It brings the schema up on its own, and
            // the store after it needs the Istoriya table that was missing a moment ago.
            TdmMain dm;
            QCOMPARE(missingOnServer(pg.db()), QStringList());
            dm.StoreAnswers({{1, 0}}, ExerciseKind::Ticket);
        }
        Connection::setServer(QString());
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM Istoriya")), QStringList{"1"});
        QVERIFY(bank::checkBank(pg.conninfo()).ok());
        // Takes back the role's rights in this database, so nothing in it refers to the role any
        // longer. Only then is the role handed over for dropping.
        QSqlQuery(pg.db()).exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        pg.dropLater(role);
    }

    // What the catalogue said is kept for a server's connection: a column or
    // a table added on it afterwards (an upgrade) is still found.
    void theCatalogueFollowsAnUpgrade_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void theCatalogueFollowsAnUpgrade()
    {
        QFETCH(bool, server);
        if (server && liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        // Only the engine this row asks for is built. The optional also keeps it alive beyond the
        // if block, to the end of the case.
        std::optional<ScratchDatabase> pg;
        std::optional<Memory> file;
        // Declared after the two owners and so destroyed before them. Their destructors remove the
        // connection, and no handle may be left by then.
        QSqlDatabase db;
        if (server) {
            pg.emplace();
            db = pg->db();
        } else {
            file.emplace();
            db = file->db;
        }
        // The check leaves only this lambda when it fails. The failure is recorded, but the case
        // goes on with the next line.
        auto run = [&](const QString &sql) { QVERIFY2(QSqlQuery(db).exec(sql), qPrintable(sql)); };
        run(QStringLiteral("CREATE TABLE Proba (A INTEGER)"));
        // These two questions come before the change on purpose: they are what fills the kept
        // answer. Without them the later ones would read the catalogue for the first time and
        // prove nothing.
        QCOMPARE(dialect::columnsOf(db, QStringLiteral("Proba")).keys(), QStringList{"a"});
        QVERIFY(!dialect::hasColumn(db, QStringLiteral("Proba"), QStringLiteral("B")));
        run(QStringLiteral("ALTER TABLE Proba ADD COLUMN B %1").arg(server ? "bytea" : "BLOB"));
        run(QStringLiteral("CREATE TABLE Proba2 (C TEXT)"));
        // Table and column are written in another case than they were created in, and have to be
        // found all the same.
        QVERIFY(dialect::hasColumn(db, QStringLiteral("PROBA"), QStringLiteral("b")));
        // The server's bytea is reported as BLOB, so callers can compare with one word on both
        // engines.
        QCOMPARE(dialect::columnsOf(db, QStringLiteral("Proba")).value(QStringLiteral("b")), QStringLiteral("BLOB"));
        QVERIFY(dialect::hasColumn(db, QStringLiteral("Proba2"), QStringLiteral("C")));
        QVERIFY(dialect::columnsOf(db, QStringLiteral("Nety")).isEmpty());
    }

    // A user deleted on another PC: this PC's store fails clearly, as on the file.
    void aUserDeletedElsewhereGetsNoRows()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("INSERT INTO Users (Name) VALUES ('Вера')")));
        Connection::setServer(pg.conninfo());
        {
            TdmMain dm;
            // Deleted behind the program's back: dm has already read the list and still stands on
            // this user when it stores.
            QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("DELETE FROM Users")));
            // Two forms of the call, without a ticket number and with ticket 1, which would also
            // write to Bilety. std::function gives both lambdas one type, as the list in braces
            // requires.
            for (const auto &store : {std::function<void()>([&dm] {
                                          dm.StoreAnswers({{1, 0}, {2, 1}}, ExerciseKind::Ticket);
                                      }),
                                      std::function<void()>([&dm] {
                                          dm.StoreAnswers({{1, 1}}, ExerciseKind::Ticket, 1);
                                      })}) {
                try {
                    store();
                    QFAIL("a store for a deleted user");
                } catch (const Error &e) {
                    QCOMPARE(e.message(), QStringLiteral("Пользователь удалён другой программой: данные не записаны."));
                }
            }
        }
        Connection::setServer(QString());
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM Otvety")), QStringList{"0"});
        // Both tables must be empty: the store fails as a whole and leaves neither answers nor a
        // ticket without a user.
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM Bilety")), QStringList{"0"});
    }

    // A school's long list on the server: read a page at a time, a name
    // found among the rows not read yet, the rest read for the last row.
    void aLongUserListInPages()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        // The numbers are padded to four digits so that the order by name is the order by number.
        // In a fresh table the IDs run the same way, and "Ученик 0400" is row 400 with ID 400.
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral(
            "INSERT INTO Users (Name) SELECT 'Ученик ' || lpad(i::text, 4, '0') FROM generate_series(1, 450) AS i")));
        Connection::setServer(pg.conninfo());
        {
            TdmMain dm;
            // Proves that the list was not read whole at the start. Otherwise the searches below
            // would only look through rows already there.
            QVERIFY(dm.qUsers->recordCount() < 450);
            QVERIFY(dm.qUsers->locate(QStringLiteral("Name"), QStringLiteral("Ученик 0400")));
            // recNo counts from 1 and isRead from 0, so row 400 is the index 399 below. It is
            // read, while its neighbour 398 and the first row are not.
            QCOMPARE(dm.qUsers->recNo(), 400);
            QCOMPARE(dm.qUsersID->asInteger(), 400);
            QVERIFY(!dm.qUsers->locate(QStringLiteral("Name"), QStringLiteral("Никто")));
            // A search that finds nothing leaves the cursor where it was.
            QCOMPARE(dm.qUsers->recNo(), 400);
            // The rows above left unread, counted; read when the cursor goes there.
            QVERIFY(!dm.qUsers->isRead(0) && !dm.qUsers->isRead(398) && dm.qUsers->isRead(399));
            // Goes up into the gap: row 399 was counted but not read, so this step has to fetch it
            // from the server.
            dm.qUsers->prior();
            QCOMPARE(dm.qUsersName->asString(), QStringLiteral("Ученик 0399"));
            dm.qUsers->setRecNo(1);
            QCOMPARE(dm.qUsersName->asString(), QStringLiteral("Ученик 0001"));
            dm.qUsers->last();
            QCOMPARE(dm.qUsersName->asString(), QStringLiteral("Ученик 0450"));
            // With the last row reached the count is the full 450, no longer the part known at the
            // start.
            QCOMPARE(dm.qUsers->recordCount(), 450);
        }
        Connection::setServer(QString());
    }

    // Thirty learners at once, each adding themselves and storing a finished
    // ticket from a process of its own: nothing lost, nothing twice.
    void thirtyLearnersAtOnce()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        constexpr int learners = 30;
        // Held by pointer because a QProcess can be neither copied nor moved, which a growing
        // vector would need.
        std::vector<std::unique_ptr<QProcess>> children;
        for (int n = 1; n <= learners; ++n) {
            children.push_back(std::make_unique<QProcess>());
            // The error output joins the normal one, so a child's reason for failing appears in
            // the message of the check below.
            children.back()->setProcessChannelMode(QProcess::MergedChannels);
            // All are started before the first is waited for. Waiting inside this loop would run
            // them one after another, and they would never meet on the server.
            children.back()->start(QStringLiteral(RUVEX_STORECHILD), {pg.conninfo(), QString::number(n)});
        }
        qint64 slowest = 0;
        for (auto &child : children) {
            QVERIFY(child->waitForFinished(120000));
            const QString out = QString::fromUtf8(child->readAll());
            QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0, qPrintable(out));
            // The child prints a word, a blank and its time in milliseconds. Everything after the
            // first blank is taken as the number.
            slowest = std::max(slowest, out.section(u' ', 1).trimmed().toLongLong());
        }
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*), count(DISTINCT Name) FROM Users")),
                 QStringList{"30|30"});
        // Thirty learners with twenty answers each make 600 rows, and six errors each make 180.
        // The tickets below carry the same 180 in Status, so answers and tickets agree.
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*), sum(Error) FROM Otvety")), QStringList{"600|180"});
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*), sum(Status) FROM Bilety")), QStringList{"30|180"});
        // The join that follows pairs each answer with its learner's ticket by (Vopros_ID - 1) /
        // 20 + 1 in whole numbers: question 20 gives ticket 1, question 21 ticket 2. An answer
        // with another learner's ID or ticket would drop out, and the count would fall below 600.
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT count(*) FROM Istoriya")), QStringList{"600"});
        // Every learner's rows are their own.
        QCOMPARE(column(pg.db(),
                        QStringLiteral("SELECT count(*) FROM Otvety o JOIN Users u ON u.ID = o.User_ID "
                                       "JOIN Bilety b ON b.User_ID = u.ID AND b.Bilet = (o.Vopros_ID - 1) / 20 + 1")),
                 QStringList{"600"});
        qInfo("30 learners stored their tickets at once; the slowest took %lld ms", slowest);
    }

    // The same rows give the same view, the trigger takes a user's rows
    // along, and a row the rules forbid is refused on both.
    // Two roles: what a learner's PC does is allowed, deleting a learner and
    // changing the bank or the schema are not; the instructor may delete.
    void twoRoles_data()
    {
        QTest::addColumn<bool>("instructor");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("allowed");
        // Each statement stands once with both verdicts beside it, so the difference between the
        // roles can be read along one line. Deleting a user is the only statement where they
        // differ.
        const struct {
            const char *sql;
            bool learner, instructor;
        } rows[] = {
            {"SELECT count(*) FROM AB", true, true},
            {"SELECT * FROM ANSWERS", true, true},
            {"INSERT INTO Users (Name) VALUES ('Новый')", true, true},
            {"UPDATE Users SET Tema = 2, Masshtab = 150 WHERE ID = 1", true, true},
            {"UPDATE INI SET Value = 'Вера'", true, true},
            {"INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 7, 0)", true, true},
            {"DELETE FROM Otvety WHERE User_ID = 1", true, true},
            {"DELETE FROM Bilety WHERE User_ID = 1", true, true},
            {"INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES (1, 7, 0, '2026-12-30T10:00:00', "
             "'tema')",
             true, true},
            {"INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan) VALUES (1, '2026-12-30T10:00:00', "
             "20, 0, 1, 1)",
             true, true},
            {"INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (1, 2) ON CONFLICT (User_ID) DO UPDATE SET Rezhim = 2",
             true, true},
            {"INSERT INTO Okna (User_ID, Okno, Top, \"left\") VALUES (1, 'znaki', 1, 2)", true, true},
            {"UPDATE TEMY SET CHECKED = 0 WHERE USER_ID = 1", true, true},
            {"DELETE FROM Users WHERE ID = 2", false, true},
            {"UPDATE AB SET vopros = 'иначе' WHERE ID = 1", false, false},
            {"DELETE FROM Znaki", false, false},
            {"INSERT INTO TEMY_NAMES (ID, Name) VALUES (99, 'x')", false, false},
            {"CREATE TABLE t (x integer)", false, false},
            {"DROP TABLE Okna", false, false},
        };
        // Every statement becomes two cases, one for each role, and each runs in a database of its
        // own. A statement that deletes rows therefore cannot spoil the next one.
        for (const auto &r : rows) {
            QTest::addRow("learner: %s", r.sql) << false << QString::fromUtf8(r.sql) << r.learner;
            QTest::addRow("instructor: %s", r.sql) << true << QString::fromUtf8(r.sql) << r.instructor;
        }
    }
    void twoRoles()
    {
        QFETCH(bool, instructor);
        QFETCH(QString, statement);
        QFETCH(bool, allowed);
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        // In a fresh table Вера gets ID 1 and Борис ID 2, the numbers the statements use.
        QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("INSERT INTO Users (Name) VALUES ('Вера'), ('Борис')")));
        // A row that goes with Борис when he is deleted. The instructor's DELETE therefore has to
        // work with a dependent row present, not just on a bare user.
        QVERIFY(
            QSqlQuery(pg.db()).exec(QStringLiteral("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) VALUES (2, 1, 1)")));
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
        const QString learners = QStringLiteral("learners_") + tag, instructors = QStringLiteral("instructors_") + tag;
        for (const QString &role : {learners, instructors}) {
            QVERIFY(QSqlQuery(pg.db()).exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'ruvex-test'").arg(role)));
            pg.dropLater(role);
        }
        const QStringList said = bank::grantRoles(pg.conninfo(), learners, instructors);
        QVERIFY2(said.contains(QStringLiteral("Users: DELETE to ") + instructors), qPrintable(said.join(u'\n')));
        QString as = pg.conninfo();
        as.replace(QRegularExpression(QStringLiteral("user=\\S+")),
                   QStringLiteral("user=") + (instructor ? instructors : learners));
        // Kept outside the block, because the connection must be closed and removed before the
        // roles can be cleared, and the verdict is only given after that.
        bool ok = false;
        QString why;
        {
            QSqlDatabase db = openServer(QStringLiteral("role"), as);
            QSqlQuery q(db);
            ok = q.exec(statement);
            why = q.lastError().text();
            // A refusal must be one for want of rights. A statement that failed for a misspelt
            // column or a broken rule would otherwise pass as forbidden.
            if (!ok && allowed == false)
                QCOMPARE(databaseError(q.lastError()).kind(), Error::Kind::NotPermitted);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("role"));
        // Done before the last check, so the roles' rights are taken back even when the verdict is
        // wrong.
        for (const QString &role : {learners, instructors})
            QSqlQuery(pg.db()).exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        QVERIFY2(ok == allowed, qPrintable(why));
    }

    // A role that does not exist, or a file, changes nothing and says why.
    void grantRefuses()
    {
        // The path need not exist: it is refused for being a file's path. This part runs without a
        // server, so it stands before the skip.
        QTemporaryDir dir;
        try {
            bank::grantRoles(dir.filePath(QStringLiteral("ruvex.mdb")), QStringLiteral("a"), QStringLiteral("b"));
            QFAIL("grant on a file");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("on a server's database only")), qPrintable(e.message()));
        }
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        try {
            bank::grantRoles(pg.conninfo(), QStringLiteral("no_such_role_x"), QStringLiteral("ruvex"));
            QFAIL("grant to a role that is not there");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("role no_such_role_x does not exist")),
                     qPrintable(e.message()));
        }
    }

    // A grant by a role that does not own the tables gives nothing: said so,
    // and nothing is kept, whether the server refused or only warned.
    void grantByAStrangerGivesNothing_data()
    {
        QTest::addColumn<QString>("strangersOwn"); // what the stranger may do itself
        // The two rows lead to different answers from PostgreSQL. Without any right on a table, a
        // GRANT is an error. With rights but no grant option it only warns and gives nothing, and
        // the program has to find that out by itself.
        QTest::newRow("no rights at all") << QString();
        QTest::newRow("rights without the grant option")
            << "GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA public TO %1; "
               "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1";
    }
    // Counts the missing rights before and after the stranger's attempt, then lets the owner grant
    // the same. The last step shows that the roles were able to receive the rights and the attempt
    // failed for who made it.
    void grantByAStrangerGivesNothing()
    {
        QFETCH(QString, strangersOwn);
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        const QString learners = pg.newRole(QStringLiteral("learners")),
                      instructors = pg.newRole(QStringLiteral("instructors")),
                      stranger = pg.newRole(QStringLiteral("stranger"));
        if (!strangersOwn.isEmpty())
            QVERIFY(QSqlQuery(pg.db()).exec(strangersOwn.arg(stranger)));
        // The number of rights the two roles still lack, taken as the starting point. The bound
        // below it makes sure that there is really something to grant.
        const int all = int(grants::lacking(pg.db(), {learners}, {instructors}).size());
        QVERIFY(all > 40);
        try {
            bank::grantRoles(asRole(pg.conninfo(), stranger), learners, instructors);
            QFAIL("a stranger's grant reported as done");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(strangersOwn.isEmpty() ? QStringLiteral("permission denied")
                                                                 : QStringLiteral("nothing granted: ") + stranger),
                     qPrintable(e.message()));
        }
        // The same number as before: no table was given while another was refused.
        QCOMPARE(grants::lacking(pg.db(), {learners}, {instructors}).size(), all);
        bank::grantRoles(pg.conninfo(), learners, instructors);
        QCOMPARE(grants::lacking(pg.db(), {learners}, {instructors}), QStringList());
    }

    // The owner's start that brings an older schema up gives the new tables
    // to the roles given rights before; a role without rights is told so.
    void anUpgradeKeepsTheRolesRights()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        bank::createDemoBank(pg.conninfo(), false);
        const QString learners = pg.newRole(QStringLiteral("learners")),
                      instructors = pg.newRole(QStringLiteral("instructors")),
                      nobody = pg.newRole(QStringLiteral("nobody"));
        // The rights are granted before the tables are dropped, so they mark these two roles as
        // known. The third role never gets any and shows the other outcome.
        bank::grantRoles(pg.conninfo(), learners, instructors);
        for (const char *sql :
             {"DROP TABLE Istoriya", "DROP TABLE Pamyat_Dni", "ALTER TABLE Users DROP COLUMN Masshtab"})
            QVERIFY2(QSqlQuery(pg.db()).exec(QString::fromUtf8(sql)), sql);
        // Starts the program's upgrade as the given role and returns what it says, an empty text
        // if it passes. A message that is not about rights is marked in front, so the checks below
        // can tell an outdated schema from missing rights.
        auto startAs = [&](const QString &role) -> QString {
            QString said;
            {
                QSqlDatabase db = openServer(QStringLiteral("start"), asRole(pg.conninfo(), role));
                try {
                    upgradeServerSchema(db);
                } catch (const Error &e) {
                    said = e.message();
                    if (e.kind() != Error::Kind::NotPermitted)
                        said.prepend(QStringLiteral("(not a want of rights) "));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("start"));
            return said;
        };
        // The learner has its rights, and what fails is the schema. The message must say so and
        // not send the user to ask for rights.
        QVERIFY(startAs(learners).startsWith(QStringLiteral("(not a want of rights) В базе данных на сервере нет")));
        upgradeServerSchema(pg.db());
        QCOMPARE(missingOnServer(pg.db()), QStringList());
        // A table that was dropped and made again has none of its old grants, so an empty list
        // shows that the upgrade gave them anew.
        QCOMPARE(grants::lacking(pg.db(), {learners}, {instructors}), QStringList());
        QCOMPARE(startAs(learners), QString());
        QCOMPARE(startAs(instructors), QString());
        // The schema is complete by now, so what is left to complain about is the role itself. The
        // message names it and the tables.
        const QString refused = startAs(nobody);
        QVERIFY2(
            refused.startsWith(QStringLiteral("У роли %1 нет прав на таблицы базы данных на сервере: ").arg(nobody)) &&
                refused.contains(QStringLiteral("Istoriya")) && refused.contains(QStringLiteral("Users")),
            qPrintable(refused));
    }

    // One table of rows, one verdict on both engines: the rules are the same
    // rules, not only the same names.
    void bothEnginesGiveTheSameVerdict_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("number"); // a sign's number, judged by the data set's reading too
        const QString sign =
            QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya) VALUES (1, 'znak', '%1', 'Знаки')");
        // Two parts at least, each of digits, and at most one small Cyrillic letter at the end.
        // The list below breaks one point at a time, with an empty part, a comma, a Latin or
        // capital letter, or a letter in the wrong place.
        for (const char *good : {"1.2", "1.2.3", "8.4.3.1", "10.12", "8.25д", "1.2.3я"})
            QTest::addRow("sign %s", good) << sign.arg(QString::fromUtf8(good)) << true << QString::fromUtf8(good);
        for (const char *bad : {"1.", "1..2", "1.2.", ".1", "3", "1.a", "1,2", "", "8.25дд", "8.д", "8.25Д", "д8.25",
                                "8д.25", "8.25 д", "8.25z"})
            QTest::addRow("sign '%s'", bad) << sign.arg(QString::fromUtf8(bad)) << false << QString::fromUtf8(bad);
        // Limits are tested in pairs, the last value allowed and the first refused: 30 and 31
        // characters here, questions 800 and 801 below.
        QTest::newRow("a name of 30") << "INSERT INTO Users (Name) VALUES ('123456789012345678901234567890')" << true
                                      << QString();
        QTest::newRow("a name of 31") << "INSERT INTO Users (Name) VALUES ('1234567890123456789012345678901')" << false
                                      << QString();
        QTest::newRow("a blank name") << "INSERT INTO Users (Name) VALUES ('   ')" << false << QString();
        QTest::newRow("question 800") << "INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 800, 1)" << true
                                      << QString();
        QTest::newRow("question 801") << "INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 801, 0)" << false
                                      << QString();
        QTest::newRow("a zoom of 200") << "INSERT INTO Users (Name, Masshtab) VALUES ('Вера', 200)" << true
                                       << QString();
        QTest::newRow("a zoom of 250") << "INSERT INTO Users (Name, Masshtab) VALUES ('Вера', 250)" << false
                                       << QString();
        QTest::newRow("a log row") << "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                      "VALUES (1, 1, 0, '2026-12-30T10:00:00', 'marafon')"
                                   << true << QString();
        QTest::newRow("a log row's date") << "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                             "VALUES (1, 1, 0, '30.12.2026', 'bilet')"
                                          << false << QString();
        QTest::newRow("a plan's log row") << "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                             "VALUES (1, 1, 0, '2026-12-30T10:00:00', 'plan')"
                                          << true << QString();
        QTest::newRow("a log row's mode") << "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                             "VALUES (1, 1, 0, '2026-12-30T10:00:00', 'план')"
                                          << false << QString();
        QTest::newRow("the plan's mode") << "INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (1, 4)" << true
                                         << QString();
        QTest::newRow("the changes' mode")
            << "INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (1, 5)" << true << QString();
        QTest::newRow("the marked questions' mode")
            << "INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (1, 6)" << true << QString();
        // The modes run from 0 to 6, seven in all, so 7 is the eighth.
        QTest::newRow("an eighth mode") << "INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (1, 7)" << false
                                        << QString();
        QTest::newRow("a marked question's log row")
            << "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
               "VALUES (1, 1, 0, '2026-12-30T10:00:00', 'izbrannoe')"
            << true << QString();
        QTest::newRow("a mark neither 0 nor 1")
            << "INSERT INTO Izbrannoe (User_ID, Vopros_ID, Otmechen) VALUES (1, 1, 2)" << false << QString();
    }
    void bothEnginesGiveTheSameVerdict()
    {
        QFETCH(QString, statement);
        QFETCH(bool, accepted);
        QFETCH(QString, number);
        // The program's own reading of a sign's number has to agree with the databases' rules. It
        // is checked before the skip, so these rows say something even without a server.
        if (statement.startsWith(QLatin1String("INSERT INTO Znaki")))
            QCOMPARE(citations::isNumber(number), accepted);
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        createServerSchema(pg.db());
        Memory file;
        for (QSqlDatabase *db : {&pg.db(), &file.db}) {
            // The statement is tried inside a transaction that is rolled back, so nothing of it
            // stays. On PostgreSQL the rollback is needed after a refusal as well, since a failed
            // statement blocks the rest of its transaction.
            QSqlQuery(*db).exec(QStringLiteral("BEGIN"));
            QSqlQuery q(*db);
            const bool ok = q.exec(statement);
            QSqlQuery(*db).exec(QStringLiteral("ROLLBACK"));
            // The driver's name in front tells which of the two engines judged differently.
            QVERIFY2(ok == accepted, qPrintable(db->driverName() + QStringLiteral(": ") + q.lastError().text()));
        }
    }

    void bothEnginesHoldTheSameRules()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
        ScratchDatabase pg;
        createServerSchema(pg.db());
        Memory file;
        // The same texts go to both engines unchanged, so a later difference comes from the schema
        // and not from the rows.
        for (QSqlDatabase *db : {&pg.db(), &file.db})
            for (const char *row : fixtureRows)
                QVERIFY2(QSqlQuery(*db).exec(QString::fromUtf8(row)), row);
        // The view must give equal rows in an equal order, hence the sorting. "user" is quoted
        // because it is a reserved word in PostgreSQL.
        const QString view = QStringLiteral("SELECT * FROM ANSWERS ORDER BY \"user\", ID");
        QCOMPARE(column(pg.db(), view), column(file.db, view));
        // A new schema brings one row of INI with it, the last user, with no value yet. That is
        // the empty part after the bar.
        QCOMPARE(column(pg.db(), QStringLiteral("SELECT Item, Value FROM INI")),
                 QStringList{QStringLiteral("Last_User|")});

        // Each row breaks a rule against the fixture above: 'Вера' is already there, an exam of 20
        // questions cannot have 21 errors, and a question needs its text. The last one is an
        // UPDATE, since a rule has to hold for changes too.
        const char *const refused[] = {
            "INSERT INTO Users (Name) VALUES ('1234567890123456789012345678901')",
            "INSERT INTO Users (Name) VALUES ('   ')",
            "INSERT INTO Users (Name) VALUES ('Вера')",
            "INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 801, 0)",
            "INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (2, 1, 2)",
            "INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan) VALUES (1, '30.12.2026', 20, 0, 1, "
            "1)",
            "INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan) VALUES (1, '2026-12-30T10:00:00', "
            "20, 21, 1, 0)",
            "INSERT INTO AB (ID, BILET, NomerPP, TEMA) VALUES (5, 1, 4, 1)",
            "INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya) VALUES (1, 'znak', '3', 'Запрещающие')",
            "UPDATE Users SET Masshtab = 250",
        };
        for (const char *row : refused)
            for (QSqlDatabase *db : {&pg.db(), &file.db}) {
                QSqlQuery q(*db);
                QVERIFY2(!q.exec(QString::fromUtf8(row)), qPrintable(db->driverName() + u' ' + QString::fromUtf8(row)));
            }

        // A rule's name that the server cut to 63 bytes is said whole, as the file says it.
        for (QSqlDatabase *db : {&pg.db(), &file.db}) {
            QSqlQuery q(*db);
            // The blank name breaks a rule whose name is longer than 63 bytes, so the server
            // reports a shortened one. The message has to be the same on both engines all the
            // same.
            QVERIFY(!q.exec(QStringLiteral("INSERT INTO Users (Name) VALUES ('   ')")));
            QCOMPARE(databaseError(q.lastError()).message(),
                     QStringLiteral("База данных не принимает эти данные: имя пользователя не может быть пустым"));
        }

        for (QSqlDatabase *db : {&pg.db(), &file.db}) {
            QVERIFY(QSqlQuery(*db).exec(QStringLiteral("DELETE FROM Users WHERE ID = 1")));
            QCOMPARE(column(*db, QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = 1")), QStringList{"0"});
            QCOMPARE(column(*db, QStringLiteral("SELECT count(*) FROM Istoriya WHERE User_ID = 1")), QStringList{"0"});
            // The fixture has three rows in TEMY, two of them for user 1. One must be left, which
            // shows that the delete took the user's own rows and not the whole table.
            QCOMPARE(column(*db, QStringLiteral("SELECT count(*) FROM TEMY")), QStringList{"1"});
        }
    }
};

// Runs with an event loop but no window system, so the tests work on a machine without a display.
QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
