// Start-up: a database that cannot be read gives exactly one error box after
// the splash has gone, and nothing is created or written.

#include "app/application.h"
#include "app/startup.h"
#include "data/settings.h"
#include "data/errors.h"
#include "data/dmmain.h"
#include "support/fixture.h"
#include "support/handler.h"
#include "support/modal.h"
#include "support/runner.h"
#include "tools/bank.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A folder's files and their bytes, for "nothing changed".
QString treeState(const QString &dir)
{
    // Each entry becomes its relative path, an equals sign and a hash of its bytes, so two calls
    // give equal strings when names and contents agree. Folders take part too: a new empty folder
    // adds its own name, which lets a test notice a folder made and left behind.
    QStringList parts;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Only plain files are read: a pipe would block.
        const QFileInfo info(path);
        QFile f(path);
        // The link test has to come first, because isFile follows a link to its target. A link is
        // recorded by where it points, so a dangling one still gets an entry, and replacing it
        // with a real file changes the result. A file that cannot be opened is recorded like a
        // folder.
        const QByteArray bytes = info.isSymLink() ? "<link " + info.symLinkTarget().toUtf8()
                                 : info.isFile() && f.open(QIODevice::ReadOnly) ? f.readAll()
                                                                                : QByteArray("<not a file>");
        parts << QDir(dir).relativeFilePath(path) + u'=' + QString::number(qHash(bytes));
    }
    // The iterator promises no order, so without sorting two equal trees could give different
    // strings.
    parts.sort();
    return parts.join(u' ');
}

// An installation in a temporary folder: banks of the given categories
// under share/, the per-user folder under home/, and what the category
// dialog answers.
struct Installed {
    // The temporary folder and all that a start makes in it go when this struct does. The
    // askCategory callback keeps a pointer to the struct to count its calls in asked, so an
    // Installed must stay where it was built and not be copied or moved.
    QTemporaryDir root;
    Installation where;
    int asked = 0;

    // An answer of nullopt plays a cancelled dialog. The per-user and settings folders are only
    // named here, not made, so a test sees whether the start makes them; just home and elsewhere
    // exist beside share.
    Installed(const QStringList &categories, std::optional<QString> answer = std::nullopt)
    {
        where.shareDir = root.filePath(QStringLiteral("share/ruvex"));
        where.perUserDir = root.filePath(QStringLiteral("home/.local/share/ruvex"));
        where.settingsDir = root.filePath(QStringLiteral("home/.config/ruvex"));
        for (const QString &c : categories) {
            QDir().mkpath(where.shareDir + u'/' + c);
            QFile f(where.shareDir + u'/' + c + QStringLiteral("/ruvex.mdb"));
            f.open(QIODevice::WriteOnly);
            // The bank is plain text naming its category, such as "bank A_B", and not a database.
            // That is enough for tests of choosing and copying, and it shows which category a copy
            // came from.
            f.write(("bank " + c).toUtf8());
        }
        QDir().mkpath(root.filePath(QStringLiteral("home")));
        QDir().mkpath(root.filePath(QStringLiteral("elsewhere")));
        where.askCategory = [this, answer](const QStringList &, const QString &) {
            ++asked;
            return answer;
        };
    }
    // A missing or unreadable file gives an empty string, the same as an empty file, so callers
    // compare with text they expect to be there.
    QString read(const QString &relative) const
    {
        QFile f(where.perUserDir + u'/' + relative);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Runs ChooseWorkingFolder from a folder without a bank; the current folder is restored.
WorkingFolder chooseFrom(const QString &dir, const Installation &where, QString *error = nullptr)
{
    // The current folder belongs to the whole process, and ChooseWorkingFolder looks at it. Both
    // kinds of exception are caught below so that the old folder comes back after a failed choice
    // too; the folder returned is then a default one, and the reason is in error.
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    WorkingFolder folder;
    try {
        folder = ChooseWorkingFolder(where);
    } catch (const Error &e) {
        if (error)
            *error = e.message();
    } catch (const Abort &) {
        // A cancelled category dialog arrives as Abort, which is turned into the fixed word
        // "abort" so that a test can tell it from a message meant for the learner.
        if (error)
            *error = QStringLiteral("abort");
    }
    QDir::setCurrent(old);
    return folder;
}

// The first value of a statement on a database file.
QString valueIn(const QString &file, const QString &sql)
{
    QString value;
    {
        // The inner block ends the life of the query and the database handle before removeDatabase
        // is called; Qt warns that the connection is still in use if either outlives it. A failed
        // statement returns its error text in place of the value, so the comparison in the test
        // prints the cause.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("value"));
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            value = q.value(0).toString();
        else
            value = q.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("value"));
    return value;
}

// The data table carries these as int, and perUserFolderFaults casts them back for its switch. A
// new fault needs a row in the table and a case that prepares it.
enum Fault {
    FileInTheWay,
    NoWriteAccess,
    NoBankInstalled,
    DiskFull,
    IniIsAPipe,
    IniTooLarge,
    IniIsALink,
    DanglingLink
};

// The splash is looked up by object name among the top-level widgets, so one that still exists but
// is hidden counts as gone. Renaming wSplash would make this return false and quietly weaken the
// tests that expect no splash.
bool splashVisible()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("wSplash") && w->isVisible())
            return true;
    return false;
}

} // namespace

// The tests run in one process and share its current folder, its environment, the Connection
// settings and DatabaseFailed. A test that changes one of these has to put it back or set it
// afresh, or the next test starts from a state it did not ask for.
class TestStartup : public QObject {
    Q_OBJECT

    // Runs the program and expects the one start-up error box.
    void expectOneErrorBox(const QString &dir)
    {
        // The state is taken before the start and compared as the last check, so a start that
        // creates or changes something in the folder fails here even when its error box is right.
        const QByteArray before = folderState(dir);
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir);
        DatabaseFailed = false;
        // It starts as true and is set from the real state when the box appears. If no box comes
        // at all it stays true and the check below fails, so a silent start cannot pass.
        bool splashDuringBox = true;
        int extraBoxes = 0;
        ModalScript script;
        script.custom([&](QWidget *w) {
            splashDuringBox = splashVisible();
            auto *box = qobject_cast<QMessageBox *>(w);
            // The check macros return from this lambda only, not from the test function. The
            // failure is still recorded against the running test, while the code after RunProgram
            // goes on.
            QVERIFY(box);
            QCOMPARE(box->text(), QString::fromUtf8(startupFailureText));
            QCOMPARE(box->windowTitle(), QStringLiteral("Kestrov: Ruvex"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            box->button(QMessageBox::Ok)->click();
        });
        // This step is expected not to run. Should a second dialog open, it is counted and closed,
        // so the start ends and the count of extra boxes reports the failure instead of the test
        // waiting on an open dialog.
        script.custom([&](QWidget *w) {
            ++extraBoxes;
            w->close();
        });
        auto *app = static_cast<TApplication *>(QCoreApplication::instance());
        const int code = RunProgram(*app);
        // The old folder is restored before the checks, since a failing check returns at once and
        // would leave later tests in this folder.
        QDir::setCurrent(old);
        // A start that fails on its database still returns 0. The failure shows in the box and in
        // DatabaseFailed, not in the exit code.
        QCOMPARE(code, 0);
        QVERIFY(!splashDuringBox);
        QCOMPARE(extraBoxes, 0);
        QVERIFY(DatabaseFailed);
        QVERIFY(!splashVisible());
        QCOMPARE(folderState(dir), before);
    }

private slots:
    // The per-user folder: one per category, asked once when several are
    // installed, filled with a copy of the installed bank on its first start.
    void perUserFolder_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("before"); // the category chosen on an earlier start
        QTest::addColumn<QString>("answer"); // the dialog's; empty for Cancel
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("folder"); // relative to the per-user folder; "-" for none
        QTest::newRow("one category: not asked") << QStringList{"A_B"} << ""
                                                 << "" << 0 << "A_B";
        QTest::newRow("two: asked once") << QStringList{"A_B", "C_D"} << ""
                                         << "C_D" << 1 << "C_D";
        QTest::newRow("two, chosen before: not asked") << QStringList{"A_B", "C_D"} << "C_D"
                                                       << "" << 0 << "C_D";
        // X_Y is remembered but is not among the installed A_B and C_D, so the remembered choice
        // does not count: the dialog is asked once, and its answer A_B decides the folder.
        QTest::newRow("chosen before, no longer installed") << QStringList{"A_B", "C_D"} << "X_Y"
                                                            << "A_B" << 1 << "A_B";
        QTest::newRow("two, cancelled: nothing made") << QStringList{"A_B", "C_D"} << ""
                                                      << "" << 1 << "-";
        // ruvex.ini beside the copies, where it was kept before the settings folder.
        QTest::newRow("two, chosen before in the old place: not asked") << QStringList{"A_B", "C_D"} << "old:C_D"
                                                                        << "" << 0 << "C_D";
    }
    void perUserFolder()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, before);
        QFETCH(QString, answer);
        QFETCH(int, asked);
        QFETCH(QString, folder);
        // An empty answer in the table becomes nullopt, which is Cancel. Rows that expect no
        // question leave it empty as well, so a question asked by mistake ends in "abort" besides
        // raising the count.
        Installed i(installed, answer.isEmpty() ? std::nullopt : std::optional<QString>(answer));
        // The prefix picks the place of the earlier choice: "old:C_D" loses its first four
        // characters and C_D is written under Kategoriya in the per-user folder, with nothing in
        // the settings folder. A value without the prefix goes through setChosenCategory.
        if (before.startsWith(QLatin1String("old:")))
            settings::setValue(QStringLiteral("Kategoriya"), before.mid(4), i.where.perUserDir);
        else if (!before.isEmpty())
            i.where.setChosenCategory(before);
        const QString home = i.root.filePath(QStringLiteral("home"));
        // Taken after the earlier choice has been stored, so that only what the start itself does
        // can make a difference. The cancelled row compares with it.
        const QString untouched = treeState(home);
        QString error;
        const WorkingFolder chosen = chooseFrom(i.root.filePath(QStringLiteral("elsewhere")), i.where, &error);
        QCOMPARE(i.asked, asked);
        if (folder == QLatin1String("-")) {
            QCOMPARE(error, QStringLiteral("abort"));
            QCOMPARE(treeState(home), untouched);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(chosen.categories, installed);
        QCOMPARE(chosen.dir, i.where.perUserDir + u'/' + folder);
        QCOMPARE(chosen.category, folder);
        QCOMPARE(i.read(folder + QStringLiteral("/ruvex.mdb")), QStringLiteral("bank ") + folder);
        QCOMPARE(i.where.chosenCategory(), folder);
        // Remembered in the settings folder, whatever the old place says.
        QCOMPARE(settings::value(QStringLiteral("Kategoriya"), i.where.settingsDir), folder);
        // The next start works there again, its copy kept as it is.
        QFile mark(chosen.dir + QStringLiteral("/ruvex.mdb"));
        // Text is added to the copy and the program started again. A second start that copied the
        // installed bank over it would lose the addition. The count must not grow either: in the
        // row "two: asked once" it is still 1 after both starts, because the first answer was
        // remembered.
        QVERIFY(mark.open(QIODevice::Append));
        mark.write(" and a learner's work");
        mark.close();
        const WorkingFolder again = chooseFrom(i.root.filePath(QStringLiteral("elsewhere")), i.where);
        QCOMPARE(again.dir, chosen.dir);
        QCOMPARE(i.asked, asked);
        QCOMPARE(i.read(folder + QStringLiteral("/ruvex.mdb")),
                 QStringLiteral("bank %1 and a learner's work").arg(folder));
    }

    // Where the program was started beside a bank, it works there; the
    // first per-user copy, made before categories had folders, stays A_B's.
    void theCurrentFolderAndTheFirstLayout()
    {
        // The dialog would answer C_D here, while the test expects other folders in both halves,
        // so a question asked by mistake would show in the folder chosen as well as in the count.
        Installed i({"A_B", "C_D"}, QStringLiteral("C_D"));
        const QString here = i.root.filePath(QStringLiteral("elsewhere"));
        QFile local(here + QStringLiteral("/ruvex.mdb"));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.close();
        // An empty dir in the result means the program stays in the current folder. The bank there
        // has no bytes at all, so at this stage its presence is what decides.
        QCOMPARE(chooseFrom(here, i.where).dir, QString());
        QCOMPARE(i.asked, 0);
        // The local bank has to go, or the second half would stop at it again and never reach the
        // per-user folder.
        QVERIFY(local.remove());

        QDir().mkpath(i.where.perUserDir);
        QFile first(i.where.perUserDir + QStringLiteral("/ruvex.mdb"));
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write("the first copy");
        first.close();
        // With A_B chosen and ruvex.mdb lying directly in the per-user folder, the result must be
        // that folder itself and not an A_B folder below it, and the first copy keeps its text.
        i.where.setChosenCategory(QStringLiteral("A_B"));
        QCOMPARE(chooseFrom(here, i.where).dir, i.where.perUserDir);
        QCOMPARE(i.read(QStringLiteral("ruvex.mdb")), QStringLiteral("the first copy"));
    }

    void serverInPlaceOfTheFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");     // ruvex.server's bytes; "-" for none
        QTest::addColumn<QString>("settings"); // ruvex.server's in the settings folder; "-" for none
        QTest::addColumn<QString>("server");   // or the error's start
        QTest::newRow("none: the file") << QStringList{"ruvex"} << "-"
                                        << "-"
                                        << "";
        QTest::newRow("--server") << QStringList{"ruvex", "--server", "host=db dbname=ruvex"} << "-"
                                  << "-"
                                  << "host=db dbname=ruvex";
        QTest::newRow("--server=") << QStringList{"ruvex", "--server=postgresql://db/ruvex"} << "-"
                                   << "-"
                                   << "postgresql://db/ruvex";
        // The spaces around the line and the whole second line must go: "  host=/run/pg
        // dbname=ruvex \nmore" gives "host=/run/pg dbname=ruvex".
        QTest::newRow("ruvex.server, its first line") << QStringList{"ruvex"} << "  host=/run/pg dbname=ruvex \nmore"
                                                      << "-"
                                                      << "host=/run/pg dbname=ruvex";
        QTest::newRow("the command line first") << QStringList{"ruvex", "--server", "host=a"} << "host=b"
                                                << "-"
                                                << "host=a";
        QTest::newRow("an empty ruvex.server") << QStringList{"ruvex"} << "\n"
                                               << "-"
                                               << "В файле ruvex.server нет строки";
        QTest::newRow("a pipe as ruvex.server") << QStringList{"ruvex"} << "<pipe>"
                                                << "-"
                                                << "Файл ruvex.server не является обычным файлом.";
        QTest::newRow("a folder as ruvex.server") << QStringList{"ruvex"} << "<folder>"
                                                  << "-"
                                                  << "Файл ruvex.server не является обычным файлом.";
        QTest::newRow("a huge ruvex.server") << QStringList{"ruvex"} << "<huge>"
                                             << "-"
                                             << "Файл ruvex.server слишком велик: больше 4 КиБ.";
        // Absent from the current folder, it is read from the learner's settings folder.
        QTest::newRow("in the settings folder") << QStringList{"ruvex"} << "-"
                                                << "host=s dbname=ruvex"
                                                << "host=s dbname=ruvex";
        QTest::newRow("the current folder's first") << QStringList{"ruvex"} << "host=here"
                                                    << "host=s"
                                                    << "host=here";
    }
    void serverInPlaceOfTheFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, settings);
        QFETCH(QString, server);
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        // ruvex.server is looked for in the current folder, and the files below are made by
        // relative name, so the change of folder has to come before them.
        QDir::setCurrent(dir.path());
        const QByteArray configWas = qgetenv("XDG_CONFIG_HOME");
        // The settings folder is moved into the temporary one, so that a ruvex.server in the real
        // settings of whoever runs the tests cannot change the results.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        if (settings != QLatin1String("-")) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("config/ruvex"))));
            QFile f(dir.filePath(QStringLiteral("config/ruvex/ruvex.server")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settings.toUtf8());
        }
        if (file == QLatin1String("<pipe>")) {
            // Opening a pipe for reading waits until somebody writes to it, and nobody does here.
            // Code that opened the file before asking what kind it is would hang rather than
            // report the error.
            QCOMPARE(mkfifo("ruvex.server", 0600), 0);
        } else if (file == QLatin1String("<folder>")) {
            QVERIFY(QDir().mkdir(QStringLiteral("ruvex.server")));
        } else if (file != QLatin1String("-")) {
            QFile f(QStringLiteral("ruvex.server"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The huge file has 8 + 1048576 bytes, far over the 4 KiB limit, yet begins with a
            // usable connection string. That leaves its size as the reason to refuse it.
            f.write(file == QLatin1String("<huge>") ? "host=db " + QByteArray(1 << 20, ' ') : file.toUtf8());
        }
        QString got;
        // The server and the error message land in the same variable, as the last column of the
        // table holds one or the other.
        try {
            got = ChooseServer(arguments);
        } catch (const Error &e) {
            got = e.message();
        }
        QDir::setCurrent(old);
        qputenv("XDG_CONFIG_HOME", configWas);
        // Every string starts with the empty string, so the row that expects no server needs its
        // own check for emptiness; startsWith would pass whatever came back.
        if (server.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got));
        else
            QVERIFY2(got.startsWith(server), qPrintable(got));
    }

    // A server that cannot be reached: the one start-up box, with the reason in Russian.
    void unreachableServerGivesOneBox()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("ruvex.server")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A host that begins with a slash is a folder of Unix sockets to the PostgreSQL client
        // library. This folder does not exist, so the connection fails without any name lookup or
        // network and does not depend on the machine.
        f.write(QStringLiteral("host=%1 dbname=ruvex user=ruvex\n")
                    .arg(dir.filePath(QStringLiteral("no-server")))
                    .toUtf8());
        f.close();
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QString text;
        int boxes = 0;
        ModalScript script;
        script.custom([&](QWidget *w) {
            ++boxes;
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            } else {
                w->close();
            }
        });
        auto *app = static_cast<TApplication *>(QCoreApplication::instance());
        QCOMPARE(RunProgram(*app), 0);
        QDir::setCurrent(old);
        // The server came from ruvex.server during RunProgram and would stay set for the process.
        // It is cleared so that the later tests work on their database files again.
        Connection::setServer(QString());
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(boxes, 1);
        QVERIFY2(text.startsWith(QStringLiteral("Не удаётся подключиться к серверу базы данных.\n")), qPrintable(text));
        QVERIFY(!splashVisible());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("ruvex.mdb"))));
    }

    // A newer installed bank of the same category reaches the learner's copy
    // at start, by the update's rules, and its box says every kind of change
    // and the answers reset; anything else leaves the copy as it is.
    void aNewerInstalledBankReachesTheCopy_data()
    {
        QTest::addColumn<QString>("installed"); // its release
        QTest::addColumn<QString>("category");  // its category
        QTest::addColumn<bool>("locked");       // another program holds the copy's lock
        QTest::addColumn<int>("reworded");      // the questions it rewords
        QTest::addColumn<int>("allowed");       // -1: not asked; else the learner's answer to the reset question
        QTest::addColumn<QString>("said");      // the box's text, or the About line's release
        QTest::newRow("newer") << "v2026.Q2"
                               << "A_B" << false << 1 << -1
                               << "Банк вопросов обновлён до выпуска v2026.Q2: изменено вопросов: 1, пояснений: 1, "
                                  "рисунков: 0; тем добавлено: 0, убрано: 0; удалено ответов учеников: 1.";
        // This row and the next pin the limit from both sides: 200 questions to reset go through
        // without a question to the learner, 201 bring it up. Only question 5 has an answer among
        // those reworded, so the count of deleted answers stays at 1 whatever the number of
        // questions.
        QTest::newRow("newer, 200 questions reset unasked")
            << "v2026.Q2"
            << "A_B" << false << 200 << -1
            << "Банк вопросов обновлён до выпуска v2026.Q2: изменено вопросов: 200, пояснений: 1, "
               "рисунков: 0; тем добавлено: 0, убрано: 0; удалено ответов учеников: 1.";
        QTest::newRow("newer, 201 reset: asked, yes")
            << "v2026.Q2"
            << "A_B" << false << 201 << 1
            << "Банк вопросов обновлён до выпуска v2026.Q2: изменено вопросов: 201, пояснений: 1, "
               "рисунков: 0; тем добавлено: 0, убрано: 0; удалено ответов учеников: 1.";
        // The learner refuses, so the copy must stay byte for byte as it was, and the installed
        // release is merely reported for the About line.
        QTest::newRow("newer, 600 reset: asked, no") << "v2026.Q2"
                                                     << "A_B" << false << 600 << 0 << "about v2026.Q2";
        QTest::newRow("the same") << "v2026.Q1.0"
                                  << "A_B" << false << 1 << -1 << "";
        QTest::newRow("older") << "v2025.Q4"
                               << "A_B" << false << 1 << -1 << "about v2025.Q4";
        // The copy is at v2026.Q1.0. A release named by a day is not taken as an update to it,
        // although its year is later; it is only reported.
        QTest::newRow("named by a day") << "2027-01-01"
                                        << "A_B" << false << 1 << -1 << "about 2027-01-01";
        QTest::newRow("another category") << "v2026.Q2"
                                          << "C_D" << false << 1 << -1 << "about v2026.Q2";
        QTest::newRow("the copy locked") << "v2026.Q2"
                                         << "A_B" << true << 1 << -1
                                         << "Банк вопросов не обновлён до установленного выпуска: ";
    }
    void aNewerInstalledBankReachesTheCopy()
    {
        QFETCH(QString, installed);
        QFETCH(QString, category);
        QFETCH(bool, locked);
        QFETCH(int, reworded);
        QFETCH(int, allowed);
        QFETCH(QString, said);
        Installed i({"A_B"});
        QList<std::pair<int, QString>> asked;
        // The call is recorded with its number of questions and the release, then answered. For
        // rows with -1 the answer is no, so an unexpected question shows both in the list and in a
        // copy left without its update.
        i.where.allowReset = [&](int questions, const QString &release) {
            asked << std::pair{questions, release};
            return allowed == 1;
        };
        const QString shared = i.where.shareDir + QStringLiteral("/A_B/ruvex.mdb");
        const QString copy = i.where.perUserDir + QStringLiteral("/A_B/ruvex.mdb");
        // The text file that Installed wrote is replaced by a real database. The copy is taken
        // before either side is edited, so the two banks differ just by the statements run below.
        QVERIFY(QFile::remove(shared));
        bank::createDemoBank(shared, false);
        QDir().mkpath(QFileInfo(copy).path());
        QVERIFY(QFile::copy(shared, copy));
        const auto run = [](const QString &file, const QString &name, const QStringList &statements) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(file);
                QVERIFY(db.open());
                for (const QString &sql : statements)
                    QVERIFY2(QSqlQuery(db).exec(sql), qPrintable(sql));
            }
            QSqlDatabase::removeDatabase(name);
        };
        // The learner has two answers: one to question 5, which the installed bank rewords, and
        // one to question 6, which it leaves alone. An update has to delete the first and keep the
        // second.
        run(copy, QStringLiteral("copy"),
            {QStringLiteral("UPDATE Bank SET Reliz = 'v2026.Q1.0'"),
             QStringLiteral("INSERT INTO Users (ID, Name) VALUES (1, 'Вера')"),
             QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (1, 5, 1), (1, 6, 0)")});
        // Question 5 is reworded in each row and the others come from the end of the 800. For 201
        // the condition is ID > 600, which takes 601 to 800, so 200 and question 5 make 201. For 1
        // it is ID > 800, which matches nothing. Even for 600 the range starts at 202, clear of
        // question 6. Question 7 gets a new explanation, the 1 in the box's text.
        run(shared, QStringLiteral("shared"),
            {QStringLiteral("UPDATE Bank SET Reliz = '%1', Kategoriya = '%2'").arg(installed, category),
             QStringLiteral("UPDATE AB SET vopros = 'Вопрос, сказанный иначе?' WHERE ID = 5"),
             QStringLiteral("UPDATE AB SET Comment = coalesce(Comment, '') || ' Иначе.' WHERE ID = 7"),
             // the rest among the last questions, away from the answered 6
             QStringLiteral("UPDATE AB SET vopros = vopros || ' (иначе)' WHERE ID > %1").arg(800 - (reworded - 1))});
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(copy);
        QVERIFY(holder.open());
        // BEGIN IMMEDIATE reserves writing for this connection while others may still read. The
        // start can therefore compare the releases but cannot write its update, and has to say so.
        // The busy timeout set in init keeps its wait short.
        if (locked)
            QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
        QString error;
        const WorkingFolder chosen = chooseFrom(i.root.filePath(QStringLiteral("elsewhere")), i.where, &error);
        if (locked)
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
        // The variable is itself a handle on the connection, so it is emptied before
        // removeDatabase, for the same reason as the inner block in valueIn.
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(chosen.dir, QFileInfo(copy).path());
        // Asked with no lock held: the question's answer is the only way past.
        using Asked = QList<std::pair<int, QString>>;
        // A row with -1 expects no question; the others expect exactly one, such as 201 with
        // v2026.Q2. A second question or a wrong count of questions fails the comparison.
        const Asked wanted = allowed < 0 ? Asked() : Asked{{reworded, installed}};
        QCOMPARE(asked, wanted);

        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        f.close();
        if (said.startsWith(QStringLiteral("Банк вопросов обновлён"))) {
            QCOMPARE(chosen.updated, said);
            QCOMPARE(chosen.updateFailure, QString());
            QCOMPARE(valueIn(copy, QStringLiteral("SELECT vopros FROM AB WHERE ID = 5")),
                     QStringLiteral("Вопрос, сказанный иначе?"));
            // The reworded question's answer goes; the other stays.
            QCOMPARE(valueIn(copy, QStringLiteral("SELECT group_concat(Vopros_ID) FROM Otvety")), QStringLiteral("6"));
            QCOMPARE(valueIn(copy, QStringLiteral("SELECT Reliz FROM Bank")), installed);
            return;
        }
        // The rows that reach this point expect no update, and the whole file is compared, so even
        // a write that left the visible data equal would be noticed.
        QCOMPARE(after, before);
        QCOMPARE(chosen.updated, QString());
        if (locked) {
            QVERIFY2(chosen.updateFailure.startsWith(said), qPrintable(chosen.updateFailure));
            return;
        }
        QCOMPARE(chosen.updateFailure, QString());
        // The first six characters, "about ", are dropped: "about v2025.Q4" expects v2025.Q4. The
        // row with the same release expects an empty string, as there is no other release to
        // mention.
        QCOMPARE(chosen.installedRelease, said.isEmpty() ? QString() : said.mid(6));
    }

    void perUserFolderFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file where the folder goes") << int(FileInTheWay) << "Не удаётся создать папку ";
        QTest::newRow("no write access") << int(NoWriteAccess) << "Не удаётся ";
        QTest::newRow("no bank installed") << int(NoBankInstalled) << "Банк вопросов не установлен: в папке ";
        QTest::newRow("the disk full during the copy") << int(DiskFull) << "Не удаётся скопировать банк вопросов в ";
        // %1: the per-user folder (ruvex.ini's old place), %2 the settings folder.
        QTest::newRow("a pipe as ruvex.ini") << int(IniIsAPipe) << "Файл %1/ruvex.ini не является обычным файлом.";
        QTest::newRow("a huge ruvex.ini") << int(IniTooLarge) << "Файл %1/ruvex.ini слишком велик: больше 4 КиБ.";
        QTest::newRow("a link as ruvex.ini")
            << int(IniIsALink) << "На месте файла %2/ruvex.ini символическая ссылка: через ссылку программа не пишет.";
        QTest::newRow("a dangling link where the copy goes")
            << int(DanglingLink)
            << "Не удаётся скопировать банк вопросов в %1/A_B/ruvex.mdb: на месте файла символическая ссылка";
    }
    void perUserFolderFaults()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        Installed i(fault == NoBankInstalled ? QStringList() : QStringList{"A_B"});
        const QString home = i.root.filePath(QStringLiteral("home"));
        // With no categories Installed makes no share folder. Making it here turns that case into
        // a folder that exists but holds no bank; for the other faults it is there already.
        QDir().mkpath(i.where.shareDir);
        switch (Fault(fault)) {
        case FileInTheWay: {
            QDir().mkpath(home + QStringLiteral("/.local/share"));
            QFile f(i.where.perUserDir);
            QVERIFY(f.open(QIODevice::WriteOnly));
            break;
        }
        case NoWriteAccess:
            if (::geteuid() == 0)
                QSKIP("root writes where access is denied");
            // Home can still be read and entered but nothing can be made in it, so the start fails
            // on its first attempt to create something there. Write access is given back further
            // down.
            QVERIFY(QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            break;
        case NoBankInstalled:
            break;
        case IniIsAPipe:
            QDir().mkpath(i.where.perUserDir);
            QCOMPARE(mkfifo(QFile::encodeName(i.where.perUserDir + QStringLiteral("/ruvex.ini")).constData(), 0600), 0);
            break;
        case IniTooLarge: {
            QDir().mkpath(i.where.perUserDir);
            QFile f(i.where.perUserDir + QStringLiteral("/ruvex.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file opens with a valid choice of the installed A_B and is then padded by 300
            // KiB. Code that read it without regard to size would succeed, so the error can only
            // come from the limit.
            f.write("[General]\nKategoriya=A_B\n" + QByteArray(300 * 1024, '#'));
            break;
        }
        case IniIsALink: {
            // Another category remembered there: the start would write the chosen one.
            QFile other(i.root.filePath(QStringLiteral("elsewhere/other.ini")));
            QVERIFY(other.open(QIODevice::WriteOnly));
            // C_D is not installed, so the remembered choice does not hold and the start has to
            // store A_B in its place. That write would go through the link, which is what must be
            // refused.
            other.write("[General]\nKategoriya=C_D\n");
            other.close();
            QDir().mkpath(i.where.settingsDir);
            QVERIFY(QFile::link(other.fileName(), i.where.settingsDir + QStringLiteral("/ruvex.ini")));
            break;
        }
        case DanglingLink:
            QDir().mkpath(i.where.perUserDir + QStringLiteral("/A_B"));
            // The link's target does not exist. A copy that followed the link would create
            // target.mdb outside the per-user folder, and the last check of this test looks for
            // that file.
            QVERIFY(QFile::link(i.root.filePath(QStringLiteral("elsewhere/target.mdb")),
                                i.where.perUserDir + QStringLiteral("/A_B/ruvex.mdb")));
            break;
        case DiskFull: {
            // A bank larger than the files this process may write.
            QFile big(i.where.shareDir + QStringLiteral("/A_B/ruvex.mdb"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            // 256 KiB against the 64 KiB that the child process below may write to a file: the
            // copy starts, then fails part of the way.
            big.write(QByteArray(256 * 1024, 'b'));
            break;
        }
        }
        const QString untouched = treeState(home);
        QString error;
        if (fault == DiskFull) {
            int ends[2];
            QCOMPARE(pipe(ends), 0);
            // The limit on file size is set in a child process, since a lowered hard limit cannot
            // be raised again without privileges and would stay on for the remaining tests. The
            // child's error text comes back through the pipe.
            const pid_t child = fork();
            if (child == 0) {
                // Passing the limit raises SIGXFSZ, which ends the process by default. Once it is
                // ignored, the write fails with an error instead, as on a full disk, and the
                // program's own handling is what gets tested.
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{64 * 1024, 64 * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
                QString e;
                chooseFrom(i.root.filePath(QStringLiteral("elsewhere")), i.where, &e);
                const QByteArray bytes = e.toUtf8();
                (void)!write(ends[1], bytes.constData(), size_t(bytes.size()));
                // The child must end here. If it went on it would run the rest of the test a
                // second time and, on return, remove the temporary folder the parent is still
                // using. _exit also skips the exit handlers inherited from the parent.
                _exit(0);
            }
            ::close(ends[1]);
            QByteArray got;
            char buffer[1024];
            // The loop ends when no writing end of the pipe is open any more, which is why the
            // parent closed its own first. Reading comes before waitpid, so the child cannot get
            // stuck on a full pipe while the parent waits for it.
            for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
                got.append(buffer, n);
            ::close(ends[0]);
            int status = 0;
            waitpid(child, &status, 0);
            error = QString::fromUtf8(got);
        } else {
            chooseFrom(i.root.filePath(QStringLiteral("elsewhere")), i.where, &error);
        }
        // Done for each fault and before the checks, which may return early: without write access
        // to home the temporary folder could not be cleared away.
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The places are filled by replace rather than arg, as many of the messages have neither
        // %1 nor %2 and replace leaves those as they are.
        message.replace(QStringLiteral("%1"), QDir::toNativeSeparators(i.where.perUserDir))
            .replace(QStringLiteral("%2"), QDir::toNativeSeparators(i.where.settingsDir));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // A failed start must leave home as the fault left it: no half-written copy, no new folder
        // and no remembered choice.
        QCOMPARE(treeState(home), untouched);
        QVERIFY(!QFileInfo::exists(i.root.filePath(QStringLiteral("elsewhere/target.mdb"))));
    }

    // Qt Test calls this before each test function and again for each row of data, so a test that
    // holds a lock can rely on the short timeout whatever ran before it.
    void init() { Connection::setBusyTimeout(300); }

    void unreadableDatabase_data()
    {
        // The value is either a word that unreadableDatabase knows or SQL to run on a good
        // database. Several statements are parted by a semicolon and a space, so that pair must
        // not occur inside a statement.
        QTest::addColumn<QString>("damage");
        QTest::newRow("no file") << "missing";
        QTest::newRow("text file") << "text";
        QTest::newRow("zero bytes") << "empty";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("no ANSWERS") << "DROP VIEW ANSWERS";
        QTest::newRow("no Bilety table") << "DROP TABLE Bilety";
        QTest::newRow("no AB table") << "DROP TABLE AB";
        QTest::newRow("no INI table") << "DROP TABLE INI";
        QTest::newRow("column missing") << "ALTER TABLE Bilety DROP COLUMN Status";
        QTest::newRow("name declared as blob")
            << "DROP TABLE Users; CREATE TABLE Users (ID INTEGER PRIMARY KEY, Name BLOB, "
               "Tema INTEGER, Temy_Sort TEXT, Bilet INTEGER, Temy_Top INTEGER, Temy_Left "
               "INTEGER, Bilety_Top INTEGER, Bilety_Left INTEGER, Vopros_Top INTEGER, "
               "Vopros_Left INTEGER)";
        QTest::newRow("another directory") << "elsewhere";
    }

    void unreadableDatabase()
    {
        QFETCH(QString, damage);
        TestDatabase db(BankOptions{40, 2, 0});
        QTemporaryDir elsewhere;
        QString dir = db.dir();
        if (damage == QLatin1String("missing")) {
            QFile::remove(db.path());
        } else if (damage == QLatin1String("elsewhere")) {
            dir = elsewhere.path();
        } else if (damage == QLatin1String("text") || damage == QLatin1String("empty") ||
                   damage == QLatin1String("random")) {
            QFile f(db.path());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (damage == QLatin1String("text"))
                f.write("This is not a database.\r\n");
            else if (damage == QLatin1String("random"))
                for (int i = 0; i < 4096; ++i)
                    f.putChar(char(QRandomGenerator::global()->bounded(256)));
        } else {
            // The row with the blob column splits into two statements, DROP TABLE Users and the
            // CREATE TABLE that follows it. The file stays a valid database in these rows; just
            // its schema is wrong.
            for (const QString &sql : damage.split(QStringLiteral("; ")))
                db.exec(sql);
        }
        expectOneErrorBox(dir);
        // SQLite creates a missing file when it opens one for writing, so a start that simply
        // opened the name would leave a new ruvex.mdb behind.
        if (damage == QLatin1String("missing") || damage == QLatin1String("elsewhere"))
            QVERIFY(!QFile::exists(QDir(dir).filePath(QStringLiteral("ruvex.mdb"))));
    }

    void lockedLongerThanTheBusyTimeout()
    {
        TestDatabase db(BankOptions{40, 2, 0});
        // Another holder of an exclusive lock: no reader gets in.
        QSqlQuery lock(db.db());
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // The lock is held through the whole start and dropped afterwards. The rollback also takes
        // back this change, so the database ends as it began.
        QVERIFY(lock.exec(QStringLiteral("UPDATE INI SET Value = 'held'")));
        expectOneErrorBox(db.dir());
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }

    void readableDatabaseOpensTheUserList()
    {
        TestDatabase db(BankOptions{40, 2, 0});
        db.addUser(QStringLiteral("Ученик"));
        DatabaseFailed = false;
        // It starts as false, so the test fails if no window opens at all, in the same way as
        // splashDuringBox in expectOneErrorBox.
        bool splashGone = false;
        QString shown;
        ModalScript script;
        script.custom([&](QWidget *w) {
            splashGone = !splashVisible();
            shown = w->objectName();
            // queued: the close question must not open inside this step
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
        });
        // Closing the login window brings up this question, and answering yes lets RunProgram
        // return. The script being done shows that both steps took place.
        script.box(QStringLiteral("Закрыть программу?"), QMessageBox::Yes);
        auto *app = static_cast<TApplication *>(QCoreApplication::instance());
        QCOMPARE(RunProgram(*app), 0);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(!DatabaseFailed);
        QVERIFY(splashGone);
        QCOMPARE(shown, QStringLiteral("dlgLogin"));
        // The data module must be gone by the time RunProgram returns, so that nothing of it lives
        // on into the next test.
        QVERIFY(!dmMain);
    }

    // The program's --help and --version answer with no display at all: the
    // usage in Russian with every option, the version.
    void answersWithNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("expected");
        const QStringList usage{"Использование:", "Ruvex: тренажёр теоретического экзамена по ПДД.",
                                "-h, --help",     "--help-all",
                                "-v, --version",  "--server <CONNINFO>",
                                "без пароля."};
        QTest::newRow("--help") << "--help" << usage;
        QTest::newRow("-h") << "-h" << usage;
        QTest::newRow("--version") << "--version" << QStringList{"ruvex " RUVEX_VERSION "\n"};
        QTest::newRow("-v") << "-v" << QStringList{"ruvex " RUVEX_VERSION "\n"};
    }
    void answersWithNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, expected);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables a program that built its graphical application first would find
        // no display and abort before printing anything. So the options have to be answered ahead
        // of that.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        program.setProcessEnvironment(env);
        // The built program is run as a separate process, because this one already has an
        // application object with a platform behind it.
        program.start(QStringLiteral(RUVEX_PROGRAM), {option});
        QVERIFY(program.waitForFinished(30000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The expected texts are looked for one by one anywhere in the output, so the layout and
        // order of the usage may change but none of these pieces may go missing.
        for (const QString &text : expected)
            QVERIFY2(out.contains(text), qPrintable(out));
    }
};

int main(int argc, char **argv)
{
    // The application object has to be a TApplication: the tests take QCoreApplication::instance()
    // and cast it to that type without a check before handing it to RunProgram.
    TApplication app(argc, argv);
    TestStartup test;
    return runTests(&test, argc, argv);
}

#include "tst_startup.moc"
