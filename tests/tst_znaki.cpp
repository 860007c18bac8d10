// The reference of signs and markings, its cards, and the signs an
// explanation cites as links to them.

#include "app/application.h"
#include "data/dmmain.h"
#include "practice/question.h"
#include "practice/znaki.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "users/login.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                       "<rect width=\"20\" height=\"20\" fill=\"red\"/></svg>";

QStringList texts(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class TestZnaki : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TdmMain> m_dm;

    // A bank of 40 questions and a reference of four: two categories of
    // signs in the data set's order (not the alphabet's), one sign without a
    // picture, one marking. Question 2's explanation cites two signs the bank
    // holds, one it does not, and a marking.
    void start(bool withSigns = true)
    {
        m_dm.reset();
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
        m_db->addUser(QStringLiteral("Ученик"));
        if (withSigns) {
            const QString insert =
                QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie, Kartinka) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)");
            const QVariant none(QMetaType::fromType<QByteArray>());
            m_db->exec(insert, {1, "znak", "1.2", "Предупреждающие знаки", "Переезд без шлагбаума",
                                "Ставится перед переездом; см. знак 1.1.", svg});
            m_db->exec(insert,
                       {2, "znak", "1.1", "Предупреждающие знаки", "Переезд со шлагбаумом", "Ёлка у переезда.", svg});
            m_db->exec(insert,
                       {3, "znak", "3.27", "Запрещающие знаки", "Остановка запрещена", "С разметкой 1.4 тоже.", none});
            m_db->exec(insert, {4, "razmetka", "1.4", "Горизонтальная разметка", "", "Жёлтая линия.", svg});
        }
        m_db->exec(QStringLiteral(
            "UPDATE AB SET Comment = 'Смотрите знаки 1.1 и 3.27, знак 9.9 и разметку 1.4.' WHERE ID = 2"));
        m_dm = m_db->openDataModule();
    }

    std::unique_ptr<TdlgMain> questionWindow(const QList<int> &ids)
    {
        auto w = std::make_unique<TdlgMain>(m_dm.get(), nullptr);
        w->Exercise.Count = int(ids.size());
        for (int i = 0; i < ids.size(); ++i)
            w->Exercise.QuestionIds[i + 1] = ids[i];
        w->PrepareButtons();
        w->ShowQuestion();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the question window did not become active");
        return w;
    }

    static void release(QWidget *window, Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget() && QApplication::focusWidget()->window() == window
                              ? QApplication::focusWidget()
                              : window;
        QTest::keyPress(target, key);
        QTest::keyRelease(target, key);
    }

private slots:
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void categoriesAndSigns()
    {
        start();
        TdlgZnaki w(m_dm.get(), nullptr);
        QCOMPARE(texts(w.lbKategorii),
                 (QStringList{"Предупреждающие знаки", "Запрещающие знаки", "Горизонтальная разметка"}));
        QCOMPARE(w.lbKategorii->currentRow(), 0);
        QCOMPARE(texts(w.lvZnaki), (QStringList{"1.2", "1.1"}));
        QCOMPARE(w.lvZnaki->item(0)->toolTip(), QStringLiteral("1.2 Переезд без шлагбаума"));
        QVERIFY(!w.lvZnaki->item(0)->icon().isNull());
        w.lbKategorii->setCurrentRow(1);
        QCOMPARE(texts(w.lvZnaki), QStringList{"3.27"});
        QVERIFY(w.lvZnaki->item(0)->icon().isNull()); // the data set has no picture of it
        w.lbKategorii->setCurrentRow(2);
        QCOMPARE(w.lvZnaki->item(0)->toolTip(), QStringLiteral("Разметка 1.4"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a number") << "3.27" << QStringList{"3.27"};
        QTest::newRow("a number's start, markings too") << "1." << QStringList{"1.2", "1.1", "1.4", "3.27"};
        QTest::newRow("by number first, then by a word") << "1.1" << QStringList{"1.1", "1.2"};
        QTest::newRow("a word of the title") << "переезд" << QStringList{"1.2", "1.1"};
        QTest::newRow("a word's start, any case") << "ШЛАГБАУМ" << QStringList{"1.2", "1.1"};
        QTest::newRow("ё as е") << "елка" << QStringList{"1.1"};
        QTest::newRow("a word of the description") << "линия" << QStringList{"1.4"};
        QTest::newRow("not inside a word") << "ания" << QStringList{};
        QTest::newRow("nothing") << "трамвай" << QStringList{};
        QTest::newRow("spaces only: the category") << "   " << QStringList{"1.2", "1.1"};
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        start();
        TdlgZnaki w(m_dm.get(), nullptr);
        w.edPoisk->setText(search);
        QCOMPARE(texts(w.lvZnaki), found);
        QCOMPARE(w.buKartochka->isEnabled(), !found.isEmpty());
        w.edPoisk->clear();
        QCOMPARE(texts(w.lvZnaki), (QStringList{"1.2", "1.1"}));
    }

    // A search that finds more signs than the list holds in view: each
    // picture is drawn as its sign comes into view, near the top and the last
    // (the current one is tinted by the selection).
    void picturesOfAManyFoundSearchArePainted()
    {
        start();
        m_dm.reset();
        const QString insert = QStringLiteral(
            "INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie, Kartinka) VALUES (?, 'znak', ?, "
            "'Знаки сервиса', ?, '', ?)");
        for (int i = 1; i <= 80; ++i)
            m_db->exec(insert, {100 + i, QStringLiteral("7.%1").arg(i), QStringLiteral("Сервис %1").arg(i), svg});
        m_dm = m_db->openDataModule();
        TdlgZnaki w(m_dm.get(), nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.edPoisk->setText(QStringLiteral("7."));
        QCOMPARE(w.lvZnaki->count(), 80);
        for (int row : {1, 79}) {
            QListWidgetItem *item = w.lvZnaki->item(row);
            w.lvZnaki->scrollToItem(item);
            const QRect cell = w.lvZnaki->visualItemRect(item);
            QVERIFY(w.lvZnaki->viewport()->rect().contains(cell.center()));
            const QImage shown = w.lvZnaki->viewport()->grab(cell).toImage();
            int red = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    red += shown.pixelColor(x, y) == QColor(Qt::red);
            QVERIFY2(red > 40 * 40, qPrintable(QStringLiteral("row %1: %2 red pixels").arg(row).arg(red)));
        }
    }

    // Ctrl+F, typing, Down, Enter: the card; a sign its description cites
    // opens in the same card; Enter is OK.
    void byKeysToACardAndOn()
    {
        start();
        TdlgZnaki w(m_dm.get(), nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), w.edPoisk);
        w.edPoisk->insert(QStringLiteral("без")); // QTest types Latin letters only
        QTest::keyClick(w.edPoisk, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), w.lvZnaki);
        ModalScript script;
        script.custom([](QWidget *modal) {
            auto *card = qobject_cast<TdlgZnak *>(modal);
            QVERIFY(card);
            QCOMPARE(card->laNomer->text(), QStringLiteral("Знак 1.2"));
            QCOMPARE(card->laNazvanie->text(), QStringLiteral("Переезд без шлагбаума"));
            QVERIFY(!card->imKartinka->pixmap().isNull());
            QVERIFY(card->tbOpisanie->toHtml().contains(QStringLiteral("href=\"znak:1.1\"")));
            emit card->tbOpisanie->anchorClicked(QUrl(QStringLiteral("znak:1.1")));
            QCOMPARE(card->laNomer->text(), QStringLiteral("Знак 1.1"));
            QVERIFY(card->buOk->isDefault());
            QTest::keyClick(card, Qt::Key_Return);
        });
        QTest::keyClick(w.lvZnaki, Qt::Key_Return);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(w.isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // The reference and the card come back where the user left them.
    void placesAreKept()
    {
        start();
        QPoint left;
        {
            TdlgZnaki w(m_dm.get(), nullptr);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.move(40, 50);
            left = w.frameGeometry().topLeft();
            w.reject();
        }
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Okno FROM Okna")), QStringLiteral("znaki"));
        TdlgZnaki again(m_dm.get(), nullptr);
        QCOMPARE(again.frameGeometry().topLeft(), left);
    }

    // In the question window the explanation's citations the bank holds are
    // links: Tab reaches each in turn, Enter opens its card, and the box
    // stays, its OK button taking the focus back when the card closes.
    void explanationLinksToCards()
    {
        start();
        auto w = questionWindow({2, 3});
        QString html;
        bool cardSeen = false;
        QString second;
        ModalScript script;
        script.custom([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            html = box->text();
            QTimer::singleShot(0, box, [box, &second] {
                QTest::keyClick(box, Qt::Key_Tab);
                QCoreApplication::processEvents(); // the first link takes the focus
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QVERIFY(box->isVisible()); // the card came and went; the box stays
                // Back on the box's OK; Tab past the first link to the next one.
                QCOMPARE(box->focusWidget(), box->button(QMessageBox::Ok));
                QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
                QCoreApplication::processEvents();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCoreApplication::processEvents();
                QTimer::singleShot(50, box, [&second] {
                    if (auto *card = qobject_cast<TdlgZnak *>(QApplication::activeModalWidget())) {
                        second = card->laNomer->text();
                        card->accept();
                    }
                });
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QVERIFY(box->isVisible());
                // Back on the box's OK: Enter closes the box, not the card again.
                QCOMPARE(box->focusWidget(), box->button(QMessageBox::Ok));
                const QPointer<QMessageBox> open(box);
                QTest::keyClick(box->focusWidget(), Qt::Key_Return);
                QVERIFY(!open || !open->isVisible());
            });
        });
        script.custom([&](QWidget *modal) {
            auto *card = qobject_cast<TdlgZnak *>(modal);
            QVERIFY(card);
            cardSeen = card->laNomer->text() == QStringLiteral("Знак 1.1");
            card->accept();
        });
        release(w.get(), Qt::Key_F1);
        QTRY_VERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(cardSeen);
        QCOMPARE(second, QStringLiteral("Знак 3.27"));
        QCOMPARE(html, QStringLiteral("Смотрите знаки <a href=\"znak:1.1\">1.1</a> и <a href=\"znak:3.27\">3.27</a>, "
                                      "знак 9.9 и разметку <a href=\"razmetka:1.4\">1.4</a>."));
    }

    // The articles an explanation cites link to their fines, in a bank with
    // fines and no signs too: a part to its own, an article alone to all of
    // its parts; one the list has not got stays plain.
    void explanationLinksToFines()
    {
        start(false);
        const QString insert = QStringLiteral("INSERT INTO Shtrafy (ID, Statya, Tekst, Nakazanie) VALUES (?, ?, ?, ?)");
        m_db->exec(insert, {1, "12.7 ч. 2", "Управление лишённым права", "штраф 30 000 руб."});
        m_db->exec(insert, {2, "12.27 ч. 1", "Невыполнение обязанностей", "штраф 1 000 руб."});
        m_db->exec(insert, {3, "12.27 ч. 2", "Оставление места ДТП", "лишение права"});
        m_db->exec(QStringLiteral("UPDATE AB SET Comment = 'Ответственность: ст.12.7 ч. 2, ст. 12.27 и ст. 99.1.' "
                                  "WHERE ID = 3"));
        m_dm.reset(); // the bank is read at the start
        m_dm = m_db->openDataModule();
        QVERIFY(!m_dm->signs->any());
        auto w = questionWindow({3});
        QString html;
        ModalScript script;
        script.custom([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            html = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        release(w.get(), Qt::Key_F1);
        QTRY_VERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(html, QStringLiteral("Ответственность: <a href=\"shtraf:12.7%20%D1%87.%202\">ст.12.7 ч. 2</a>, "
                                      "<a href=\"shtraf:12.27\">ст. 12.27</a> и ст. 99.1."));
        ModalScript fines;
        fines.box(QStringLiteral("Статья 12.27 ч. 1\nНевыполнение обязанностей\nНаказание: штраф 1 000 руб.\n\n"
                                 "Статья 12.27 ч. 2\nОставление места ДТП\nНаказание: лишение права"));
        fines.box(QStringLiteral("Статья 12.7 ч. 2\nУправление лишённым права\nНаказание: штраф 30 000 руб."));
        TdlgZnaki::openLink(m_dm.get(), w.get(), QStringLiteral("shtraf:12.27"));
        TdlgZnaki::openLink(m_dm.get(), w.get(), QStringLiteral("shtraf:12.7 ч. 2"));
        QVERIFY2(fines.done(), qPrintable(fines.report()));
    }

    // A question's own text links the signs it cites too; one without stays plain.
    void questionTextLinksToCards()
    {
        start();
        m_db->exec(QStringLiteral("UPDATE AB SET vopros = 'Что означает знак 3.27 и знак 9.9?' WHERE ID = 1"));
        m_dm.reset(); // the bank is read at the start
        m_dm = m_db->openDataModule();
        auto w = questionWindow({1, 2});
        QCOMPARE(w->laVopros->textFormat(), Qt::RichText);
        QCOMPARE(w->laVopros->text(), QStringLiteral("Что означает знак <a href=\"znak:3.27\">3.27</a> и знак 9.9?"));
        QCOMPARE(w->laVopros->focusPolicy(), Qt::StrongFocus);
        ModalScript script;
        script.custom([](QWidget *modal) {
            auto *card = qobject_cast<TdlgZnak *>(modal);
            QVERIFY(card);
            QCOMPARE(card->laNomer->text(), QStringLiteral("Знак 3.27"));
            QCOMPARE(card->imKartinka->text(), QStringLiteral("Рисунка нет"));
            card->accept();
        });
        emit w->laVopros->linkActivated(QStringLiteral("znak:3.27"));
        QVERIFY2(script.done(), qPrintable(script.report()));
        w->CurrentPosition = 2;
        w->ShowQuestion();
        QCOMPARE(w->laVopros->textFormat(), Qt::PlainText);
        QCOMPARE(w->laVopros->focusPolicy(), Qt::StrongFocus); // the screen reader's place, links or not
    }

    // A picture the bank's rule refuses (one that would open a path each time
    // it is drawn, one of no usable size) is not drawn by the card either.
    void aRefusedPictureIsNotDrawn_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::newRow("a local file") << QByteArray(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">"
            "<image width=\"10\" height=\"10\" xlink:href=\"/etc/hostname\"/></svg>");
        QTest::newRow("1e8 wide") << QByteArray(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000000\" height=\"10\">"
            "<rect width=\"10\" height=\"10\"/></svg>");
    }
    void aRefusedPictureIsNotDrawn()
    {
        QFETCH(QByteArray, picture);
        start();
        m_db->exec(QStringLiteral("UPDATE Znaki SET Kartinka = ? WHERE Nomer = '1.1'"), {picture});
        m_dm.reset(); // the bank is read at the start
        m_dm = m_db->openDataModule();
        QString shown;
        ModalScript script;
        script.custom([&shown](QWidget *modal) {
            auto *card = qobject_cast<TdlgZnak *>(modal);
            QVERIFY(card);
            shown = card->imKartinka->text();
            card->accept();
        });
        TdlgZnaki::openLink(m_dm.get(), nullptr, QStringLiteral("znak:1.1"));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(shown, QStringLiteral("Рисунка нет"));
    }

    // Without a reference in the bank the explanation is the plain box, as
    // it always was, and F2 opens nothing.
    void withoutSignsNothingChanges()
    {
        start(false);
        QVERIFY(!m_dm->signs->any());
        auto w = questionWindow({2, 3});
        ModalScript script;
        script.boxExactly(QStringLiteral("Смотрите знаки 1.1 и 3.27, знак 9.9 и разметку 1.4."), QMessageBox::NoIcon,
                          QMessageBox::Ok, QMessageBox::Ok);
        release(w.get(), Qt::Key_F1);
        QVERIFY2(script.done(), qPrintable(script.report()));
        release(w.get(), Qt::Key_F2);
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void f2OpensTheReference_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("the user list") << "login";
        QTest::newRow("the question window") << "question";
    }
    void f2OpensTheReference()
    {
        QFETCH(QString, from);
        start();
        std::unique_ptr<QWidget> w;
        if (from == "login") {
            w = std::make_unique<TdlgLogin>(m_dm.get());
            w->show();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
        } else {
            w = questionWindow({1, 2});
        }
        ModalScript script;
        script.custom([](QWidget *modal) {
            QVERIFY(qobject_cast<TdlgZnaki *>(modal));
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        if (from == "login")
            QTest::keyClick(w.get(), Qt::Key_F2);
        else
            release(w.get(), Qt::Key_F2);
        QVERIFY2(script.done(), qPrintable(script.report()));
    }

    // The real exam has no reference beside it.
    void notDuringTheExam()
    {
        start();
        TdlgMain w(m_dm.get(), nullptr);
        w.StartExam();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        release(&w, Qt::Key_F2);
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestZnaki)
#include "tst_znaki.moc"
