// The program started on the bank built from the real data set: the user
// list, the ticket window, the first question of ticket 1 with its text, and
// a question with its picture.

#include "app/application.h"
#include "app/startup.h"
#include "data/dmmain.h"
#include "practice/bilety.h"
#include "data/picture.h"
#include "practice/question.h"
#include "support/modal.h"
#include "support/runner.h"
#include "tools/bank.h"
#include "users/login.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The environment variable wins over the path compiled in under the same name. An empty value
// counts as unset, so it cannot point the test at an empty folder.
QString realBank()
{
    const QByteArray env = qgetenv("RUVEX_REAL_BANK");
    return env.isEmpty() ? QStringLiteral(RUVEX_REAL_BANK) : QString::fromLocal8Bit(env);
}

// Finds a question by its title, so the order of the entries in the ticket's array plays no part.
// A file that does not open, text that does not parse and a title that is not there all give an
// empty object, which callers must check.
QJsonObject ticketQuestion(int ticket, int position)
{
    QFile f(realBank() + QStringLiteral("/questions/A_B/tickets/Билет %1.json").arg(ticket));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array())
        if (v[QStringLiteral("title")].toString() == QStringLiteral("Вопрос %1").arg(position))
            return v.toObject();
    return {};
}

// A question's picture as the file holds it, read on a connection of the test's own.
QByteArray pictureIn(const QString &file, int question)
{
    const QString c = QStringLiteral("e2e-picture");
    QByteArray bytes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c);
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.prepare(QStringLiteral("SELECT kartinka FROM AB WHERE ID = ?"))) {
            q.addBindValue(question);
            if (q.exec() && q.next())
                bytes = q.value(0).toByteArray();
        }
    }
    // The inner block has ended, so the query and the database handle are gone. Qt needs that
    // before a connection is removed: otherwise it warns that the connection is still in use.
    // Removing it also frees the name for the next call.
    QSqlDatabase::removeDatabase(c);
    return bytes;
}

// Posts f to the event loop, so it runs after the current window handler has returned. By then the
// handler's locals are gone, so f must capture what it needs by value.
template <typename F> void later(F f)
{
    QMetaObject::invokeMethod(qApp, f, Qt::QueuedConnection);
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Stays empty until initTestCase changes the current directory, which tells cleanupTestCase
    // whether there is anything to restore.
    QString m_old;

private slots:
    void initTestCase()
    {
        // The file of ticket 1 stands for the whole data set. A skip here, in initTestCase, skips
        // the test functions as well.
        if (!QFile::exists(realBank() + QStringLiteral("/questions/A_B/tickets/Билет 1.json")))
            QSKIP("the real data set is not here (../shared/data/pdd-ab); set RUVEX_REAL_BANK to its folder");
        const bank::ImportSummary summary =
            bank::importBank(realBank(), m_dir.filePath(QStringLiteral("ruvex.mdb")), QStringLiteral("A_B"), false);
        QCOMPARE(summary.questions, 800);
        m_old = QDir::currentPath();
        // The temporary folder that holds ruvex.mdb is the current directory for the rest of the
        // run.
        QDir::setCurrent(m_dir.path());
        const QString c = QStringLiteral("e2e-setup");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c);
            db.setDatabaseName(m_dir.filePath(QStringLiteral("ruvex.mdb")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO Users (Name) VALUES ('Ученик')")));
            // Writes one checked row for each entry of TEMY_NAMES. The literal 1 is a user ID, so
            // this relies on the user inserted just above having received ID 1.
            QVERIFY(
                q.exec(QStringLiteral("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) SELECT 1, ID, 1 FROM TEMY_NAMES")));
        }
        QSqlDatabase::removeDatabase(c);
    }

    void cleanupTestCase()
    {
        if (!m_old.isEmpty())
            QDir::setCurrent(m_old);
    }

    // The windows are scripted first, in the order they should open, and RunProgram then plays the
    // whole session. A failed QCOMPARE or QVERIFY inside a handler returns from that lambda alone,
    // so what the handlers collect is checked again after the program has ended.
    void ticketOneShowsTheRealQuestionsAndPictures()
    {
        const QJsonObject first = ticketQuestion(1, 1);
        QVERIFY(!first.isEmpty());
        QString firstText, pictureText;
        bool pictureShown = false;
        int skips = 0;

        ModalScript script;
        script.custom([](QWidget *w) { // the user list
            QCOMPARE(w->objectName(), QStringLiteral("dlgLogin"));
            auto *tickets = w->findChild<QAbstractButton *>(QStringLiteral("buBilety"));
            QVERIFY(tickets);
            later([tickets] { tickets->click(); });
        });
        script.custom([](QWidget *w) { // the ticket window, ticket 1 selected
            QCOMPARE(w->objectName(), QStringLiteral("dlgBilety"));
            later([w] { QTest::keyClick(w, Qt::Key_Return); });
        });
        script.custom([&](QWidget *w) { // the question window
            auto *q = qobject_cast<TdlgMain *>(w);
            QVERIFY(q);
            // Taken before any skip, because a skip puts another question on show.
            firstText = q->laVopros->text();
            // Put questions off until one with a picture is on show.
            const QString file = m_dir.filePath(QStringLiteral("ruvex.mdb"));
            // Reads the ID afresh at each call, since skipping changes which question stands at
            // the current position.
            auto onShow = [q, &file] { return pictureIn(file, q->Exercise.QuestionIds[q->CurrentPosition]); };
            while (onShow().isEmpty() && skips < 19) {
                q->buSkip->click();
                ++skips;
            }
            const QByteArray bytes = onShow();
            const QImage expected = decodeJpeg(bytes);
            const QPixmap shown = q->imKartinka->pixmap();
            // A picture that failed to decode is ruled out first, as two null images would compare
            // equal. Both sides are then brought to one pixel format, because QImage treats images
            // of different formats as different even when they look the same.
            pictureShown =
                !expected.isNull() && shown.size() == expected.size() &&
                shown.toImage().convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32);
            const int id = q->Exercise.QuestionIds[q->CurrentPosition];
            // IDs run from 1 with twenty to a ticket. ID 27 would give 26 / 20 + 1 = ticket 2 and
            // 26 % 20 + 1 = question 7.
            pictureText = ticketQuestion((id - 1) / 20 + 1, (id - 1) % 20 + 1)[QStringLiteral("question")].toString();
            QCOMPARE(q->laVopros->text(), pictureText);
            later([w] { QTest::keyClick(w, Qt::Key_Escape); });
        });
        // The exercise is unfinished when Escape is pressed, so the program asks before closing
        // it.
        script.box(QStringLiteral("Закрыть это окно? Ответы не будут записаны."), QMessageBox::Yes);
        script.custom([](QWidget *w) { // the ticket window again
            QCOMPARE(w->objectName(), QStringLiteral("dlgBilety"));
            later([w] { QTest::keyClick(w, Qt::Key_Escape); });
        });
        script.custom([](QWidget *w) { // the user list again
            QCOMPARE(w->objectName(), QStringLiteral("dlgLogin"));
            later([w] { w->close(); });
        });
        script.box(QStringLiteral("Закрыть программу?"), QMessageBox::Yes);

        DatabaseFailed = false;
        // Returns once the user list is closed and the last question is answered with Yes, so the
        // handlers' results can be read from here on. The cast holds because main creates a
        // TApplication.
        QCOMPARE(RunProgram(*static_cast<TApplication *>(QCoreApplication::instance())), 0);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(firstText, first[QStringLiteral("question")].toString());
        QVERIFY2(skips < 19, "ticket 1 has no question with a picture");
        QVERIFY(pictureShown);
    }
};

// Written by hand in place of a QTest macro, because the program under test needs its own
// application class. The application is created before the test object and so outlives it.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestEndToEnd test;
    return runTests(&test, argc, argv);
}

#include "tst_endtoend.moc"
