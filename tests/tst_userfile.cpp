// Writing a user's ".ruvex" file and reading one back, against a database
// built from the schema: the bytes, the round trip, overwriting, the name
// prompt, and bad files that must leave the database exactly as it was.

#include "app/application.h"
#include "data/errors.h"
#include "data/dmmain.h"
#include "support/fixture.h"
#include "support/handler.h"
#include "support/modal.h"
#include "support/runner.h"
#include "users/userfile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace RuvexFile;

namespace {

// The name stored in the golden file. Tests that add a user of this name first make the import ask
// about overwriting.
const QString knownName = QStringLiteral("Пётр Ёлкин №2");

QString goldenPath()
{
    // The macro must expand to a string literal, because it is joined with the rest of the path at
    // compile time.
    return QStringLiteral(RUVEX_SOURCE_DIR "/tests/data/known-user.ruvex");
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. That is why init()
// checks that the golden file exists before its bytes are compared with anything.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A failed check here marks the test as failed but returns only from this helper; the calling test
// runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Gives the path in the form the program's messages show it: absolute, with the platform's
// separators.
QString nativeAbsolute(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Types a file name into the dialog's name field and accepts, as a person
// would (selectFile() leaves a focused field alone). A dialog that stays
// open is cancelled, so that a test cannot hang on it.
bool choose(QFileDialog *dlg, const QString &file)
{
    // This is the object name of the field in Qt's own dialog. A native dialog has no such child,
    // so the tests depend on DontUseNativeDialog being set.
    auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (edit)
        edit->setText(file);
    // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
    // base class. It is virtual, so QFileDialog's own checks of the name still run.
    static_cast<QDialog *>(dlg)->accept();
    if (dlg->isVisible()) {
        dlg->reject();
        return false;
    }
    // True means that the name was typed into the field and that the dialog closed on it.
    return edit != nullptr;
}

} // namespace

// Each test gets a fresh database from init(), puts its users in directly with SQL, and then opens
// the data module on it. The import or export runs under a ModalScript, which lists the expected
// boxes in order with the answers to give. Results are compared as text: userState() for one user,
// dumpAll() where nothing at all may change. A second user often stands by, to show that the work
// stays within one user's rows.
class TestUserFile : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Declared after the database, so it is also destroyed before it; cleanup() keeps the same
    // order.
    std::unique_ptr<TdmMain> m_dm;

    // The user of the golden file, with results in four tickets.
    int addKnownUser() const
    {
        // addUser() already provides the four topic rows, so the ticks are set by UPDATE and not
        // by INSERT.
        const int id = m_db->addUser(knownName);
        m_db->exec(QStringLiteral("UPDATE Users SET Tema = 3, Temy_Sort = ?, Bilet = 7 WHERE ID = ?"),
                   {QStringLiteral("-2\r\n3\r\n"), id});
        // Unticking topics 2 and 4 is what the file shows as "Temy=X.X.". The sort text's line
        // breaks appear there as commas: "-2,3,".
        m_db->exec(QStringLiteral("UPDATE TEMY SET CHECKED = 0 WHERE USER_ID = ? AND TEMA_ID IN (2, 4)"), {id});
        for (auto [ticket, status] : {std::pair{1, 0}, {7, 1}, {40, 3}})
            m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, ?, ?)"),
                       {id, ticket, status});
        QList<std::pair<int, int>> answers;
        for (int q = 1; q <= 20; ++q)
            answers.append({q, 0});
        // A ticket has 20 questions, so ticket 7 covers (7 - 1) * 20 + 1 = 121 to 140. The one
        // error, 124, is its fourth question and shows in the file as "+++-" followed by 16 more
        // plus signs.
        for (int q = 121; q <= 140; ++q)
            answers.append({q, q == 124 ? 1 : 0});
        // Questions 221 and 230 belong to ticket 12, which has no row in Bilety: answers without a
        // ticket status must survive the file too. Ticket 40 (781 to 800) has a status but only
        // three answers.
        answers << std::pair{221, 1} << std::pair{230, 0} << std::pair{781, 1} << std::pair{782, 1}
                << std::pair{800, 0};
        for (auto [question, error] : answers)
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, ?)"),
                       {id, question, error});
        return id;
    }

    // Another user whose rows must never be touched.
    int addBystander() const
    {
        // The results lie in ticket 2, question 21 being its first, where the known user has none.
        // A row moved or deleted for the wrong user would therefore show.
        const int id = m_db->addUser(QStringLiteral("Ученик"));
        m_db->exec(QStringLiteral("UPDATE TEMY SET CHECKED = 0 WHERE USER_ID = ? AND TEMA_ID = 1"), {id});
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 2, 4)"), {id});
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 21, 1)"), {id});
        return id;
    }

    // The users a test starts with are put in before this call; later changes made through m_db
    // stand for another program at work.
    void open() { m_dm = m_db->openDataModule(); }

    // Export takes the user from the current row of qUsers, so a test with several users must
    // select one first. Returns false when there is no such name.
    bool makeCurrent(const QString &name) { return m_dm->qUsers->locate(QStringLiteral("Name"), name); }

    // Everything the file carries about one user, as text.
    QString userState(const QString &name) const
    {
        // The ID is looked up by name and left out of the result, so two users with the same data
        // compare equal. This lets a copy under a new name be checked against the original.
        const QVariant id = m_db->scalar(QStringLiteral("SELECT ID FROM Users WHERE Name = ?"), {name});
        // A missing user gives a text of its own, so that it cannot be mistaken for a user without
        // results.
        if (!id.isValid())
            return QStringLiteral("no user ") + name;
        const QString where = QString::number(id.toInt());
        // Four parts are joined by "--" lines: the user row, the topic ticks, the ticket statuses
        // and the answers. Sorting by the first column makes the text independent of the order in
        // which rows were stored.
        return QStringList{
            m_db->dump(QStringLiteral("SELECT Tema, Temy_Sort, Bilet FROM Users WHERE ID = ") + where),
            m_db->dump(QStringLiteral("SELECT TEMA_ID, CHECKED FROM TEMY WHERE USER_ID = %1 ORDER BY 1").arg(where)),
            m_db->dump(QStringLiteral("SELECT Bilet, Status FROM Bilety WHERE User_ID = %1 ORDER BY 1").arg(where)),
            m_db->dump(QStringLiteral("SELECT Vopros_ID, Error FROM Otvety WHERE User_ID = %1 ORDER BY 1").arg(where)),
        }
            .join(QStringLiteral("\n--\n"));
    }

    // Built by hand and not read from the database, so it can judge both addKnownUser() and an
    // import of the golden file. It must be kept in step with both.
    QString knownState() const
    {
        QStringList answers;
        for (int q = 1; q <= 20; ++q)
            answers << QStringLiteral("%1|0").arg(q);
        for (int q = 121; q <= 140; ++q)
            answers << QStringLiteral("%1|%2").arg(q).arg(q == 124 ? 1 : 0);
        answers << "221|1"
                << "230|0"
                << "781|1"
                << "782|1"
                << "800|0";
        // Several tests replace the first or second part of this text to describe a variation. If
        // these literals change, their search strings must change too, or the replacement silently
        // does nothing.
        return QStringList{QStringLiteral("3|-2\r\n3\r\n|7"), "1|1\n2|0\n3|1\n4|0", "1|0\n7|1\n40|3",
                           answers.join(QLatin1Char('\n'))}
            .join(QStringLiteral("\n--\n"));
    }

    QString path(const QString &name) const { return QDir(m_db->dir()).filePath(name); }

    QString copyOfGolden() const
    {
        const QString p = path(QStringLiteral("known.ruvex"));
        // QFile::copy() refuses to overwrite, so an earlier copy has to go first. Working on a
        // copy keeps the source tree out of the tests.
        QFile::remove(p);
        QFile::copy(goldenPath(), p);
        return p;
    }

    // Loads a file as the load action does, answering the boxes of the script.
    void load(const QString &file, ModalScript &script)
    {
        // The import runs with the script in scope, since it opens modal boxes that would
        // otherwise wait for a person.
        QVERIFY(runAsHandler([&] { loadUserFile(*m_dm, file); }));
        // Checks that every scripted box did appear; the report names what went differently. A
        // wait cursor left behind would be a failure as well.
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(!QApplication::overrideCursor());
    }

private slots:
    // Runs before each test and each data row, so no row sees what another one stored.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(QFile::exists(goldenPath()), qPrintable(goldenPath()));
        // The dialogs open in the learner's Documents folder, else home: here
        // a home without one, the test's folder.
        qputenv("HOME", QFile::encodeName(m_db->dir()));
    }

    void cleanup()
    {
        // The data module was opened on the database, so it is closed first.
        m_dm.reset();
        m_db.reset();
    }

    void writesTheKnownUserAsTheGoldenBytes()
    {
        addBystander();
        addKnownUser();
        open();
        // The bystander was added first, so without this the current user might not be the one in
        // the golden file.
        QVERIFY(makeCurrent(knownName));
        const QString out = path(QStringLiteral("out.ruvex"));
        writeUserFile(*m_dm, out);
        QCOMPARE(readAll(out), readAll(goldenPath()));

        // Replacing an existing file leaves only the new content.
        writeBytes(out, QByteArray(5000, 'x'));
        writeUserFile(*m_dm, out);
        QCOMPARE(readAll(out), readAll(goldenPath()));
    }

    void readsTheGoldenFileIntoANewUser()
    {
        addBystander();
        open();
        const QString bystander = userState(QStringLiteral("Ученик"));
        ModalScript script;
        // The box is checked in full here, including icon and buttons. Later tests check only its
        // text.
        script.boxExactly(QStringLiteral("Файл данных успешно считан."), QMessageBox::NoIcon, QMessageBox::Ok,
                          QMessageBox::Ok);
        load(copyOfGolden(), script);
        QCOMPARE(userState(knownName), knownState());
        QCOMPARE(userState(QStringLiteral("Ученик")), bystander);
        QCOMPARE(m_dm->qUsersName->asString(), knownName); // the new user is current
        // A new user must have his full set of four topic rows, and the detail dataset must
        // already show them.
        QCOMPARE(m_dm->qTemy->recordCount(), 4);
    }

    void roundTripThroughANewName()
    {
        addKnownUser();
        addBystander();
        open();
        QVERIFY(makeCurrent(knownName));
        const QString file = path(QStringLiteral("round.ruvex"));
        writeUserFile(*m_dm, file);

        ModalScript script;
        // The name exists, so the import first asks whether to overwrite, with No among the
        // buttons. No leads to the prompt for another name, which proposes the old one with "новый
        // " in front.
        script
            .boxExactly(QStringLiteral("Пользователь \"") + knownName +
                            QStringLiteral("\" уже есть. Загрузить данные поверх существующих?"),
                        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            .input(QStringLiteral("Введите имя пользователя:"), QStringLiteral("Копия"),
                   QStringLiteral("новый ") + knownName, QStringLiteral("Загрузка данных"))
            .box(QStringLiteral("Файл данных успешно считан."));
        load(file, script);
        QCOMPARE(userState(QStringLiteral("Копия")), knownState());
        // The original must be untouched: answering No sends all the data to the new name.
        QCOMPARE(userState(knownName), knownState());
        QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Копия"));
    }

    void roundTripOfEveryTicketAndQuestion()
    {
        const int id = m_db->addUser(QStringLiteral("Отличник"));
        m_db->exec(QStringLiteral("UPDATE Users SET Tema = 4, Temy_Sort = '1\r\n-4\r\n2\r\n', Bilet = 40 WHERE ID = ?"),
                   {id});
        m_db->exec(QStringLiteral("UPDATE TEMY SET CHECKED = 0 WHERE USER_ID = ? AND TEMA_ID = 1"), {id});
        // Statuses run through 0 to 20: tickets 1 to 20 get their own number, ticket 21 gets 0,
        // and tickets 22 to 40 get 1 to 19. The sum is 210 + 0 + 190 = 400, which is checked after
        // the import.
        for (int n = 1; n <= 40; ++n)
            m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, ?, ?)"), {id, n, n % 21});
        // Every third question is an error, which makes 800 / 3 = 266 of them, rounded down.
        for (int q = 1; q <= 800; ++q)
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, ?)"),
                       {id, q, q % 3 == 0 ? 1 : 0});
        open();
        const QString file = path(QStringLiteral("full.ruvex"));
        writeUserFile(*m_dm, file);
        // With the user gone the import finds no such name and asks nothing. The counts below
        // cover whole tables, so rows left over from the removed user would show too.
        m_dm->qUsers->remove();
        ModalScript script;
        script.box(QStringLiteral("Файл данных успешно считан."));
        load(file, script);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(), 800);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Bilety")).toInt(), 40);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT sum(Error) FROM Otvety")).toInt(), 266);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT sum(Status) FROM Bilety")).toInt(), 400);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM TEMY WHERE CHECKED = 0")).toInt(), 1);
        // Written again, the loaded user gives the same bytes.
        const QString again = path(QStringLiteral("again.ruvex"));
        writeUserFile(*m_dm, again);
        // Comparing the second export with the first covers every field the file carries, also
        // those without a check of their own above.
        QCOMPARE(readAll(again), readAll(file));
        QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Отличник"));
    }

    void roundTripOfAnEmptyUser()
    {
        // Null Tema and Bilet come back as 1; no results stay no results.
        m_db->addUser(QStringLiteral("Новичок"));
        open();
        const QString file = path(QStringLiteral("empty.ruvex"));
        writeUserFile(*m_dm, file);
        // Null fields are written as a key with nothing after it. A ticket without a row in Bilety
        // has status -1, and each of the 20 dots is a question without an answer.
        QVERIFY(readAll(file).contains(
            "\r\nTema=\r\nTemy_Sort=\r\nTemy=XXXX\r\nBilet=\r\nBilet1=-1,....................\r\n"));
        m_dm->qUsers->remove();
        QVERIFY(m_dm->qUsers->isEmpty());

        ModalScript script;
        script.box(QStringLiteral("Файл данных успешно считан."));
        load(file, script);
        // The sort comes back as an empty text, not as NULL, because its line was there. The last
        // two parts are empty: status -1 and the dots must not create rows.
        QCOMPARE(userState(QStringLiteral("Новичок")), QStringLiteral("1||1\n--\n1|1\n2|1\n3|1\n4|1\n--\n\n--\n"));
        QCOMPARE(m_dm->TopicSort(), QString());
        QCOMPARE(m_dm->CurrentTicket(), 1);
    }

    void optionalLinesAndTopicFlags_data()
    {
        // Each row swaps one block of lines in the golden file and names the user row and topic
        // ticks that result. Tickets and answers stay as in knownState().
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("userRow");
        QTest::addColumn<QString>("topics");
        // Missing lines are no error: Tema and Bilet become 1, the sort stays NULL and all topics
        // stay ticked.
        QTest::newRow("lines missing") << QByteArray("Tema=3\r\nTemy_Sort=-2,3,\r\nTemy=X.X.\r\nBilet=7\r\n")
                                       << QByteArray() << "1|NULL|1"
                                       << "1|1\n2|1\n3|1\n4|1";
        // Neither "3a" nor " 7" counts as an integer, so both become 1. A lone comma becomes one
        // line break. Of the ten topic flags only the first four have a topic, and the extra dots
        // are ignored.
        QTest::newRow("not integers, dots beyond the topics")
            << QByteArray("Tema=3\r\nTemy_Sort=-2,3,\r\nTemy=X.X.\r\nBilet=7\r\n")
            << QByteArray("Tema=3a\r\nTemy_Sort=,\r\nTemy=.X........\r\nBilet= 7\r\n") << "1|\r\n|1"
            << "1|0\n2|1\n3|0\n4|0";
        // Keys match in either case and in any order, and CR, LF and CR LF all end a line. "XX."
        // says nothing about topic 4, so it stays ticked. The sort "4" has no comma, so it gets no
        // line break.
        QTest::newRow("keys in other case and order")
            << QByteArray("Tema=3\r\nTemy_Sort=-2,3,\r\nTemy=X.X.\r\nBilet=7\r\n")
            << QByteArray("bilet=12\rTEMY=XX.\ntema=2\r\nTEMY_SORT=4\r\n") << "2|4|12"
            << "1|1\n2|1\n3|0\n4|1";
    }
    void optionalLinesAndTopicFlags()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, userRow);
        QFETCH(QString, topics);
        open();
        const QString file = path(QStringLiteral("changed.ruvex"));
        QByteArray bytes = readAll(goldenPath());
        // replace() does nothing when the text is not found, so a changed golden file must be
        // noticed here and not end in a confusing mismatch.
        QVERIFY(bytes.contains(from));
        writeBytes(file, bytes.replace(from, to));
        ModalScript script;
        script.box(QStringLiteral("Файл данных успешно считан."));
        load(file, script);
        QString expected = knownState();
        expected.replace(QStringLiteral("3|-2\r\n3\r\n|7"), userRow);
        expected.replace(QStringLiteral("1|1\n2|0\n3|1\n4|0"), topics);
        QCOMPARE(userState(knownName), expected);
    }

    void overwritingFirstRemovesTheOldResults()
    {
        const int id = m_db->addUser(knownName);
        // Temy_Top is not carried by the file, so the 50 must still be there after the import,
        // while the other three fields are replaced.
        m_db->exec(
            QStringLiteral("UPDATE Users SET Tema = 9, Temy_Sort = '1\r\n', Bilet = 33, Temy_Top = 50 WHERE ID = ?"),
            {id});
        m_db->exec(QStringLiteral("UPDATE TEMY SET CHECKED = 0 WHERE USER_ID = ? AND TEMA_ID = 1"), {id});
        // Ticket 2 is not among the file's results and must disappear, while ticket 7 must change
        // from 0 to 1. The answers below work the same way: 50 goes, and 124 turns into an error.
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 2, 5), (?, 7, 0)"), {id, id});
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 50, 1), (?, 124, 0)"),
                   {id, id});
        addBystander();
        open();
        const QString bystander = userState(QStringLiteral("Ученик"));

        ModalScript script;
        script
            .box(QStringLiteral("Пользователь \"") + knownName +
                     QStringLiteral("\" уже есть. Загрузить данные поверх существующих?"),
                 QMessageBox::Yes)
            .box(QStringLiteral("Файл данных успешно считан."));
        load(copyOfGolden(), script);

        // Topic 1 was unticked and the file's "X" leaves it so; the rest is the file's.
        QString expected = knownState();
        expected.replace(QStringLiteral("1|1\n2|0\n3|1\n4|0"), QStringLiteral("1|0\n2|0\n3|1\n4|0"));
        QCOMPARE(userState(knownName), expected);
        // The same ID shows that the user row was updated in place and not deleted and added
        // again.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT ID FROM Users WHERE Name = ?"), {knownName}).toInt(), id);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Temy_Top FROM Users WHERE ID = ?"), {id}).toInt(), 50);
        QCOMPARE(userState(QStringLiteral("Ученик")), bystander);
        QCOMPARE(m_dm->qUsersName->asString(), knownName);
    }

    void noAndAnotherExistingNameAsksAgain()
    {
        addKnownUser();
        addBystander();
        open();
        ModalScript script;
        // Each name entered goes through the same check as the name in the file. The second prompt
        // proposes "новый " plus the name just refused, not the one from the file. Only the final
        // Yes starts the import, into the bystander's row.
        script
            .box(QStringLiteral("Пользователь \"") + knownName +
                     QStringLiteral("\" уже есть. Загрузить данные поверх существующих?"),
                 QMessageBox::No)
            .input(QStringLiteral("Введите имя пользователя:"), QStringLiteral("Ученик"), std::nullopt,
                   QStringLiteral("Загрузка данных"))
            .box(QStringLiteral("Пользователь \"Ученик\" уже есть. Загрузить данные поверх существующих?"),
                 QMessageBox::No)
            // The initial text is cut to the name's 30 characters.
            .input(QStringLiteral("Введите имя пользователя:"), QStringLiteral("Ученик"),
                   QStringLiteral("новый Ученик"), QStringLiteral("Загрузка данных"))
            .box(QStringLiteral("Пользователь \"Ученик\" уже есть. Загрузить данные поверх существующих?"),
                 QMessageBox::Yes)
            .box(QStringLiteral("Файл данных успешно считан."));
        load(copyOfGolden(), script);
        // The bystander's unticked topic 1 stays unticked.
        QCOMPARE(userState(QStringLiteral("Ученик")),
                 knownState().replace(QStringLiteral("1|1\n2|0\n3|1\n4|0"), QStringLiteral("1|0\n2|0\n3|1\n4|0")));
        // Still two users: overwriting an entered name adds none.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Users")).toInt(), 2);
    }

    // While a box asks about the name, another program stores: no lock is held.
    void anotherProgramStoresWhileTheImportAsks()
    {
        addKnownUser();
        const int bystander = addBystander();
        open();
        // Starts out as an error, so the test also fails when the box never appears. A successful
        // insert clears it.
        QString failure = QStringLiteral("the box never opened");
        ModalScript script;
        script
            .custom([&](QWidget *w) {
                QSqlQuery q(m_db->db());
                if (!TestDatabase::onTheServer())
                    q.exec(QStringLiteral("PRAGMA busy_timeout = 300"));
                failure = q.exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (%1, 22, 0)")
                                     .arg(bystander))
                              ? QString()
                              : q.lastError().text();
                // Comes last because the click closes the box and lets the import go on; the
                // insert has to happen while the question is still open.
                qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click();
            })
            .box(QStringLiteral("Файл данных успешно считан."));
        load(copyOfGolden(), script);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The row stored in the meantime must survive the import.
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT Error FROM Otvety WHERE User_ID = ? AND Vopros_ID = 22"), {bystander})
                .toInt(),
            0);
        QCOMPARE(userState(knownName), knownState());
    }

    // While the replace question is open, another program renames the user
    // the list shows and gives the file's name to a new one: the import asks
    // again about the new one and overwrites him, not the renamed row.
    void theNameIsCheckedAgainInsideTheImport_data()
    {
        // Yes was given for a name that no longer belongs to the user shown. If a new user has the
        // name, he gets a question of his own; if the name is free, the import adds the user
        // without asking.
        QTest::addColumn<bool>("nameTakenAgain");
        QTest::newRow("renamed, the name given to a new user") << true;
        QTest::newRow("renamed, the name free") << false;
    }

    void theNameIsCheckedAgainInsideTheImport()
    {
        QFETCH(bool, nameTakenAgain);
        const QString renamed = QStringLiteral("Анна");
        const int shown = m_db->addUser(knownName);
        for (int q = 1; q <= 40; ++q)
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, 0)"), {shown, q});
        open();
        QVERIFY(makeCurrent(knownName));
        const QString before = userState(knownName);
        const QString replace = QStringLiteral("Пользователь \"") + knownName +
                                QStringLiteral("\" уже есть. Загрузить данные поверх существующих?");
        ModalScript script;
        // The rename must come before the new user is added, so that the name is free for him, and
        // both before the click that answers the question.
        script.custom([&](QWidget *w) {
            m_db->exec(QStringLiteral("UPDATE Users SET Name = ? WHERE ID = ?"), {renamed, shown});
            if (nameTakenAgain)
                m_db->addUser(knownName);
            qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click();
        });
        if (nameTakenAgain)
            script.box(replace, QMessageBox::Yes);
        script.box(QStringLiteral("Файл данных успешно считан."));
        load(copyOfGolden(), script);

        // The import must not use the ID it saw before the question, or it would delete the
        // results of the renamed user.
        QCOMPARE(userState(renamed), before); // her 40 answers kept
        QCOMPARE(userState(knownName), knownState());
        // Two users in both cases: the renamed one, and the holder of the file's name, added
        // either by the test or by the import.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Users")).toInt(), 2);
        // The list in memory still had the old name when the question was asked, so finding the
        // new one shows that it was read again.
        QVERIFY(m_dm->qUsers->locate(QStringLiteral("Name"), renamed)); // the list re-read
    }

    void anEnteredNameIsCutTo30()
    {
        addKnownUser();
        open();
        const QString longName = QStringLiteral("Очень-очень длинное имя ученика номер сорок два");
        ModalScript script;
        script
            .box(QStringLiteral("Пользователь \"") + knownName +
                     QStringLiteral("\" уже есть. Загрузить данные поверх существующих?"),
                 QMessageBox::No)
            .input(QStringLiteral("Введите имя пользователя:"), longName, std::nullopt,
                   QStringLiteral("Загрузка данных"))
            .box(QStringLiteral("Файл данных успешно считан."));
        load(copyOfGolden(), script);
        // The 30th character falls inside a word, so the stored name ends in "ученик" without its
        // last letter.
        QCOMPARE(userState(longName.left(30)), knownState());
    }

    void cancellingTheNamePromptChangesNothing()
    {
        addBystander();
        addKnownUser();
        open();
        QVERIFY(makeCurrent(knownName));
        const QString before = m_db->dumpAll();
        ModalScript script;
        script
            .box(QStringLiteral("Пользователь \"") + knownName +
                     QStringLiteral("\" уже есть. Загрузить данные поверх существующих?"),
                 QMessageBox::No)
            .input(QStringLiteral("Введите имя пользователя:"), std::nullopt, std::nullopt,
                   QStringLiteral("Загрузка данных"));
        load(copyOfGolden(), script);
        QCOMPARE(script.seen().size(), 2); // no message after the cancel
        // Runs the event loop for a moment, so that a box opened with a delay would be there for
        // the next check.
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_db->dumpAll(), before);
        QCOMPARE(m_dm->qUsersName->asString(), QStringLiteral("Ученик")); // the first user again
    }

    void badFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Splits the bad files in two. Errors in the topic sort or the ticket lines come to light
        // only after the overwrite question; errors in the name or the format end the import
        // before it.
        QTest::addColumn<bool>("asksFirst"); // the file's user exists: Yes to overwriting
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("errorBox");

        const QByteArray good = readAll(goldenPath());
        const QString readError = QStringLiteral("Ошибка считывания!");
        const QString wrongFormat = QStringLiteral("Неверный формат файла!");
        // Works on a copy, so each row differs from the golden file in just the one place it
        // names.
        auto changed = [&](const QByteArray &from, const QByteArray &to) {
            QByteArray b = good;
            b.replace(from, to);
            return b;
        };
        QTest::newRow("missing Bilet7") << changed("Bilet7=1,+++-++++++++++++++++\r\n", "") << true << readError
                                        << false;
        // There are still 40 ticket lines, but number 40 is missing, so counting the lines would
        // not be enough.
        QTest::newRow("missing Bilet40") << changed("Bilet40=", "Bilet41=") << true << readError << false;
        QTest::newRow("ticket line without comma") << changed("Bilet7=1,", "Bilet7=1") << true << readError << false;
        QTest::newRow("status not an integer") << changed("Bilet7=1,", "Bilet7=x1,") << true << readError << false;
        QTest::newRow("status 25") << changed("Bilet7=1,", "Bilet7=25,") << true << readError << false;
        // Dropping one plus leaves 19 answers and the next row adds one to make 21: a ticket must
        // have exactly 20.
        QTest::newRow("answer field of 19") << changed("Bilet7=1,+++-", "Bilet7=1,++-") << true << readError << false;
        QTest::newRow("answer field of 21") << changed("Bilet7=1,+++-", "Bilet7=1,++++-") << true << readError << false;
        // One character above the limit of 50.
        QTest::newRow("sort text over 50")
            << changed("Temy_Sort=-2,3,", "Temy_Sort=" + QByteArray(51, '1')) << true << readError << false;
        // The literal is split before the 2 because a hex escape takes in all hex digits that
        // follow, so "\xB92" would be read as a single escape. The new name is one character above
        // the limit of 30.
        QTest::newRow("name of 31") << changed("User=\xCF\xB8\xF2\xF0 \xA8\xEB\xEA\xE8\xED \xB9"
                                               "2",
                                               "User=" + QByteArray(31, 'N'))
                                    << false << readError << false;
        QTest::newRow("empty name") << changed("User=\xCF\xB8\xF2\xF0 \xA8\xEB\xEA\xE8\xED \xB9"
                                               "2",
                                               "User=")
                                    << false << readError << false;
        // The length is given because the bytes include a zero, at which a plain C string would
        // end.
        QTest::newRow("random bytes") << QByteArray("\x8f\x03\xff\xfe=\x00\x91z\r\r\n\x98\x01 Version", 21) << false
                                      << wrongFormat << true;
        QTest::newRow("empty file") << QByteArray() << false << wrongFormat << true;
        // The file stays correct at its start, so only its size can be the reason for refusing it.
        QTest::newRow("over 1 MiB") << good + QByteArray(maxFileSize, ' ') << false << wrongFormat << true;
        QTest::newRow("UTF-8 with byte-order mark") << "\xEF\xBB\xBF" + good << false << wrongFormat << true;
        // The format line is compared exactly, unlike the keys, which are accepted in either case.
        QTest::newRow("version in other case")
            << changed("Kestrov Ruvex 1", "KESTROV RUVEX 1") << false << wrongFormat << true;
    }
    void badFilesChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asksFirst);
        QFETCH(QString, message);
        QFETCH(bool, errorBox);

        const int known = addKnownUser();
        // Results in tickets the file also carries, so that a partial import would show.
        m_db->exec(QStringLiteral("UPDATE Bilety SET Status = 9 WHERE User_ID = ? AND Bilet = 7"), {known});
        // The file has answers but no status for ticket 12, and status 1 instead of 9 for ticket
        // 7. A deletion or an overwrite that was not undone would change the dump.
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 12, 2)"), {known});
        addBystander();
        open();
        // The current user is not the one in the file, so the check at the end can tell whether
        // the list was moved.
        QVERIFY(makeCurrent(QStringLiteral("Ученик")));
        const QString before = m_db->dumpAll();

        const QString file = path(QStringLiteral("bad.ruvex"));
        writeBytes(file, bytes);
        ModalScript script;
        if (asksFirst)
            script.box(QStringLiteral("Пользователь \"") + knownName +
                           QStringLiteral("\" уже есть. Загрузить данные поверх существующих?"),
                       QMessageBox::Yes);
        script.boxExactly(message, errorBox ? QMessageBox::Critical : QMessageBox::NoIcon, QMessageBox::Ok,
                          QMessageBox::Ok);
        load(file, script);
        QCOMPARE(m_db->dumpAll(), before);
        // Refused before the transaction: the current user stays; rolled back: the first user.
        QCOMPARE(m_dm->qUsersName->asString(), errorBox ? QStringLiteral("Ученик") : knownName);
        // A refused import must not leave the user list in the middle of an edit or insert.
        QCOMPARE(m_dm->qUsers->state(), Dataset::State::Browse);
        // The bystander has one ticket. The known user has four: 1, 7 and 40 from addKnownUser(),
        // and 12 added above.
        QCOMPARE(m_dm->qBilety->recordCount(), errorBox ? 1 : 4); // the datasets show the database again
    }

    void unreadableFileShowsTheSystemsMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("systemMessage");
        QTest::newRow("missing") << "missing.ruvex"
                                 << "No such file or directory";
        QTest::newRow("directory") << "folder.ruvex"
                                   << "file to open is a directory";
    }
    void unreadableFileShowsTheSystemsMessage()
    {
        QFETCH(QString, name);
        QFETCH(QString, systemMessage);
        addBystander();
        open();
        QVERIFY(QDir(m_db->dir()).mkdir(QStringLiteral("folder.ruvex")));
        const QString before = m_db->dumpAll();
        const QString file = path(name);
        ModalScript script;
        // The message is the full path, a colon, the system's own text and a full stop.
        script.boxExactly(nativeAbsolute(file) + QStringLiteral(": ") + systemMessage + QLatin1Char('.'),
                          QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        load(file, script);
        QCOMPARE(m_db->dumpAll(), before);
    }

    // A pipe would block the read forever; it is refused before opening.
    void aPipeIsRefusedUnread()
    {
        addBystander();
        open();
        const QString fifo = path(QStringLiteral("pipe.ruvex"));
        // The C call takes the path as bytes, so it is converted to the file system's encoding
        // first.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString before = m_db->dumpAll();
        ModalScript script;
        script.boxExactly(QStringLiteral("Неверный формат файла!"), QMessageBox::Critical, QMessageBox::Ok,
                          QMessageBox::Ok);
        load(fifo, script);
        QCOMPARE(m_db->dumpAll(), before);
    }

    // The disk fills during the write (a file size limit stands in for it, in
    // a child process): an error, and the old file byte for byte.
    void aFullDiskKeepsTheOldFile()
    {
        const QString target = path(QStringLiteral("old.ruvex"));
        const QByteArray old = readAll(goldenPath());
        writeBytes(target, old);
        // Carries the child's error message to the parent, which does all the checking.
        int pipeEnds[2];
        QCOMPARE(pipe(pipeEnds), 0);
        // A file size limit holds for the whole process, so it is set in a child and the remaining
        // tests run without it.
        const pid_t child = fork();
        if (child == 0) {
            // Writing past the limit raises this signal, which ends the process by default.
            // Ignored, it makes the write fail with an error code, as a full disk does.
            signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are 512 bytes, well below the 4096 to be written, so the write
            // breaks off partway.
            rlimit limit{512, 512};
            setrlimit(RLIMIT_FSIZE, &limit);
            QByteArray message = "no error";
            try {
                writeWholeFile(target, QByteArray(4096, 'x'));
            } catch (const Error &e) {
                message = e.message().toUtf8();
            }
            (void)!write(pipeEnds[1], message.constData(), size_t(message.size()));
            // Leaves without running destructors or exit handlers, so the child does not clean up
            // the database and files the parent still uses.
            _exit(0);
        }
        ::close(pipeEnds[1]);
        char buffer[512] = {};
        // The parent has closed its copy of the write end, so this returns 0 and does not hang if
        // the child ends without a message. One byte of the buffer is kept back for the final
        // zero.
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer - 1);
        ::close(pipeEnds[0]);
        int status = 0;
        // Collects the child, so that no zombie process stays behind.
        waitpid(child, &status, 0);
        const QString message = QString::fromUtf8(buffer, n > 0 ? int(n) : 0);
        // Only the path is compared, since the text after it comes from the system.
        QVERIFY2(message.startsWith(nativeAbsolute(target) + QStringLiteral(": ")), qPrintable(message));
        QCOMPARE(readAll(target), old);
        // Nothing else is left beside it.
        QCOMPARE(QDir(m_db->dir()).entryList({QStringLiteral("old.ruvex*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("old.ruvex")});
    }

    // The program's own folder is hidden: the dialogs open in Documents.
    void dialogsOpenInDocuments()
    {
        // init() has pointed HOME at the test's folder, so this becomes the learner's Documents
        // folder.
        QVERIFY(QDir(m_db->dir()).mkdir(QStringLiteral("Documents")));
        QFileDialog save, load;
        configureUserFileDialogs(&save, &load);
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        for (QFileDialog *d : {&save, &load})
            QCOMPARE(QFileInfo(d->directory().absolutePath()).canonicalFilePath(),
                     QFileInfo(m_db->dir() + QStringLiteral("/Documents")).canonicalFilePath());
    }

    void saveThroughTheDialog()
    {
        // The slash and the colon cannot stay in a proposed file name; each is replaced by an
        // underscore, giving "a_b_c.ruvex".
        m_db->addUser(QStringLiteral("a/b:c"));
        open();
        QFileDialog save, unused;
        configureUserFileDialogs(&save, &unused);
        const QString target = path(QStringLiteral("chosen.ruvex"));
        // The target exists already. The script has no question about replacing it, so the save
        // must go through without one.
        writeBytes(target, "old content, longer than nothing");

        // What the person sees is noted first; the checks follow once the dialog is closed.
        QString proposed;
        QFileDialog *shown = nullptr;
        bool chosen = false;
        ModalScript script;
        script.custom([&](QWidget *w) {
            shown = qobject_cast<QFileDialog *>(w);
            // If some other window appears it is closed, so that the test fails in the checks
            // below and does not hang.
            if (!shown)
                return w->close(), void();
            if (auto *edit = shown->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                proposed = edit->text();
            chosen = choose(shown, target);
        });
        script.box(QStringLiteral("Данные записаны в файл ") + nativeAbsolute(target));
        QVERIFY(runAsHandler([&] { saveUserFile(*m_dm, &save); }));
        QVERIFY2(script.done(), qPrintable(script.report()));
        // The save must use the dialog it was given, with its settings, and not one of its own.
        QCOMPARE(shown, &save);
        QVERIFY(chosen);
        QCOMPARE(proposed, QStringLiteral("a_b_c.ruvex"));
        QCOMPARE(save.acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(save.testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(save.testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(save.nameFilters(), (QStringList{"Kestrov Ruvex (*.ruvex)", "Все файлы (*.*)"}));
        QCOMPARE(save.defaultSuffix(), QStringLiteral("ruvex"));
        QCOMPARE(readAll(target), formatUserFile(currentUserFileData(*m_dm)));

        // A name typed without extension gets ".ruvex".
        ModalScript typed;
        typed.custom([&](QWidget *w) { choose(static_cast<QFileDialog *>(w), QStringLiteral("plain")); });
        typed.box(QStringLiteral("Данные записаны в файл ") + nativeAbsolute(path(QStringLiteral("plain.ruvex"))));
        QVERIFY(runAsHandler([&] { saveUserFile(*m_dm, &save); }));
        QVERIFY2(typed.done(), qPrintable(typed.report()));
        QVERIFY(QFile::exists(path(QStringLiteral("plain.ruvex"))));
    }

    void saveCancelledWritesNothing()
    {
        m_db->addUser(QStringLiteral("Ученик"));
        open();
        QFileDialog save, unused;
        configureUserFileDialogs(&save, &unused);
        ModalScript script;
        // No box follows in the script: cancelling must end the save without a message.
        script.custom([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        QVERIFY(runAsHandler([&] { saveUserFile(*m_dm, &save); }));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(QDir(m_db->dir()).entryList({QStringLiteral("*.ruvex")}, QDir::Files).isEmpty());
    }

    void aFailedWriteShowsTheSystemsMessage()
    {
        m_db->addUser(QStringLiteral("Ученик"));
        open();
        QFileDialog save, unused;
        configureUserFileDialogs(&save, &unused);
        // The folder has to exist while the dialog is open, or the dialog would not accept the
        // path.
        QVERIFY(QDir(m_db->dir()).mkdir(QStringLiteral("gone")));
        const QString target = path(QStringLiteral("gone/x.ruvex"));
        ModalScript script;
        script.custom([&](QWidget *w) {
            choose(static_cast<QFileDialog *>(w), target);
            // The folder vanishes between the choice and the write.
            QDir(path(QStringLiteral("gone"))).removeRecursively();
        });
        script.boxExactly(nativeAbsolute(target) + QStringLiteral(": No such file or directory."),
                          QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        QVERIFY(runAsHandler([&] { saveUserFile(*m_dm, &save); }));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget()); // and no "written" message
    }

    void openThroughTheDialog()
    {
        addBystander();
        open();
        QFileDialog unused, openDialog;
        configureUserFileDialogs(&unused, &openDialog);
        const QString file = copyOfGolden();

        QFileDialog *shown = nullptr;
        bool chosen = false;
        ModalScript script;
        script.custom([&](QWidget *w) {
            shown = qobject_cast<QFileDialog *>(w);
            if (!shown)
                return w->close(), void();
            chosen = choose(shown, file);
        });
        script.box(QStringLiteral("Файл данных успешно считан."));
        QVERIFY(runAsHandler([&] { openUserFile(*m_dm, &openDialog); }));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(shown, &openDialog);
        QVERIFY(chosen);
        // The settings are read after use, so they also show that openUserFile() left them in
        // place.
        QCOMPARE(openDialog.windowTitle(), QStringLiteral("Загрузить данные пользователя"));
        QCOMPARE(openDialog.acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(openDialog.fileMode(), QFileDialog::ExistingFile);
        QVERIFY(openDialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(openDialog.nameFilters(), (QStringList{"Kestrov Ruvex (*.ruvex)", "Все файлы (*.*)"}));
        QCOMPARE(openDialog.defaultSuffix(), QStringLiteral("ruvex"));
        QCOMPARE(QFileInfo(openDialog.directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(m_db->dir()).canonicalFilePath());
        QCOMPARE(userState(knownName), knownState());

        // Next time the dialog shows the file chosen last; Cancel does nothing.
        const QString before = m_db->dumpAll();
        QString shownAgain;
        ModalScript again;
        again.custom([&](QWidget *w) {
            auto *dlg = static_cast<QFileDialog *>(w);
            // value(0) gives an empty string when nothing is selected, where at(0) would go out of
            // range.
            shownAgain = dlg->selectedFiles().value(0);
            // A cancelled dialog must lead neither to an import nor to a box, which the wait and
            // the dump below check.
            dlg->reject();
        });
        QVERIFY(runAsHandler([&] { openUserFile(*m_dm, &openDialog); }));
        QVERIFY2(again.done(), qPrintable(again.report()));
        QCOMPARE(QFileInfo(shownAgain).fileName(), QStringLiteral("known.ruvex"));
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_db->dumpAll(), before);
    }
};

int main(int argc, char **argv)
{
    // Created before the test object because the dialogs and boxes need an application object. The
    // program's own class is used here, which is why the file has its own main() in place of
    // QTEST_MAIN.
    TApplication app(argc, argv);
    TestUserFile t;
    return runTests(&t, argc, argv);
}

#include "tst_userfile.moc"
