// The data module over a database built from the schema: the current user,
// the per-user datasets, the operations on the user's row, the summary.

#include "app/application.h"
#include "data/dialect.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"

#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <random>

// Drives TdmMain over databases built by TestDatabase and compares what its datasets and store
// operations show with what plain SQL through m_db finds in the tables. A test that needs an
// ordinary bank calls start; one about upgrading first alters the database and then opens the data
// module, because opening is what upgrades a file. SQL run behind an open module shows in its
// datasets after a refresh. The module always goes before the database it works on, and the tests
// of the file's own upgrade skip on a server.
class TestDmMain : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Declared after m_db, so it is destroyed first: it works over that database.
    std::unique_ptr<TdmMain> m_dm;

    // Builds a database with the given number of users, named "Ученик 1" and up, and opens the
    // module on it. The users go in before the opening, so the module comes up with the first of
    // them current.
    void start(int users = 2, const BankOptions &options = {})
    {
        // A module left open must not outlive the database that the next line replaces.
        m_dm.reset();
        m_db = std::make_unique<TestDatabase>(options);
        for (int i = 1; i <= users; ++i)
            m_db->addUser(QStringLiteral("Ученик %1").arg(i));
        m_dm = m_db->openDataModule();
    }

    // Asks the tables directly, past the module's datasets, so it sees what was really stored.
    int count(const QString &sql, const QVariantList &binds = {}) { return m_db->scalar(sql, binds).toInt(); }

private slots:
    void cleanup()
    {
        // The module first, then the database under it.
        m_dm.reset();
        m_db.reset();
    }

    // A finished exercise carries a token of its own: stored again with the
    // same one (a store run again after its commit landed unanswered), it
    // writes nothing more. A database of the previous version gets the
    // token's column at the start.
    void aFinishedExerciseIsStoredOnce_data()
    {
        QTest::addColumn<bool>("previous");
        QTest::newRow("a database of this version") << false;
        QTest::newRow("a database of the previous version") << true;
    }
    void aFinishedExerciseIsStoredOnce()
    {
        QFETCH(bool, previous);
        start(1);
        if (previous) {
            // The columns are taken away with the module closed, because adding them back is done
            // by the opening below.
            m_dm.reset();
            // The index goes first: SQLite refuses to drop a column that an index still uses.
            for (const char *sql : {"DROP INDEX Istoriya_Metka", "ALTER TABLE Istoriya DROP COLUMN Metka",
                                    "ALTER TABLE Ekzameny DROP COLUMN Metka"}) {
                QSqlQuery ddl(m_db->db()); // as text: a server prepares no DDL
                QVERIFY2(ddl.exec(QLatin1String(sql)), qPrintable(ddl.lastError().text()));
            }
            // Makes sure the column is really gone; otherwise the second row would repeat the
            // first.
            QVERIFY(!dialect::hasColumn(m_db->db(), QStringLiteral("Istoriya"), QStringLiteral("Metka")));
            m_dm = m_db->openDataModule();
        }
        // One token for the ticket and another for the exam, as they are two separate exercises.
        const QString ticket = TdmMain::newToken(), exam = TdmMain::newToken();
        QVERIFY(ticket != exam);
        const ExamStore::Exam result{AnswerLog::nowText(), 20, 1, 300, true, QString()};
        // The second run stores the same exercises under the same tokens. It also returns 0, the
        // number of answers left out, so a caller that repeats a store sees an ordinary success.
        for (int run = 1; run <= 2; ++run) {
            QCOMPARE(m_dm->StoreAnswers({{{5, 0}, {6, 1}}, {}, ticket}, ExerciseKind::Ticket, 1), 0);
            QCOMPARE(m_dm->StoreExam({{{7, 0}}, {}, exam}, result), 0);
        }
        // Three log rows, not six. A token differs from run to run, so the query turns it into 1
        // for the ticket's own and 0 for anything else, which the exam's row is.
        QCOMPARE(m_db->dump(
                     QStringLiteral(
                         "SELECT Vopros_ID, Rezhim, CASE WHEN Metka = '%1' THEN 1 ELSE 0 END FROM Istoriya ORDER BY ID")
                         .arg(ticket)),
                 QStringLiteral("5|bilet|1\n6|bilet|1\n7|ekzamen|0"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Ekzameny WHERE Metka = ?"), {exam}), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Bilety")), 1);
        // The answers dataset holds one row per question: 5, 6 and 7.
        QCOMPARE(m_dm->qOtvety->recordCount(), 3);
    }

    // What follows the commit only shows it: a read that fails there is no
    // failure to store, and is made again later.
    void aFailureAfterTheCommitIsNoFailureToStore()
    {
        start(1);
        // Kept so that the working query can be put back below.
        const QString sql = m_dm->qOtvety->sql();
        // A query on a table that does not exist: the store's own writes succeed, and reading the
        // answers again afterwards fails.
        m_dm->qOtvety->setSql(QStringLiteral("select * from Otvety_net where User_ID=:ID"));
        // The test would fail here if the read's error came out of the store.
        m_dm->StoreAnswers({{5, 0}}, ExerciseKind::Topic);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety")), 1);
        QCOMPARE(m_dm->qOtvety->recordCount(), 0); // not read yet
        m_dm->qOtvety->setSql(sql);
        // Makes the read that was missed, now with the right query.
        m_dm->CatchUp();
        QCOMPARE(m_dm->qOtvety->recordCount(), 1);
    }

    // Another program updates the bank meanwhile: the store reads it again
    // and leaves out the answer given to words that changed since.
    void aBankUpdatedMeanwhile()
    {
        start(1);
        // One value per question standing for its words, taken as the learner sees them and handed
        // to the store later for comparison.
        const QList<size_t> words{m_dm->QuestionWords(5), m_dm->QuestionWords(6)};
        QVERIFY(words[0] != 0 && words[0] != words[1]);
        // Nothing has changed yet, so there is nothing to follow.
        QVERIFY(!m_dm->FollowBank());
        m_db->exec(QStringLiteral("UPDATE AB SET vopros = 'Вопрос 6, сказанный иначе' WHERE ID = 6"));
        // Rewording alone is not all an update does: it also records a new release. The conflict
        // clause makes this work whether or not the row is there already.
        m_db->exec(QStringLiteral("INSERT INTO Bank (ID, Kategoriya, Reliz, Data) VALUES (1, 'A_B', 'v2027.Q1', "
                                  "'2027-01-02T10:00:00') ON CONFLICT (ID) DO UPDATE SET Reliz = excluded.Reliz, "
                                  "Data = excluded.Data"));
        // The words run parallel to the answers: words[0] is for question 5, words[1] for question
        // 6. Question 6 no longer matches, so it is left out and the count returned is 1.
        QCOMPARE(m_dm->StoreAnswers({{{5, 0}, {6, 1}}, words, QString()}, ExerciseKind::Topic), 1);
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Vopros_ID FROM Otvety")), QStringLiteral("5"));
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Vopros_ID FROM Istoriya")), QStringLiteral("5"));
        QVERIFY(m_dm->QuestionWords(6) != words[1]); // read again
        QCOMPARE(m_dm->QuestionCard(6).question, QStringLiteral("Вопрос 6, сказанный иначе"));
        // The store has already read the new bank, so no change is left to follow.
        QVERIFY(!m_dm->FollowBank());
    }

    void opensEveryDatasetOnTheFirstUser()
    {
        start();
        // The object's name is the failure message, which tells the dataset that did not open.
        for (Dataset *ds :
             {m_dm->qData, m_dm->qINI, m_dm->qBilety, m_dm->qUsers, m_dm->qOtvety, m_dm->qTemy, m_dm->qTemy_Voprosy})
            QVERIFY2(ds->isActive(), qPrintable(ds->objectName()));
        QCOMPARE(m_dm->qData->recordCount(), 800);
        QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Ученик 1"));
        QCOMPARE(m_dm->qTemy->recordCount(), 4);
        // A new user has all four topics ticked, so the questions of the ticked topics are the
        // whole bank of 800.
        QCOMPARE(m_dm->qTemy_Voprosy->recordCount(), 800);
        QVERIFY(m_dm->qINI->locate(QStringLiteral("Item"), QStringLiteral("last_user"), Qt::CaseInsensitive));
    }

    void perUserDatasetsFollowTheCurrentUser()
    {
        start();
        // Both rows belong to the second user, so the first must see none of them.
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (2, 5, 1), (2, 6, 0)"));
        // Leaves the second user topic 1 alone: 800 questions over 4 topics give the 200 expected
        // below.
        m_db->exec(QStringLiteral("UPDATE TEMY SET CHECKED = 0 WHERE USER_ID = 2 AND TEMA_ID > 1"));
        m_dm->qUsers->refresh();
        QCOMPARE(m_dm->qBilety->recordCount(), 0);
        // Moving the cursor of the users is all it takes; the datasets that depend on the user are
        // read again by themselves.
        QVERIFY(m_dm->qUsers->locate(QStringLiteral("Name"), QStringLiteral("Ученик 2")));
        QCOMPARE(m_dm->qBilety->recordCount(), 2);
        QCOMPARE(m_dm->qTemy_Voprosy->recordCount(), 200);
        // Both cursors are moved off their first rows, or the return to row 1 could not be told
        // from staying there.
        m_dm->qBilety->next();
        m_dm->qTemy->last();
        m_dm->SaveTicketsWindowPos(10, 20); // a store re-reads them onto their first rows
        QCOMPARE(m_dm->qBilety->recNo(), 1);
        QCOMPARE(m_dm->qTemy->recNo(), 1);
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Bilety_Top, Bilety_Left FROM Users WHERE ID = 2")),
                 QStringLiteral("10|20"));
    }

    void currentTicket_data()
    {
        // A QVariant and not an int, so that Null can be stored as well.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("null") << QVariant() << 1;
        QTest::newRow("zero") << QVariant(0) << 1;
        QTest::newRow("negative") << QVariant(-3) << 1;
        QTest::newRow("forty") << QVariant(40) << 40;
        QTest::newRow("above forty, as stored") << QVariant(57) << 57;
    }

    void currentTicket()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        start(1);
        // There is one user, so the statement needs no condition.
        m_db->exec(QStringLiteral("UPDATE Users SET Bilet = ?"), {stored});
        m_dm->qUsers->refresh();
        // Null and numbers below 1 read as ticket 1. There is no upper limit: 57 comes back as 57.
        QCOMPARE(m_dm->CurrentTicket(), expected);
        m_dm->SetCurrentTicket(12);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Bilet FROM Users")).toInt(), 12);
    }

    void locateCurrentTopic_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("returned");
        // The returned topic and the row reached are checked apart, because they differ when the
        // topic has no row.
        QTest::addColumn<int>("recNo"); // of qTemy afterwards, starting from row 2
        QTest::newRow("null goes to 1") << QVariant() << 1 << 1;
        QTest::newRow("remembered") << QVariant(3) << 3 << 3;
        // There are four topics, so 9 is not found: the number is still returned, and the cursor
        // stays on row 2.
        QTest::newRow("no such row stays") << QVariant(9) << 9 << 2;
    }

    void locateCurrentTopic()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, returned);
        QFETCH(int, recNo);
        start(1);
        m_db->exec(QStringLiteral("UPDATE Users SET Tema = ?"), {stored});
        m_dm->qUsers->refresh();
        // Starts on row 2, so that going to row 1 and not moving at all give different results.
        m_dm->qTemy->setRecNo(2);
        QCOMPARE(m_dm->LocateCurrentTopic(), returned);
        QCOMPARE(m_dm->qTemy->recNo(), recNo);
    }

    void storeOperationsWriteTheirColumns()
    {
        start(1);
        m_dm->SetCurrentTopic(3);
        // Text with line breaks and a minus sign has to come back from the database unchanged.
        m_dm->SetTopicSort(QStringLiteral("9\r\n-3\r\n"));
        // Four different numbers, so a swap of top and left, or of the two windows, would show.
        m_dm->SaveTopicsWindowPos(1, 2);
        m_dm->SaveQuestionWindowPos(3, 4);
        QCOMPARE(m_db->dump(
                     QStringLiteral("SELECT Tema, Temy_Sort, Temy_Top, Temy_Left, Vopros_Top, Vopros_Left FROM Users")),
                 QStringLiteral("3|9\r\n-3\r\n|1|2|3|4"));
        QCOMPARE(m_dm->TopicSort(), QStringLiteral("9\r\n-3\r\n"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TEMY")), 4); // no seeding for a known user
    }

    void percentages_data()
    {
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("errors");
        // The fields format with the system's decimal separator, so the expected texts are made
        // with the same locale.
        const QLocale l = QLocale::system();
        // 7 of 30 is 23.33, shown with one decimal as 23.3.
        QTest::newRow("7 of 30") << 30 << 7 << 0 << l.toString(23.3, 'f', 1) << l.toString(0.0, 'f', 1);
        // Two different bases: 4 answered of 8 questions is 50.0, but 3 wrong of the 4 answered is
        // 75.0.
        QTest::newRow("3 wrong of 4") << 8 << 4 << 3 << l.toString(50.0, 'f', 1) << l.toString(75.0, 'f', 1);
        // Without answers there is nothing to take a share of: the errors are Null and show as
        // empty text, not as 0.0.
        QTest::newRow("none answered") << 8 << 0 << 0 << l.toString(0.0, 'f', 1) << QString();
        QTest::newRow("all wrong") << 2 << 2 << 2 << l.toString(100.0, 'f', 1) << l.toString(100.0, 'f', 1);
    }

    void percentages()
    {
        QFETCH(int, questions);
        QFETCH(int, answered);
        QFETCH(int, wrong);
        QFETCH(QString, answers);
        QFETCH(QString, errors);
        // A single topic, so the first row of qTemy counts the whole bank.
        start(1, BankOptions{questions, 1, 0});
        // Questions 1 to answered get a verdict, the first of them wrong: with 4 and 3, questions
        // 1 to 3 are wrong and 4 is right.
        for (int id = 1; id <= answered; ++id)
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, ?, ?)"),
                       {id, id <= wrong ? 1 : 0});
        // The answers went in by SQL, so the topic's totals have to be read again.
        m_dm->qTemy->refresh();
        QCOMPARE(m_dm->qTemyQuestQty->asInteger(), questions);
        QCOMPARE(m_dm->qTemyAnswers->displayText(), answers);
        QCOMPARE(m_dm->qTemyErrors->displayText(), errors);
        QCOMPARE(m_dm->qTemyErrors->isNull(), answered == 0);
    }

    void newUserGetsEveryTopicTicked()
    {
        start(1);
        m_dm->qUsers->append();
        m_dm->qUsersName->setValue(QStringLiteral("Новый"));
        m_dm->qUsers->post();
        // The number is given by the database; after the post the dataset holds it.
        const int id = m_dm->qUsersID->asInteger();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TEMY WHERE USER_ID = ? AND CHECKED = 1"), {id}), 4);
        m_dm->qUsers->edit(); // a rename seeds nothing more
        m_dm->qUsersName->setValue(QStringLiteral("Другой"));
        m_dm->qUsers->post();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TEMY WHERE USER_ID = ?"), {id}), 4);
    }

    void userWithoutTopicRowsGetsThemAtTheNextStore()
    {
        start(1);
        // A user the topics table knows nothing of, as if the rows had never been made.
        m_db->exec(QStringLiteral("DELETE FROM TEMY"));
        m_dm->qUsers->refresh();
        QCOMPARE(m_dm->qTemy->recordCount(), 0);
        // An ordinary store that has nothing to do with topics: saving a window's place is enough
        // to bring the missing rows.
        m_dm->SaveQuestionWindowPos(0, 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TEMY")), 4);
    }

    void deletingAUserRemovesTheirRows()
    {
        start(2);
        // Both users get rows, so a deletion that took too much would show as well as one that
        // took too little.
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (1, 1, 0), (2, 1, 3)"));
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 1, 0), (2, 1, 1)"));
        m_dm->qUsers->refresh();
        // The cursor is on the first user, so this is the one removed.
        m_dm->qUsers->remove();
        for (const char *table : {"Bilety", "Otvety"})
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM %1 WHERE User_ID = 1").arg(QLatin1String(table))), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TEMY WHERE USER_ID = 1")), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TEMY WHERE USER_ID = 2")), 4);
        // The cursor moved on to the remaining user, and the tickets below followed it.
        QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Ученик 2"));
        QCOMPARE(m_dm->qBilety->recordCount(), 1);

        m_dm->qUsers->append(); // numbers are never reused
        m_dm->qUsersName->setValue(QStringLiteral("Ученик 3"));
        m_dm->qUsers->post();
        QCOMPARE(m_dm->qUsersID->asInteger(), 3);
    }

    // A file of the version before the bank knew its release: it gains the
    // two tables and keeps its exams, log and users.
    void aFileWithoutTheBanksIdentityGainsIt()
    {
        if (TestDatabase::onTheServer())
            QSKIP("the file's own upgrade: the server's schema is the bank tool's");
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
        const int user = m_db->addUser(QStringLiteral("Ученик 1"));
        m_db->exec(QStringLiteral("INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan) "
                                  "VALUES (?, '2026-12-30T10:00:00', 20, 0, 600, 1)"),
                   {user});
        // Taking these four tables away leaves the file as it was before it knew its release.
        for (const char *table : {"Bank", "Istochnik", "Znaki", "Okna"})
            m_db->exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        // Dumped without the four tables; the upgrade may make them but must not touch what was
        // there.
        const QString before = m_db->dumpAll();
        m_dm = m_db->openDataModule();
        QCOMPARE(count(QStringLiteral(
                     "SELECT count(*) FROM sqlite_master WHERE name IN ('Bank', 'Istochnik', 'Znaki', 'Okna')")),
                 4);
        QCOMPARE(m_db->dumpAll(), before);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Ekzameny")), 1);
        // The table is there but still empty, so the bank has no name to show.
        QCOMPARE(m_dm->bankIdentity(), QString());
        m_db->exec(QStringLiteral(
            "INSERT INTO Bank (ID, Kategoriya, Reliz, Data) VALUES (1, 'A_B', '2026_q2.0', '2026-12-30T10:00:00')"));
        // The module was not opened again in between: the identity comes from the row just added,
        // the category code spelled out for the reader.
        QCOMPARE(m_dm->bankIdentity(), QStringLiteral("Категории A, B, M, выпуск 2026_q2.0"));
    }

    // A file of the previous version: opened read-write, it gains the exam
    // table and keeps every row; a user's exams go with the user; a second
    // opening writes nothing.
    void anOlderFileIsUpgradedAndKeepsEveryRow()
    {
        if (TestDatabase::onTheServer())
            QSKIP("the file's own upgrade: the server's schema is the bank tool's");
        // The last option asks for the older schema, which the count of 0 below confirms.
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0, true});
        const int first = m_db->addUser(QStringLiteral("Ученик 1"));
        const int second = m_db->addUser(QStringLiteral("Ученик 2"));
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 1, 0), (?, 2, 3)"),
                   {first, second});
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 1, 0), (?, 1, 1)"),
                   {first, second});
        // Nine names, so 0 before the opening and 9 after it mean that the upgrade made every one
        // of them.
        const QString ekzameny = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('Ekzameny', "
                                                "'Istoriya', 'Trenirovka', 'Bank', 'Istochnik', 'Znaki', 'Okna', "
                                                "'Kartinki', 'Opisaniya')");
        QCOMPARE(count(ekzameny), 0);
        // Every row of the first release's columns.
        const auto rows = [this] {
            // The columns of Users are listed by name: the upgrade adds columns to this table, and
            // with a star the two dumps would differ for that alone.
            QString all =
                m_db->dump(QStringLiteral("SELECT ID, Name, Tema, Temy_Sort, Bilet, Temy_Top, Temy_Left, "
                                          "Bilety_Top, Bilety_Left, Vopros_Top, Vopros_Left FROM Users ORDER BY 1"));
            for (const char *table : {"Bilety", "Otvety", "TEMY", "INI"})
                all += u'\n' + m_db->dump(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
            return all;
        };
        const QString before = rows();
        // The questions are dumped apart, to show that the upgrade leaves the bank alone too.
        const QString bank = m_db->dump(QStringLiteral("SELECT * FROM AB ORDER BY ID"));

        m_dm = m_db->openDataModule();
        QCOMPARE(count(ekzameny), 9);
        QCOMPARE(rows(), before);
        // The users gained their zoom and their paper, as designed.
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Masshtab FROM Users")), QStringLiteral("100\n100"));
        // Both users were there before the column was, so the zeros are its default, filled in for
        // existing rows.
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Temnaya_bumaga FROM Users")), QStringLiteral("0\n0"));
        // No words for the pictures yet, and a question says none.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Opisaniya")).toInt(), 0);
        QCOMPARE(m_dm->PictureWords(1), QString());
        QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM AB ORDER BY ID")), bank);
        // SQLite's own check of the whole file, after the tables were altered.
        QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

        // From here on both users get rows in tables that the upgrade made, to see that deleting a
        // user reaches those as well.
        for (int user : {first, second})
            m_db->exec(QStringLiteral("INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan) "
                                      "VALUES (?, '2026-12-30T10:00:00', 20, 0, 600, 1)"),
                       {user});
        for (int user : {first, second}) {
            m_db->exec(QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                      "VALUES (?, 1, 0, '2026-12-30T10:00:00', 'tema')"),
                       {user});
            m_db->exec(QStringLiteral("INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (?, 2)"), {user});
            // Left is an SQL keyword, hence the quotes around the column's name.
            m_db->exec(QStringLiteral("INSERT INTO Okna (User_ID, Okno, Top, \"Left\") VALUES (?, 'znaki', 10, 20)"),
                       {user});
        }
        m_dm->qUsers->remove(); // the first user
        // One row was added per user, so what remains must be exactly the second user's.
        for (const char *table : {"Ekzameny", "Istoriya", "Trenirovka", "Okna"})
            QCOMPARE(m_db->dump(QStringLiteral("SELECT User_ID FROM %1").arg(QLatin1String(table))),
                     QString::number(second));

        // Up to date now: the next start changes not a byte.
        m_dm.reset();
        QFile f(m_db->path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The contents are read with the module closed; after one more opening and closing they
        // must be identical.
        const QByteArray bytes = f.readAll();
        f.close();
        m_dm = m_db->openDataModule();
        m_dm.reset();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    // A file with every table and column of this version but the indexes the
    // upgrade adds since (the reworded questions' verdicts, the memory's new
    // rows, the list's count, the marathon's answers): opened read-write, it
    // gains them.
    void anIndexTheUpgradeAddsIsMade()
    {
        if (TestDatabase::onTheServer())
            QSKIP("the file's own upgrade: the server's schema is the bank tool's");
        m_db = std::make_unique<TestDatabase>();
        const QString indexes =
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                           "AND name IN ('Otvety_Vopros', 'Istoriya_Poryadok', 'Istoriya_Rezhim', 'Users_Poryadok')");
        // Checks the four names against a current database first; a misspelt one would be counted
        // here as missing.
        QCOMPARE(count(indexes), 4);
        for (const char *index : {"Otvety_Vopros", "Istoriya_Poryadok", "Istoriya_Rezhim", "Users_Poryadok"})
            m_db->exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
        // The indexes are really gone, so the 4 after the opening is the upgrade's work.
        QCOMPARE(count(indexes), 0);
        m_dm = m_db->openDataModule();
        QCOMPARE(count(indexes), 4);
    }

    // A file of an earlier version, whose rules know four modes of the topic
    // window and no plan in the log, five or six modes and no marked
    // questions in the log: opened read-write, the rules widen to seven modes
    // and both log names, every row stays, and a second opening writes nothing.
    void thePreviousVersionsRulesOfTheModesWiden_data()
    {
        QTest::addColumn<int>("modes");
        QTest::newRow("four modes, no plan") << 4;
        QTest::newRow("five modes") << 5;
        QTest::newRow("six modes") << 6;
    }

    void thePreviousVersionsRulesOfTheModesWiden()
    {
        QFETCH(int, modes);
        if (TestDatabase::onTheServer())
            QSKIP("the file's own upgrade: the server's is in the server's tests");
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
        const int user = m_db->addUser(QStringLiteral("Ученик 1"));
        // The rules as the previous version wrote them, without the marks' table.
        m_db->exec(QStringLiteral("DROP TABLE Izbrannoe"));
        // Read before the edit: SQLite does not notice a change made by hand to sqlite_master, and
        // raising this number is what makes it parse the schema again.
        const int version = m_db->scalar(QStringLiteral("PRAGMA schema_version")).toInt();
        // Allows the stored text of the tables to be rewritten, since SQLite has no statement for
        // changing a CHECK rule in place.
        m_db->exec(QStringLiteral("PRAGMA writable_schema = ON"));
        // Two replacements in the stored CREATE statements: the inner one shortens the list of log
        // names, the outer one narrows the range of modes. With 5 modes the list ends at plan and
        // the range becomes 0..4; with 4 it ends at marafon and the range is 0..3. One statement
        // serves both tables, as a text without the pattern is left as it is. The doubled quotes
        // are SQL's way of writing a quote inside a string.
        m_db->exec(
            QStringLiteral("UPDATE sqlite_master SET sql = replace(replace(sql, "
                           "'''marafon'', ''plan'', ''izbrannoe''))', %1), "
                           "'\"режим вне 0..6\" CHECK (Rezhim BETWEEN 0 AND 6)', "
                           "'\"режим вне 0..%2\" CHECK (Rezhim BETWEEN 0 AND %2)') "
                           "WHERE name IN ('Istoriya', 'Trenirovka')")
                .arg(modes == 4 ? QStringLiteral("'''marafon''))'") : QStringLiteral("'''marafon'', ''plan''))'"))
                .arg(modes - 1));
        m_db->exec(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1));
        // Closed again at once, so that nothing after this can edit the schema by accident.
        m_db->exec(QStringLiteral("PRAGMA writable_schema = OFF"));
        // A row that the narrowest of the three rules takes, as does mode 3 in the next insert,
        // the highest of four.
        m_db->exec(QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                  "VALUES (?, 1, 0, '2026-12-30T10:00:00', 'marafon')"),
                   {user});
        m_db->exec(QStringLiteral("INSERT INTO Trenirovka (User_ID, Rezhim) VALUES (?, 3)"), {user});
        // Runs a statement and tells whether the database refused it. One that is not refused has
        // taken effect, which matters for the dumps below.
        const auto refused = [this](const QString &sql) {
            QSqlQuery q(m_db->db());
            return !q.exec(sql);
        };
        const QString plan = QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                            "VALUES (%1, 2, 0, '2026-12-30T10:00:01', 'plan')")
                                 .arg(user);
        const QString marked = QString(plan).replace(QLatin1String("'plan'"), QLatin1String("'izbrannoe'"));
        // The user fills the first placeholder here; the second is left for the mode given at each
        // use.
        const QString newest = QStringLiteral("UPDATE Trenirovka SET Rezhim = %2 WHERE User_ID = %1").arg(user);
        // Of the three earlier rule sets, the one with four modes alone does not know the plan.
        QCOMPARE(refused(plan), modes == 4);
        QVERIFY(refused(marked));
        // Modes count from 0, so the number of modes is the first value outside the range: with
        // four they are 0 to 3, and 4 is refused.
        QVERIFY(refused(newest.arg(modes)));
        QVERIFY(refused(newest.arg(6)));
        // Taken after the attempts above, because with five or six modes the plan's row went in
        // and belongs to what must be kept.
        const QString before = m_db->dumpAll();

        m_dm = m_db->openDataModule();
        // Widening the rules must carry every row over unchanged.
        QCOMPARE(m_db->dumpAll(), before);
        QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY(!refused(plan));
        QVERIFY(!refused(marked));
        // The same statement that was refused before the opening.
        QVERIFY(!refused(newest.arg(modes)));
        QVERIFY(!refused(newest.arg(6)));
        // The rule was widened, not dropped: modes run from 0 to 6, and 7 is still out.
        QVERIFY(refused(QStringLiteral("UPDATE Trenirovka SET Rezhim = 7")));
        // The marks' table is there, and goes with its learner.
        QVERIFY(!refused(QStringLiteral("INSERT INTO Izbrannoe (User_ID, Vopros_ID) VALUES (%1, 5)").arg(user)));
        // Deleted by SQL and not through the dataset, so it is the database itself that removes
        // the marks along with the user.
        QVERIFY(!refused(QStringLiteral("DELETE FROM Users WHERE ID = %1").arg(user)));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Izbrannoe")).toInt(), 0);
        QVERIFY(refused(QString(plan).replace(QLatin1String("'plan'"), QLatin1String("'plan2'"))));

        m_dm.reset();
        QFile f(m_db->path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        m_dm = m_db->openDataModule();
        // This opening finds the rules already wide and must leave the file byte for byte the
        // same.
        m_dm.reset();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    // What the memory store knows of a learner is what a replay of his whole
    // log says, however the rows came: read at once (a file of the previous
    // version, or the first reading), in steps, by the program's own store
    // (kept up to date as it stores; a failure to keep it costs none of the
    // answers), or with a row another program damaged. So are its answers per day and the order of its mistakes.
    // The fit learns from the latest 2000 answers after a gap, by day and
    // then by log row; only those are kept.
    void theMemoryIsTheWholeLogs_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("previous version's file") << "previous";
        QTest::newRow("read at once") << "once";
        QTest::newRow("read in steps") << "steps";
        QTest::newRow("stored by the program") << "store";
        QTest::newRow("its own store refused") << "refused";
        QTest::newRow("a damaged row") << "damaged";
    }

    void theMemoryIsTheWholeLogs()
    {
        QFETCH(QString, way);
        const bool server = TestDatabase::onTheServer();
        // The other three ways alter the file by means a server does not have, so there just these
        // three run.
        if (server && way != QLatin1String("once") && way != QLatin1String("steps") && way != QLatin1String("store"))
            QSKIP("the file's own upgrade, its rules and its triggers");
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const int user = m_db->addUser(QStringLiteral("Ученик 1"));
        const int other = m_db->addUser(QStringLiteral("Ученик 2"));
        // Without its four tables the memory does not exist yet: the opening makes them and the
        // first reading fills them from the log.
        if (way == QLatin1String("previous"))
            for (const char *table : {"Pamyat", "Pamyat_Uchet", "Pamyat_Proverki", "Pamyat_Dni"})
                m_db->exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        // 5000 answers to 200 questions over 150 days, in the order of their
        // days, the other learner's between.
        std::mt19937 random(7);
        // The day the next batch starts on, counted from the first of June.
        int firstDay = 0;
        // Adds a batch of log rows spread evenly over 75 days. The generator has a fixed seed, so
        // every run gets the same questions and verdicts.
        const auto addLog = [&](int rows) {
            QSqlDatabase db = m_db->db();
            // One transaction for the batch, since a commit per row would make thousands of them.
            db.transaction();
            for (int i = 0; i < rows; ++i) {
                // Row i falls on day i * 75 / rows: of 2500 rows, row 0 is on day 0 and row 2499
                // on day 74. The seconds rise with i, so the rows of a day are in the order of
                // their times.
                const QDateTime when =
                    QDateTime(QDate(2026, 6, 1).addDays(firstDay + i * 75 / rows), QTime(10, 0).addSecs(i % 3600));
                // Every seventh row goes to the other learner, so the log rows of the one tested
                // have gaps in their numbers. About a third of the answers are wrong.
                m_db->exec(
                    QStringLiteral(
                        "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES (?, ?, ?, ?, 'tema')"),
                    {i % 7 ? user : other, int(random() % 200) + 1, int(random() % 3 == 0),
                     when.toString(Qt::ISODate)});
            }
            db.commit();
            // The next batch follows on the day after this one's last, which keeps the days in the
            // order of the log.
            firstDay += 75;
        };
        const bool inSteps =
            way == QLatin1String("steps") || way == QLatin1String("store") || way == QLatin1String("refused");
        // In steps, half of the log is there before the first reading and the other half comes
        // after it; otherwise all of it is there from the start.
        if (inSteps)
            addLog(2500);
        else
            addLog(2500), addLog(2500);
        m_dm = m_db->openDataModule();
        qint64 firstReading = 0; // the last row the first of readings in steps took in
        if (inSteps) {
            // This reading works the memory out and stores it; upTo is the log row it got to.
            firstReading = m_dm->memories->read(user).upTo;
            // Written past the module, as another program would do it: the memory does not know of
            // these rows yet.
            addLog(2500);
        }
        // Compared with the next query, which tells how far the memory has got: when the two
        // agree, the whole log is taken in.
        const QString lastRow = QStringLiteral("SELECT max(ID) FROM Istoriya WHERE User_ID = ?");
        const QString takenIn = QStringLiteral("SELECT Istoriya_ID FROM Pamyat_Uchet WHERE User_ID = ?");
        if (way == QLatin1String("store")) {
            // The store takes in its own two answers and the 2500 rows waiting before them.
            m_dm->StoreAnswers({{5, 0}, {6, 1}}, ExerciseKind::Topic);
            QCOMPARE(m_db->scalar(takenIn, {user}), m_db->scalar(lastRow, {user})); // taken in as they were stored
        }
        if (way == QLatin1String("refused")) {
            // The memory cannot be stored: the answers are, all the same.
            m_db->exec(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE UPDATE ON Pamyat_Uchet BEGIN SELECT RAISE(ABORT, 'no'); END"));
            const QString answers = QStringLiteral("SELECT count(*) FROM Istoriya WHERE User_ID = ?");
            // The newest row before the stores; the memory's mark must not have reached it
            // afterwards.
            const qint64 before = m_db->scalar(lastRow, {user}).toLongLong();
            const int logged = count(answers, {user});
            // Said once, in the error box; the next refusal is not said again.
            ModalScript said;
            // The script has to be waiting before the store is called, because the box blocks
            // until somebody answers it.
            said.custom([](QWidget *m) {
                auto *box = qobject_cast<QMessageBox *>(m);
                QVERIFY(box && box->icon() == QMessageBox::Critical && box->text().contains(QStringLiteral("no")));
                box->button(QMessageBox::Ok)->click();
            });
            m_dm->StoreAnswers({{5, 0}, {6, 1}}, ExerciseKind::Topic);
            QVERIFY2(said.done(), qPrintable(said.report()));
            // Expects nothing and just notes the boxes that appear; the wait below is longer than
            // the time given here.
            ModalScript silent(500);
            m_dm->StoreAnswers({{5, 0}, {6, 1}}, ExerciseKind::Topic);
            QTest::qWait(600);
            QCOMPARE(silent.seen(), QStringList());
            // Two stores of two answers each were logged although the memory was refused both
            // times.
            QCOMPARE(count(answers, {user}), logged + 4);
            // Four log rows but two verdicts, as there is one per question.
            QCOMPARE(
                count(QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = ? AND Vopros_ID IN (5, 6)"), {user}),
                2);
            // The mark stayed behind the rows it had not taken in, so the next reading knows where
            // to go on.
            QVERIFY(m_db->scalar(takenIn, {user}).toLongLong() < before);
            // With the trigger gone the readings below can catch up by themselves.
            m_db->exec(QStringLiteral("DROP TRIGGER refuse"));
        }
        if (way == QLatin1String("damaged")) {
            // Lets in a row that the table's own rules would refuse, then the rules are switched
            // on again.
            m_db->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
            // The month and the day do not exist, so the row has no day to be counted under.
            m_db->exec(QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES (?, 9, 1, "
                                      "'2026-13-45 garbage', 'tema')"),
                       {user});
            m_db->exec(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
        }

        // The whole log, replayed and counted per day.
        QHash<int, memory::Question> known;
        // Right and wrong answers of a day, in this order.
        QMap<QDate, std::pair<int, int>> days;
        // The log row is kept beside each check, to settle the order within a day when they are
        // sorted.
        QList<std::pair<qint64, memory::Check>> checks;
        // Read in steps, the rows after the first reading are taken in by
        // the curve fitted then; at once, all by the defaults.
        memory::Fit curve;
        bool refitted = false;
        // As a reading fits it: the guess and what he knew before counted in.
        const auto fitOf = [&](const QList<memory::Check> &taken, const QHash<int, memory::Question> &met) {
            // How many of the questions met were answered right the first time, one of the three
            // numbers the prior is made from.
            int firstRight = 0;
            for (const memory::Question &m : met)
                firstRight += m.firstRight;
            const double guess = m_dm->memories->bankGuess();
            return memory::fitForgetting(taken, guess, memory::Prior::of(firstRight, int(met.size()), guess).known);
        };
        QSqlQuery q(m_db->db());
        // In the order of the log, since a state depends on the answers that came before it.
        q.prepare(QStringLiteral("SELECT ID, Vopros_ID, Data, Error FROM Istoriya WHERE User_ID = ? ORDER BY ID"));
        q.addBindValue(user);
        QVERIFY(q.exec());
        while (q.next()) {
            QList<memory::Check> c;
            // The first ten characters of an ISO time are its date.
            const QDate day = QDate::fromString(q.value(2).toString().left(10), Qt::ISODate);
            // The damaged row stops here: it is neither counted nor replayed.
            if (!day.isValid())
                continue;
            (q.value(3).toInt() ? days[day].second : days[day].first) += 1;
            // Passes once, at the first row the first reading had not seen. The curve is fitted to
            // the checks so far and used for all the rows after it, just as the store would have
            // done.
            if (inSteps && !refitted && q.value(0).toLongLong() > firstReading) {
                QList<memory::Check> sofar;
                for (const auto &[row, check] : std::as_const(checks))
                    sofar << check;
                curve = fitOf(sofar, known);
                refitted = true;
            }
            // The first answer to a question makes its entry, an empty one.
            memory::Question &question = known[q.value(1).toInt()];
            // Moves the question's state on by one answer, and puts into c what the fit may learn
            // from it.
            question.add({day, q.value(3).toInt() == 0}, &c, curve);
            question.wrong += q.value(3).toInt();
            for (const memory::Check &check : c)
                checks.append({q.value(0).toLongLong(), check});
        }
        // There must be more checks than the fit keeps, or cutting off the older ones would go
        // untested.
        QVERIFY(checks.size() > memory::maxFitAnswers);
        // By day and then by log row, the order in which the latest are chosen.
        std::sort(checks.begin(), checks.end(), [](const auto &a, const auto &b) {
            return std::pair(a.second.day, a.first) < std::pair(b.second.day, b.first);
        });
        QList<memory::Check> latest;
        // The last maxFitAnswers entries of the sorted list, oldest first.
        for (qsizetype i = checks.size() - memory::maxFitAnswers; i < checks.size(); ++i)
            latest << checks[i].second;
        // The checks are the latest ones, but the questions are all he has met.
        const memory::Fit fit = fitOf(latest, known);

        // The last verdicts as the log left them, and the mistakes in the
        // order of the query that read the log for it.
        m_db->exec(QStringLiteral(
            "INSERT INTO Otvety (User_ID, Vopros_ID, Error) SELECT User_ID, Vopros_ID, Error FROM Istoriya i "
            "WHERE ID = (SELECT max(ID) FROM Istoriya j WHERE j.User_ID = i.User_ID AND j.Vopros_ID = i.Vopros_ID) "
            "ON CONFLICT (User_ID, Vopros_ID) DO UPDATE SET Error = excluded.Error"));
        QList<int> mistakes;
        QSqlQuery old(m_db->db());
        // Sorted by the time of the last mistake, questions with equal times by number.
        QVERIFY(old.exec(QStringLiteral("SELECT o.Vopros_ID FROM Otvety o WHERE o.User_ID = %1 AND o.Error = 1 "
                                        "ORDER BY (SELECT max(i.Data) FROM Istoriya i WHERE i.User_ID = o.User_ID "
                                        "AND i.Vopros_ID = o.Vopros_ID AND i.Error = 1), o.Vopros_ID")
                             .arg(user)));
        while (old.next())
            mistakes << old.value(0).toInt();
        // Enough mistakes for their order to mean something.
        QVERIFY(mistakes.size() > 20);

        for (int reading = 1; reading <= 2; ++reading) { // the second from what the first stored
            const MemoryStore::Learner got = m_dm->memories->read(user);
            QCOMPARE(got.questions.size(), known.size());
            for (auto it = known.cbegin(); it != known.cend(); ++it) {
                // A question the store does not have gives a default one here, whose state then
                // fails the comparison.
                const memory::Question &m = got.questions.value(it.key());
                QCOMPARE(m.state.last, it->state.last);
                // QCOMPARE allows doubles a tiny relative difference, so rounding on the way
                // through the database does no harm.
                QCOMPARE(m.state.stability, it->state.stability);
                QCOMPARE(m.state.difficulty, it->state.difficulty);
                QCOMPARE(m.firstDay, it->firstDay);
                QCOMPARE(m.firstRight, it->firstRight);
            }
            QCOMPARE(got.days.size(), days.size());
            for (auto it = days.cbegin(); it != days.cend(); ++it) {
                QCOMPARE(got.days.value(it.key()).right, it->first);
                QCOMPARE(got.days.value(it.key()).wrong, it->second);
            }
            if (way != QLatin1String("damaged")) // the old query took the damaged time for the latest
                QCOMPARE(got.byLastMistake(m_dm->answerLog->wrongInTicked(user)), mistakes);
            QCOMPARE(got.fit.scale, fit.scale);
            QCOMPARE(got.fit.power, fit.power);
            // The end of the log, damaged row included: it is passed over once and not met again
            // at the next reading.
            QCOMPARE(got.upTo, m_db->scalar(lastRow, {user}).toLongLong());
        }
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Pamyat WHERE User_ID = ?"), {user}), int(known.size()));
        // More checks than this were made; the older ones were dropped as newer came.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Pamyat_Proverki WHERE User_ID = ?"), {user}),
                 memory::maxFitAnswers);
        // The other learner has log rows too, but nobody read his memory, so nothing was worked
        // out for him.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Pamyat_Uchet WHERE User_ID = ?"), {other}), 0);

        // The learner's memory goes with him.
        m_dm->qUsers->refresh();
        // The first user is current after the refresh, and he is the learner tested.
        m_dm->qUsers->remove();
        for (const char *table : {"Pamyat", "Pamyat_Uchet", "Pamyat_Proverki", "Pamyat_Dni"})
            QCOMPARE(
                count(QStringLiteral("SELECT count(*) FROM %1 WHERE User_ID = ?").arg(QLatin1String(table)), {user}),
                0);
    }

    // Memories worked out by the earlier model (a file of the previous
    // version): dropped by the upgrade and worked out again from the log, by
    // this model, once; the next opening changes not a byte.
    void memoriesOfAnEarlierModelAreWorkedOutAgain()
    {
        if (TestDatabase::onTheServer())
            QSKIP("the file's own upgrade: the server's schema is the bank tool's");
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const int user = m_db->addUser(QStringLiteral("Ученик 1"));
        QList<memory::Answer> answers;
        // Answers on the 1st, 5th and 9th of November, the middle one wrong. The same three go
        // into the log and into a list for the replay.
        for (int d = 0; d < 3; ++d) {
            const QDate day = QDate(2026, 11, 1).addDays(d * 4);
            answers.append({day, d != 1});
            m_db->exec(QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                      "VALUES (?, 7, ?, ?, 'tema')"),
                       {user, d == 1 ? 1 : 0, QDateTime(day, QTime(10, 0)).toString(Qt::ISODate)});
        }
        m_dm = m_db->openDataModule();
        // Fills the memory's tables, so that there is something to turn into an earlier model's
        // below.
        m_dm->memories->read(user);
        m_dm.reset();
        // As the previous version left it: no model recorded, its own stability.
        m_db->exec(QStringLiteral("ALTER TABLE Pamyat_Uchet DROP COLUMN Model"));
        // Numbers this model would not arrive at, so any that survived would be noticed.
        m_db->exec(QStringLiteral("UPDATE Pamyat SET Stabilnost = 3.173, Slozhnost = 5.28"));
        const QString stability = QStringLiteral("SELECT Stabilnost FROM Pamyat WHERE User_ID = ? AND Vopros_ID = 7");
        m_dm = m_db->openDataModule();
        // Gone as soon as the module is open, before any reading: the upgrade drops them, and the
        // reading below makes them again.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Pamyat WHERE User_ID = ?"), {user}), 0);
        // The expected state is worked out straight from the list, without the database.
        const memory::State expected = memory::replay(answers);
        QCOMPARE(m_dm->memories->read(user).questions.value(7).state.stability, expected.stability);
        // The reading also stored what it worked out.
        QCOMPARE(m_db->scalar(stability, {user}).toDouble(), expected.stability);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Model FROM Pamyat_Uchet WHERE User_ID = ?"), {user}).toInt(), 7);
        m_dm.reset();
        QFile f(m_db->path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        // The model's number is recorded now, so this opening keeps the memories.
        m_dm = m_db->openDataModule();
        QCOMPARE(m_db->scalar(stability, {user}).toDouble(), expected.stability);
        m_dm.reset();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        f.close();
        // Kept by the model before this one, which took a right first answer
        // as recalled: worked out again at the next reading.
        m_db->exec(QStringLiteral("UPDATE Pamyat_Uchet SET Model = 6"));
        // The wrong numbers once more. This time the column is there and holds 6, so the memory
        // has to be told outdated by the number and not by a missing column.
        m_db->exec(QStringLiteral("UPDATE Pamyat SET Stabilnost = 3.173, Slozhnost = 5.28"));
        m_dm = m_db->openDataModule();
        QCOMPARE(m_dm->memories->read(user).questions.value(7).state.stability, expected.stability);
        QCOMPARE(m_db->scalar(stability, {user}).toDouble(), expected.stability);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Model FROM Pamyat_Uchet WHERE User_ID = ?"), {user}).toInt(), 7);
    }

    // A kept state the arithmetic had underflowed to nothing (stability and
    // difficulty 0): the next answer leaves a number within the bounds, and
    // it is stored, not refused.
    void aStateIsAlwaysANumber()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const int user = m_db->addUser(QStringLiteral("Ученик 1"));
        // Logs one answer to question 3 at ten in the morning of the given day.
        const auto answer = [&](const QDate &day, bool wrong) {
            m_db->exec(QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                      "VALUES (?, 3, ?, ?, 'oshibki')"),
                       {user, wrong ? 1 : 0, QDateTime(day, QTime(10, 0)).toString(Qt::ISODate)});
        };
        answer(QDate(2026, 11, 1), true);
        m_dm = m_db->openDataModule();
        // Stores a state for the question, which the next statement then sets to zero.
        m_dm->memories->read(user);
        m_db->exec(QStringLiteral("UPDATE Pamyat SET Stabilnost = 0, Slozhnost = 0 WHERE User_ID = ?"), {user});
        // Taken in by the next reading, which has to start from the zeros.
        answer(QDate(2026, 11, 2), false);
        // A store that was refused would show an error box; none may appear.
        ModalScript silent(500);
        const memory::State s = m_dm->memories->read(user).questions.value(3).state;
        QVERIFY2(s.sound(), qPrintable(QStringLiteral("%1 %2").arg(s.stability).arg(s.difficulty)));
        // What was stored is the same number the reading returned.
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT Stabilnost FROM Pamyat WHERE User_ID = ? AND Vopros_ID = 3"), {user})
                .toDouble(),
            s.stability);
        // The memory reached the end of the log, so the answer was taken in and is not waiting for
        // another try.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Istoriya_ID FROM Pamyat_Uchet WHERE User_ID = ?"), {user}),
                 m_db->scalar(QStringLiteral("SELECT max(ID) FROM Istoriya WHERE User_ID = ?"), {user}));
        QTest::qWait(600);
        QCOMPARE(silent.seen(), QStringList());
    }

    void refusedWritesReachTheCaller_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("31-character name") << "name";
        QTest::newRow("status 25") << "status";
        QTest::newRow("duplicate name") << "duplicate";
    }

    void refusedWritesReachTheCaller()
    {
        QFETCH(QString, what);
        start(2);
        const QString before = m_db->dumpAll();
        try {
            // The status goes through the tickets, the two kinds of bad name through the users.
            if (what == QLatin1String("status")) {
                m_dm->qBilety->append();
                m_dm->qBiletyBilet->setValue(1);
                m_dm->qBiletyStatus->setValue(25);
                m_dm->qBilety->post();
            } else {
                m_dm->qUsers->append();
                m_dm->qUsersName->setValue(what == QLatin1String("name") ? QString(31, QLatin1Char('x'))
                                                                         : QStringLiteral("Ученик 2"));
                m_dm->qUsers->post();
            }
            // Reached when the post threw nothing.
            QFAIL("the database took it");
        } catch (const Error &e) {
            // Only the beginning is compared; what follows is the database's own wording.
            QVERIFY2(e.message().startsWith(QStringLiteral("База данных не принимает эти данные: ")),
                     qPrintable(e.message()));
        }
        // Nothing of the refused row is left in the tables, and the lines below show that the
        // datasets have let go of it too.
        QCOMPARE(m_db->dumpAll(), before);
        QCOMPARE(m_dm->qUsers->recordCount(), 2);
        QCOMPARE(m_dm->qBilety->recordCount(), 0);
        QCOMPARE(m_dm->qUsers->state(), Dataset::State::Browse);
    }

    void newTicketAndAnswerRowsBelongToTheCurrentUser()
    {
        start(2);
        // The second user, so a row that went to the first by default would be noticed.
        m_dm->qUsers->last();
        // The owner is not set by the test; it has to come from the current user.
        m_dm->qOtvety->append();
        m_dm->qOtvetyVopros_ID->setValue(7);
        m_dm->qOtvetyError->setValue(1);
        m_dm->qOtvety->post();
        m_dm->qBilety->append();
        m_dm->qBiletyBilet->setValue(7);
        m_dm->qBiletyStatus->setValue(2);
        m_dm->qBilety->post();
        QCOMPARE(m_db->dump(QStringLiteral("SELECT User_ID, Vopros_ID, Error FROM Otvety")), QStringLiteral("2|7|1"));
        QCOMPARE(m_db->dump(QStringLiteral("SELECT User_ID, Bilet, Status FROM Bilety")), QStringLiteral("2|7|2"));
    }

    void checkTopicsStatementTakesIntegersOnly()
    {
        // The 0 in front keeps the list valid when no topic is given: in (0) matches none of the
        // topics 1 to 4, while empty brackets would not be standard SQL.
        QCOMPARE(TdmMain::checkTopicsSql({3, 7}, 0),
                 QStringLiteral("update TEMY set CHECKED = 0 where USER_ID = :ID and TEMA_ID in (0,3,7)"));
        QCOMPARE(TdmMain::checkTopicsSql({}, 1),
                 QStringLiteral("update TEMY set CHECKED = 1 where USER_ID = :ID and TEMA_ID in (0)"));
        start(2);
        m_dm->qCheckUncheckAllTemy->setSql(TdmMain::checkTopicsSql({2, 4}, 0));
        // The statement's user is the module's to fill in: the current one, which is the first.
        m_dm->qCheckUncheckAllTemy->execute();
        // The second user has topics 2 and 4 as well, and they stay ticked.
        QCOMPARE(m_db->dump(QStringLiteral("SELECT USER_ID, TEMA_ID FROM TEMY WHERE CHECKED = 0")),
                 QStringLiteral("1|2\n1|4"));
    }

    void confirm_data()
    {
        QTest::addColumn<int>("key"); // 0: press No
        QTest::addColumn<bool>("expected");
        QTest::newRow("Enter chooses Yes") << int(Qt::Key_Return) << true;
        QTest::newRow("No") << 0 << false;
    }

    void confirm()
    {
        QFETCH(int, key);
        QFETCH(bool, expected);
        start(1);
        ModalScript script;
        // One branch looks the box over and presses a key, the other checks its text and answers
        // No.
        if (key) {
            script.custom([key](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                QVERIFY(box);
                QCOMPARE(box->windowTitle(), QStringLiteral("Kestrov - Ruvex"));
                QCOMPARE(box->icon(), QMessageBox::Question);
                QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
                QCOMPARE(box->textFormat(), Qt::PlainText); // a user's name is never markup
                // Enter goes to the box as a whole, so it is the default button that answers, and
                // that has to be Yes.
                QTest::keyClick(w, Qt::Key(key));
            });
        } else {
            script.box(QStringLiteral("Вопрос?"), QMessageBox::No);
        }
        // Blocks until the script has answered the box, so the script is prepared above.
        QCOMPARE(m_dm->Confirm(QStringLiteral("Вопрос?")), expected);
        // Makes sure that a box really came up: an answer returned without asking would otherwise
        // pass.
        QVERIFY2(script.done(), qPrintable(script.report()));
    }
};

// Written out instead of QTEST_MAIN because the module's message boxes are to run under the
// program's own application class.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestDmMain test;
    return runTests(&test, argc, argv);
}

#include "tst_dmmain.moc"
