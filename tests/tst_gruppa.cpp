// The group window over a database built from the schema: every learner's
// figures as his own statistics window has them, sorting, Enter on a
// learner, the group's hardest questions, their practice round, and the
// user list's key and button. On the file and on the test server.

#include "app/application.h"
#include "data/dmmain.h"
#include "practice/question.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"
#include "users/gruppa.h"
#include "users/report.h"
#include "users/login.h"
#include "users/progress.h"
#include "users/statistika.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

class TestGruppa : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TdmMain> m_dm;

    void logAnswer(int user, int question, const QDateTime &when, bool wrong)
    {
        m_db->exec(QStringLiteral(
                       "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES (?, ?, ?, ?, 'tema')"),
                   {user, question, wrong ? 1 : 0, when.toString(Qt::ISODate)});
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, ?) "
                                  "ON CONFLICT (User_ID, Vopros_ID) DO UPDATE SET Error = excluded.Error"),
                   {user, question, wrong ? 1 : 0});
    }
    void logExam(int user, const QString &when, bool passed)
    {
        m_db->exec(QStringLiteral("INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                                  "VALUES (?, ?, 20, ?, 900, ?, ?)"),
                   {user, when, passed ? 0 : 3, passed ? 1 : 0,
                    passed ? QStringLiteral("") : QStringLiteral("три ошибки и более")});
    }
    static QString text(QTableView *grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
    static int rowOf(QTableView *grid, const QString &name)
    {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (text(grid, r, TdlgGruppa::colName) == name)
                return r;
        return -1;
    }

private slots:
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Three learners: much done, a little, nothing; each row says what his
    // own statistics window says, the table sorts by any column, and Enter
    // opens the learner's statistics with the current user staying.
    void everyLearnerAtAGlance()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const int anna = m_db->addUser(QStringLiteral("Анна"));
        const int boris = m_db->addUser(QStringLiteral("Борис"));
        m_db->addUser(QStringLiteral("Вера"));
        const int gleb = m_db->addUser(QStringLiteral("Глеб"));
        const QDate today = QDate::currentDate();
        // Глеб's verdicts came without their log (an import), but for two
        // answered here: a memory for those, the rest assumed.
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) SELECT ?, ID, CASE WHEN ID % 20 = 0 "
                                  "THEN 1 ELSE 0 END FROM AB"),
                   {gleb});
        logAnswer(gleb, 100, QDateTime(today.addDays(-4), QTime(8, 0)), false);
        logAnswer(gleb, 141, QDateTime(today.addDays(-4), QTime(8, 1)), false);
        for (int q = 1; q <= 60; ++q)
            for (int d : {20, 9, 2})
                logAnswer(anna, q, QDateTime(today.addDays(-d), QTime(10, 0)), q % 10 == 0 && d == 2);
        for (int q = 1; q <= 5; ++q)
            logAnswer(boris, q, QDateTime(today.addDays(-3), QTime(18, 30)), q == 1);
        logExam(anna, today.addDays(-5).toString(Qt::ISODate) + QStringLiteral("T10:00:00"), false);
        logExam(anna, today.addDays(-1).toString(Qt::ISODate) + QStringLiteral("T11:00:00"), true);
        m_db->exec(QStringLiteral("UPDATE Users SET Data_ekzamena = ? WHERE ID = ?"),
                   {today.addDays(14).toString(Qt::ISODate), anna});
        m_dm = m_db->openDataModule();
        const int current = m_dm->currentUser();

        TdlgGruppa w(m_dm.get(), nullptr);
        w.show();
        QTableView *grid = w.gridUcheniki;
        QCOMPARE(grid->model()->rowCount(), 4);
        const QString date = QStringLiteral("dd.MM.yyyy");
        struct Expected {
            QString name;
            int user;
            QStringList cells; // met, right, exams, passed, last exam, last activity
        };
        const QList<Expected> expected{
            {QStringLiteral("Анна"),
             anna,
             {QStringLiteral("60 из 800"), QStringLiteral("90 %"), QStringLiteral("2"), QStringLiteral("1"),
              today.addDays(-1).toString(date) + QStringLiteral(", сдан"), today.addDays(-2).toString(date)}},
            {QStringLiteral("Борис"),
             boris,
             {QStringLiteral("5 из 800"), QStringLiteral("80 %"), QStringLiteral("0"), QStringLiteral("0"),
              QStringLiteral("—"), today.addDays(-3).toString(date)}},
            {QStringLiteral("Глеб"),
             gleb,
             {QStringLiteral("800 из 800"), QStringLiteral("95 %"), QStringLiteral("0"), QStringLiteral("0"),
              QStringLiteral("—"), today.addDays(-4).toString(date)}},
            {QStringLiteral("Вера"),
             0,
             {QStringLiteral("0 из 800"), QStringLiteral("—"), QStringLiteral("0"), QStringLiteral("0"),
              QStringLiteral("—"), QStringLiteral("—")}},
        };
        const QList<std::pair<int, Progress>> group = groupProgress(*m_dm->learnerStore, today);
        for (const Expected &e : expected) {
            const int row = rowOf(grid, e.name);
            QVERIFY2(row >= 0, qPrintable(e.name));
            const QList<int> columns{TdlgGruppa::colMet,    TdlgGruppa::colRight,    TdlgGruppa::colExams,
                                     TdlgGruppa::colPassed, TdlgGruppa::colLastExam, TdlgGruppa::colLastActive};
            for (int i = 0; i < columns.size(); ++i)
                QCOMPARE(text(grid, row, columns[i]), e.cells[i]);
            if (e.user) { // the same chance as his statistics window, on his exam day
                const Progress own = progressOf(*m_dm->learnerStore, e.user, e.name, today);
                // ... to the last digit, and as many verdicts assumed (Глеб's
                // 798 rounded to 0 % on the grid).
                const auto mine =
                    std::find_if(group.cbegin(), group.cend(), [&](const auto &g) { return g.first == e.user; });
                QVERIFY(mine != group.cend());
                QCOMPARE(mine->second.outlook.noMore.chance, own.outlook.noMore.chance);
                QCOMPARE(mine->second.outlook.byPlan.chance, own.outlook.byPlan.chance);
                QCOMPARE(mine->second.assumed.size(), own.assumed.size());
                QCOMPARE(text(grid, row, TdlgGruppa::colChance),
                         chanceText(own.outlook.byPlan, own.outlook.enoughData));
            }
        }
        // Sorted by the chance, most first: the learner who did most leads.
        grid->sortByColumn(TdlgGruppa::colChance, Qt::DescendingOrder);
        QCOMPARE(text(grid, 0, TdlgGruppa::colName), QStringLiteral("Анна"));
        grid->sortByColumn(TdlgGruppa::colMet, Qt::AscendingOrder);
        QCOMPARE(text(grid, 0, TdlgGruppa::colName), QStringLiteral("Вера"));

        // Enter on Борис: his statistics, and the current user stays.
        grid->setCurrentIndex(grid->model()->index(rowOf(grid, QStringLiteral("Борис")), 0));
        ModalScript script;
        QString shown;
        script.custom([&](QWidget *m) {
            auto *s = qobject_cast<TdlgStatistika *>(m);
            QVERIFY(s);
            shown = s->laUser->text() + u'|' + s->laCoverage->text();
            s->close();
        });
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(shown, QStringLiteral("Пользователь: Борис|Отвечено вопросов: 5 из 800, верно в последний раз: 4"));
        QCOMPARE(m_dm->currentUser(), current);
    }

    // The first reading of a group stores every learner's memory, up to his
    // last log row, some learners to a transaction (more than one of them
    // here); a learner another program deleted meanwhile is passed over.
    // Every learner's memory comes, read in parts at once.
    void theFirstReadingStoresEveryLearner()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const QDateTime when(QDate::currentDate().addDays(-1), QTime(9, 0));
        QList<int> users;
        for (int i = 0; i < 60; ++i) {
            users << m_db->addUser(QStringLiteral("Ученик %1").arg(i + 1));
            logAnswer(users.last(), i + 1, when, i % 3 == 0);
            logAnswer(users.last(), i + 2, when.addSecs(60), false);
        }
        m_dm = m_db->openDataModule();
        for (int reading = 1; reading <= 2; ++reading) { // the second from what the first stored, in parts
            const QList<std::pair<int, Progress>> group = groupProgress(*m_dm->learnerStore, QDate::currentDate());
            QCOMPARE(group.size(), 60);
            for (int i = 0; i < 60; ++i) {
                QCOMPARE(group[i].first, users[i]);
                QCOMPARE(group[i].second.memories.keys().size(), 2);
                QVERIFY(group[i].second.memories.contains(i + 2));
                QCOMPARE(group[i].second.answered, 2);
            }
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Pamyat_Uchet u WHERE Istoriya_ID = "
                                             "(SELECT max(ID) FROM Istoriya i WHERE i.User_ID = u.User_ID)"))
                     .toInt(),
                 60);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Pamyat")).toInt(), 120);

        QList<int> written;
        m_dm->writes->forUsers({users[0], users.last() + 1000, users[1]}, [&](int user) { written << user; });
        QCOMPARE(written, (QList<int>{users[0], users[1]}));
    }

    // The first reading after an upgrade: the window is there at once,
    // empty, its progress counting the learners whose logs are taken in, F5
    // and the practice waiting; it fills in when every log is, each stored.
    // Closed midway, what was taken in stays and the next opening reads
    // only the rest (a few learners are taken in at once, as before).
    void theFirstReadingFillsInTheOpenWindow()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const QDateTime when(QDate::currentDate().addDays(-1), QTime(9, 0));
        const int learners = 150;
        for (int i = 0; i < learners; ++i) {
            const int user = m_db->addUser(QStringLiteral("Ученик %1").arg(i + 1));
            logAnswer(user, i % 800 + 1, when, i % 3 == 0);
            logAnswer(user, (i + 1) % 800 + 1, when.addSecs(60), false);
        }
        m_dm = m_db->openDataModule();
        const QString stored = QStringLiteral("SELECT count(*) FROM Pamyat_Uchet");
        const int before = m_db->scalar(stored).toInt(); // the current user's, when the start read him
        int unread = 0;
        {
            TdlgGruppa w(m_dm.get(), nullptr);
            QCOMPARE(w.gridUcheniki->model()->rowCount(), 0);
            QVERIFY(!w.pbChtenie->isHidden());
            unread = w.pbChtenie->maximum();
            QCOMPARE(unread, learners - before);
            QCOMPARE(w.pbChtenie->value(), 0);
            QVERIFY(!w.buTrenirovka->isEnabled());
            QTest::keyClick(&w, Qt::Key_F5);
            QCOMPARE(w.gridUcheniki->model()->rowCount(), 0);
            w.readSomeLogs();
            QVERIFY(w.pbChtenie->value() > 0);
            QCOMPARE(m_db->scalar(stored).toInt(), before + w.pbChtenie->value());
            if (w.pbChtenie->value() == unread)
                QSKIP("this machine's cores take every learner in at one step");
        }
        const int afterOne = m_db->scalar(stored).toInt();
        QVERIFY(afterOne < learners);
        TdlgGruppa w(m_dm.get(), nullptr);
        QCOMPARE(w.pbChtenie->maximum(), learners - afterOne);
        w.show();
        QTRY_COMPARE(w.gridUcheniki->model()->rowCount(), learners);
        QVERIFY(w.pbChtenie->isHidden());
        QCOMPARE(w.buTrenirovka->isEnabled(), !w.hardQuestions().isEmpty());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Pamyat_Uchet u WHERE Istoriya_ID = "
                                             "(SELECT max(ID) FROM Istoriya i WHERE i.User_ID = u.User_ID)"))
                     .toInt(),
                 learners);
        QCOMPARE(text(w.gridUcheniki, rowOf(w.gridUcheniki, QStringLiteral("Ученик 1")), TdlgGruppa::colMet),
                 QStringLiteral("2 из 800"));
        // Opened again, nothing is left to read: the group at once.
        TdlgGruppa again(m_dm.get(), nullptr);
        QVERIFY(again.pbChtenie->isHidden());
        QCOMPARE(again.gridUcheniki->model()->rowCount(), learners);
    }

    // The window during a first reading, on RUVEX_SCREENSHOT_DIR.
    void screenshotOfTheFirstReading()
    {
        const QString dir = qEnvironmentVariable("RUVEX_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("RUVEX_SCREENSHOT_DIR not set");
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        m_db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                  "INSERT INTO Users (Name) SELECT 'Ученик ' || i FROM n"));
        m_db->exec(
            QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) SELECT u.ID, "
                           "(u.ID * 7 + k.i) % 800 + 1, k.i % 4 = 0, '2026-12-30T10:00:00', 'tema' FROM Users u, "
                           "(WITH RECURSIVE m(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM m WHERE i < 40) "
                           "SELECT i FROM m) k"));
        m_dm = m_db->openDataModule();
        TdlgGruppa w(m_dm.get(), nullptr);
        w.show();
        QTest::qWait(300);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     dir + QStringLiteral("/gruppa-reading.png")});
        QTRY_VERIFY_WITH_TIMEOUT(w.pbChtenie->isHidden(), 120000);
    }

    // The group window and the group's report list the names as a Russian
    // reader sorts them (Ё beside Е, letter case aside, numbers by value),
    // whatever their IDs.
    void namesInRussianOrder()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        for (const char *name : {"Яковлев", "Ёлкина", "Ученик 10", "Елена", "ежов", "Ученик 2", "Аркадий"})
            m_db->addUser(QString::fromUtf8(name));
        m_dm = m_db->openDataModule();
        const QStringList sorted{"Аркадий", "ежов", "Елена", "Ёлкина", "Ученик 2", "Ученик 10", "Яковлев"};
        TdlgGruppa w(m_dm.get(), nullptr);
        w.show();
        QStringList shown;
        for (int row = 0; row < w.gridUcheniki->model()->rowCount(); ++row)
            shown << text(w.gridUcheniki, row, TdlgGruppa::colName);
        QCOMPARE(shown, sorted);
        w.gridUcheniki->sortByColumn(TdlgGruppa::colName, Qt::DescendingOrder);
        QCOMPARE(text(w.gridUcheniki, 0, TdlgGruppa::colName), sorted.last());
        const QString report = groupReportHtml(*m_dm, QDate::currentDate());
        QList<qsizetype> at;
        for (const QString &name : sorted)
            at << report.indexOf(QStringLiteral("<td>%1</td>").arg(name));
        QVERIFY2(!at.contains(-1) && std::is_sorted(at.cbegin(), at.cend()), qPrintable(report));
    }

    // A long name far down the list (beyond the rows the columns are first
    // measured by) is shown on one line, whole.
    void aLongNameFarDownIsShownWhole()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        for (int i = 1; i <= 80; ++i)
            m_db->addUser(QStringLiteral("Ученик %1").arg(i));
        const QString name = QStringLiteral("Щербакова Константинопольская"); // the last by name
        m_db->addUser(name);
        m_dm = m_db->openDataModule();
        TdlgGruppa w(m_dm.get(), nullptr);
        w.show();
        QTableView *grid = w.gridUcheniki;
        const QModelIndex cell = grid->model()->index(rowOf(grid, name), TdlgGruppa::colName);
        QVERIFY(cell.isValid());
        // The cell as drawn, less the style's margin on either side, holds the name on one line.
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        const int room = grid->visualRect(cell).width() - 2 * margin,
                  needed = grid->fontMetrics().horizontalAdvance(name);
        QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 < %2").arg(room).arg(needed)));
    }

    // On a screen of 1024 by 768 every column of the learners is seen at
    // once, with the longest name a learner may have and an exam failed.
    void everyColumnOnASmallScreen()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const int user = m_db->addUser(QStringLiteral("Александра Константинопольская")); // 30 letters
        logAnswer(user, 1, QDateTime(QDate(2026, 12, 22), QTime(10, 0)), false);
        logExam(user, QStringLiteral("2026-12-30T10:00:00"), false);
        m_dm = m_db->openDataModule();
        TdlgGruppa w(m_dm.get(), nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.frameGeometry().width() <= 1024 && w.frameGeometry().height() <= 768);
        QHeaderView *header = w.gridUcheniki->horizontalHeader();
        int wide = 0;
        for (int c = 0; c < header->count(); ++c)
            wide += header->sectionSize(c);
        QVERIFY2(wide <= w.gridUcheniki->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(wide).arg(w.gridUcheniki->viewport()->width())));
        QCOMPARE(w.gridUcheniki->horizontalScrollBar()->maximum(), 0);
    }

    // The hardest questions: the highest share wrong among those answered 10
    // times or more, with their ticket and position; Enter shows one with its
    // right answer; the button practises them for the current learner, as a
    // topic round in the log.
    void theGroupsHardestQuestions()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const int anna = m_db->addUser(QStringLiteral("Анна"));
        const int boris = m_db->addUser(QStringLiteral("Борис"));
        const QDateTime when(QDate::currentDate().addDays(-1), QTime(9, 0));
        // question → answers (the two learners taking turns), wrong among them
        const QList<std::tuple<int, int, int>> log{{25, 10, 9}, {47, 12, 6}, {3, 9, 9}, {600, 20, 2}, {8, 10, 0}};
        for (const auto &[question, answers, wrong] : log)
            for (int i = 0; i < answers; ++i)
                logAnswer(i % 2 ? anna : boris, question, when.addSecs(i), i < wrong);
        m_db->exec(QStringLiteral("UPDATE AB SET variant1 = 'Да', variant2 = 'Нет', Otvet = 2, Comment = 'Так велят "
                                  "правила.' WHERE ID = 47"));
        m_dm = m_db->openDataModule();

        TdlgGruppa w(m_dm.get(), nullptr);
        w.show();
        QTableView *grid = w.gridTrudnye;
        QCOMPARE(w.laTrudnye->text().remove(u'&'), QStringLiteral("Самые трудные вопросы"));
        // 3 has only 9 answers: not among them.
        QCOMPARE(w.hardQuestions(), (QList<int>{25, 47, 600, 8}));
        const QStringList first{QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("90 %"), QStringLiteral("10")};
        for (int c = 0; c < TdlgGruppa::HardColumns; ++c)
            QCOMPARE(text(grid, 0, c), first[c]); // question 25: ticket 2, position 5

        grid->setCurrentIndex(grid->model()->index(1, 0));
        ModalScript card;
        card.box(QStringLiteral("Билет 3, вопрос 7\n\n%1\n\nПравильный ответ: 2. Нет\n\nТак велят правила.")
                     .arg(m_dm->QuestionCard(47).question));
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY2(card.done(), qPrintable(card.report()));

        // Whose answers they will be is said first; No starts nothing.
        const QString whose = QStringLiteral("Ответы запишутся ученику \"Анна\". Решать эти вопросы?");
        ModalScript notNow;
        notNow.box(whose, QMessageBox::No);
        QTest::mouseClick(w.buTrenirovka, Qt::LeftButton);
        QVERIFY2(notNow.done(), qPrintable(notNow.report()));
        QVERIFY(!w.findChild<TdlgMain *>());

        ModalScript round;
        int count = 0;
        round.box(whose, QMessageBox::Yes);
        round.custom([&](QWidget *m) {
            auto *q = qobject_cast<TdlgMain *>(m);
            QVERIFY(q);
            count = q->Exercise.Count;
            q->reject();
        });
        QTest::mouseClick(w.buTrenirovka, Qt::LeftButton);
        QVERIFY2(round.done(), qPrintable(round.report()));
        QCOMPARE(count, 4);
    }

    // Learners another computer added meanwhile: F5 reads the group again;
    // the user list, read at a start before any learner was there, opens
    // the group all the same.
    void learnersAddedElsewhereAreSeen()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        m_dm = m_db->openDataModule();
        TdlgLogin login(m_dm.get());
        login.show();
        login.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        const int anna = m_db->addUser(QStringLiteral("Анна"));
        logAnswer(anna, 5, QDateTime(QDate::currentDate().addDays(-1), QTime(9, 0)), false);
        ModalScript script;
        script.custom([&](QWidget *m) {
            auto *w = qobject_cast<TdlgGruppa *>(m);
            QVERIFY(w);
            QCOMPARE(w->gridUcheniki->model()->rowCount(), 1);
            m_db->addUser(QStringLiteral("Вера"));
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w->gridUcheniki, Qt::Key_F5);
            QCOMPARE(w->gridUcheniki->model()->rowCount(), 2);
            QCOMPARE(text(w->gridUcheniki, 1, TdlgGruppa::colName), QStringLiteral("Вера"));
            QCOMPARE(text(w->gridUcheniki, 0, TdlgGruppa::colMet), QStringLiteral("1 из 800"));
            m->close();
        });
        QTest::keyClick(login.gridUsers, Qt::Key_G, Qt::ControlModifier);
        QVERIFY2(script.done(), qPrintable(script.report()));
    }

    // The user list: Ctrl+G and the tool-bar button beside the statistics one.
    void theUserListOpensIt()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        m_db->addUser(QStringLiteral("Анна"));
        m_dm = m_db->openDataModule();
        TdlgLogin login(m_dm.get());
        login.show();
        login.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        QCOMPARE(login.aGruppa->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
        QCOMPARE(login.ToolButton10->toolTip(), QStringLiteral("Группа (Ctrl+G)"));
        QVERIFY(!login.ToolButton10->icon().isNull());
        const QList<QAction *> tools = login.ToolBar1->actions();
        QCOMPARE(tools.indexOf(login.aGruppa), tools.indexOf(login.aStatistika) + 1); // beside the statistics button
        ModalScript script;
        bool opened = false;
        script.custom([&](QWidget *m) {
            opened = qobject_cast<TdlgGruppa *>(m) != nullptr;
            m->close();
        });
        QTest::keyClick(login.gridUsers, Qt::Key_G, Qt::ControlModifier);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(opened);
    }
};

int main(int argc, char **argv)
{
    offscreenSize(1024, 768); // the window's layout is wider than 800
    TApplication app(argc, argv);
    TestGruppa test;
    return runTests(&test, argc, argv);
}

#include "tst_gruppa.moc"
