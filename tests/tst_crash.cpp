// A crash in the middle of a write: a child process (ruvex-crashchild) runs
// one write through the program's own code and is killed with SIGKILL at
// many points; the database then passes its integrity check and holds
// either all of that write or none of it.
//
// Kill points, per write: before every write, truncate or unlink of a file
// (the journal and the database file alike), before the k-th SQL statement,
// and after a random delay. RUVEX_KILL_POINTS sets how many of the last two
// (50 by default, half each), RUVEX_CRASH_SEED the seed of the delays.

#include "app/application.h"
#include "support/fixture.h"
#include "support/runner.h"
#include "users/ruvexformat.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>
#include <chrono>
#include <thread>

namespace {

struct Outcome {
    bool killed = false;
    int exitCode = 0;
    QByteArray out;
    QByteArray err;
};

// Runs the child in dir; with killAfterUs >= 0 the parent kills it that many
// microseconds after it has said "ready".
Outcome runChild(const QString &dir, const QStringList &args, qint64 killAfterUs = -1)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(RUVEX_CRASHCHILD), QStringList{dir} + args);
    Outcome o;
    if (killAfterUs >= 0) {
        while (!o.out.contains("ready\n") && p.waitForReadyRead(20000))
            o.out += p.readAllStandardOutput();
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
        p.kill();
    }
    p.waitForFinished(60000);
    o.out += p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    o.killed = p.exitStatus() == QProcess::CrashExit;
    o.exitCode = p.exitCode();
    return o;
}

struct FileState {
    QString integrity;
    QString rows;
    QString writeAfterwards; // empty when a further write went through
};

// Opens the file as the program would next time (a hot journal is rolled
// back then), checks it and dumps every table the program writes; then,
// when asked, writes to it as the program would go on doing.
FileState inspect(const QString &path, bool writeAfterwards = false)
{
    FileState s;
    const QString name = QStringLiteral("inspect-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            s.integrity = db.lastError().text();
        } else {
            QSqlQuery q(db);
            QStringList checks;
            if (q.exec(QStringLiteral("PRAGMA integrity_check")))
                while (q.next())
                    checks << q.value(0).toString();
            else
                checks << q.lastError().text();
            s.integrity = checks.join(QLatin1Char('\n'));
            QStringList lines;
            for (const char *table : {"Users", "Bilety", "Otvety", "TEMY", "INI", "sqlite_sequence"}) {
                lines << QString::fromLatin1(table) + QLatin1Char(':');
                if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QString::fromLatin1(table)))) {
                    lines << q.lastError().text();
                    continue;
                }
                while (q.next()) {
                    QStringList cells;
                    for (int i = 0; i < q.record().count(); ++i)
                        cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                    lines << cells.join(QLatin1Char('|'));
                }
            }
            s.rows = lines.join(QLatin1Char('\n'));
            // The program goes on writing to the file.
            if (writeAfterwards && !q.exec(QStringLiteral("UPDATE INI SET Value = hex(randomblob(8))")))
                s.writeAfterwards = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return s;
}

// n values spread evenly over 1..total, the ends included.
QList<long> spread(long total, int n)
{
    QList<long> values;
    if (total < 1 || n < 1)
        return values;
    if (n >= total) {
        for (long k = 1; k <= total; ++k)
            values << k;
        return values;
    }
    for (int i = 0; i < n; ++i) {
        const long k = 1 + (n == 1 ? 0 : (total - 1) * i / (n - 1));
        if (values.isEmpty() || values.last() != k)
            values << k;
    }
    return values;
}

int killPoints()
{
    const int n = qEnvironmentVariableIntValue("RUVEX_KILL_POINTS");
    return n > 0 ? n : 50;
}

// A whole user: 40 ticket results and an answer to every one of the 800 questions.
RuvexFile::UserFileData fullUser()
{
    RuvexFile::UserFileData d;
    d.user = QStringLiteral("Импорт");
    d.tema = 3;
    d.temySort = QStringLiteral("-2\r\n3\r\n");
    d.topicFlags = QStringLiteral("X.X.");
    d.bilet = 17;
    for (int n = 1; n <= RuvexFile::ticketCount; ++n) {
        RuvexFile::TicketEntry &e = d.tickets[n - 1];
        e.Status = n % 21;
        for (int j = 0; j < RuvexFile::ticketSize; ++j)
            e.Marks[j] = (n + j) % 7 == 0 ? RuvexFile::Mark::Wrong : RuvexFile::Mark::Right;
    }
    return d;
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT

    // Runs the write once to its end, then kills it at every chosen point.
    void killEverywhere(const QString &pristine, const QStringList &args, const QString &successBox)
    {
        const FileState before = inspect(pristine);
        QCOMPARE(before.integrity, QStringLiteral("ok"));

        QTemporaryDir reference;
        QVERIFY(QFile::copy(pristine, reference.filePath(QStringLiteral("ruvex.mdb"))));
        const Outcome full = runChild(reference.path(), args);
        QVERIFY2(!full.killed && full.exitCode == 0, full.err.constData());
        QVERIFY2(full.out.contains("box " + successBox.toUtf8() + '\n'), full.out.constData());
        const QRegularExpression counts(QStringLiteral("statements (\\d+) io (\\d+) ms (\\d+)"));
        const auto m = counts.match(QString::fromUtf8(full.out));
        QVERIFY2(m.hasMatch(), full.out.constData());
        const long statements = m.captured(1).toLong();
        const long io = m.captured(2).toLong();
        const qint64 ms = m.captured(3).toLongLong();
        const FileState after = inspect(reference.filePath(QStringLiteral("ruvex.mdb")));
        QCOMPARE(after.integrity, QStringLiteral("ok"));
        QVERIFY(after.rows != before.rows);

        // Every file write is a kill point (there are few); statements and delays share the rest.
        const int points = killPoints();
        const int timed = points - points / 2;
        QList<QStringList> kills;
        for (long k : spread(statements, points / 2))
            kills << QStringList{QStringLiteral("stmt"), QString::number(k)};
        for (long k : spread(io, 200))
            kills << QStringList{QStringLiteral("io"), QString::number(k)};
        const quint32 seed = qEnvironmentVariableIsSet("RUVEX_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("RUVEX_CRASH_SEED"))
                                 : 20240611u;
        QRandomGenerator random(seed);
        const qint64 window = qMax<qint64>(1, ms) * 1200; // microseconds, a little past the end
        for (int i = 0; i < timed; ++i)
            kills << QStringList{QStringLiteral("time"), QString::number(random.bounded(window))};

        int none = 0, all = 0, finished = 0;
        QStringList failures;
        for (const QStringList &kill : kills) {
            QTemporaryDir work;
            const QString file = work.filePath(QStringLiteral("ruvex.mdb"));
            QVERIFY(QFile::copy(pristine, file));
            const bool timedKill = kill[0] == QLatin1String("time");
            const Outcome o =
                timedKill ? runChild(work.path(), args, kill[1].toLongLong()) : runChild(work.path(), args + kill);
            const QString point = kill.join(QLatin1Char(' '));
            if (!o.killed) {
                if (!timedKill || o.exitCode != 0)
                    failures << point + QStringLiteral(": not killed, exit %1: %2")
                                            .arg(o.exitCode)
                                            .arg(QString::fromLocal8Bit(o.err));
                else
                    ++finished;
            }
            const FileState s = inspect(file, true);
            if (s.integrity != QLatin1String("ok"))
                failures << point + QStringLiteral(": integrity_check: ") + s.integrity;
            if (s.rows == before.rows)
                ++none;
            else if (s.rows == after.rows)
                ++all;
            else
                failures << point + QStringLiteral(": neither all nor none of the write");
            if (!s.writeAfterwards.isEmpty())
                failures << point + QStringLiteral(": no write afterwards: ") + s.writeAfterwards;
            // A journal left by the kill was rolled back or, never synced, ignored.
            if (QFile::exists(file + QStringLiteral("-journal")))
                failures << point + QStringLiteral(": the journal is still there after a further write");
        }
        qInfo("%s: %lld kill points (statements %ld, file writes %ld, %d timed within %lld ms, seed %u): "
              "%d none, %d all (%d runs finished before the kill)",
              qPrintable(args.first()), static_cast<long long>(kills.size()), statements, io, timed,
              static_cast<long long>(ms * 6 / 5), seed, none, all, finished);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(none + all, int(kills.size()));
    }

private slots:
    // A ".ruvex" import of a whole user: 1 user row, 40 ticket rows, 800 answers.
    void importOfAWholeUser()
    {
        QTemporaryDir keep;
        const QString pristine = keep.filePath(QStringLiteral("pristine.mdb"));
        const QString ruvex = keep.filePath(QStringLiteral("full.ruvex"));
        {
            TestDatabase db;
            const int other = db.addUser(QStringLiteral("Ученик"));
            db.exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 1, 2)"), {other});
            db.exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 5, 1)"), {other});
            QVERIFY(QFile::copy(db.path(), pristine));
        }
        QFile f(ruvex);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(RuvexFile::formatUserFile(fullUser()));
        f.close();
        killEverywhere(pristine, {QStringLiteral("import"), ruvex}, QStringLiteral("Файл данных успешно считан."));
    }

    // The 20 answers of a finished ticket, stored by the question window: ten
    // replace earlier answers, ten are new.
    void answersOfAFinishedExercise()
    {
        QTemporaryDir keep;
        const QString pristine = keep.filePath(QStringLiteral("pristine.mdb"));
        {
            TestDatabase db;
            const int user = db.addUser(QStringLiteral("Ученик"));
            const int other = db.addUser(QStringLiteral("Другой"));
            for (int i = 1; i <= 10; ++i)
                db.exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, ?)"),
                        {user, 40 + i, i % 3 == 0 ? 0 : 1});
            db.exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 41, 1)"), {other});
            QVERIFY(QFile::copy(db.path(), pristine));
        }
        killEverywhere(
            pristine, {QStringLiteral("exercise"), QStringLiteral("3")},
            QStringLiteral("Упражнение закончено.\nОшибок: 6.\nТеперь можно проверить работу и закрыть окно."));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestCrash test;
    return runTests(&test, argc, argv);
}

#include "tst_crash.moc"
