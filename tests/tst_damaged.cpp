// Damaged database files: cut short, a page overwritten, a file of another
// application. Start-up shows its one error box; where the damage lies in a
// page that start-up does not read, the program starts and the first
// operation that meets the damage shows the error box. Nothing crashes and
// nothing is written to the file.

#include "app/application.h"
#include "app/startup.h"
#include "data/dmmain.h"
#include "practice/question.h"
#include "support/fixture.h"
#include "support/handler.h"
#include "support/modal.h"
#include "support/runner.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace {

const QString malformed = QStringLiteral("Файл базы данных повреждён.\ndatabase disk image is malformed.");

bool overwrite(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size();
}

// How start-up ended: the texts of the boxes it showed, or "user list" when
// the user list opened (it is closed again, and the program with it).
QString runStartup(const QString &dir)
{
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    DatabaseFailed = false;
    QStringList seen;
    QPointer<QWidget> handled;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == handled || !w->isVisible() || seen.size() > 10)
            return;
        handled = w;
        // Queued: a box that the answer opens runs its own loop, in which
        // this timer does not fire again until its slot has returned.
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            const bool closing = box->text() == QStringLiteral("Закрыть программу?");
            if (!closing)
                seen << box->text();
            QAbstractButton *b = box->button(closing ? QMessageBox::Yes : QMessageBox::Ok);
            if (b)
                QTimer::singleShot(0, b, &QAbstractButton::click);
            else
                QTimer::singleShot(0, box, &QDialog::reject);
            return;
        }
        seen << (w->objectName() == QLatin1String("dlgLogin") ? QStringLiteral("user list") : w->objectName());
        QTimer::singleShot(0, w, &QWidget::close);
    });
    poll.start();
    auto *app = static_cast<TApplication *>(QCoreApplication::instance());
    const int code = RunProgram(*app);
    QDir::setCurrent(old);
    if (code != 0)
        seen << QStringLiteral("exit code %1").arg(code);
    return seen.join(QStringLiteral(", then "));
}

} // namespace

class TestDamaged : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    // The bank with pictures, and two users: the first (current at start)
    // with a few answers, the second with a whole set, whose rows lie in
    // pages of their own at the end of the answers' table and index.
    void build()
    {
        m_db = std::make_unique<TestDatabase>();
        const int first = m_db->addUser(QStringLiteral("Первый"));
        const int second = m_db->addUser(QStringLiteral("Второй"));
        m_db->exec(QStringLiteral("BEGIN"));
        for (int id = 1; id <= 5; ++id)
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, 0)"), {first, id});
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 1, 0)"), {first});
        for (int id = 1; id <= 800; ++id)
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, ?)"),
                       {second, id, id % 5 == 0 ? 1 : 0});
        for (int t = 1; t <= 40; ++t)
            m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, ?, ?)"),
                       {second, t, t % 4});
        m_db->exec(QStringLiteral("COMMIT"));
    }

    int pageSize() const { return m_db->scalar(QStringLiteral("PRAGMA page_size")).toInt(); }

    // A page of a table or index, by the dbstat table: "first" (the root),
    // "last leaf" (the highest keys), or "middle leaf".
    int pageOf(const QString &name, const QString &which) const
    {
        const QString base = QStringLiteral("SELECT pageno FROM dbstat WHERE name = ?");
        if (which == QLatin1String("first"))
            return m_db->scalar(base + QStringLiteral(" ORDER BY path LIMIT 1"), {name}).toInt();
        if (which == QLatin1String("last leaf"))
            return m_db->scalar(base + QStringLiteral(" AND pagetype = 'leaf' ORDER BY path DESC LIMIT 1"), {name})
                .toInt();
        const int leaves =
            m_db->scalar(QStringLiteral("SELECT count(*) FROM dbstat WHERE name = ? AND pagetype = 'leaf'"), {name})
                .toInt();
        return m_db
            ->scalar(base + QStringLiteral(" AND pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET ?"), {name, leaves / 2})
            .toInt();
    }

    bool hasDbstat() const
    {
        QSqlQuery q(m_db->db());
        return q.exec(QStringLiteral("SELECT count(*) FROM dbstat"));
    }

    // Moves to the second user inside an event handler, as a click in the
    // user list does; an error reaches the application's error box.
    QString selectSecondUserInHandler(TdmMain *dm)
    {
        QString shown;
        ModalScript script;
        script.custom([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            shown = box ? box->text() : w->objectName();
            if (box && box->icon() != QMessageBox::Critical)
                shown += QStringLiteral(" (not the error icon)");
            w->close();
        });
        const bool finished =
            runAsHandler([dm] { dm->qUsers->locate(QStringLiteral("Name"), QStringLiteral("Второй")); }, 20000);
        return finished ? shown : QStringLiteral("(the handler did not end)");
    }

private slots:
    void init() { Connection::setBusyTimeout(300); }

    void cleanup()
    {
        m_db.reset();
        Connection::setBusyTimeout(5000);
    }

    void damaged_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("object"); // table or index whose page is hit
        QTest::addColumn<QString>("which");
        // "start-up": the one start-up box; "first use": the program starts,
        // and moving to the second user gives the error box; "unseen": the
        // program starts and runs.
        QTest::addColumn<QString>("expected");

        QTest::newRow("cut to half") << "cut half"
                                     << ""
                                     << ""
                                     << "start-up";
        QTest::newRow("cut to the first page") << "cut page"
                                               << ""
                                               << ""
                                               << "start-up";
        QTest::newRow("cut inside the file header") << "cut 60"
                                                    << ""
                                                    << ""
                                                    << "start-up";
        // The last page holds index entries of the second user only.
        QTest::newRow("last page cut short by 100 bytes") << "cut tail"
                                                          << ""
                                                          << ""
                                                          << "first use";
        QTest::newRow("page size field damaged") << "page size"
                                                 << ""
                                                 << ""
                                                 << "start-up";
        QTest::newRow("schema page, page header") << "header"
                                                  << "sqlite_schema"
                                                  << "first"
                                                  << "start-up";
        QTest::newRow("question page, page header") << "header"
                                                    << "AB"
                                                    << "middle leaf"
                                                    << "start-up";
        // Bytes inside a question's text and picture: nothing the engine can
        // see; the program runs and shows every question.
        QTest::newRow("question page, rows") << "rows"
                                             << "AB"
                                             << "middle leaf"
                                             << "unseen";
        QTest::newRow("question index, page header") << "header"
                                                     << "AB_TEMA"
                                                     << "middle leaf"
                                                     << "start-up";
        QTest::newRow("user table page, page header") << "header"
                                                      << "Users"
                                                      << "first"
                                                      << "start-up";
        QTest::newRow("topic names page, page header") << "header"
                                                       << "TEMY_NAMES"
                                                       << "first"
                                                       << "start-up";
        QTest::newRow("settings page, page header") << "header"
                                                    << "INI"
                                                    << "first"
                                                    << "start-up";
        QTest::newRow("second user's answers, page header") << "header"
                                                            << "Otvety"
                                                            << "last leaf"
                                                            << "first use";
        QTest::newRow("second user's answers, rows") << "rows"
                                                     << "Otvety"
                                                     << "last leaf"
                                                     << "first use";
        QTest::newRow("second user's answer index, rows") << "rows"
                                                          << "sqlite_autoindex_Otvety_1"
                                                          << "last leaf"
                                                          << "first use";
        QTest::newRow("another application's database") << "foreign"
                                                        << ""
                                                        << ""
                                                        << "start-up";
    }

    void damaged()
    {
        QFETCH(QString, damage);
        QFETCH(QString, object);
        QFETCH(QString, which);
        QFETCH(QString, expected);
        build();
        const QString path = m_db->path();
        const qint64 size = QFileInfo(path).size();
        const int page = pageSize();

        if (!object.isEmpty()) {
            if (!hasDbstat())
                QSKIP("this SQLite has no dbstat table to tell which page belongs to which table");
            const int pageNo = pageOf(object, which);
            QVERIFY2(pageNo > 0, qPrintable(object));
            // Page 1 starts with the file header; its b-tree page header follows it.
            const qint64 start = qint64(pageNo - 1) * page + (pageNo == 1 ? 100 : 0);
            if (damage == QLatin1String("header")) {
                QVERIFY(overwrite(path, start, QByteArray(12, '\xff')));
            } else {
                // The middle of the page's rows: its cell content area runs
                // from the offset at byte 5 of the page header to the page's end.
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadOnly) && f.seek(start + 5));
                const QByteArray at = f.read(2);
                f.close();
                int content = (uchar(at[0]) << 8) | uchar(at[1]);
                if (content == 0)
                    content = 65536;
                QVERIFY2(content < page - 64, "the page holds no rows");
                const int length = qMin(256, (page - content) / 2);
                QVERIFY(overwrite(path, qint64(pageNo - 1) * page + (content + page) / 2 - length / 2,
                                  QByteArray(length, '\xff')));
            }
        } else if (damage.startsWith(QLatin1String("cut"))) {
            const qint64 to = damage == QLatin1String("cut half")   ? size / 2
                              : damage == QLatin1String("cut page") ? page
                              : damage == QLatin1String("cut tail") ? size - 100
                                                                    : 60;
            if (damage == QLatin1String("cut tail"))
                QCOMPARE(m_db->scalar(QStringLiteral(
                                          "SELECT name FROM dbstat WHERE pageno = (SELECT max(pageno) FROM dbstat)"))
                             .toString(),
                         QStringLiteral("sqlite_autoindex_Otvety_1"));
            QVERIFY(QFile::resize(path, to));
        } else if (damage == QLatin1String("page size")) {
            QVERIFY(overwrite(path, 16, QByteArray("\x03\x00", 2))); // 768: not a power of two
        } else if (damage == QLatin1String("foreign")) {
            m_db.reset();
            m_db = std::make_unique<TestDatabase>(BankOptions{0, 0, 0});
            QFile::remove(m_db->path());
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            other.setDatabaseName(m_db->path());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT, body TEXT)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO notes (title, body) VALUES ('покупки', 'хлеб, молоко')")));
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE users (login TEXT, password TEXT)")));
            q.finish();
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        }

        const QByteArray before = folderState(m_db->dir());
        if (expected == QLatin1String("start-up")) {
            QCOMPARE(runStartup(m_db->dir()), QString::fromUtf8(startupFailureText));
            QCOMPARE(folderState(m_db->dir()), before);
            return;
        }

        // Start-up finds nothing wrong (the user list would open); the first
        // step that reads the damaged page fails in the error box.
        auto *app = static_cast<TApplication *>(QCoreApplication::instance());
        DatabaseFailed = false;
        app->setExceptionHandler(&EF::HandleStartupException);
        auto dm = m_db->openDataModule();
        app->setExceptionHandler({});
        QVERIFY(!DatabaseFailed);
        QCOMPARE(dm->qUsersName->asString(), QStringLiteral("Первый"));
        if (expected == QLatin1String("unseen")) {
            // Every question on show in the question window, pictures decoded.
            TdlgMain window(dm.get(), nullptr);
            window.Exercise.Count = 20;
            for (int ticket = 1; ticket <= 40; ++ticket) {
                for (int i = 1; i <= 20; ++i)
                    window.Exercise.QuestionIds[i] = (ticket - 1) * 20 + i;
                window.PrepareButtons();
                for (int i = 1; i <= 20; ++i) {
                    window.CurrentPosition = i;
                    window.ShowQuestion();
                }
            }
            QCOMPARE(selectSecondUserInHandler(dm.get()), QString());
            dm.reset();
            QCOMPARE(folderState(m_db->dir()), before);
            return;
        }
        QCOMPARE(selectSecondUserInHandler(dm.get()), malformed);
        // No rows of the first user stay in the answers after the move: a
        // later store must not mistake them for the second user's.
        for (dm->qOtvety->first(); !dm->qOtvety->eof(); dm->qOtvety->next())
            QVERIFY(dm->qOtvetyUser_ID->asInteger() != 1);
        dm.reset();
        QCOMPARE(folderState(m_db->dir()), before);
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestDamaged test;
    return runTests(&test, argc, argv);
}

#include "tst_damaged.moc"
