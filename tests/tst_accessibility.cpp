// Screen readers: every window's interactive widgets, and the pictures that
// paint themselves, have a Russian name; state is said where it is shown.

#include "app/application.h"
#include "data/dmmain.h"
#include "practice/bilety.h"
#include "practice/confirmkey.h"
#include "practice/question.h"
#include "practice/questionwidgets.h"
#include "practice/temy.h"
#include "practice/topicsort.h"
#include "practice/znaki.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "users/kategoriya.h"
#include "users/login.h"
#include "users/statistika.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// The widgets a person reaches by keys or the mouse, without Qt's own inner ones.
QStringList unnamed(QWidget *window)
{
    QStringList missing;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QAbstractSlider *>(w) ||
            !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        const bool interactive = qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractItemView *>(w) ||
                                 qobject_cast<QLineEdit *>(w) || w->inherits("QChartView");
        if (interactive && qobject_cast<QAbstractItemView *>(w->parentWidget()))
            continue; // a header or an editor of a view is the view's
        if (interactive && accessibleName(w).trimmed().isEmpty())
            missing << QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
    }
    return missing;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TdmMain> m_dm;

    void start()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 4});
        m_db->addUser(QStringLiteral("Ученик"));
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (1, 3, 0), (1, 4, 5)"));
        m_dm = m_db->openDataModule();
    }

private slots:
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void everyWindowNamesItsControls_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"user list", "tickets", "topics", "question", "exam", "key confirmation", "statistics", "signs",
                              "sign card", "category"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void everyWindowNamesItsControls()
    {
        QFETCH(QString, window);
        start();
        std::unique_ptr<QWidget> w;
        if (window == "user list")
            w = std::make_unique<TdlgLogin>();
        else if (window == "tickets")
            w = std::make_unique<TdlgBilety>(nullptr);
        else if (window == "topics")
            w = std::make_unique<TdlgTemy>(nullptr);
        else if (window == "key confirmation")
            w = std::make_unique<TdlgConfirmKey>(nullptr);
        else if (window == "statistics")
            w = std::make_unique<TdlgStatistika>(nullptr);
        else if (window == "category")
            w = std::make_unique<TdlgKategoriya>(nullptr, QStringList{"A_B", "C_D"}, QStringLiteral("C_D"));
        else if (window == "signs" || window == "sign card") {
            m_db->exec(QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie) "
                                      "VALUES (1, 'znak', '1.1', 'Предупреждающие знаки', 'Переезд', 'См. знак 1.1.')"));
            if (window == "signs")
                w = std::make_unique<TdlgZnaki>(nullptr);
            else
                w = std::make_unique<TdlgZnak>(nullptr, *m_dm->signs->find(citations::Kind::Sign, QStringLiteral("1.1")));
        }
        else {
            auto q = std::make_unique<TdlgMain>(nullptr);
            if (window == "exam") {
                q->StartExam();
            } else {
                q->Exercise.Count = 20;
                for (int k = 1; k <= 20; ++k)
                    q->Exercise.QuestionIds[k] = k;
                q->PrepareButtons();
                q->ShowQuestion();
            }
            w = std::move(q);
        }
        w->show();
        const QStringList missing = unnamed(w.get());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    // What a screen reader says of the user grid's columns: Russian names.
    void theUserGridNamesItsColumnsInRussian()
    {
        start();
        TdlgLogin w;
        w.show();
        QAbstractItemModel *model = w.findChild<QTableView *>(QStringLiteral("gridUsers"))->model();
        QCOMPARE(model->headerData(TdlgLogin::gridUsersID, Qt::Horizontal).toString(), QStringLiteral("Номер"));
        QCOMPARE(model->headerData(TdlgLogin::gridUsersName, Qt::Horizontal).toString(), QStringLiteral("Имя"));
    }

    // The pictures and LEDs say what they show.
    void statesAreSaid()
    {
        start();
        TdlgMain q(nullptr);
        q.Exercise.Count = 2;
        q.Exercise.QuestionIds[1] = 3; // no picture
        q.Exercise.QuestionIds[2] = 4; // a picture
        q.PrepareButtons();
        q.ShowQuestion();
        q.show();
        QCOMPARE(accessibleName(q.imKartinka), QStringLiteral("Рисунок к вопросу"));
        QCOMPARE(q.imKartinka->accessibleDescription(), QStringLiteral("нет рисунка"));
        QCOMPARE(q.bu[1]->accessibleDescription(), QStringLiteral("не отвечен"));
        QCOMPARE(accessibleName(q.rb[2]), QStringLiteral("Вариант 2"));
        QCOMPARE(q.rb[2]->accessibleDescription(), q.rb[2]->text());
        ModalScript script;
        script.box(QStringLiteral("Комментарий 3"));
        q.rb[(3 % 3 + 1) % 3 + 1]->click(); // a wrong one
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(q.bu[1]->accessibleDescription(), QStringLiteral("неверно"));
        QCOMPARE(q.imKartinka->accessibleDescription(), QString());

        TdlgBilety tickets(nullptr);
        tickets.show();
        tickets.repaint();
        QAbstractItemModel *model = tickets.findChild<QTableView *>(QStringLiteral("gridBilety"))->model();
        QCOMPARE(model->index(0, 2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Билет 3: без ошибок"));
        QCOMPARE(model->index(0, 3).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Билет 4: три ошибки и более"));
        QCOMPARE(model->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Билет 1: не решён"));

        TdlgTemy topics(nullptr);
        topics.show();
        const QModelIndex check = topics.sortModel()->index(0, TdlgTemy::gridTemyChecked);
        QCOMPARE(check.data(Qt::AccessibleTextRole).toString(), QStringLiteral("проверять"));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
