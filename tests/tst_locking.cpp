// Two processes on one database file: a write lock that another process
// holds for less than the busy timeout makes this one's writes wait and
// succeed; a longer one gives the error box, and nothing is lost or
// half-written. The other process is a real one (ruvex-lockholder).

#include "app/application.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "practice/exercise.h"
#include "practice/question.h"
#include "practice/questionwidgets.h"
#include "support/fixture.h"
#include "support/handler.h"
#include "support/modal.h"
#include "support/runner.h"
#include "users/ruvexformat.h"
#include "users/userfile.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QHash>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

const QString holderSql = QStringLiteral("UPDATE INI SET Value = 'другой процесс' WHERE Item = 'Last_User'");
// The busy file in the user's language, the engine's words after it.
const QString lockedBox =
    QStringLiteral("База данных занята другой программой. Повторите попытку позже.\ndatabase is locked.");
const QString undoHolderSql = QStringLiteral("UPDATE INI SET Value = '' WHERE Item = 'Last_User'");

// The other process: begins a write transaction, writes, holds the lock.
class LockHolder {
public:
    // hold: milliseconds, or "stdin" to hold until release().
    LockHolder(const QString &file, const QString &mode, const QString &hold, const QString &sql = holderSql)
    {
        m_process.start(QStringLiteral(RUVEX_LOCKHOLDER), {file, mode, hold, sql});
    }
    ~LockHolder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool waitLocked()
    {
        while (!m_output.contains("locked\n")) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }
    void release() { m_process.closeWriteChannel(); }
    // Its transaction committed and it ended normally.
    bool finish()
    {
        m_process.waitForFinished(30000);
        m_output += m_process.readAllStandardOutput();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0 &&
               m_output.contains("committed\n");
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_output;
};

RuvexFile::UserFileData guestFile()
{
    RuvexFile::UserFileData d;
    d.user = QStringLiteral("Гость");
    d.tema = 2;
    d.bilet = 3;
    d.topicFlags = QStringLiteral("X.");
    for (RuvexFile::TicketEntry &e : d.tickets)
        e.Status = -1;
    d.tickets[0].Status = 2;
    for (int j = 0; j < RuvexFile::ticketSize; ++j)
        d.tickets[0].Marks[j] = j % 10 == 0 ? RuvexFile::Mark::Wrong : RuvexFile::Mark::Right;
    return d;
}

} // namespace

class TestLocking : public QObject {
    Q_OBJECT

    // One write of the program, in parts: prepare runs before the other
    // process takes its lock, act is the write itself, stored checks its
    // effect afterwards.
    struct Operation {
        std::function<void()> prepare;
        std::function<void()> act;
        std::function<bool()> stored;
        // What the user sees when the write fails.
        QString failureBox;
    };

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TdmMain> m_dm;
    std::unique_ptr<TdlgMain> m_window;

    void start(int busyTimeoutMs)
    {
        Connection::setBusyTimeout(busyTimeoutMs);
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 2, 0});
        m_db->addUser(QStringLiteral("Ученик"));
        m_dm = m_db->openDataModule();
    }

    QString dump() const { return m_db->dumpAll(); }

    Operation operation(const QString &name)
    {
        TdmMain *dm = m_dm.get();
        if (name == QLatin1String("post"))
            return {[] {}, [dm] { dm->SetCurrentTicket(7); },
                    [this] { return m_db->scalar(QStringLiteral("SELECT Bilet FROM Users")).toInt() == 7; }, lockedBox};
        if (name == QLatin1String("command"))
            return {[] {},
                    [dm] {
                        dm->qCheckUncheckAllTemy->setSql(TdmMain::checkTopicsSql({2}, 0));
                        dm->qCheckUncheckAllTemy->execute();
                    },
                    [this] {
                        return m_db->dump(QStringLiteral("SELECT TEMA_ID, CHECKED FROM TEMY ORDER BY 1")) ==
                               QStringLiteral("1|1\n2|0");
                    },
                    lockedBox};
        if (name == QLatin1String("import")) {
            const QString path = m_db->dir() + QStringLiteral("/guest.ruvex");
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(RuvexFile::formatUserFile(guestFile()));
            f.close();
            return {[] {}, [this, path] { loadUserFile(*m_dm, path); },
                    [this] {
                        return m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety o JOIN Users u ON u.ID = "
                                                           "o.User_ID WHERE u.Name = 'Гость'"))
                                   .toInt() == 20;
                    },
                    QString()};
        }
        // The question window: 19 answers first, the 20th stores the rows.
        return {[this] {
                    m_window = std::make_unique<TdlgMain>(m_dm.get(), nullptr);
                    m_window->Exercise.Count = 20;
                    for (int i = 1; i <= 20; ++i)
                        m_window->Exercise.QuestionIds[i] = i;
                    m_window->PrepareButtons();
                    m_window->ShowQuestion();
                    for (int i = 1; i < 20; ++i)
                        m_window->rb[m_window->QuestionField(QStringLiteral("Otvet")).toInt()]->click();
                },
                [this] { m_window->rb[m_window->QuestionField(QStringLiteral("Otvet")).toInt()]->click(); },
                [this] {
                    return m_window->ErrorCount == 0 &&
                           m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety WHERE Error = 0")).toInt() == 20;
                },
                lockedBox};
    }

    // The box a successful write shows, if any.
    static QString successBox(const QString &name)
    {
        if (name == QLatin1String("import"))
            return QStringLiteral("Файл данных успешно считан.");
        if (name == QLatin1String("exercise"))
            return exercise::finishText(20, 0);
        return {};
    }

private slots:
    void cleanup()
    {
        m_window.reset();
        m_dm.reset();
        m_db.reset();
        Connection::setBusyTimeout(5000);
    }

    void writes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("post of a dataset row") << "post";
        QTest::newRow("command") << "command";
        QTest::newRow(".ruvex import in one transaction") << "import";
        QTest::newRow("answers of a finished exercise") << "exercise";
    }

    // Held for about a fifth of the busy timeout: the write waits, then succeeds,
    // and the other process's write is kept too.
    void shortLockWaits_data() { writes_data(); }
    void shortLockWaits()
    {
        QFETCH(QString, name);
        start(5000);
        QCOMPARE(Connection::busyTimeout(), 5000);
        Operation op = operation(name);
        op.prepare();
        LockHolder holder(m_db->path(), QStringLiteral("immediate"), QStringLiteral("1000"));
        QVERIFY2(holder.waitLocked(), qPrintable(holder.errors()));
        ModalScript script;
        if (!successBox(name).isEmpty())
            script.box(successBox(name));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(runAsHandler(op.act));
        const qint64 ms = waited.elapsed();
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY2(holder.finish(), qPrintable(holder.errors()));
        QVERIFY2(ms >= 500, qPrintable(QStringLiteral("waited only %1 ms").arg(ms)));
        QVERIFY2(ms < Connection::busyTimeout(), qPrintable(QStringLiteral("waited %1 ms").arg(ms)));
        QVERIFY(op.stored());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Value FROM INI")).toString(), QStringLiteral("другой процесс"));
        QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // Held past the busy timeout: the box, and the file as it was apart from
    // the other process's own write; the same write afterwards succeeds.
    void longLockFails_data() { writes_data(); }
    void longLockFails()
    {
        QFETCH(QString, name);
        start(300);
        Operation op = operation(name);
        op.prepare();
        const QString before = dump();
        const int users = m_dm->qUsers->recordCount();
        const QString userBefore = m_dm->qUsersName->asString();
        const int ticketBefore = m_dm->qUsersBilet->asInteger();
        LockHolder holder(m_db->path(), QStringLiteral("immediate"), QStringLiteral("stdin"));
        QVERIFY2(holder.waitLocked(), qPrintable(holder.errors()));
        ModalScript script;
        if (name == QLatin1String("import")) {
            // The transaction cannot begin: the error box. (Were the begin
            // inside the import's own handling, it would say "Ошибка считывания!".)
            script.custom([](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                QVERIFY(box);
                const QString text = box->text();
                box->button(QMessageBox::Ok)->click();
                QVERIFY2(text == lockedBox || text == QStringLiteral("Ошибка считывания!"), qPrintable(text));
            });
        } else if (m_window) {
            // The finished work is offered again; given up knowingly, nothing is stored.
            script.custom([&](QWidget *w) { answerRetryBox(w, op.failureBox, QStringLiteral("Не записывать")); });
            script.box(QStringLiteral("Ответы этого упражнения будут потеряны. Не записывать их?"), QMessageBox::Yes);
        } else {
            script.boxExactly(op.failureBox, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        }
        // A further box (a verdict, a success message) would stay unanswered.
        QVERIFY(runAsHandler(op.act));
        QVERIFY2(script.done(), qPrintable(script.report()));
        holder.release();
        QVERIFY2(holder.finish(), qPrintable(holder.errors()));

        // The datasets as before the write.
        QCOMPARE(m_dm->qUsers->state(), Dataset::State::Browse);
        QCOMPARE(m_dm->qOtvety->state(), Dataset::State::Browse);
        QCOMPARE(m_dm->qUsers->recordCount(), users);
        QCOMPARE(m_dm->qUsersName->asString(), userBefore);
        QCOMPARE(m_dm->qUsersBilet->asInteger(), ticketBefore);
        if (m_window) {
            QCOMPARE(m_window->ErrorCount, -1);
            QVERIFY(m_window->buClose->isHidden());
            QCOMPARE(m_dm->qOtvety->recordCount(), 0);
        }
        QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        m_db->exec(undoHolderSql);
        QCOMPARE(dump(), before);

        // Once the lock has gone, the same write goes through.
        if (!m_window) {
            ModalScript again;
            if (!successBox(name).isEmpty())
                again.box(successBox(name));
            QVERIFY(runAsHandler(op.act));
            QVERIFY2(again.done(), qPrintable(again.report()));
            QVERIFY(op.stored());
        }
    }

    // A finished exercise whose store met the lock: kept in the window and
    // offered again; "Повторить" once the lock has gone stores it, once.
    void aLockedStoreIsOfferedAgain()
    {
        start(300);
        Operation op = operation(QStringLiteral("exercise"));
        op.prepare();
        LockHolder holder(m_db->path(), QStringLiteral("immediate"), QStringLiteral("stdin"));
        QVERIFY2(holder.waitLocked(), qPrintable(holder.errors()));
        ModalScript script;
        script.custom([&](QWidget *w) {
            holder.release();
            QVERIFY2(holder.finish(), qPrintable(holder.errors()));
            m_db->exec(undoHolderSql);
            answerRetryBox(w, op.failureBox, QStringLiteral("Повторить"));
        });
        script.box(successBox(QStringLiteral("exercise")));
        QVERIFY(runAsHandler(op.act));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(op.stored());
        QCOMPARE(m_window->ErrorCount, 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Istoriya")).toInt(), 20);
    }

    // Another program stored for the same user after this one read its rows:
    // storing never trusts what was read, it writes over what the file holds.
    void storesOverWhatAnotherProgramWrote_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("answers of a finished exercise") << "exercise";
        QTest::newRow("ticket result") << "ticket";
        QTest::newRow(".ruvex import over the user") << "import";
    }
    void storesOverWhatAnotherProgramWrote()
    {
        QFETCH(QString, name);
        start(5000);
        const int user = m_dm->qUsersID->asInteger();
        Operation op = operation(name == QLatin1String("ticket") ? QStringLiteral("post") : name);
        op.prepare();
        // The other program: a result and 20 wrong answers, in tickets 1 and 7.
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 1, 20), (?, 7, 20)"),
                   {user, user});
        for (int q = 1; q <= 20; ++q)
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, 1)"), {user, q});
        ModalScript script;
        if (name == QLatin1String("import")) {
            // The file's user is this one: overwrite it.
            m_db->exec(QStringLiteral("UPDATE Users SET Name = 'Гость'"));
            m_dm->qUsers->refresh();
            script.box(QStringLiteral("Пользователь \"Гость\" уже есть. Загрузить данные поверх существующих?"),
                       QMessageBox::Yes);
        }
        if (!successBox(name).isEmpty())
            script.box(successBox(name));
        QVERIFY(runAsHandler(name == QLatin1String("ticket") ? std::function<void()>([this] {
            m_dm->StoreAnswers({{121, 0}}, ExerciseKind::Ticket, 7);
        })
                                                             : op.act));
        QVERIFY2(script.done(), qPrintable(script.report()));
        const QString expectedTickets = name == QLatin1String("ticket")   ? QStringLiteral("1|20\n7|0")
                                        : name == QLatin1String("import") ? QStringLiteral("1|2")
                                                                          : QStringLiteral("1|20\n7|20");
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Bilet, Status FROM Bilety ORDER BY 1")), expectedTickets);
        const int wrong = name == QLatin1String("exercise") ? 0 : name == QLatin1String("import") ? 2 : 20;
        // A ticket's result comes with its answers: here one, right.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(),
                 name == QLatin1String("ticket") ? 21 : 20);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT total(Error) FROM Otvety")).toInt(), wrong);
        // What this program shows of the rows it wrote follows the file again.
        if (name != QLatin1String("ticket"))
            QCOMPARE(m_dm->qOtvety->recordCount(), 20);
        if (name != QLatin1String("exercise"))
            QCOMPARE(m_dm->qBilety->recordCount(), name == QLatin1String("import") ? 1 : 2);
    }

    // Another program deleted the user: nothing is stored under its ID, and
    // no verdict says otherwise.
    void aDeletedUserGetsNoRows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("answers of a finished exercise") << "exercise";
        QTest::newRow("ticket result") << "ticket";
        // Every other write for a user goes through the same runner.
        QTest::newRow("the zoom") << "zoom";
        QTest::newRow("the training mode") << "mode";
        QTest::newRow("a marathon's order") << "marathon";
        QTest::newRow("a window's place") << "place";
        QTest::newRow("the statistics window's place") << "statistics";
    }
    void aDeletedUserGetsNoRows()
    {
        QFETCH(QString, name);
        start(5000);
        Operation op = operation(QStringLiteral("exercise"));
        if (name == QLatin1String("exercise"))
            op.prepare();
        m_db->exec(QStringLiteral("DELETE FROM Users"));
        const QHash<QString, std::function<void()>> writes{
            {QStringLiteral("exercise"), op.act},
            {QStringLiteral("ticket"),
             [this] {
                 m_dm->StoreAnswers({{121, 0}}, ExerciseKind::Ticket, 7);
             }},
            {QStringLiteral("zoom"), [this] { m_dm->SetZoom(150); }},
            {QStringLiteral("mode"), [this] { m_dm->training->setMode(m_dm->currentUser(), 2); }},
            {QStringLiteral("marathon"),
             [this] { m_dm->training->startMarathon(m_dm->currentUser(), QStringLiteral("1,2,3")); }},
            {QStringLiteral("place"),
             [this] { m_dm->places->write(m_dm->currentUser(), QStringLiteral("znaki"), 10, 20); }},
            {QStringLiteral("statistics"),
             [this] { m_dm->places->write(m_dm->currentUser(), QStringLiteral("statistika"), 10, 20); }},
        };
        ModalScript script;
        script.boxExactly(QStringLiteral("Пользователь удалён другой программой: данные не записаны."),
                          QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        QVERIFY(runAsHandler(writes.value(name)));
        QVERIFY2(script.done(), qPrintable(script.report()));
        for (const char *table : {"Otvety", "Bilety", "Trenirovka", "Okna", "Istoriya"})
            QVERIFY2(m_db->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt() == 0,
                     table);
        if (m_window) {
            QCOMPARE(m_window->ErrorCount, -1);
            QVERIFY(m_window->buClose->isHidden());
        }
    }

    // Under an exclusive lock even reading fails: a refused Add or Rename
    // leaves the list, the current user and its state as they were.
    void failedAddOrRenameLeavesTheList_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("add") << true;
        QTest::newRow("rename") << false;
    }
    void failedAddOrRenameLeavesTheList()
    {
        QFETCH(bool, add);
        start(300);
        const QString before = dump();
        LockHolder holder(m_db->path(), QStringLiteral("exclusive"), QStringLiteral("stdin"));
        QVERIFY2(holder.waitLocked(), qPrintable(holder.errors()));
        ModalScript script;
        script.boxExactly(lockedBox, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        QVERIFY(runAsHandler([this, add] {
            Dataset *users = m_dm->qUsers;
            add ? users->append() : users->edit();
            m_dm->qUsersName->setValue(QStringLiteral("Новый"));
            users->post();
        }));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(m_dm->qUsers->state(), Dataset::State::Browse);
        QCOMPARE(m_dm->qUsers->recordCount(), 1);
        QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Ученик"));
        holder.release();
        QVERIFY(holder.finish());
        m_db->exec(undoHolderSql);
        QCOMPARE(dump(), before);
        // Nothing half-made is posted by the next write either.
        m_dm->SetCurrentTicket(5);
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Name, Bilet FROM Users")), QStringLiteral("Ученик|5"));
    }

    // A locked file at start: one failure after one timeout, not one per dataset.
    void startOnALockedFileWaitsOnce()
    {
        start(300);
        m_dm.reset();
        LockHolder holder(m_db->path(), QStringLiteral("exclusive"), QStringLiteral("stdin"));
        QVERIFY2(holder.waitLocked(), qPrintable(holder.errors()));
        QStringList failures;
        auto *app = static_cast<TApplication *>(QCoreApplication::instance());
        app->setExceptionHandler([&](QObject *, const std::exception &e) { failures << QString::fromUtf8(e.what()); });
        QElapsedTimer t;
        t.start();
        {
            TdmMain dm;
        }
        const qint64 ms = t.elapsed();
        app->setExceptionHandler({});
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QStringLiteral("занята")), qPrintable(failures.first()));
        QVERIFY2(ms < 3 * 300, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        holder.release();
        QVERIFY(holder.finish());
    }

    // Reading beside a writer: an uncommitted change of the other process is
    // not seen; an exclusive lock held past the timeout fails the re-read,
    // and the dataset keeps its rows.
    void readerBesideAWriter()
    {
        start(300);
        {
            LockHolder holder(m_db->path(), QStringLiteral("immediate"), QStringLiteral("stdin"),
                              QStringLiteral("UPDATE Users SET Name = 'Чужой'"));
            QVERIFY2(holder.waitLocked(), qPrintable(holder.errors()));
            m_dm->qUsers->refresh();
            QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Ученик"));
            holder.release();
            QVERIFY(holder.finish());
            m_dm->qUsers->refresh();
            QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Чужой"));
        }
        LockHolder holder(m_db->path(), QStringLiteral("exclusive"), QStringLiteral("stdin"),
                          QStringLiteral("UPDATE Users SET Name = 'Третий'"));
        QVERIFY2(holder.waitLocked(), qPrintable(holder.errors()));
        QElapsedTimer t;
        t.start();
        try {
            m_dm->qUsers->refresh();
            QFAIL("the re-read did not fail");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("database is locked")), qPrintable(e.message()));
        }
        QVERIFY(t.elapsed() >= 250);
        QCOMPARE(m_dm->qUsers->recordCount(), 1);
        QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Чужой"));
        holder.release();
        QVERIFY(holder.finish());
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestLocking test;
    return runTests(&test, argc, argv);
}

#include "tst_locking.moc"
