// Each person signs in on the server as a role of her own: what one
// learner's role may do to another's rows and to what all share, what an
// instructor's functions do and refuse, what the lobby reads, the audit. On
// the throw-away server of the test command; skipped without one.

#include "support/serverdb.h"
#include "data/answerlog.h"
#include "data/dialect.h"
#include "data/examstore.h"
#include "data/favourites.h"
#include "data/memorystore.h"
#include "data/schema.h"
#include "data/signin.h"
#include "data/trainingstore.h"
#include "data/windowplaces.h"
#include "data/writes.h"
#include "tools/bank.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>
#include <memory>

namespace {

// The conninfo of the server the tests run on, in key=value words; empty when the variable is
// unset, and then init() skips every test.
QString liveServer()
{
    return qEnvironmentVariable("RUVEX_TEST_PG");
}

// Swaps the value of a key that is already there: with dbname and ruvex_s1, "host=h
// dbname=postgres user=u" becomes "host=h dbname=ruvex_s1 user=u". A key that is absent is not
// added, so the server's conninfo must name both dbname and user. The pattern takes a value up to
// the next blank, so values must hold none.
QString withKey(QString conninfo, const QString &key, const QString &value)
{
    return conninfo.replace(QRegularExpression(key + QStringLiteral("=\\S+")), key + u'=' + value);
}

// A bank of its own with two learners and an instructor, each with rows.
class School {
public:
    // The order matters: the database before its tables, the restart of the numbers before the
    // first person, the people before their rows. The rows are the baseline the tests count on:
    // each learner has two answers (question 1 wrong, question 2 right), one exam, one ticket and
    // question 7 marked; the instructor has none.
    School()
    {
        // Seven letters of prefix and twelve hex digits, so that schools of test programs running
        // at once do not meet. The lobby's role takes the same digits through mid(7).
        m_name = QStringLiteral("ruvex_s%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        // Run on the server's own database, since the new one cannot be connected to before it
        // exists.
        admin(QStringLiteral("CREATE DATABASE %1").arg(m_name), liveServer());
        bank::createDemoBank(conninfo(), false);
        // The role names are the server's, not the database's: far apart here.
        const int first = 1000 + int(QRandomGenerator::global()->bounded(1000000)) * 10;
        // Each school starts at a multiple of ten from 1000 up, which leaves room for ten people
        // before the next possible start. A draw of 7 gives 1070, so the three people get 1070 to
        // 1072 and a fourth, added by a test, 1073. Without this every school would begin at the
        // same IDs and claim the same role names on the server.
        owner(QStringLiteral("ALTER TABLE Users ALTER COLUMN ID RESTART WITH %1").arg(first));
        vera = add(QStringLiteral("Вера"), signin::Kind::Learner);
        boris = add(QStringLiteral("Борис"), signin::Kind::Learner);
        ivan = add(QStringLiteral("Иван"), signin::Kind::Instructor);
        lobby = QStringLiteral("ruvex_pc_") + m_name.mid(7);
        bank::addPerson(conninfo(), lobby, signin::Kind::Lobby, QString::fromLatin1(testPassword));
        m_roles << lobby;
        // Only the learners get rows. As %1 stands for the ID wherever it occurs, one arg() fills
        // both rows of the first statement.
        for (int id : {idOf(vera), idOf(boris)})
            for (const QString &sql :
                 {QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (%1, 1, 1), (%1, 2, 0)"),
                  QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (%1, 1, 2)"),
                  QStringLiteral("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) SELECT %1, ID, 1 FROM TEMY_NAMES"),
                  QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                 "VALUES (%1, 1, 1, '2026-12-30T10:00:00', 'tema')"),
                  QStringLiteral("INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                                 "VALUES (%1, '2026-12-30T10:00:00', 20, 3, 600, 0, 'ошибки')"),
                  QStringLiteral("INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (%1, 1)"),
                  QStringLiteral("INSERT INTO Okna (User_ID, Okno, Top, \"left\") VALUES (%1, 'znaki', 5, 6)"),
                  QStringLiteral("INSERT INTO Izbrannoe (User_ID, Vopros_ID) VALUES (%1, 7)"),
                  QStringLiteral("INSERT INTO Veb_Sessiya (User_ID, Sostoyanie) VALUES (%1, '{}')")})
                owner(sql.arg(id));
    }
    // Connections go first, then the database, then the roles: PostgreSQL refuses to drop a role
    // while a database still holds rights granted to it. FORCE ends sessions that are still open,
    // and IF EXISTS covers a role that a test has already removed.
    ~School()
    {
        for (const QString &c : QSqlDatabase::connectionNames())
            if (c.startsWith(m_name))
                QSqlDatabase::removeDatabase(c);
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name), liveServer());
        for (const QString &role : std::as_const(m_roles))
            admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role), liveServer());
    }
    QString conninfo() const { return withKey(liveServer(), QStringLiteral("dbname"), m_name); }
    // The school's database with another user; the rest of the conninfo, a password included if it
    // has one, stays as it was.
    QString as(const QString &role) const { return withKey(conninfo(), QStringLiteral("user"), role); }
    // The role's name carries the person's ID: ruvex_u1070 gives 1070. A name of another form,
    // such as the lobby's, gives 0.
    static int idOf(const QString &role) { return role.mid(int(qstrlen("ruvex_u"))).toInt(); }

    // A statement as the tables' owner; its first value.
    QVariant owner(const QString &sql) { return admin(sql, conninfo()); }
    // Everything of everyone, as the owner sees it: what an attempt must not
    // change (a refused insert may take a number of a sequence, which is no harm).
    QString everything()
    {
        // One md5 for each table, over its rows as text. Sorting the rows makes the sum
        // independent of their place on disk, which an update can change; coalesce turns the null
        // that string_agg gives for an empty table into an empty text.
        QString all;
        for (const char *t : {"Users", "Otvety", "Bilety", "TEMY", "Istoriya", "Ekzameny", "Trenirovka", "Okna",
                              "Izbrannoe", "Veb_Sessiya", "Pamyat_Proverki", "Zhurnal", "INI", "AB"})
            all += owner(QStringLiteral("SELECT md5(coalesce(string_agg(x::text, ',' ORDER BY x::text), '')) "
                                        "FROM %1 x")
                             .arg(QLatin1String(t)))
                       .toString();
        // The roles of this school's (others come and go with the tests beside).
        return all + owner(QStringLiteral("SELECT string_agg(rolname || coalesce(rolpassword, ''), ',' ORDER BY "
                                          "rolname) FROM pg_authid WHERE rolname IN ('%1', '%2', '%3', '%4')")
                               .arg(vera, boris, ivan, lobby))
                         .toString();
    }
    // A connection as the role, open, removed with the school.
    QSqlDatabase open(const QString &role, const QString &password = QString())
    {
        // The running number keeps names apart, as Qt would drop the first connection if a second
        // were added under its name. The school's own name in front is what the destructor finds
        // them by.
        const QString name = m_name + u'_' + role + u'_' + QString::number(++m_connections);
        QSqlDatabase db = Target::server(as(role)).add(name);
        if (!password.isEmpty())
            db.setPassword(password);
        db.open();
        return db;
    }

    // The names of the roles, not of the people; idOf() gets a learner's or the instructor's ID
    // from them.
    QString vera, boris, ivan, lobby;

private:
    // Notes the role for the destructor: dropping the database does not remove it, since roles
    // belong to the whole server.
    QString add(const QString &name, signin::Kind kind)
    {
        const QString role = bank::addPerson(conninfo(), name, kind, QString::fromLatin1(testPassword));
        m_roles << role;
        return role;
    }
    // Opens a connection for the one statement and removes it again, so what it reads is what
    // other sessions have committed. A failure is only logged; it gives an invalid QVariant, as
    // does a statement that returns no row.
    QVariant admin(const QString &sql, const QString &conninfo)
    {
        const QString name = m_name + QStringLiteral("_admin");
        QVariant result;
        {
            // The handle and the query live in a block of their own because removeDatabase() needs
            // both gone, or Qt warns that the connection is still in use.
            QSqlDatabase db = openServer(name, conninfo);
            QSqlQuery q(db);
            if (!q.exec(sql))
                qWarning() << sql << q.lastError().text();
            else if (q.next())
                result = q.value(0);
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }
    QString m_name;
    QStringList m_roles;
    int m_connections = 0;
};

// The placeholders of an attempt: her ID, another learner's, the other's role.
QString filled(QString sql, const School &s)
{
    return sql.replace(QStringLiteral("%A"), QString::number(School::idOf(s.vera)))
        .replace(QStringLiteral("%B"), QString::number(School::idOf(s.boris)))
        .replace(QStringLiteral("%R"), s.boris)
        .replace(QStringLiteral("%I"), QString::number(School::idOf(s.ivan)));
}

} // namespace

// Except for the attempts, which share one school because none may change it, each test builds a
// School of its own: they clear, rename and remove people, and their counts start from the
// baseline rows.
class TestSignIn : public QObject {
    Q_OBJECT

private:
    // Made by the first attempt that runs, so a skipped run never touches a server.
    std::unique_ptr<School> m_school; // the attempts'

private slots:
    // Drops the shared database and its roles once, after the last test; the pointer is null if no
    // attempt has run.
    void cleanupTestCase() { m_school.reset(); }
    // Qt Test calls this before each test function and each data row, so no School is built
    // without a server to build it on.
    void init()
    {
        if (liveServer().isEmpty())
            QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
    }

    // What Вера's role tries on Борис's rows and on what all share: each is
    // refused or reaches none of his rows, and nothing of anyone's changes.
    void aLearnersAttempts_data()
    {
        // The statement still has its placeholders: the IDs are drawn when the school is made,
        // which is after this table is filled.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused"); // else it runs and reaches no row of another's
        // Two kinds of defence show here. Where she holds the right on the table, the row rules
        // hide the rows of others, and the statement runs on nothing (false). Where the right is
        // missing, or a new row would belong to another, the server raises an error (true). So FOR
        // UPDATE runs on Otvety, which she may update, and is refused on Ekzameny, as PostgreSQL
        // asks the update right for such a lock.
        const struct {
            const char *sql;
            bool refused;
        } rows[] = {
            {"SELECT * FROM Otvety WHERE User_ID = %B", false},
            {"SELECT * FROM ANSWERS WHERE \"user\" = %B", false},
            {"SELECT * FROM Istoriya WHERE User_ID <> %A", false},
            {"SELECT * FROM Users WHERE ID <> %A", false},
            {"SELECT * FROM Otvety WHERE User_ID = %B FOR UPDATE", false},
            {"SELECT * FROM Ekzameny FOR UPDATE", true},
            {"UPDATE Otvety SET Error = 0 WHERE User_ID = %B", false},
            {"UPDATE TEMY SET CHECKED = 0 WHERE USER_ID = %B", false},
            {"UPDATE Users SET Masshtab = 150 WHERE ID = %B", false},
            {"UPDATE Trenirovka SET Rezhim = 0 WHERE User_ID = %B", false},
            {"SELECT * FROM Veb_Sessiya WHERE User_ID = %B", false},
            {"UPDATE Veb_Sessiya SET Sostoyanie = '' WHERE User_ID = %B", false},
            {"INSERT INTO Veb_Sessiya (User_ID, Sostoyanie) VALUES (%B, '') "
             "ON CONFLICT (User_ID) DO UPDATE SET Sostoyanie = ''",
             true},
            {"DELETE FROM Veb_Sessiya", true},
            {"DELETE FROM Otvety WHERE User_ID = %B", true},
            {"DELETE FROM Bilety", true},
            {"DELETE FROM Users WHERE ID = %B", true},
            {"TRUNCATE Istoriya", true},
            {"UPDATE Istoriya SET Error = 0 WHERE User_ID = %B", true},
            {"INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan) "
             "VALUES (%B, '2026-12-30T11:00:00', 20, 0, 60, 1)",
             true},
            {"INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (%B, 3, 1)", true},
            {"INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (%B, 0) "
             "ON CONFLICT (User_ID) DO UPDATE SET Rezhim = 0",
             true},
            {"INSERT INTO Okna (User_ID, Okno, Top, \"left\") VALUES (%B, 'plan', 1, 1)", true},
            {"INSERT INTO Izbrannoe (User_ID, Vopros_ID) VALUES (%B, 3)", true},
            {"DELETE FROM Izbrannoe WHERE User_ID = %A", true},
            {"UPDATE Izbrannoe SET Otmechen = 0 WHERE User_ID = %B", false},
            {"INSERT INTO Otvety (ID, User_ID, Vopros_ID, Error) VALUES (100000, %A, 3, 0)", true},
            {"UPDATE Otvety SET User_ID = %B WHERE User_ID = %A", true},
            {"UPDATE Users SET Name = 'Борис' WHERE ID = %B", true},
            {"UPDATE Users SET Name = 'Королева' WHERE ID = %A", true},
            {"UPDATE Users SET Rol = '%R' WHERE ID = %A", true},
            {"UPDATE Users SET ID = %B + 1000 WHERE ID = %A", true},
            {"UPDATE INI SET Value = 'Борис'", true},
            {"SELECT setval('istoriya_id_seq', 1)", true},
            {"ALTER SEQUENCE istoriya_id_seq RESTART", true},
            {"DO $$ BEGIN LOCK TABLE Otvety IN ACCESS EXCLUSIVE MODE; END $$", true},
            {"DO $$ BEGIN LOCK TABLE Users IN SHARE MODE; END $$", true},
            {"ALTER TABLE Otvety DISABLE ROW LEVEL SECURITY", true},
            {"DROP POLICY ruvex_own ON Otvety", true},
            {"CREATE TABLE Otvety2 (x integer)", true},
            {"CREATE TEMP TABLE t (x integer)", true},
            {"CREATE FUNCTION ruvex_user_id(who text) RETURNS integer LANGUAGE sql AS 'SELECT %B'", true},
            {"SET ROLE %R", true},
            {"SELECT * FROM Zhurnal", true},
            {"SELECT ruvex_remove_learner(%B)", true},
            {"SELECT ruvex_rename_learner(%B, 'Бобик')", true},
            {"SELECT ruvex_clear_learner(%B)", true},
            {"SELECT ruvex_reset_password(%B, NULL)", true},
            {"SELECT ruvex_clear_own('otvety', %B)", true},
            {"SELECT ruvex_clear_own('otvety', %B, '%R')", true},
            {"SELECT ruvex_clear_own('otvety', %A, '%R')", true},
            {"SELECT ruvex_trim_checks(1, '%R')", true},
            {"UPDATE AB SET Otvet = 1", true},
            {"DELETE FROM Znaki", true},
        };
        // The raw statement is the row's name, so it stays the same from run to run though the IDs
        // differ. fromUtf8 is needed for the Cyrillic names in some statements.
        for (const auto &r : rows)
            QTest::newRow(r.sql) << QString::fromUtf8(r.sql) << r.refused;
    }
    void aLearnersAttempts()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        // One school for every attempt: each must leave everything as it was.
        if (!m_school)
            m_school = std::make_unique<School>();
        School &s = *m_school;
        sql = filled(sql, s);
        // Taken anew for each attempt, so one that does change something fails alone and does not
        // bring down those after it.
        const QString before = s.everything();
        {
            QSqlDatabase db = s.open(s.vera);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            const bool ok = q.exec(sql);
            // Fails both ways: when a refused statement runs, and when one that should run gives
            // an error.
            QVERIFY2(ok != refused, qPrintable(sql + u' ' + q.lastError().text()));
            if (ok) {
                // For a SELECT the number of rows returned, for the others the number changed. An
                // UPDATE of Борис's rows succeeds and changes 0, because her role does not see
                // them.
                QCOMPARE(q.isSelect() ? q.size() : q.numRowsAffected(), 0);
            } else {
                // The error must be one of rights. A misspelt table or a syntax error would also
                // fail to run, and would otherwise pass for a refusal.
                QCOMPARE(databaseError(q.lastError()).kind(), Error::Kind::NotPermitted);
            }
        }
        // Read as the owner, whom the row rules do not hide anything from, so a change that the
        // attempt's own result does not show is found too.
        QCOMPARE(s.everything(), before);
    }

    // Her own rows are hers to read and to store, through the program's stores.
    void herOwnRowsThroughTheStores()
    {
        School s;
        const int me = School::idOf(s.vera);
        // Signs in once by hand first, so that a failed sign-in is reported with the server's
        // message before the stores are tried.
        const QSqlDatabase opened = s.open(s.vera);
        QVERIFY2(opened.isOpen(), qPrintable(opened.lastError().text()));
        // The stores work on this connection as Вера's role, so each statement of theirs meets the
        // server's rights and row rules.
        Connection conn(QString(), Target::server(s.as(s.vera)));
        conn.open();
        WriteRunner writes(conn);
        AnswerLog log(conn.connectionName());
        // Question 5 has no row yet, so this adds one; the next call changes the seeded row of
        // question 1 from wrong to right. With question 2 untouched her answers come to 1:0, 2:0
        // and 5:1.
        log.writeAnswer(me, 5, 1);
        log.writeAnswer(me, 1, 0); // over her own
        log.writeTicketResult(me, 1, 0);
        log.writeLog(me, 5, 1, QStringLiteral("bilet"), AnswerLog::nowText());
        ExamStore exams(conn.connectionName());
        exams.write(me, {QStringLiteral("2026-12-31T09:00:00"), 20, 1, 900, true, QString()});
        // The seeded exam and the one just written; Борис's is not among them.
        QCOMPARE(exams.list(me).size(), 2);
        TrainingStore training(conn.connectionName(), writes);
        training.setMode(me, 3);
        QCOMPARE(training.read(me).mode, 3);
        WindowPlaces places(conn.connectionName(), writes);
        places.write(me, QStringLiteral("znaki"), 40, 50);
        bool stored = false;
        // write() takes the top first and then the left, while QPoint has x first: top 40 and left
        // 50 come back as (50, 40). The seeded place was top 5, left 6.
        QCOMPARE(places.read(me, QStringLiteral("znaki"), &stored), QPoint(50, 40));
        // Her marks, set and taken back; the other's stays.
        Favourites favourites(conn.connectionName(), writes);
        favourites.mark(me, 3, true);
        // Question 7 was marked with the baseline rows, for both learners; only her mark may go.
        favourites.mark(me, 7, false);
        QCOMPARE(favourites.of(me), QList<int>{3});
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Izbrannoe WHERE User_ID = %1 AND Vopros_ID = 7")
                             .arg(School::idOf(s.boris)))
                     .toInt(),
                 1);
        MemoryStore memory(conn.connectionName(), writes);
        memory.store(me);
        // Read now and compared further down, since the clearing that follows deletes these rows.
        const QString answers = s.owner(QStringLiteral("SELECT string_agg(Vopros_ID || ':' || Error, ',' ORDER BY "
                                                       "Vopros_ID) FROM Otvety WHERE User_ID = %1")
                                            .arg(me))
                                    .toString();
        // Clearing her statistics takes hers, through the server's function.
        QSqlDatabase db = conn.database();
        QVERIFY(dialect::ownRole(db));
        // A plain DELETE on these tables is refused to a learner's role, as the attempts show, so
        // the statement from clearRows() has to go another way than deleting directly. It takes
        // her ID as :ID.
        for (const QString &table : {QStringLiteral("Otvety"), QStringLiteral("Bilety")}) {
            QSqlQuery clear(db);
            QVERIFY(clear.prepare(dialect::clearRows(db, table)));
            clear.bindValue(QStringLiteral(":ID"), me);
            QVERIFY2(clear.exec(), qPrintable(clear.lastError().text()));
        }
        conn.close();
        QCOMPARE(answers, QStringLiteral("1:0,2:0,5:1"));
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = %1").arg(me)).toInt(), 0);
        // Clearing the answers leaves what memory.store() has written: Pamyat still has her rows.
        QVERIFY(s.owner(QStringLiteral("SELECT count(*) FROM Pamyat WHERE User_ID = %1").arg(me)).toInt() > 0);
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Bilety WHERE User_ID = %1").arg(me)).toInt(), 0);
        // Борис's stayed as they were.
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = %1").arg(School::idOf(s.boris)))
                     .toInt(),
                 2);
    }

    // An instructor reads everyone's, renames, clears, resets and deletes
    // learners through the owner's functions, and only learners; each is in
    // the audit, which only instructors read. A learner clears her own only.
    void anInstructorsFunctions()
    {
        School s;
        const QString b = QString::number(School::idOf(s.boris));
        {
            // Makes the first entry of the audit, and empties her half of Bilety for the count
            // over the whole table below.
            QSqlDatabase db = s.open(s.vera);
            QVERIFY(
                QSqlQuery(db).exec(QStringLiteral("SELECT ruvex_clear_own('bilety', %1)").arg(School::idOf(s.vera))));
        }
        {
            QSqlDatabase db = s.open(s.ivan);
            QSqlQuery q(db);
            // Both learners' answers are visible to him; a learner's role would count 1 here.
            QVERIFY(q.exec(QStringLiteral("SELECT count(DISTINCT User_ID) FROM Otvety")) && q.next());
            QCOMPARE(q.value(0).toInt(), 2);
            // Run in this order, which the audit repeats: the renaming comes first, so the later
            // entries call the learner «Борис Б.». The calls on his own ID are refused because he
            // is no learner. The last one is allowed but must change nothing, which the count
            // after the loop checks.
            const struct {
                QString sql;
                bool allowed;
            } calls[] = {
                {QStringLiteral("SELECT ruvex_rename_learner(%1, 'Борис Б.')").arg(b), true},
                {QStringLiteral("SELECT ruvex_clear_learner(%1)").arg(b), true},
                {QStringLiteral("SELECT ruvex_reset_password(%1, 'новый')").arg(b), false}, // not encrypted
                {QStringLiteral("SELECT ruvex_reset_password(%1, ?)").arg(b), true},
                {QStringLiteral("SELECT ruvex_remove_learner(%1)").arg(School::idOf(s.ivan)), false},
                {QStringLiteral("SELECT ruvex_rename_learner(%1, 'Иван')").arg(School::idOf(s.ivan)), false},
                {QStringLiteral("UPDATE Otvety SET Error = 0 WHERE User_ID = %1").arg(School::idOf(s.vera)), true},
            };
            for (const auto &c : calls) {
                QSqlQuery call(db);
                call.prepare(c.sql);
                // The new password goes to the server as a verifier made for Борис's role, not as
                // plain text; the call with a plain 'новый' is refused.
                if (c.sql.contains(u'?'))
                    call.addBindValue(signin::verifier(db, s.boris, QStringLiteral("новый пароль")));
                QVERIFY2(call.exec() == c.allowed, qPrintable(c.sql + u' ' + call.lastError().text()));
            }
            QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = %1 AND Error = 1")
                                 .arg(School::idOf(s.vera)))
                         .toInt(),
                     1); // another's rows are his to read, not to change
        }
        // The reset has taken hold: the password he was added with no longer signs him in, the new
        // one does.
        QVERIFY(!s.open(s.boris).isOpen());
        QVERIFY(s.open(s.boris, QStringLiteral("новый пароль")).isOpen());
        QCOMPARE(s.owner(QStringLiteral("SELECT Name FROM Users WHERE ID = %1").arg(b)).toString(),
                 QStringLiteral("Борис Б."));
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = %1").arg(b)).toInt(), 0);
        // Over everyone: Вера cleared her own tickets and the instructor cleared Борис's.
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Bilety")).toInt(), 0);
        {
            QSqlDatabase db = s.open(s.ivan);
            // Kept until after the checks on his name and rows, which need him still there.
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("SELECT ruvex_remove_learner(%1)").arg(b)));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT Kto, Chto FROM Zhurnal ORDER BY ID")));
            QStringList audit;
            while (q.next())
                audit << q.value(0).toString() + u' ' + q.value(1).toString();
            const QString v = s.vera, i = s.ivan;
            // Five entries for the five calls that did something. The refused calls have left
            // none, and neither has the UPDATE that reached no row.
            QCOMPARE(audit,
                     QStringList({v + QStringLiteral(" очищена своя статистика (bilety)"),
                                  i + QStringLiteral(" ученик «Борис» (%1) переименован в «Борис Б.»").arg(s.boris),
                                  i + QStringLiteral(" очищена статистика ученика «Борис Б.» (%1)").arg(s.boris),
                                  i + QStringLiteral(" сброшен пароль ученика «Борис Б.» (%1)").arg(s.boris),
                                  i + QStringLiteral(" удалён ученик «Борис Б.» (%1)").arg(s.boris)}));
        }
        // Removing a learner takes the person, the history, which clearing is not asked about
        // here, and the role on the server.
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Users WHERE ID = %1").arg(b)).toInt(), 0);
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Istoriya WHERE User_ID = %1").arg(b)).toInt(), 0);
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(s.boris)).toInt(), 0);
    }

    // Before a person signs in, the lobby reads the names, and nothing more.
    void theLobby()
    {
        School s;
        QSqlDatabase db = s.open(s.lobby);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // By ID, which is the order the school added them in. The role's name is what the program
        // needs to sign the chosen person in.
        QVERIFY(q.exec(QStringLiteral("SELECT Name, Rol, Prepodavatel FROM Spisok ORDER BY ID")));
        QStringList names;
        while (q.next())
            names << QStringLiteral("%1 %2 %3")
                         .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toBool() ? "+" : "-");
        QCOMPARE(names, QStringList({QStringLiteral("Вера ") + s.vera + QStringLiteral(" -"),
                                     QStringLiteral("Борис ") + s.boris + QStringLiteral(" -"),
                                     QStringLiteral("Иван ") + s.ivan + QStringLiteral(" +")}));
        // Neither the table of people, not even one column of it, nor anyone's rows, nor the
        // audit, nor a function that changes something.
        for (const char *sql :
             {"SELECT * FROM Users", "SELECT Masshtab FROM Users", "SELECT * FROM Otvety", "SELECT * FROM ANSWERS",
              "SELECT * FROM Zhurnal", "SELECT ruvex_clear_own('otvety', 1)"})
            QVERIFY2(!QSqlQuery(db).exec(QString::fromLatin1(sql)), sql);
    }

    // The rights nobody holds, whatever the roles: no truncating nor
    // referencing, no table-wide change or delete, and no client a member of
    // the owner. A table added later gets its row rules at the owner's start.
    void theRightsHold()
    {
        School s;
        // aclexplode gives one row for each right granted on a whole table. Rights on single
        // columns are kept elsewhere, in pg_attribute, so a learner's right to update certain
        // columns does not count here, while a grant of UPDATE on the table would.
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM pg_class c, aclexplode(c.relacl) a "
                                        "WHERE c.relnamespace = 'public'::regnamespace AND a.grantee <> c.relowner "
                                        "AND a.privilege_type IN ('TRUNCATE', 'REFERENCES', 'UPDATE', 'DELETE')"))
                     .toInt(),
                 0);
        // The backslash makes the underscore a plain letter, as LIKE otherwise takes it for any
        // character. Roles belong to the server, so those of other schools are checked as well.
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM pg_roles r, pg_class c WHERE c.oid = 'users'::regclass "
                                        "AND r.rolname LIKE 'ruvex\\_%' AND r.oid <> c.relowner "
                                        "AND pg_has_role(r.oid, c.relowner, 'USAGE')"))
                     .toInt(),
                 0);
        // A view without security_invoker reads its tables with its owner's rights, and the row
        // rules for the person asking would not apply. coalesce is there for a view with no
        // options: its null would drop out of the count instead of being counted.
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM pg_class WHERE relkind = 'v' AND relnamespace = "
                                        "'public'::regnamespace AND NOT coalesce(reloptions @> "
                                        "'{security_invoker=true}', false)"))
                     .toInt(),
                 0);
        // Made bare, with a User_ID column but no rules or grants; createServerSchema() below has
        // to give it both.
        s.owner(QStringLiteral("CREATE TABLE Noviy (User_ID integer NOT NULL, Chto integer)"));
        {
            QSqlDatabase db = openServer(QStringLiteral("upgrade"), s.conninfo());
            createServerSchema(db);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("upgrade"));
        // One row each, so the SELECT without a WHERE shows whether the rule is there: Вера must
        // get 1 and nothing more.
        s.owner(QStringLiteral("INSERT INTO Noviy VALUES (%1, 1), (%2, 2)")
                    .arg(School::idOf(s.vera))
                    .arg(School::idOf(s.boris)));
        QSqlDatabase db = s.open(s.vera);
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("SELECT Chto FROM Noviy")), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(!q.next());
    }

    // The web service's part: on a database of the version before it, the
    // owner's start adds it; the service's role reaches nothing until it
    // takes a learner's role (never an instructor's), and is as new after
    // DISCARD ALL; the codes are read by it alone, used once, for a day.
    void theWebServicesPart()
    {
        School s;
        // Takes the web tables, functions and rule away again, as the school is made with the
        // present schema. The function names can stand without arguments as long as each is
        // unique.
        for (const char *sql : {"DROP TABLE Veb_Kody, Veb_Seansy",
                                "DROP FUNCTION ruvex_web_put_code, ruvex_web_code, "
                                "ruvex_web_revoke, ruvex_web_use_code, ruvex_web_end",
                                "DROP POLICY ruvex_web ON Users"})
            s.owner(QString::fromLatin1(sql));
        // to_regclass gives null for a table that does not exist, where a cast to regclass would
        // raise an error.
        QVERIFY(s.owner(QStringLiteral("SELECT to_regclass('veb_kody') IS NULL")).toBool());
        {
            QSqlDatabase db = openServer(QStringLiteral("upgrade"), s.conninfo());
            upgradeServerSchema(db);
            createServerSchema(db); // again: nothing changes
        }
        QSqlDatabase::removeDatabase(QStringLiteral("upgrade"));
        // This role has one fixed name on the server and is not in m_roles, so the school does not
        // drop it.
        bank::makeWebRole(s.conninfo(), QString::fromLatin1(testPassword));
        // MEMBER means that it may take the role, USAGE that it has the role's rights without
        // taking it. The service must have the first and not the second for a learner, and not
        // even the first for an instructor.
        QVERIFY(s.owner(QStringLiteral("SELECT pg_has_role('ruvex_web', '%1', 'MEMBER') AND NOT "
                                       "pg_has_role('ruvex_web', '%1', 'USAGE') AND NOT "
                                       "pg_has_role('ruvex_web', '%2', 'MEMBER')")
                            .arg(s.vera, s.ivan))
                    .toBool());
        for (const QString &role : {s.vera, s.ivan, s.lobby}) {
            QSqlDatabase db = s.open(role);
            for (const char *sql : {"SELECT * FROM Veb_Kody", "SELECT * FROM Veb_Seansy",
                                    "SELECT ruvex_web_use_code('x')", "SELECT ruvex_web_end(NULL)"})
                QVERIFY2(!QSqlQuery(db).exec(QString::fromLatin1(sql)), sql);
        }

        // An instructor gives the code; a learner cannot, nor for an instructor.
        QSqlDatabase ivan = s.open(s.ivan);
        const QString code = signin::issueCode(ivan, School::idOf(s.vera));
        QVERIFY_THROWS_EXCEPTION(Error, signin::issueCode(ivan, School::idOf(s.ivan)));
        QSqlDatabase vera = s.open(s.vera);
        QVERIFY_THROWS_EXCEPTION(Error, signin::issueCode(vera, School::idOf(s.boris)));
        // The table keeps the hash; the code itself is known only to the caller of issueCode().
        QCOMPARE(s.owner(QStringLiteral("SELECT Hash FROM Veb_Kody")).toString(), signin::codeHash(code));
        // A code typed by hand still fits: capitals, a blank for the hyphen and the letter O for a
        // zero make no difference. So "AO B" stands for "a0-b".
        QCOMPARE(signin::codeHash(code.toUpper().replace(u'-', u' ').replace(u'0', u'O')), signin::codeHash(code));

        QSqlDatabase web = s.open(QStringLiteral("ruvex_web"));
        // The first value, or "refused" when the statement fails or gives no row. A null in a row
        // stays null, which is how a code that no longer works is told from a call that is not
        // permitted. All calls share one session, so a role taken in one holds for the next.
        auto one = [&](const QString &sql, const QVariantList &values = {}) {
            QSqlQuery q(web);
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            if (!q.exec() || !q.next())
                return QVariant(QStringLiteral("refused"));
            return q.value(0);
        };
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM Otvety")).toString(), QStringLiteral("refused"));
        // Does what SET ROLE does, but takes the name as a bound value. The false makes it last
        // for the session and not just for the transaction; the answer is the role now set.
        QCOMPARE(one(QStringLiteral("SELECT set_config('role', ?, false)"), {s.vera}).toString(), s.vera);
        // Two rows of one person: the service sees what Вера would see and no more.
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(), 2);
        QCOMPARE(one(QStringLiteral("SELECT count(DISTINCT User_ID) FROM Otvety")).toInt(), 1);
        // Resets the session's role along with its other settings, so a connection can be handed
        // on without the last learner's rights.
        QVERIFY(QSqlQuery(web).exec(QStringLiteral("DISCARD ALL")));
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM Otvety")).toString(), QStringLiteral("refused"));
        QCOMPARE(one(QStringLiteral("SELECT set_config('role', ?, false)"), {s.ivan}).toString(),
                 QStringLiteral("refused"));

        const QString used = QStringLiteral("SELECT ruvex_web_use_code(?)");
        // Called as the service itself, since DISCARD ALL has put the role back and the try for
        // the instructor's was refused. It answers with the ID of the person the code was made
        // for.
        QCOMPARE(one(used, {signin::codeHash(code)}).toInt(), School::idOf(s.vera));
        QVERIFY(one(used, {signin::codeHash(code)}).isNull());
        // One entry for two tries, in Вера's name though the service made the call: the second use
        // found no code.
        QCOMPARE(
            s.owner(QStringLiteral("SELECT count(*) FROM Zhurnal WHERE Kto = '%1' AND Chto LIKE '%коду%'").arg(s.vera))
                .toInt(),
            1);
        const QString late = signin::issueCode(ivan, School::idOf(s.vera));
        // Moves the end of the code's day into the past, as a test cannot wait for it.
        s.owner(QStringLiteral("UPDATE Veb_Kody SET Istekaet = now() - interval '1 second'"));
        QVERIFY(one(used, {signin::codeHash(late)}).isNull());
        // The used code and the expired one are both gone from the table.
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Veb_Kody")).toInt(), 0);
    }

    // The tool: a password read from standard input, the role's name the
    // last word; a wrong password or none signs nobody in; remove drops the role.
    void theTool_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("with a password") << "пароль учащейся";
        // The tool then reads an empty line, and the role must exist without anyone being able to
        // sign in with it.
        QTest::newRow("without one yet") << "";
    }
    void theTool()
    {
        QFETCH(QString, password);
        School s;
        // Runs the tool with one line of input and gives its exit code and what it printed.
        // Closing the channel ends its standard input, so it cannot wait for more.
        auto tool = [&](const QStringList &args, const QString &input) {
            QProcess p;
            p.start(QStringLiteral(RUVEX_BINARY_DIR "/tools/ruvex-bank"), args);
            p.write((input + u'\n').toUtf8());
            p.closeWriteChannel();
            p.waitForFinished(60000);
            return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
        };
        const auto [rc, said] =
            tool({QStringLiteral("learner"), QStringLiteral("add"), s.conninfo(), QStringLiteral("Галина")}, password);
        QCOMPARE(rc, 0);
        const QString role = said.split(u'\n').last().split(u' ').last();
        QVERIFY2(role.startsWith(QLatin1String("ruvex_u")), qPrintable(said));
        QVERIFY(!s.open(role, QStringLiteral("не тот")).isOpen());
        // Signs in only if a password was given. An empty one makes open() use the target's own,
        // which is not hers and must fail too.
        QCOMPARE(s.open(role, password).isOpen(), !password.isEmpty());
        QCOMPARE(s.owner(QStringLiteral("SELECT Rol FROM Users WHERE Name = 'Галина'")).toString(), role);
        // Works in both cases: it replaces the password she had, or gives her the first.
        QCOMPARE(tool({QStringLiteral("learner"), QStringLiteral("passwd"), s.conninfo(), QStringLiteral("Галина")},
                      QStringLiteral("другой"))
                     .first,
                 0);
        QVERIFY(s.open(role, QStringLiteral("другой")).isOpen());
        // Her role was made by the tool and is not in m_roles, so this is also what takes it off
        // the server.
        QCOMPARE(tool({QStringLiteral("learner"), QStringLiteral("remove"), s.conninfo(), QStringLiteral("Галина")}, {})
                     .first,
                 0);
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(role)).toInt(), 0);
        // Two of the three commands above leave an entry with her name.
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Zhurnal WHERE Chto LIKE '%Галина%'")).toInt(), 2);
        // Not as the owner: refused, nothing made.
        QCOMPARE(tool({QStringLiteral("learner"), QStringLiteral("add"), s.as(s.ivan), QStringLiteral("Дина")},
                      QStringLiteral("x"))
                     .first,
                 1);
        QCOMPARE(s.owner(QStringLiteral("SELECT count(*) FROM Users WHERE Name = 'Дина'")).toInt(), 0);
    }
};

// Without a GUI application, so the test needs no display. The moc file is included because the
// class with Q_OBJECT stands in this source and not in a header.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
