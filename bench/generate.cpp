/*
 * Fills SQLite files with made-up learners, answers and exams, so that the benchmark cases have
 * databases of a chosen size. buildDatabase comes first, since it replaces the file, while the
 * other writers open an existing file and add to or alter it. These writers each use a connection
 * of their own and close it on both paths; a failed SQLite call turns into a thrown Error through
 * check. handleOf stands apart: it lends out the raw handle under a Qt connection that exists
 * already.
 */
#include "generate.h"

#include "data/errors.h"
#include "data/schema.h"

#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace benchdb {

namespace {

// Question IDs run from 1 to 40 * 20 = 800. The log writers below have that 800 written out in
// their code, so the two must change together.
constexpr int tickets = 40;
constexpr int positions = 20;

// The message is the connection's latest error, so this has to run before any other call on db.
void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw Error(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

// sqlite3_exec runs every statement in the string, which makeOlderRelease uses to send two updates
// at once.
void exec(sqlite3 *db, const char *sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

// Owns one prepared statement. It must be destroyed before its connection is closed, because
// sqlite3_close refuses while statements remain; declaring it inside the try block ensures this
// when an exception unwinds.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        // A failed prepare leaves m_stmt null, so nothing leaks although a throwing constructor
        // skips the destructor.
        check(db, sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr), sql);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds the integers in order, runs the statement once and resets it.
    void run(std::initializer_list<sqlite3_int64> values)
    {
        // SQLite numbers parameters from 1, not 0.
        int i = 1;
        for (sqlite3_int64 v : values)
            sqlite3_bind_int64(m_stmt, i++, v);
        check(m_db, sqlite3_step(m_stmt), sqlite3_sql(m_stmt));
        sqlite3_reset(m_stmt);
    }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

void syntheticBank(sqlite3 *db)
{
    // The plain ? is parameter 1 too, so a single bound number gives both the ID and the name.
    Statement topic(db, "INSERT INTO TEMY_NAMES (ID, Name) VALUES (?, 'Тема ' || ?1)");
    for (int t = 1; t <= syntheticTopics; ++t)
        topic.run({t});
    Statement q(db, "INSERT INTO AB (ID, BILET, NomerPP, TEMA, vopros, variant1, variant2, variant3, Otvet, Comment) "
                    "VALUES (?1, ?2, ?3, ?4, 'Вопрос ' || ?1, 'Первый', 'Второй', 'Третий', ?5, 'Пояснение ' || ?1)");
    // ID 20 becomes ticket 1, position 20; ID 21 becomes ticket 2, position 1, with right answer
    // 21 % 3 + 1 = 1.
    for (int id = 1; id <= tickets * positions; ++id)
        q.run({id, (id - 1) / positions + 1, (id - 1) % positions + 1, (id - 1) % syntheticTopics + 1, id % 3 + 1});
}

// Rows are written the way learners make them: a ticket's 20 answers at a
// time, users taking turns, so that one user's rows lie spread over the table.
void addUsers(sqlite3 *db, int users)
{
    // The database assigns the IDs, yet the loops below take them to be 1..users, so Users has to
    // be empty beforehand.
    Statement user(db, "INSERT INTO Users (Name, Bilet, Tema) VALUES ('Ученик ' || ?1, 1, 1)");
    for (int u = 1; u <= users; ++u)
        user.run({u});

    // Topic IDs are read back instead of counted, as a copied bank brings its own.
    QVector<int> topicIds;
    {
        Statement ids(db, "SELECT ID FROM TEMY_NAMES ORDER BY ID");
        while (sqlite3_step(ids.get()) == SQLITE_ROW)
            topicIds.append(sqlite3_column_int(ids.get(), 0));
    }
    Statement topic(db, "INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) VALUES (?, ?, ?)");
    for (int u = 1; u <= users; ++u)
        for (int t : topicIds)
            topic.run({u, t, (u + t) % 4 != 0});

    Statement ticket(db, "INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, ?, ?)");
    Statement answer(db, "INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, ?)");
    for (int b = 1; b <= tickets; ++b) {
        for (int u = 1; u <= users; ++u) {
            int errors = 0;
            for (int p = 1; p <= positions; ++p) {
                const int id = (b - 1) * positions + p;
                // Fixed arithmetic gives the same errors on every run, about one answer in eleven.
                // User 1 misses questions 5 (31 + 35 = 66) and 16 (31 + 112 = 143), so ticket 1
                // gets Status 2.
                const int wrong = (u * 31 + id * 7) % 11 == 0;
                errors += wrong;
                answer.run({u, id, wrong});
            }
            ticket.run({u, b, errors});
        }
    }
}

} // namespace

// Returns the seconds taken, including the creation or copying of the file and the closing of the
// connection.
double buildDatabase(const QString &path, const QString &bankFile, int users)
{
    QElapsedTimer timer;
    timer.start();
    // QFile::copy never overwrites, so an old file would make the copy fail.
    QFile::remove(path);
    if (bankFile.isEmpty()) {
        createDatabaseFile(path);
    } else if (!QFile::copy(bankFile, path)) {
        throw Error(QStringLiteral("cannot copy %1 to %2").arg(bankFile, path));
    }
    sqlite3 *db = nullptr;
    // Without the CREATE flag a missing file is an error, not a new empty database. SQLite may
    // hand back a handle even when opening fails, so rc is checked inside the try, where the catch
    // closes it.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        // A scratch file: nothing to protect against a crash.
        exec(db, "PRAGMA synchronous = OFF");
        exec(db, "PRAGMA journal_mode = MEMORY");
        // A negative size is in KiB: 256 MiB of page cache.
        exec(db, "PRAGMA cache_size = -262144");
        exec(db, "BEGIN");
        if (bankFile.isEmpty())
            syntheticBank(db);
        addUsers(db, users);
        exec(db, "COMMIT");
    } catch (...) {
        // Closing rolls back the open transaction, but the file itself stays on disk.
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Adds users without topics, tickets or answers. The number in the name counts from 1 whatever
// users exist already, so it need not match the ID.
void addNamedUsers(const QString &path, int names)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        exec(db, "PRAGMA synchronous = OFF");
        exec(db, "BEGIN");
        {
            Statement user(db, "INSERT INTO Users (Name, Bilet, Tema) VALUES ('Слушатель ' || ?1, 1, 1)");
            for (int u = 1; u <= names; ++u)
                user.run({u});
        }
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Only updates: if INI has no Last_User row, nothing changes and no error is raised.
void setLastUser(const QString &path, const QString &name)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        Statement set(db, "UPDATE INI SET Value = ?1 WHERE Item = 'Last_User'");
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(set.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        check(db, sqlite3_step(set.get()), "UPDATE INI");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Writes the log of user 1 alone, oldest row first, spread evenly over the last 60 days.
void addAnswerLog(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        exec(db, "PRAGMA synchronous = OFF");
        exec(db, "BEGIN");
        sqlite3_stmt *insert = nullptr;
        check(db,
              sqlite3_prepare_v2(db,
                                 "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                 "VALUES (1, ?, ?, ?, 'tema')",
                                 -1, &insert, nullptr),
              "prepare");
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < rows; ++i) {
            // With 1440 rows the gap is 5184000 / 1440 = 3600 seconds, and the last row falls on
            // now. The qint64 matters: in 32 bits the product would overflow after some 414 rows.
            const QByteArray when =
                now.addSecs(-qint64(rows - 1 - i) * 60 * 60 * 24 * 60 / rows).toString(Qt::ISODate).left(19).toLatin1();
            sqlite3_bind_int(insert, 1, i % 800 + 1);
            // Every seventh answer is wrong. As 7 does not divide 800, the errors move between
            // rounds: question 1 is wrong at i = 0 but right at i = 800.
            sqlite3_bind_int(insert, 2, i % 7 == 0 ? 1 : 0);
            sqlite3_bind_text(insert, 3, when.constData(), int(when.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                check(db, sqlite3_errcode(db), "insert");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Needs the log of user 1 in place first, with consecutive IDs: the range is counted from the
// lowest ID, so gaps would mark fewer rows than answered.
void beginMarathonAtFirstRow(const QString &path, int answered)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        exec(db, "BEGIN");
        exec(db, QStringLiteral("UPDATE Istoriya SET Rezhim = 'marafon' WHERE User_ID = 1 AND ID <= "
                                "(SELECT min(ID) FROM Istoriya WHERE User_ID = 1) + %1 - 1")
                     .arg(answered)
                     .toUtf8()
                     .constData());
        // SQLite needs the WHERE true to tell ON CONFLICT from a join's ON. If user 1 has a row
        // already, its two marathon fields are overwritten.
        exec(db, "INSERT INTO Trenirovka (User_ID, Marafon, Marafon_Start) "
                 "SELECT 1, group_concat(ID, ','), 0 FROM (SELECT ID FROM AB ORDER BY ID) WHERE true "
                 "ON CONFLICT (User_ID) DO UPDATE SET Marafon = excluded.Marafon, Marafon_Start = 0");
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Both counts must be at least 1, since the recursion yields i = 0 before it tests the limit. User
// IDs are again taken to run from 1 without gaps.
void addGroupLog(const QString &path, int rows, int exams)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        exec(db, "PRAGMA synchronous = OFF");
        exec(db, "BEGIN");
        // The 7 * (i / 1000) shift varies the questions. With 1000 users, user 1 would otherwise
        // meet only four, returning to question 1 at i = 4000; the shift makes that 29. arg
        // replaces every %1 and leaves the strftime codes alone, as no digit follows their percent
        // sign.
        const QByteArray log =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
                           "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                           "SELECT i % (SELECT count(*) FROM Users) + 1, (i + 7 * (i / 1000)) % 800 + 1, i % 9 = 0, "
                           "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', '-' || ((%1 - i) * 5184000 / %1) || ' "
                           "seconds'), 'tema' FROM n")
                .arg(rows)
                .toUtf8();
        exec(db, log.constData());
        // The join without a condition gives each user all the exams, dated 1, 4, 7 and so on days
        // back. Mistakes cycle through 0 to 3, and the exam with 3 is failed.
        const QByteArray exam =
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
                "INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                "SELECT u.ID, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', '-' || (n.i * 3 + 1) || ' days'), 20, "
                "n.i % 4, 900, n.i % 4 < 3, '' FROM Users u, n")
                .arg(exams)
                .toUtf8();
        exec(db, exam.constData());
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

void makeOlderRelease(const QString &path, int reworded)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        exec(db, "BEGIN");
        exec(db, "UPDATE Bank SET Reliz = 'v2023.Q2.0'");
        // For 40 the step is 20: questions 1, 21, 41 and so on get a new text, and 2, 22, 42 a new
        // comment. Keep reworded within 1..266; beyond that the step drops below 3 and no ID
        // leaves remainder 2.
        const int step = tickets * positions / reworded;
        const QByteArray older =
            QStringLiteral("UPDATE AB SET vopros = vopros || ' (редакция 2023 года)' WHERE ID % %1 = 1; "
                           "UPDATE AB SET Comment = Comment || ' (редакция 2023 года)' WHERE ID % %1 = 2")
                .arg(step)
                .toUtf8();
        exec(db, older.constData());
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Exams of user 1 only. A single statement is atomic by itself, so there is no BEGIN.
void addExams(const QString &path, int exams)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        // The first ten exams lie 0 to 27 days back, three days apart. From i = 10 they start at
        // 31 + 10 / 5 = 33 days, five to a day.
        const QByteArray exam =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
                           "INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                           "SELECT 1, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', "
                           "'-' || (CASE WHEN i < 10 THEN i * 3 ELSE 31 + i / 5 END) || ' days'), 20, "
                           "i % 4, 900, i % 4 < 3, '' FROM n")
                .arg(exams)
                .toUtf8();
        exec(db, exam.constData());
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Returns null for an unknown connection or a driver other than SQLite. The handle still belongs
// to the Qt connection, so callers must not close it or keep it longer than that.
sqlite3 *handleOf(const QString &connectionName)
{
    // The false keeps Qt from opening the connection as a side effect.
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The type name is compared before the cast, because the variant's data is reinterpreted
    // unchecked and another driver stores a different handle type.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

} // namespace benchdb
