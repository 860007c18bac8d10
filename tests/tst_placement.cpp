// Windows open where they were left, on a real X server with a window
// manager that puts a title bar on each (tests/on_wm.sh starts both): opened
// and closed three times, a window is found where the learner put it.

#include "app/application.h"
#include "data/dmmain.h"
#include "practice/bilety.h"
#include "practice/question.h"
#include "practice/temy.h"
#include "practice/znaki.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"
#include "users/statistika.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

class TestPlacement : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TdmMain> m_dm;

    std::unique_ptr<QDialog> makeWindow(const QString &window)
    {
        if (window == "tickets")
            return std::make_unique<TdlgBilety>(m_dm.get(), nullptr);
        if (window == "topics")
            return std::make_unique<TdlgTemy>(m_dm.get(), nullptr);
        if (window == "statistics")
            return std::make_unique<TdlgStatistika>(m_dm.get(), nullptr);
        if (window == "signs")
            return std::make_unique<TdlgZnaki>(m_dm.get(), nullptr);
        auto q = std::make_unique<TdlgMain>(m_dm.get(), nullptr);
        q->Exercise.Count = 2;
        q->Exercise.QuestionIds[1] = 1;
        q->Exercise.QuestionIds[2] = 2;
        q->PrepareButtons();
        q->ShowQuestion();
        return q;
    }

    // Shown, and placed by the window manager with its title bar.
    static bool shown(QDialog *w)
    {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
        const bool framed = QTest::qWaitFor([w] { return !w->windowHandle()->frameMargins().isNull(); }, 5000);
        QTest::qWait(200); // the manager's last move
        return framed;
    }

    // Closed as by the learner; the close question, where one is asked, answered Yes.
    static void closeAndDestroy(std::unique_ptr<QDialog> &w)
    {
        ModalScript yes;
        yes.custom([](QWidget *m) {
            if (auto *box = qobject_cast<QMessageBox *>(m))
                box->button(QMessageBox::Yes)->click();
            else
                m->close();
        });
        w->close();
        w.reset();
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server with a window manager (tests/on_wm.sh)");
        // A window manager puts its frame round a window: without one, nothing here is tested.
        QWidget probe;
        probe.resize(200, 100);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        if (!QTest::qWaitFor([&] { return !probe.windowHandle()->frameMargins().isNull(); }, 5000))
            QSKIP("no window manager frames the windows");
    }

    void init()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
        m_db->addUser(QStringLiteral("Ученик"));
        m_dm = m_db->openDataModule();
    }

    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void aWindowOpensWhereItWasLeft_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"question", "tickets", "topics", "statistics", "signs"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }

    void aWindowOpensWhereItWasLeft()
    {
        QFETCH(QString, window);
        auto w = makeWindow(window);
        QVERIFY(shown(w.get()));
        const QPoint left(123, 87);
        w->move(left); // dragged there: a shown window's move() places its frame
        QTRY_COMPARE(w->frameGeometry().topLeft(), left);
        closeAndDestroy(w);
        for (int time = 1; time <= 3; ++time) {
            w = makeWindow(window);
            QVERIFY(shown(w.get()));
            QVERIFY2(w->frameGeometry().topLeft() == left,
                     qPrintable(QStringLiteral("opening %1: the frame at %2,%3, its inside at %4,%5")
                                    .arg(time)
                                    .arg(w->frameGeometry().left())
                                    .arg(w->frameGeometry().top())
                                    .arg(w->geometry().left())
                                    .arg(w->geometry().top())));
            closeAndDestroy(w);
        }
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestPlacement test;
    return runTests(&test, argc, argv);
}

#include "tst_placement.moc"
