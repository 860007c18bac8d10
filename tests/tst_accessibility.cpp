// Screen readers: every window's interactive widgets, and the pictures that
// paint themselves, have a Russian name; state is said where it is shown.

#include "app/application.h"
#include "data/dmmain.h"
#include "practice/bilety.h"
#include "practice/confirmkey.h"
#include "practice/poisk.h"
#include "practice/question.h"
#include "practice/session.h"
#include "practice/questionwidgets.h"
#include "practice/temy.h"
#include "practice/topicsort.h"
#include "practice/znaki.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"
#include "kit/examdate.h"
#include "kit/look.h"
#include "users/kategoriya.h"
#include "users/gruppa.h"
#include "users/login.h"
#include "users/statistika.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <functional>
#include <QCheckBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QMessageBox>
#include <QScopeGuard>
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
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (interactive && a && a->state().invisible)
            continue; // passed by on purpose: an answer's place without an answer
        if (interactive && accessibleName(w).trimmed().isEmpty())
            missing << QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
    }
    return missing;
}

QList<QObject *> &focusEvents()
{
    static QList<QObject *> seen;
    return seen;
}

// What a screen reader says, by the rules it goes by: the object that takes
// the focus (and says it has it) is read (its name, then its description); afterwards a change of
// name or description of the object it is at is said when the new words
// differ from the last it knew of that object; an announcement is said as it
// comes. A focus event for the object it is already at says nothing again.
struct ScreenReader {
    QObject *at = nullptr;
    QHash<QObject *, QString> names, descriptions;
    QStringList heard;

    static ScreenReader *&listening()
    {
        static ScreenReader *reader = nullptr;
        return reader;
    }
    ScreenReader()
    {
        listening() = this;
        QAccessible::setActive(true);
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) { listening()->take(event); });
    }
    ~ScreenReader()
    {
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
        listening() = nullptr;
    }
    void take(QAccessibleEvent *event)
    {
        QAccessibleInterface *a = event->accessibleInterface();
        QObject *o = event->object();
        if (!a || !o)
            return;
        const QString name = a->text(QAccessible::Name), description = a->text(QAccessible::Description);
        switch (event->type()) {
        case QAccessible::Focus:
            if (!a->state().focused || a->state().invisible ||
                (o->isWidgetType() && !static_cast<QWidget *>(o)->isVisible()))
                break; // a claim of what has no focus or is not shown (a calendar behind its popup) is passed by
            if (o != at) {
                at = o;
                heard << (description.isEmpty() ? name : name + QStringLiteral(" | ") + description);
            }
            names[o] = name;
            descriptions[o] = description;
            break;
        case QAccessible::NameChanged:
            if (names.value(o) != name) {
                names[o] = name;
                if (o == at && !name.isEmpty())
                    heard << name;
            }
            break;
        case QAccessible::DescriptionChanged:
            if (descriptions.value(o) != description) {
                descriptions[o] = description;
                if (o == at && !description.isEmpty())
                    heard << description;
            }
            break;
        default:
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
            if (event->type() == QAccessible::Announcement)
                heard << static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#endif
            break;
        }
    }
    QString last() const
    {
        return heard.isEmpty() ? QString() : heard.last();
    }
    // The toolkit hands its events on only while a screen reader listens:
    // on a real X server with the accessibility bus (tests/on_screenreader.sh).
    static bool canListen()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        return QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
    }
};

qint64 &clockMs()
{
    static qint64 ms = 0;
    return ms;
}

// The darker system look: qt6ct's "darker" colour scheme, role by role in
// the order of QPalette::ColorRole, as its file holds it.
QPalette darkPalette()
{
    const QStringList active = QStringLiteral("#ffffffff, #ff424245, #ff979797, #ff5e5c5b, #ff302f2e, #ff4a4947, "
                                              "#ffffffff, #ffffffff, #ffffffff, #ff3d3d3d, "
                                              "#ff222020, #ffe7e4e0, #ff12608a, #fff9f9f9, #ff0986d3, #ffa70b06, "
                                              "#ff5c5b5a, #ffffffff, #ff3f3f36, #ffffffff, "
                                              "#80ffffff")
                                   .split(QStringLiteral(", "));
    const QStringList disabled = QStringLiteral("#ff808080, #ff424245, #ff979797, #ff5e5c5b, #ff302f2e, #ff4a4947, "
                                                "#ff808080, #ffffffff, #ff808080, #ff3d3d3d, "
                                                "#ff222020, #ffe7e4e0, #ff12608a, #ff808080, #ff0986d3, #ffa70b06, "
                                                "#ff5c5b5a, #ffffffff, #ff3f3f36, #ffffffff, "
                                                "#80ffffff")
                                     .split(QStringLiteral(", "));
    QPalette p;
    for (int role = 0; role < active.size(); ++role) {
        if (QPalette::ColorRole(role) == QPalette::NoRole)
            continue;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            p.setColor(g, QPalette::ColorRole(role), QColor::fromString(active[role]));
        p.setColor(QPalette::Disabled, QPalette::ColorRole(role), QColor::fromString(disabled[role]));
    }
    return p;
}

// The contrast of a text as drawn in its window, over whatever is behind it
// (the window, a chart beneath): the window drawn with the text and again
// without it; where they differ, the strongest contrast of the text's pixel
// with the ground's. 1 when nothing of the text is drawn at all.
double drawnContrast(QWidget *window, QWidget *w, const std::function<void(const QString &)> &setText,
                     const QString &text)
{
    const QImage with = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    setText(QString());
    const QImage without = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    setText(text);
    const QRect area(w->mapTo(window, QPoint()), w->size());
    double best = 1;
    for (int y = area.top(); y <= area.bottom() && y < with.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                best = std::max(best, contrast(QColor(with.pixel(x, y)), QColor(without.pixel(x, y))));
    return best;
}

// Every text a person reads in the window: labels, answers and buttons with
// words, shown (the faint mark behind a question without a picture is meant
// to be faint).
QStringList hardToRead(QWidget *window)
{
    QStringList poor;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // A disabled control may be faint, as every look draws it; an answer
        // is read disabled too, once answered.
        const bool content = qobject_cast<WrapRadioButton *>(w);
        if (!w->isVisibleTo(window) || (!w->isEnabled() && !content) ||
            w->objectName() == QLatin1String("laNoPicture") || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        std::function<void(const QString &)> setText;
        QString text;
        if (auto *l = qobject_cast<QLabel *>(w); l && l->pixmap().isNull()) {
            text = l->text();
            setText = [l](const QString &words) { l->setText(words); };
        } else if (auto *t = qobject_cast<QToolButton *>(w); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            continue; // a picture, its words only in its hint
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            text = b->text();
            setText = [b](const QString &words) { b->setText(words); };
        }
        if (text.trimmed().isEmpty() || w->width() < 4 || w->height() < 4)
            continue;
        const double c = drawnContrast(window, w, setText, text);
        if (c < 4.5)
            poor << QStringLiteral("%1 %2:1").arg(w->objectName()).arg(c, 0, 'f', 2);
    }
    return poor;
}

} // namespace

// Every window the tables below go through.
const char *const windows[] = {"user list",  "tickets", "topics", "question",  "exam",    "key confirmation",
                               "statistics", "group",   "signs",  "sign card", "category"};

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

    // The question window on ticket 1, shown and made active.
    std::unique_ptr<TdlgMain> ticketWindow()
    {
        auto w = std::make_unique<TdlgMain>(m_dm.get(), nullptr);
        w->Start(ExerciseSession::ofTicket(1));
        w->show();
        w->activateWindow();
        return w;
    }

    std::unique_ptr<QWidget> makeWindow(const QString &window)
    {
        std::unique_ptr<QWidget> w;
        if (window == "user list")
            w = std::make_unique<TdlgLogin>(m_dm.get());
        else if (window == "tickets")
            w = std::make_unique<TdlgBilety>(m_dm.get(), nullptr);
        else if (window == "topics")
            w = std::make_unique<TdlgTemy>(m_dm.get(), nullptr);
        else if (window == "key confirmation")
            w = std::make_unique<TdlgConfirmKey>(nullptr);
        else if (window == "statistics")
            w = std::make_unique<TdlgStatistika>(m_dm.get(), nullptr);
        else if (window == "group")
            w = std::make_unique<TdlgGruppa>(m_dm.get(), nullptr);
        else if (window == "search")
            w = std::make_unique<TdlgPoisk>(m_dm.get(), nullptr);
        else if (window == "category")
            w = std::make_unique<TdlgKategoriya>(nullptr, QStringList{"A_B", "C_D"}, QStringLiteral("C_D"));
        else if (window == "signs" || window == "sign card") {
            m_db->exec(
                QStringLiteral("INSERT INTO Znaki (ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie) "
                               "VALUES (1, 'znak', '1.1', 'Предупреждающие знаки', 'Переезд', 'См. знак 1.1.')"));
            if (window == "signs")
                w = std::make_unique<TdlgZnaki>(m_dm.get(), nullptr);
            else
                w = std::make_unique<TdlgZnak>(m_dm.get(), nullptr,
                                               *m_dm->signs->find(citations::Kind::Sign, QStringLiteral("1.1")));
        } else {
            auto q = std::make_unique<TdlgMain>(m_dm.get(), nullptr);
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
        return w;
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
        for (const char *w : windows)
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void everyWindowNamesItsControls()
    {
        QFETCH(QString, window);
        start();
        std::unique_ptr<QWidget> w = makeWindow(window);
        w->show();
        const QStringList missing = unnamed(w.get());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    // At twice the scale on a 1024 x 768 screen (512 x 384 to the program)
    // every window's whole frame opens on the screen: each window in a
    // program of its own on that screen.
    void everyWindowOpensOnAScaledScreen_data()
    {
        everyWindowNamesItsControls_data();
        QTest::newRow("search") << QStringLiteral("search");
    }
    void everyWindowOpensOnAScaledScreen()
    {
        QFETCH(QString, window);
        if (!qEnvironmentVariableIsSet("RUVEX_SCALED_SCREEN")) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("RUVEX_SCALED_SCREEN"), QStringLiteral("1"));
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")); // 1024 x 768, from main
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("everyWindowOpensOnAScaledScreen:") + window});
            QVERIFY(child.waitForFinished(60000));
            const QString said = QString::fromUtf8(child.readAll());
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(said));
            return;
        }
        start();
        std::unique_ptr<QWidget> w = makeWindow(window);
        w->show();
        QTest::qWait(50);
        const QRect screen = w->screen()->availableGeometry(), frame = w->frameGeometry();
        QCOMPARE(screen.size(), QSize(512, 384));
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(c->isWindow() || c->isHidden() || QRect(QPoint(), w->size()).contains(c->geometry()),
                     qPrintable(c->objectName()));
        QVERIFY2(
            screen.contains(frame),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    }

    // Every text of every window at 4.5 : 1 with what is behind it as drawn,
    // in the light look and under a dark system palette.
    void everyTextIsReadableInAnyLook_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true})
            for (const char *w : windows)
                QTest::addRow("%s, %s", w, dark ? "dark" : "light") << QString::fromLatin1(w) << dark;
    }
    void everyTextIsReadableInAnyLook()
    {
        QFETCH(QString, window);
        QFETCH(bool, dark);
        const QPalette was = QApplication::palette();
        QApplication::setStyle(QStringLiteral("Fusion"));
        if (dark)
            QApplication::setPalette(darkPalette());
        start();
        {
            std::unique_ptr<QWidget> w = makeWindow(window);
            w->show();
            QTest::qWait(50);
            const QStringList poor = hardToRead(w.get());
            QApplication::setPalette(was);
            QVERIFY2(poor.isEmpty(), qPrintable(poor.join(QStringLiteral(", "))));
        }
    }

    // The question window as a screen reader meets it: the question has the
    // focus and is read whole; the window says where the learner is; each
    // present answer a radio button named by its number and words, a place
    // without one passed by; the last answer's verdict said with the next
    // question; the faint mark and an empty picture never said.
    void theQuestionWindowForAScreenReader()
    {
        start();
        m_db->exec(QStringLiteral("UPDATE AB SET variant4 = '', variant5 = '', kartinka = NULL WHERE ID IN (1, 2, 3)"));
        QAccessible::setActive(true); // as when a screen reader listens
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            if (event->type() == QAccessible::Focus || event->type() == QAccessible::NameChanged)
                focusEvents() << event->object();
        });
        TdlgMain w(m_dm.get(), nullptr);
        w.Start(ExerciseSession::ofTicket(1));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ShowQuestion();
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&w);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Билет 1, вопрос 1 из 20"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Kestrov - Ruvex")); // the caption stays the base's
        QCOMPARE(w.focusWidget(), w.laVopros);
        QAccessibleInterface *question = QAccessible::queryAccessibleInterface(w.laVopros);
        QCOMPARE(question->text(QAccessible::Name), QStringLiteral("Билет 1, вопрос 1 из 20. ") + w.laVopros->text());
        QVERIFY(question->state().focusable);
        // The answers one group, named by the question, where the first of
        // them stands among the window's controls.
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(w.rb[1])->parent();
        QVERIFY(group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), w.QuestionField(QStringLiteral("vopros")).toString());
        QCOMPARE(group->childCount(), 5);
        QCOMPARE(group->parent()->object(), &w);
        QVERIFY(window->indexOfChild(group) >= 0);
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface *c = window->child(i);
            QVERIFY(c);
            QVERIFY2(c->parent() && c->parent()->object() == &w, qPrintable(c->object()->objectName()));
            QVERIFY(!qobject_cast<WrapRadioButton *>(c->object())); // only within the group
        }
        for (int k = 1; k <= 5; ++k) {
            QAccessibleInterface *answer = QAccessible::queryAccessibleInterface(w.rb[k]);
            QCOMPARE(answer->role(), QAccessible::RadioButton);
            QCOMPARE(answer->parent(), group);
            QCOMPARE(group->child(k - 1), answer);
            QCOMPARE(group->indexOfChild(answer), k - 1);
            if (k <= 3) {
                QCOMPARE(answer->text(QAccessible::Name), QStringLiteral("%1. %2").arg(k).arg(w.rb[k]->text()));
                QVERIFY(!answer->state().invisible);
            } else {
                QVERIFY(answer->state().invisible);
                QCOMPARE(w.rb[k]->focusPolicy(), Qt::NoFocus);
                QVERIFY(w.rb[k]->isVisible()); // its place on screen stays
            }
        }
        QVERIFY(QAccessible::queryAccessibleInterface(w.findChild<QLabel *>(QStringLiteral("laNoPicture")))
                    ->state()
                    .invisible);
        QVERIFY(QAccessible::queryAccessibleInterface(w.imKartinka)->state().invisible);

        // A right answer said with the next question; a wrong one as its
        // explanation opens, before it, and not again after it.
        const int right1 = w.QuestionField(QStringLiteral("Otvet")).toInt();
        focusEvents().clear();
        w.rb[right1]->click();
        QCOMPARE(QAccessible::queryAccessibleInterface(&w)->text(QAccessible::Name),
                 QStringLiteral("Билет 1, вопрос 2 из 20"));
        QCOMPARE(question->text(QAccessible::Name),
                 QStringLiteral("Верно. Билет 1, вопрос 2 из 20. ") + w.laVopros->text());
        // Said at once where a screen reader listens (no platform that has none, as offscreen).
        if (QAccessible::isActive())
            QVERIFY(focusEvents().contains(w.laVopros));
        const int right2 = w.QuestionField(QStringLiteral("Otvet")).toInt();
        ModalScript comment;
        QString boxHeard;
        comment.custom([&boxHeard](QWidget *box) {
            boxHeard = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
            qobject_cast<QDialog *>(box)->accept();
        });
        w.rb[right2 == 1 ? 2 : 1]->click();
        QCOMPARE(boxHeard, QStringLiteral("Неверно, правильный ответ %1").arg(right2));
        QCOMPARE(question->text(QAccessible::Name), QStringLiteral("Билет 1, вопрос 3 из 20. ") + w.laVopros->text());
        QVERIFY2(comment.done(), qPrintable(comment.report()));
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
    }

    // The user list's start buttons in the order the screen shows them.
    // Review by ear: Left and Right are heard at the question even when two
    // questions read alike, and so is a mouse's answer; in the finished
    // ticket every answer is reached by Tab and says whether it was chosen
    // and right, the LEDs are reached by Tab and followed by Enter, and the
    // result box gives the number of errors.
    void reviewByEar()
    {
        start();
        m_db->exec(QStringLiteral("UPDATE AB SET vopros = 'Разрешено ли Вам обогнать?', variant4 = '', "
                                  "variant5 = '' WHERE ID <= 20"));
        m_dm.reset();
        m_dm = m_db->openDataModule(); // the bank read as changed
        TdlgMain w(m_dm.get(), nullptr);
        w.Start(ExerciseSession::ofTicket(1));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        ScreenReader reader;
        if (!ScreenReader::canListen())
            QSKIP("no screen reader's bus here (tests/on_screenreader.sh gives one)");
        w.ShowQuestion();
        const QString question = w.laVopros->text();
        QCOMPARE(reader.at, w.laVopros);
        // All right by the mouse but the 2nd.
        QStringList boxes;
        for (int p = 1; p <= 20; ++p) {
            const int right = w.QuestionField(QStringLiteral("Otvet")).toInt();
            ModalScript script;
            if (p == 2)
                script.custom([](QWidget *box) { qobject_cast<QDialog *>(box)->accept(); });
            if (p == 20)
                script.custom([&boxes](QWidget *box) {
                    boxes << qobject_cast<QMessageBox *>(box)->text()
                          << QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
                    box->close();
                });
            QTest::mouseClick(w.rb[p == 2 ? right % 3 + 1 : right], Qt::LeftButton);
            QVERIFY2(script.done(), qPrintable(script.report()));
            if (p == 1) // the focus back from the clicked answer
                QCOMPARE(reader.last(), QStringLiteral("Верно. Билет 1, вопрос 2 из 20. ") + question +
                                            QStringLiteral(" | Прочитать вслух (F3)"));
        }
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0], QStringLiteral("ЭКЗАМЕН СДАН\nТеперь можно проверить работу и закрыть окно."));
        QVERIFY2(boxes[1].startsWith(QStringLiteral("Ошибок: 1 из 20")), qPrintable(boxes[1])); // heard too

        // Left and Right, heard though the questions read alike.
        w.activateWindow(); // back from the result box
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.focusWidget(), Qt::Key_Left);
        QCOMPARE(reader.last(), QStringLiteral("Билет 1, вопрос 19 из 20. ") + question);
        QTest::keyClick(w.focusWidget(), Qt::Key_Right);
        QCOMPARE(reader.last(), QStringLiteral("Билет 1, вопрос 20 из 20. ") + question);

        // The review of the wrong answer: each of the three answers by Tab.
        while (w.CurrentPosition > 2)
            QTest::keyClick(w.focusWidget(), Qt::Key_Left);
        const int right = w.QuestionField(QStringLiteral("Otvet")).toInt();
        const int chosen = right % 3 + 1;
        QHash<int, QString> said;
        for (int tab = 0; tab < 40 && said.size() < 3; ++tab) {
            QTest::keyClick(w.focusWidget(), Qt::Key_Tab);
            for (int k = 1; k <= 3; ++k)
                if (w.focusWidget() == w.rb[k])
                    said[k] = QAccessible::queryAccessibleInterface(w.rb[k])->text(QAccessible::Description);
        }
        QCOMPARE(said.size(), 3);
        QCOMPARE(said[chosen], QStringLiteral("ваш ответ, неверно"));
        QCOMPARE(said[right], QStringLiteral("правильный ответ"));
        QVERIFY(QAccessible::queryAccessibleInterface(w.rb[chosen])->state().checked);
        // Read only: a click changes nothing.
        const int other = 6 - right - chosen;
        QTest::mouseClick(w.rb[other], Qt::LeftButton);
        QVERIFY(w.rb[chosen]->isChecked());
        QCOMPARE(w.Exercise.Choices[2], chosen);

        // An LED by Tab, and Enter goes to its question.
        for (int tab = 0; tab < 60 && w.focusWidget() != w.bu[7]; ++tab)
            QTest::keyClick(w.focusWidget(), Qt::Key_Tab);
        QCOMPARE(w.focusWidget(), w.bu[7]);
        QCOMPARE(QAccessible::queryAccessibleInterface(w.bu[7])->text(QAccessible::Description),
                 QStringLiteral("верно"));
        QTest::keyClick(w.bu[7], Qt::Key_Return);
        QCOMPARE(w.CurrentPosition, 7);
    }

    // The picture in words: its accessible description carries them, Ctrl+D
    // says them and shows them over the picture, again hides them; kept open,
    // they follow the question; no picture, or no words, is said as such.
    void thePictureInWords()
    {
        start();
        const QString words = QStringLiteral("Перекрёсток, знак 2.4 «Уступите дорогу»");
        m_db->exec(QStringLiteral("INSERT INTO Kartinki (Vopros_ID, Kod) VALUES (4, 'p4'), (8, 'p8')"));
        m_db->exec(QStringLiteral("INSERT INTO Opisaniya (Kod, Tekst) VALUES ('p4', ?)"), {words});
        const auto window = ticketWindow();
        TdlgMain &w = *window;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        ScreenReader reader;
        if (!ScreenReader::canListen())
            QSKIP("no screen reader's bus here (tests/on_screenreader.sh gives one)");
        w.CurrentPosition = 4;
        w.ShowQuestion();
        QCOMPARE(w.imKartinka->accessibleDescription(), words);
        QTest::keyClick(w.focusWidget(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(reader.last(), words);
        auto *shown = w.findChild<QLabel *>(QStringLiteral("laOpisanie"));
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->text(), words);
        QVERIFY(w.imKartinka->geometry().contains(shown->geometry()));
        QTest::keyClick(w.focusWidget(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!shown->isVisible());
        w.CurrentPosition = 1;
        w.ShowQuestion();
        QCOMPARE(w.imKartinka->accessibleDescription(), QString());
        QTest::keyClick(w.focusWidget(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(reader.last(), QStringLiteral("У вопроса нет рисунка."));
        w.CurrentPosition = 8; // still open: the next question's words, or none
        w.ShowQuestion();
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->text(), QStringLiteral("Описания рисунка нет."));
    }

    // The exam's clock by ear: Ctrl+T says the time left, the warnings come
    // once each as the time passes 5 and 1 minutes; nothing through F3's voice.
    void theClockByEar()
    {
        start();
        clockMs() = 0;
        TdlgMain::setExamClock([] { return clockMs(); });
        const auto restore = qScopeGuard([] { TdlgMain::setExamClock(nullptr); });
        TdlgMain w(m_dm.get(), nullptr);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.StartExam();
        ScreenReader reader;
        if (!ScreenReader::canListen())
            QSKIP("no screen reader's bus here (tests/on_screenreader.sh gives one)");
        w.ShowQuestion();
        clockMs() = 18000;
        QTest::keyClick(w.focusWidget(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(reader.last(), QStringLiteral("Осталось 19 минут 42 секунды"));
        const qsizetype before = reader.heard.size();
        for (const qint64 at :
             {14 * 60000LL, 15 * 60000LL, 15 * 60000LL + 200, 18 * 60000LL, 19 * 60000LL + 1, 19 * 60000LL + 400}) {
            clockMs() = at;
            w.ExamTick();
        }
        QCOMPARE(reader.heard.mid(before),
                 (QStringList{QStringLiteral("Осталось 5 минут"), QStringLiteral("Осталась 1 минута")}));
        QTest::keyClick(w.focusWidget(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(reader.last(), QStringLiteral("Осталась 1 минута")); // said again, as asked
        QCOMPARE(w.laVopros->toolTip(), QStringLiteral("Прочитать вслух (F3)"));
    }

    // Tab goes on from every grid of every window (the arrows move within it).
    void tabLeavesEveryGrid_data() { everyWindowNamesItsControls_data(); }
    void tabLeavesEveryGrid()
    {
        QFETCH(QString, window);
        start();
        std::unique_ptr<QWidget> w = makeWindow(window);
        w->show();
        QApplication::setActiveWindow(w.get());
        for (QAbstractItemView *view : w->findChildren<QAbstractItemView *>()) {
            if (!view->isVisibleTo(w.get()) || view->focusPolicy() == Qt::NoFocus ||
                qobject_cast<QAbstractItemView *>(view->parentWidget()))
                continue;
            const QList<QWidget *> all = w->findChildren<QWidget *>();
            const bool alone = std::none_of(all.begin(), all.end(), [&](QWidget *o) {
                return o != view && !view->isAncestorOf(o) && (o->focusPolicy() & Qt::TabFocus) && o->isEnabled() &&
                       o->isVisibleTo(w.get());
            });
            if (alone)
                continue; // the window's one stop
            view->setFocus(Qt::TabFocusReason);
            QTest::keyClick(view, Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() != view, qPrintable(view->objectName()));
        }
    }

    // A sign card is heard whole: number and name, then the description; and
    // Ctrl+1..6 in the topic window say the mode chosen and its count.
    void signCardAndModesByEar()
    {
        start();
        std::unique_ptr<QWidget> card = makeWindow(QStringLiteral("sign card"));
        card->show();
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(card.get());
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Знак 1.1. Переезд"));
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("См. знак 1.1."));

        std::unique_ptr<QWidget> topics = makeWindow(QStringLiteral("topics"));
        topics->show();
        topics->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(topics.get()));
        ScreenReader reader;
        if (!ScreenReader::canListen())
            QSKIP("no screen reader's bus here (tests/on_screenreader.sh gives one)");
        QWidget *at = QApplication::focusWidget();
        QVERIFY(at);
        QAccessibleEvent focus(at, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
        QTest::keyClick(at, Qt::Key_4, Qt::ControlModifier);
        QVERIFY2(reader.last().startsWith(QStringLiteral("Режим: марафон (")), qPrintable(reader.last()));
        QTest::keyClick(at, Qt::Key_1, Qt::ControlModifier);
        QVERIFY2(reader.last().startsWith(QStringLiteral("Режим: случайные (")), qPrintable(reader.last()));
        QCOMPARE(QApplication::focusWidget(), at);

        // The statistics window: a new exam day, and the chance for it heard
        // where the focus stays, at the date field.
        std::unique_ptr<QWidget> statistics = makeWindow(QStringLiteral("statistics"));
        auto *s = static_cast<TdlgStatistika *>(statistics.get());
        s->show();
        s->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s));
        s->deDataEkzamena->setFocus(Qt::TabFocusReason);
        QAccessibleEvent onDate(s->deDataEkzamena, QAccessible::Focus);
        QAccessible::updateAccessibility(&onDate);
        s->deDataEkzamena->setDate(QDate::currentDate().addDays(10));
        QVERIFY2(reader.heard.contains(s->laReadiness->text()), qPrintable(reader.heard.join(QLatin1Char('|'))));
        QVERIFY(s->laReadiness->text().startsWith(QStringLiteral("Вероятность сдать экзамен")));
    }

    void theUserListReadsInScreenOrder()
    {
        start();
        TdlgLogin w(m_dm.get());
        w.show();
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&w);
        QStringList order;
        for (int i = 0; i < a->childCount(); ++i) {
            const QString name = a->child(i)->text(QAccessible::Name);
            if (name == QStringLiteral("Билеты") || name == QStringLiteral("Темы") || name == QStringLiteral("Экзамен"))
                order << name;
        }
        QCOMPARE(order, (QStringList{QStringLiteral("Билеты"), QStringLiteral("Темы"), QStringLiteral("Экзамен")}));
    }

    // What a screen reader says of the user grid's columns: Russian names.
    void theUserGridNamesItsColumnsInRussian()
    {
        start();
        TdlgLogin w(m_dm.get());
        w.show();
        QAbstractItemModel *model = w.findChild<QTableView *>(QStringLiteral("gridUsers"))->model();
        QCOMPARE(model->headerData(TdlgLogin::gridUsersID, Qt::Horizontal).toString(), QStringLiteral("Номер"));
        QCOMPARE(model->headerData(TdlgLogin::gridUsersName, Qt::Horizontal).toString(), QStringLiteral("Имя"));
    }

    // The pictures and LEDs say what they show.
    void statesAreSaid()
    {
        start();
        TdlgMain q(m_dm.get(), nullptr);
        q.Exercise.Count = 2;
        q.Exercise.QuestionIds[1] = 3; // no picture
        q.Exercise.QuestionIds[2] = 4; // a picture
        q.PrepareButtons();
        q.ShowQuestion();
        q.show();
        // No picture: nothing said of it.
        QVERIFY(QAccessible::queryAccessibleInterface(q.imKartinka)->state().invisible);
        QCOMPARE(accessibleName(q.imKartinka), QString());
        QCOMPARE(q.bu[1]->accessibleDescription(), QStringLiteral("не отвечен"));
        QCOMPARE(accessibleName(q.rb[2]), QStringLiteral("2. ") + q.rb[2]->text());
        ModalScript script;
        script.box(QStringLiteral("Комментарий 3"));
        q.rb[(3 % 3 + 1) % 3 + 1]->click(); // a wrong one
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(q.bu[1]->accessibleDescription(), QStringLiteral("неверно"));
        QCOMPARE(accessibleName(q.imKartinka), QStringLiteral("рисунок")); // the next one has a picture

        TdlgBilety tickets(m_dm.get(), nullptr);
        tickets.show();
        tickets.repaint();
        QAbstractItemModel *model = tickets.findChild<QTableView *>(QStringLiteral("gridBilety"))->model();
        QCOMPARE(model->index(0, 2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Билет 3: без ошибок"));
        QCOMPARE(model->index(0, 3).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Билет 4: три ошибки и более, ошибок: 5"));
        QCOMPARE(model->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Билет 1: не решён"));

        TdlgTemy topics(m_dm.get(), nullptr);
        topics.show();
        const QModelIndex check = topics.sortModel()->index(0, TdlgTemy::gridTemyChecked);
        QCOMPARE(check.data(Qt::AccessibleTextRole).toString(), QStringLiteral("проверять"));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("RUVEX_SCALED_SCREEN"))
        offscreenSize(1024, 768);
    TApplication app(argc, argv);
    TestAccessibility test;
    return runTests(&test, argc, argv);
}

#include "tst_accessibility.moc"
