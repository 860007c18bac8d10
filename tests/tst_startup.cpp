// Start-up: a database that cannot be read gives exactly one error box after
// the splash has gone, and nothing is created or written.

#include "app/application.h"
#include "app/startup.h"
#include "data/dmmain.h"
#include "support/fixture.h"
#include "support/handler.h"
#include "support/modal.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

namespace {

bool splashVisible()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("wSplash") && w->isVisible())
            return true;
    return false;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    // Runs the program and expects the one start-up error box.
    void expectOneErrorBox(const QString &dir)
    {
        const QByteArray before = folderState(dir);
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir);
        DatabaseFailed = false;
        bool splashDuringBox = true;
        int extraBoxes = 0;
        ModalScript script;
        script.custom([&](QWidget *w) {
            splashDuringBox = splashVisible();
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            QCOMPARE(box->text(), QString::fromUtf8(startupFailureText));
            QCOMPARE(box->windowTitle(), QStringLiteral("Kestrov: Ruvex"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            box->button(QMessageBox::Ok)->click();
        });
        script.custom([&](QWidget *w) {
            ++extraBoxes;
            w->close();
        });
        auto *app = static_cast<TApplication *>(QCoreApplication::instance());
        const int code = RunProgram(*app);
        QDir::setCurrent(old);
        QCOMPARE(code, 0);
        QVERIFY(!splashDuringBox);
        QCOMPARE(extraBoxes, 0);
        QVERIFY(DatabaseFailed);
        QVERIFY(!splashVisible());
        QCOMPARE(folderState(dir), before);
    }

private slots:
    void init()
    {
        Connection::setBusyTimeout(300);
    }

    void unreadableDatabase_data()
    {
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
        QTest::newRow("name declared as blob") << "DROP TABLE Users; CREATE TABLE Users (ID INTEGER PRIMARY KEY, Name BLOB, "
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
            for (const QString &sql : damage.split(QStringLiteral("; ")))
                db.exec(sql);
        }
        expectOneErrorBox(dir);
        if (damage == QLatin1String("missing") || damage == QLatin1String("elsewhere"))
            QVERIFY(!QFile::exists(QDir(dir).filePath(QStringLiteral("ruvex.mdb"))));
    }

    void lockedLongerThanTheBusyTimeout()
    {
        TestDatabase db(BankOptions{40, 2, 0});
        // Another holder of an exclusive lock: no reader gets in.
        QSqlQuery lock(db.db());
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(lock.exec(QStringLiteral("UPDATE INI SET Value = 'held'")));
        expectOneErrorBox(db.dir());
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }

    void readableDatabaseOpensTheUserList()
    {
        TestDatabase db(BankOptions{40, 2, 0});
        db.addUser(QStringLiteral("Ученик"));
        DatabaseFailed = false;
        bool splashGone = false;
        QString shown;
        ModalScript script;
        script.custom([&](QWidget *w) {
            splashGone = !splashVisible();
            shown = w->objectName();
            // queued: the close question must not open inside this step
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
        });
        script.box(QStringLiteral("Закрыть программу?"), QMessageBox::Yes);
        auto *app = static_cast<TApplication *>(QCoreApplication::instance());
        QCOMPARE(RunProgram(*app), 0);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(!DatabaseFailed);
        QVERIFY(splashGone);
        QCOMPARE(shown, QStringLiteral("dlgLogin"));
        QVERIFY(!dmMain);
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
