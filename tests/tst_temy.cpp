// The topic practice window, driven as a person would: clicks and keys on
// the real grid, the boxes it opens answered, the database checked after.

#include "app/application.h"
#include "data/dmmain.h"
#include "practice/draw.h"
#include "practice/exercise.h"
#include "practice/question.h"
#include "practice/questionwidgets.h"
#include "kit/examdate.h"
#include "practice/poisk.h"
#include "practice/temy.h"
#include "practice/topicsort.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QRadioButton>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

// Drives a shown topic window against a temporary database and compares widget texts, grid order
// and SQL results with what each step should leave. A test usually fills the bank with start(),
// adds ticks, answers or log rows by plain SQL, and then calls open(), whose window reads them.
// Modal windows block the click that opens them, so the ModalScript that answers them is set up
// before that click and its done() checked afterwards. The database, the data module and the first
// user's id are shared members, replaced by start() and dropped by cleanup(). Exercises are drawn
// from a fixed seed, which makes the questions predictable.
Q_DECLARE_METATYPE(SortKeys)

namespace {

// Used both by the factory that init() installs and by the expected draw in
// exerciseTakesTheDrawnQuestionsOfTheTickedTopics(). The two have to agree, or the window's
// questions and the computed ones differ.
const unsigned testSeed = 4711;

// Closes any modal box that turns up and notes its text: for steps that must show none.
class NoBoxes : public QObject {
public:
    NoBoxes()
    {
        // A modal box runs an event loop of its own while the test waits inside the call that
        // opened it. The timer keeps firing in that loop, so the box is closed from within and the
        // test goes on.
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // The text is taken before the close, as the box may be gone once its own event
                // loop ends.
                seen << box->text();
                box->close();
            }
        });
        m_timer.start();
    }
    // The texts in the order the boxes appeared. A test that expects silence compares this with an
    // empty list at its end.
    QStringList seen;

private:
    QTimer m_timer;
};

// Closes the question window through its close rule, saying Yes when it asks.
void closeQuestionWindow(QWidget *window)
{
    // close() does not return while the window's question is open, so the answer has to come from
    // a timer running in the box's event loop. The timer is a local object and stops when this
    // function returns.
    QTimer yes;
    yes.setInterval(10);
    QObject::connect(&yes, &QTimer::timeout, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The active modal widget can be the question window itself, for which the cast gives
        // null, so that is checked first. Matching the text keeps Yes from being pressed in some
        // other box.
        if (box && box->text() == QStringLiteral("Закрыть это окно?"))
            box->button(QMessageBox::Yes)->click();
    });
    yes.start();
    window->close();
    // A window that refused the close is still visible here and is ended through reject() instead.
    // The cast is unchecked, so the caller must pass a dialog.
    if (window->isVisible())
        static_cast<QDialog *>(window)->reject();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot named without that ending. The helpers stand before the slots section, so they are
// not taken for tests.
class TestTemy : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Declared after the database, so that destruction in reverse order ends the module before the
    // database it was opened from. start() and cleanup() keep the same order by hand.
    std::unique_ptr<TdmMain> m_dm;
    // The id of the first user that start() added, or 0 when there is none. The helpers use it
    // whenever their user argument is 0, and tests with two users reach the second one as m_user +
    // 1, which relies on ids given out in sequence.
    int m_user = 0;

    // The first two options are the number of questions and of topics: {40, 4, 0} gives ten
    // questions to each of four topics. An empty user list leaves m_user at 0, as
    // anEmptyTopicListNeitherTogglesNorStoresATopic() needs.
    void start(const BankOptions &options = {}, const QStringList &users = {QStringLiteral("Ученик 1")})
    {
        // The old module goes first. The assignment on the next line destroys the old database,
        // which must not happen under a module that is still open on it.
        m_dm.reset();
        m_db = std::make_unique<TestDatabase>(options);
        for (const QString &name : users) {
            const int id = m_db->addUser(name);
            // Later names are added too, but the first id stays. The test also holds from one call
            // to the next, which is why cleanup() has to set the member back to 0.
            if (!m_user)
                m_user = id;
        }
        // Opened after the users were added, so the module starts with them present.
        m_dm = m_db->openDataModule();
    }

    // Exactly these topics of the user ticked, straight in the database.
    void tick(const QList<int> &topics, int user = 0)
    {
        user = user ? user : m_user;
        // A new user starts with the topics ticked, as the tests that never call tick() expect.
        // Clearing them first makes the list exact, and an empty list leaves the user with no
        // ticked topic.
        m_db->exec(QStringLiteral("UPDATE TEMY SET CHECKED = 0 WHERE USER_ID = ?"), {user});
        for (int t : topics)
            m_db->exec(QStringLiteral("UPDATE TEMY SET CHECKED = 1 WHERE USER_ID = ? AND TEMA_ID = ?"), {user, t});
    }
    // Reads the ticks from the database and not from the grid, in order of topic number. A toggle
    // that changed the display without storing anything would therefore show up. The default of 4
    // fits a bank of four topics.
    QList<int> ticks(int topics = 4)
    {
        QList<int> result;
        for (int t = 1; t <= topics; ++t)
            result << m_db->scalar(QStringLiteral("SELECT CHECKED FROM TEMY WHERE USER_ID = ? AND TEMA_ID = ?"),
                                   {m_user, t})
                          .toInt();
        return result;
    }
    // Answers of the user: `answered` questions of a topic (of `topics`), the first `wrong` of them wrong.
    void answer(int topic, int answered, int wrong, int topics = 4, int user = 0)
    {
        user = user ? user : m_user;
        // Questions are dealt to the topics in turn, so a topic's questions lie `topics` apart.
        // With topic 1, three answered, two wrong and four topics, k = 0, 1, 2 gives questions 1,
        // 5 and 9, of which 1 and 5 are wrong. The argument `topics` must match the bank. Nothing
        // is written to Istoriya here; logAnswer() does that.
        for (int k = 0; k < answered; ++k)
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, ?)"),
                       {user, topic + topics * k, k < wrong ? 1 : 0});
    }
    QString userValue(const char *column, int user = 0)
    {
        // A column name cannot be bound as a parameter, so it is put into the text; callers pass
        // literals. An SQL NULL comes out as an empty string, and tests to which the difference
        // matters query the database themselves and ask isNull().
        return m_db
            ->scalar(QStringLiteral("SELECT %1 FROM Users WHERE ID = ?").arg(QLatin1String(column)),
                     {user ? user : m_user})
            .toString();
    }

    std::unique_ptr<TdlgTemy> open()
    {
        // Each call builds a new window, so opening twice shows what was stored in between. The
        // window uses the module by a plain pointer and has to be gone before m_dm is reset.
        auto w = std::make_unique<TdlgTemy>(m_dm.get(), nullptr);
        w->show();
        w->activateWindow();
        // Shortcuts and focus checks need the active window. A miss gives just a warning, since a
        // function that returns a value cannot use QVERIFY, which expands to a plain return.
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the topic window did not become active");
        return w;
    }

    // The index belongs to the sort model, so a row is a position on the screen, and the grid's
    // visualRect() accepts it. Sorting changes which topic a row holds; use rowOf() to find a
    // topic.
    static QModelIndex cell(TdlgTemy *w, int row, int column) { return w->sortModel()->index(row, column); }
    static int topicAt(TdlgTemy *w, int row) { return cell(w, row, TdlgTemy::gridTemyTema).data(Qt::EditRole).toInt(); }
    static int rowOf(TdlgTemy *w, int topic)
    {
        for (int r = 0; r < w->sortModel()->rowCount(); ++r)
            if (topicAt(w, r) == topic)
                return r;
        // No row shows this topic. The callers ask for topics that the bank has, and cell() with
        // this result would give an invalid index.
        return -1;
    }
    static QList<int> topicsInOrder(TdlgTemy *w)
    {
        QList<int> topics;
        for (int r = 0; r < w->sortModel()->rowCount(); ++r)
            topics << topicAt(w, r);
        return topics;
    }
    static QList<int> selectedTopics(TdlgTemy *w)
    {
        QList<int> topics;
        for (const QModelIndex &i : w->gridTemy->selectionModel()->selectedRows(TdlgTemy::gridTemyTema))
            topics << i.data(Qt::EditRole).toInt();
        // The selection lists its rows in no promised order. Sorting lets a test compare them with
        // a plain ascending list.
        std::sort(topics.begin(), topics.end());
        return topics;
    }
    // With no current row the index row is -1, so the lookup finds an invalid index and the result
    // is 0, which is no topic's number.
    static int focusedTopic(TdlgTemy *w) { return topicAt(w, w->gridTemy->currentIndex().row()); }
    static void clickTopic(TdlgTemy *w, int topic, int column, Qt::KeyboardModifiers modifiers = {},
                           Qt::MouseButton button = Qt::LeftButton)
    {
        // The row is looked up again for every click, because an earlier click may have sorted the
        // grid. The rectangle is in viewport coordinates, so the click goes to the viewport, and
        // the row must be scrolled into view to be hit.
        const QRect r = w->gridTemy->visualRect(cell(w, rowOf(w, topic), column));
        QTest::mouseClick(w->gridTemy->viewport(), button, modifiers, r.center());
    }
    static void clickHeader(TdlgTemy *w, int column, Qt::KeyboardModifiers modifiers = {})
    {
        QHeaderView *header = w->gridTemy->horizontalHeader();
        // The middle of the section, away from its edges, where a press would start a resize
        // instead of a sort. A section starting at x = 100 and 64 wide is clicked at 100 + 32 =
        // 132.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
    }

    // A log row of the user: question, days before today, wrong, mode.
    void logAnswer(int question, int daysAgo, bool wrong, const QString &mode = QStringLiteral("tema"))
    {
        // Writes the log alone and leaves Otvety as it is. The tests insert rows out of date
        // order, for example a row of yesterday before one five days old, so an order by age has
        // to come from Data and not from the row ids.
        m_db->exec(
            QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES (?, ?, ?, ?, ?)"),
            {m_user, question, wrong ? 1 : 0,
             QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(9, 0)).toString(Qt::ISODate), mode});
    }

    // Starts the chosen kind of exercise and answers every question right;
    // the exercise as the window held it.
    TExercise runAllRight(TdlgTemy *w, QString *mode = nullptr)
    {
        // Filled by the first script step and returned after the window is gone. The steps capture
        // local variables by reference, which holds because they run during the click further
        // down, before this function returns.
        TExercise seen;
        ModalScript run;
        run.custom([&](QWidget *modal) {
            auto *q = qobject_cast<TdlgMain *>(modal);
            QVERIFY(q);
            // A copy taken before any answer, when the window still exists. QVERIFY inside a step
            // leaves that step alone: the failure is recorded, but this function goes on.
            seen = q->Exercise;
            if (mode)
                *mode = logName(q->session().kind);
            // Queued, so the step has returned to the script before the first click. The close at
            // the end leads to the verdict box, which blocks in an event loop of its own and has
            // to be met by the next step.
            QMetaObject::invokeMethod(
                modal,
                [q] {
                    // Otvet holds the number of the right answer of the question on show, which is
                    // also its index in rb. It is read anew each time because the click moves on
                    // to the next question.
                    for (int k = 1; k <= q->Exercise.Count; ++k)
                        q->rb[q->QuestionField(QStringLiteral("Otvet")).toInt()]->click();
                    // With every question answered the window closes without asking whether to
                    // close; the next modal widget is the verdict box.
                    q->close();
                },
                Qt::QueuedConnection);
        });
        run.custom([&](QWidget *modal) { // the verdict of a whole exercise
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QCOMPARE(box->text(), exercise::finishText(seen.Count, 0));
            box->button(QMessageBox::Ok)->click();
        });
        // This click returns when the exercise and its boxes are over, so both steps have to be in
        // the script by now.
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        // A warning and not QVERIFY, because this function returns a value. If the question window
        // never came, the result has no questions in it and the caller's comparison fails.
        if (!run.done())
            qWarning("%s", qPrintable(run.report()));
        return seen;
    }

    // A question window's round answered right and closed, then its verdict
    // box: seen() is told the window first.
    static void answerOneRight(ModalScript &script, const std::function<void(TdlgMain *)> &seen)
    {
        // Appends to a script that runs after this function has returned, so the callback is
        // copied into the step. Whatever the callback itself refers to must outlive the run.
        script.custom([seen](QWidget *modal) {
            auto *q = qobject_cast<TdlgMain *>(modal);
            QVERIFY(q);
            seen(q);
            QMetaObject::invokeMethod(
                modal,
                [q] {
                    // A single answer, so the round must hold exactly one question. With more, the
                    // close would ask first and the step below would meet that box instead of the
                    // verdict.
                    q->rb[q->QuestionField(QStringLiteral("Otvet")).toInt()]->click();
                    q->close();
                },
                Qt::QueuedConnection);
        });
        script.custom([](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click(); });
    }

    static QList<int> idsOf(const TExercise &e)
    {
        QList<int> ids;
        // The ids are counted from 1 and element 0 is not used. The elements beyond Count hold 0
        // and are left out.
        for (int k = 1; k <= e.Count; ++k)
            ids << e.QuestionIds[k];
        return ids;
    }

private slots:
    // Qt Test calls this before each row of a data test as well as before each plain test, and
    // cleanup() after each, even a failed one. No row sees the database of another.
    void init()
    {
        TdlgTemy::setDrawFactory([] { return seededDraw(testSeed); });
    }
    void cleanup()
    {
        // The factory is static and outlives the windows, so the seeded draw is taken out again
        // when the test is over.
        TdlgTemy::setDrawFactory({});
        m_dm.reset();
        m_db.reset();
        // start() keeps an id that is already set. Left over from the previous test, it would
        // point to a user of a database that no longer exists.
        m_user = 0;
    }

    void layoutFollowsTheTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Label1") << "Label1" << QRect(8, 8, 32, 13);
        QTest::newRow("laUser") << "laUser" << QRect(44, 4, 189, 22);
        // The kind of questions in a row of its own; the grid below it.
        QTest::newRow("gridTemy") << "gridTemy" << QRect(8, 54, 792, 483);
        QTest::newRow("ToolBar1") << "ToolBar1" << QRect(240, 4, 85, 22);
        QTest::newRow("laVoprosy") << "laVoprosy" << QRect(8, 33, 56, 13);
        QTest::newRow("rbSluchainye") << "rbSluchainye" << QRect(68, 30, 150, 20);
        QTest::newRow("rbMarafon") << "rbMarafon" << QRect(540, 30, 130, 20);
    }
    void layoutFollowsTheTable()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        start();
        auto w = open();
        // The listed geometries must fit in this size: the grid ends at 8 + 792 = 800 across and
        // at 54 + 483 = 537 down.
        QCOMPARE(w->size(), QSize(807, 541));
        QCOMPARE(w->windowTitle(), QStringLiteral("Kestrov - Ruvex"));
        auto *control = w->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
    }

    void showsTheSummary()
    {
        start({40, 4, 0});
        answer(1, 3, 2); // 3 of 10 tested, 2 of 3 wrong
        answer(2, 10, 0);
        // Ticks topics 1 and 3, so that the check column is tested with both a ticked row (1) and
        // an unticked one (2).
        tick({1, 3});
        auto w = open();
        QCOMPARE(w->laUser->text(), QStringLiteral("Ученик 1"));
        QVERIFY(w->laUser->isReadOnly());
        QCOMPARE(w->laUser->focusPolicy(), Qt::NoFocus);
        QVERIFY(w->laUser->font().bold());
        QCOMPARE(w->laUser->font().pixelSize(), 11);
        QCOMPARE(w->Label1->text(), QStringLiteral("Темы:"));
        QVERIFY(w->gridTemy->hasFocus());

        // Indexed by column. The empty entries belong to the hidden columns 0, 1, 6 and 7, whose
        // headers are not compared.
        const QStringList headers{"",         "", "Проверять", "№",           "Наименование",
                                  "вопросов", "", "",          "% проверено", "% ошибок"};
        QHeaderView *header = w->gridTemy->horizontalHeader();
        int shownWidth = 0;
        for (int c = 0; c < TdlgTemy::ColumnCount; ++c) {
            const bool hidden = c == 0 || c == 1 || c == 6 || c == 7;
            QCOMPARE(w->gridTemy->isColumnHidden(c), hidden);
            if (!hidden) {
                QCOMPARE(w->sortModel()->headerData(c, Qt::Horizontal).toString(), headers[c]);
                shownWidth += header->sectionSize(c);
            }
        }
        QCOMPARE(header->defaultAlignment(), Qt::Alignment(Qt::AlignCenter));
        // The design widths (64, 36, 358, 100, 100, 100) fill the grid; a
        // header whose text would be cut, a sort indicator beside it, is
        // widened at the name's cost.
        QCOMPARE(shownWidth, w->gridTemy->viewport()->width());
        // Compares the ratio of two widths with the designed 100 to 64 by cross-multiplying, which
        // stays in whole numbers. One pixel of rounding moves the difference by 64 or by 100, so
        // anything under 200 passes: widths of 103 and 66 give 6592 - 6600 = -8. The other
        // accepted case is a check column widened to exactly what its header needs.
        QVERIFY(qAbs(header->sectionSize(TdlgTemy::gridTemyAnswers) * 64 -
                     header->sectionSize(TdlgTemy::gridTemyChecked) * 100) < 100 * 2 ||
                header->sectionSize(TdlgTemy::gridTemyChecked) ==
                    w->findChild<TopicSortHeader *>()->widthForText(TdlgTemy::gridTemyChecked));
        for (int c : {TdlgTemy::gridTemyChecked, TdlgTemy::gridTemyTema, TdlgTemy::gridTemyQuestQty,
                      TdlgTemy::gridTemyAnswers, TdlgTemy::gridTemyErrors})
            QVERIFY2(header->sectionSize(c) >= w->findChild<TopicSortHeader *>()->widthForText(c),
                     qPrintable(headers[c]));
        // A long name has its whole text as a hint.
        QCOMPARE(cell(w.get(), rowOf(w.get(), 1), TdlgTemy::gridTemyName).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Тема 1"));

        const int row = rowOf(w.get(), 1);
        QCOMPARE(cell(w.get(), row, TdlgTemy::gridTemyChecked).data(Qt::EditRole).toInt(), 1);
        QCOMPARE(cell(w.get(), rowOf(w.get(), 2), TdlgTemy::gridTemyChecked).data(Qt::EditRole).toInt(), 0);
        QCOMPARE(cell(w.get(), row, TdlgTemy::gridTemyName).data().toString(), QStringLiteral("Тема 1"));
        QCOMPARE(cell(w.get(), row, TdlgTemy::gridTemyQuestQty).data().toString(), QStringLiteral("10"));
        // The cells use the system's decimal sign, so the expected texts are made with the same
        // locale. Topic 1 has 3 of 10 questions answered, 30.0, and 2 of those 3 wrong, 66.7 after
        // rounding.
        const QLocale system = QLocale::system();
        QCOMPARE(cell(w.get(), row, TdlgTemy::gridTemyAnswers).data().toString(), system.toString(30.0, 'f', 1));
        QCOMPARE(cell(w.get(), row, TdlgTemy::gridTemyErrors).data().toString(), system.toString(66.7, 'f', 1));
        // Topic 3 has no answers, so there is no share of errors to give: the cell is empty rather
        // than 0.0.
        QCOMPARE(cell(w.get(), rowOf(w.get(), 3), TdlgTemy::gridTemyErrors).data().toString(), QString());
        for (int c : {2, 3, 5, 8, 9})
            QCOMPARE(cell(w.get(), row, c).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QCOMPARE(cell(w.get(), row, TdlgTemy::gridTemyName).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(w->gridTemy->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(w->gridTemy->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(w->gridTemy->editTriggers(), QAbstractItemView::NoEditTriggers);

        // Tool bar, shortcuts, popup menu.
        QCOMPARE(w->ToolButton1->defaultAction(), w->aOnOff);
        QCOMPARE(w->ToolButton3->defaultAction(), w->aClear);
        QCOMPARE(w->ToolButton7->defaultAction(), w->aGo);
        QCOMPARE(w->aOnOff->text(), QStringLiteral("Включить\\исключить"));
        QCOMPARE(w->aAll->text(), QStringLiteral("Выделить всё"));
        QCOMPARE(w->aClear->toolTip(), QStringLiteral("Очистить статистику"));
        QCOMPARE(w->aGo->toolTip(), QStringLiteral("Поехали!"));
        QCOMPARE(w->aOnOff->shortcut(), QKeySequence(Qt::Key_Space));
        QCOMPARE(w->aAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        QCOMPARE(w->aClear->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QVERIFY(w->aGo->shortcuts().contains(QKeySequence(Qt::Key_Return)));
        QVERIFY(w->aGo->shortcuts().contains(QKeySequence(Qt::Key_Enter)));
        for (QAction *a : {w->aOnOff, w->aClear, w->aGo})
            QVERIFY(!a->icon().isNull());
        QCOMPARE(w->PopupMenu1->actions(), (QList<QAction *>{w->aOn1, w->aAll1}));
        QCOMPARE(w->PopupMenu1->defaultAction(), w->aOn1);
        QVERIFY(w->aOn1->font().bold());
        // The items are bound to their actions: the same keys shown, the same state.
        QCOMPARE(w->aOn1->shortcut(), QKeySequence(Qt::Key_Space));
        QCOMPARE(w->aAll1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        // The state is changed on the action and read from the menu item, to prove that the item
        // follows it and does not just start out alike. It is switched back afterwards.
        w->aAll->setEnabled(false);
        QVERIFY(!w->aAll1->isEnabled());
        w->aAll->setEnabled(true);
    }

    void focusAndCursorAreOne()
    {
        start();
        auto w = open();
        // First from the grid to the data: the click has to move the dataset's cursor. The
        // locate() after it tests the other direction, where the cursor moves the grid's focus.
        clickTopic(w.get(), 3, TdlgTemy::gridTemyName);
        QCOMPARE(m_dm->qTemyID->asInteger(), 3);
        QVERIFY(m_dm->qTemy->locate(QStringLiteral("ID"), 2));
        QCOMPARE(focusedTopic(w.get()), 2);
        // The same through a sorted grid.
        clickHeader(w.get(), TdlgTemy::gridTemyTema);
        clickHeader(w.get(), TdlgTemy::gridTemyTema);
        QCOMPARE(topicsInOrder(w.get()), (QList<int>{4, 3, 2, 1}));
        // Two header clicks gave descending order, which puts topic 2 in another row. The focus
        // has to follow the topic and not stay with the row number.
        QCOMPARE(focusedTopic(w.get()), 2);
        // In the order 4, 3, 2, 1 the row below topic 2 is topic 1, so the cursor must follow the
        // order on the screen and not that of the dataset.
        QTest::keyClick(w->gridTemy, Qt::Key_Down);
        QCOMPARE(m_dm->qTemyID->asInteger(), 1);
        QVERIFY(m_dm->qTemy->locate(QStringLiteral("ID"), 4));
        QCOMPARE(w->gridTemy->currentIndex().row(), 0);
    }

    void toggleMakesTheSelectionUniform_data()
    {
        // The focused row decides: the opposite of its tick is given to the focused row and all
        // selected ones. In the first case the clicks select 1, 2 and 3 and leave the focus on 3,
        // which is unticked, so 1, 1, 0, 0 becomes 1, 1, 1, 0 and topic 4 keeps its state.
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QString>("clicks"); // topic numbers; c = with Ctrl, s = with Shift, A = Ctrl+A
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<int>>("after");
        const QList<int> all{1, 1, 1, 1};
        QTest::newRow("focused unticked, two ticked: all ticked") << QList<int>{1, 1, 0, 0} << "1 c2 c3"
                                                                  << "space" << QList<int>{1, 1, 1, 0};
        QTest::newRow("focused ticked: all unticked") << QList<int>{0, 0, 1, 1} << "1 c2 c3"
                                                      << "space" << QList<int>{0, 0, 0, 1};
        QTest::newRow("by the tool button") << QList<int>{1, 1, 0, 0} << "1 c2 c3"
                                            << "button" << QList<int>{1, 1, 1, 0};
        QTest::newRow("by the popup menu") << QList<int>{0, 0, 1, 1} << "1 c2 c3"
                                           << "menu" << QList<int>{0, 0, 0, 1};
        // The second Ctrl click takes row 2 out of the selection but leaves the focus there. The
        // toggle includes it all the same, so 1 and 2 both lose their ticks.
        QTest::newRow("focused row taken out of the selection comes back") << all << "1 c2 c2"
                                                                           << "space" << QList<int>{0, 0, 1, 1};
        QTest::newRow("a run by Shift") << all << "2 s4"
                                        << "space" << QList<int>{1, 0, 0, 0};
        // Ctrl+A leaves the focus on topic 2. That one is unticked, so all four end up ticked,
        // whatever they were before.
        QTest::newRow("all by Ctrl+A") << QList<int>{1, 0, 1, 0} << "2 A"
                                       << "space" << all;
        QTest::newRow("one row") << all << "3"
                                 << "space" << QList<int>{1, 1, 0, 1};
    }
    void toggleMakesTheSelectionUniform()
    {
        QFETCH(QList<int>, before);
        QFETCH(QString, clicks);
        QFETCH(QString, how);
        QFETCH(QList<int>, after);
        start();
        QList<int> ticked;
        for (int t = 1; t <= 4; ++t)
            if (before[t - 1])
                ticked << t;
        tick(ticked);
        auto w = open();
        for (const QString &c : clicks.split(QLatin1Char(' '))) {
            if (c == QLatin1String("A")) {
                QTest::keyClick(w->gridTemy, Qt::Key_A, Qt::ControlModifier);
                continue;
            }
            // The first letter gives the modifier key and the last character the topic, so this
            // notation can name topics 1 to 9.
            const Qt::KeyboardModifiers m = c.startsWith(QLatin1Char('c'))   ? Qt::ControlModifier
                                            : c.startsWith(QLatin1Char('s')) ? Qt::ShiftModifier
                                                                             : Qt::NoModifier;
            clickTopic(w.get(), c.right(1).toInt(), TdlgTemy::gridTemyName, m);
        }
        const int focused = focusedTopic(w.get());
        if (how == QLatin1String("space"))
            QTest::keyClick(w->gridTemy, Qt::Key_Space);
        else if (how == QLatin1String("button"))
            QTest::mouseClick(w->ToolButton1, Qt::LeftButton);
        else
            w->aOn1->trigger();
        // The database is compared first and the grid's check cells further down, so a toggle that
        // reached just one of them fails. The focus must be where it was before the toggle.
        QCOMPARE(ticks(), after);
        QCOMPARE(focusedTopic(w.get()), focused);
        for (int t = 1; t <= 4; ++t)
            QCOMPARE(cell(w.get(), rowOf(w.get(), t), TdlgTemy::gridTemyChecked).data(Qt::EditRole).toInt(),
                     after[t - 1]);
    }

    void onlyAPlainClickOnACheckCellToggles()
    {
        start();
        auto w = open();
        const QList<int> all{1, 1, 1, 1};
        // A plain click on a check cell both selects the row and toggles it, so topic 2 alone is
        // selected and loses its tick.
        clickTopic(w.get(), 2, TdlgTemy::gridTemyChecked);
        QCOMPARE(ticks(), (QList<int>{1, 0, 1, 1}));
        QCOMPARE(selectedTopics(w.get()), QList<int>{2});
        QCOMPARE(focusedTopic(w.get()), 2);

        clickTopic(w.get(), 2, TdlgTemy::gridTemyChecked);
        QCOMPARE(ticks(), all);

        // The column's header sorts and ticks nothing.
        clickHeader(w.get(), TdlgTemy::gridTemyChecked);
        QCOMPARE(ticks(), all);
        // The second part of a sort key is true for ascending, which is what the first click on a
        // header gives.
        QCOMPARE(w->sortModel()->sortKeys(), (SortKeys{SortKey{TdlgTemy::gridTemyChecked, true}}));

        // With a modifier or another button it only selects.
        clickTopic(w.get(), 3, TdlgTemy::gridTemyChecked, Qt::ControlModifier);
        QCOMPARE(ticks(), all);
        QCOMPARE(selectedTopics(w.get()), (QList<int>{2, 3}));
        clickTopic(w.get(), 4, TdlgTemy::gridTemyChecked, Qt::ShiftModifier);
        QCOMPARE(ticks(), all);
        clickTopic(w.get(), 1, TdlgTemy::gridTemyChecked, {}, Qt::RightButton);
        QCOMPARE(ticks(), all);
        // The platform turns the right click into a context menu request.
        const QPoint at = w->gridTemy->visualRect(cell(w.get(), rowOf(w.get(), 1), TdlgTemy::gridTemyChecked)).center();
        // The simulated right click sends just the mouse events, so the request for the menu is
        // made by hand. The event needs the position twice, in the viewport and on the screen.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->gridTemy->viewport()->mapToGlobal(at));
        QApplication::sendEvent(w->gridTemy->viewport(), &menu);
        QTRY_VERIFY(w->PopupMenu1->isVisible());
        // Escape on the grid closes the whole window, as a later test uses. Here it must end the
        // menu and leave the window open, which is checked next.
        QTest::keyClick(w->PopupMenu1, Qt::Key_Escape);
        QVERIFY(!w->PopupMenu1->isVisible());
        QVERIFY(w->isVisible());
        QCOMPARE(ticks(), all);

        // Other cells do not toggle on a click, only on a double click.
        clickTopic(w.get(), 1, TdlgTemy::gridTemyName);
        QCOMPARE(ticks(), all);
        const QRect r = w->gridTemy->visualRect(cell(w.get(), rowOf(w.get(), 1), TdlgTemy::gridTemyName));
        // The simulated double click contains an ordinary press and release too, yet the tick must
        // change once. The click before it left row 1 as the only one selected, so no other topic
        // changes with it.
        QTest::mouseDClick(w->gridTemy->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(ticks(), (QList<int>{0, 1, 1, 1}));
    }

    void toggleKeepsTheTopRowAndTheFocus_data()
    {
        QTest::addColumn<SortKeys>("sort");
        QTest::newRow("summary order") << SortKeys{};
        QTest::newRow("by name descending") << SortKeys{SortKey{TdlgTemy::gridTemyName, false}};
    }
    void toggleKeepsTheTopRowAndTheFocus()
    {
        QFETCH(SortKeys, sort);
        start({800, 40, 0}); // 40 topics: more rows than the grid shows
        auto w = open();
        w->sortModel()->setSortKeys(sort);
        QScrollBar *bar = w->gridTemy->verticalScrollBar();
        // Makes sure the grid can really scroll past row 10. Without that, the checks of the top
        // row would prove nothing.
        QVERIFY(bar->maximum() > 10);
        bar->setValue(10);
        QCOMPARE(w->gridTemy->topRow(), 10);
        // With row 10 at the top, row 20 is ten rows further down and in view, so it can be
        // clicked without scrolling. Which topic is there depends on the sort, and is therefore
        // asked for after the click.
        const QRect r = w->gridTemy->visualRect(cell(w.get(), 20, TdlgTemy::gridTemyName));
        QTest::mouseClick(w->gridTemy->viewport(), Qt::LeftButton, {}, r.center());
        const int topic = focusedTopic(w.get());
        QTest::keyClick(w->gridTemy, Qt::Key_Space);
        // Counts over the whole table, so a toggle that hit more than the focused topic is
        // noticed. The next line checks that it hit the right one.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM TEMY WHERE CHECKED = 0")).toInt(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT CHECKED FROM TEMY WHERE TEMA_ID = ?"), {topic}).toInt(), 0);
        QCOMPARE(w->gridTemy->topRow(), 10);
        QCOMPARE(w->gridTemy->currentIndex().row(), 20);
        QCOMPARE(focusedTopic(w.get()), topic);
        QCOMPARE(m_dm->qTemyID->asInteger(), topic);
    }

    void sortTextRoundTrip_data()
    {
        // The stored text has one line per sort key, the most important first: the column number,
        // with a minus for ascending and no sign for descending. Clicks "9 9 s3" sort by column 9
        // ascending, then descending, then add column 3 ascending, which gives 9 and -3.
        QTest::addColumn<QString>("clicks"); // column index; s = with Shift, c = with Ctrl
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("errors descending, then number ascending") << "9 9 s3"
                                                                  << "9\r\n-3\r\n"
                                                                  << QList<int>{3, 1, 2, 4};
        QTest::newRow("errors descending, then number descending") << "9 9 s3 s3"
                                                                   << "9\r\n3\r\n"
                                                                   << QList<int>{3, 2, 1, 4};
        // 10.0 < 20.0 < 100.0 by value; as text 100.0 would come before 20.0.
        QTest::newRow("tested ascending") << "8"
                                          << "-8\r\n"
                                          << QList<int>{4, 1, 2, 3};
        // Ctrl on a header drops that column from the keys and leaves the others. After "9 s3 c9"
        // just column 3 remains, still ascending.
        QTest::newRow("a key taken out by Ctrl") << "9 s3 c9"
                                                 << "-3\r\n"
                                                 << QList<int>{1, 2, 3, 4};
        QTest::newRow("unsorted") << ""
                                  << "" << QList<int>{1, 2, 3, 4};
        QTest::newRow("sorted, then all taken out") << "4 c4"
                                                    << "" << QList<int>{1, 2, 3, 4};
    }
    void sortTextRoundTrip()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, stored);
        QFETCH(QList<int>, order);
        start({40, 4, 0}); // 10 questions per topic
        answer(1, 1, 0);   // 10.0 tested, 0.0 wrong
        answer(2, 2, 0);   // 20.0 tested, 0.0 wrong
        answer(3, 10, 10); // 100.0 tested, 100.0 wrong; topic 4: untouched, empty error cell
        // Carries the keys out of the inner block, which destroys the first window before the
        // second one is opened. Whatever the second window shows must have come through the stored
        // text.
        SortKeys keys;
        {
            auto w = open();
            for (const QString &c : clicks.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const Qt::KeyboardModifiers m = c.startsWith(QLatin1Char('s'))   ? Qt::ShiftModifier
                                                : c.startsWith(QLatin1Char('c')) ? Qt::ControlModifier
                                                                                 : Qt::NoModifier;
                clickHeader(w.get(), c.right(1).toInt(), m);
            }
            // When column 9 is sorted descending, topic 4, with its empty error cell, comes after
            // the topics at 0.0. Topics 1 and 2 are equal there, so the second key decides between
            // them.
            QCOMPARE(topicsInOrder(w.get()), order);
            keys = w->sortModel()->sortKeys();
            w->close();
            QVERIFY(!w->isVisible());
        }
        QCOMPARE(userValue("Temy_Sort"), stored);
        auto again = open();
        QCOMPARE(again->sortModel()->sortKeys(), keys);
        QCOMPARE(topicsInOrder(again.get()), order);
    }

    void badSortLineIsShownAndTheLinesBeforeStay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        QTest::addColumn<SortKeys>("keys");
        // Reading goes line by line and stops at the first bad one. The 9 before it becomes a key,
        // while the -3 after it is dropped although it is good in itself.
        QTest::newRow("not a number") << "9\r\nabc\r\n-3\r\n"
                                      << "\"abc\" не является целым числом." << SortKeys{SortKey{9, false}};
        // 12 is a proper number but no column of the grid, hence a different message. The two keys
        // read before it stay.
        QTest::newRow("no such column") << "-4\r\n3\r\n12\r\n"
                                        << "Индекс столбца вне границ (12)"
                                        << SortKeys{SortKey{4, true}, SortKey{3, false}};
        QTest::newRow("first line bad") << "x\r\n9\r\n"
                                        << "\"x\" не является целым числом." << SortKeys{};
    }
    void badSortLineIsShownAndTheLinesBeforeStay()
    {
        QFETCH(QString, stored);
        QFETCH(QString, message);
        QFETCH(SortKeys, keys);
        start();
        // Stored through the module before any window exists, so the bad text is met when the
        // window restores its sort.
        m_dm->SetTopicSort(stored);
        ModalScript script;
        script.boxExactly(message, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        // Built directly and not through open(), because the error box already comes up in the
        // constructor. The script has to be waiting before this line.
        TdlgTemy w(m_dm.get(), nullptr);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(w.sortModel()->sortKeys(), keys);
        // The error must not cut the set-up short: the user's name and the four topics are there
        // all the same.
        QCOMPARE(w.laUser->text(), QStringLiteral("Ученик 1"));
        QCOMPARE(w.sortModel()->rowCount(), 4);
    }

    void exerciseTakesTheDrawnQuestionsOfTheTickedTopics_data()
    {
        // Questions are spread evenly over four topics, so each topic has a quarter: 28 gives 7,
        // 80 gives 20 and 800 gives 200. The expected count is the smaller of 20 and what the
        // ticked topics hold together.
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<int>("count");
        QTest::newRow("seven in all: each once") << 28 << QList<int>{1} << 7;
        QTest::newRow("exactly twenty") << 80 << QList<int>{3} << 20;
        QTest::newRow("twenty of many") << 800 << QList<int>{1, 2, 3, 4} << 20;
        QTest::newRow("twenty of two topics") << 800 << QList<int>{2, 4} << 20;
    }
    void exerciseTakesTheDrawnQuestionsOfTheTickedTopics()
    {
        QFETCH(int, questions);
        QFETCH(QList<int>, ticked);
        QFETCH(int, count);
        start({questions, 4, 0});
        tick(ticked);
        auto w = open();
        // Moves the focus off the first row. The check at the end, that the focus is back on row 0
        // after the exercise, would otherwise hold without anything having happened.
        clickTopic(w.get(), 3, TdlgTemy::gridTemyName);
        TExercise seen;
        bool hidden = false;
        ModalScript script;
        script.custom([&](QWidget *modal) {
            if (auto *q = qobject_cast<TdlgMain *>(modal))
                seen = q->Exercise;
            // Noted while the question window is open, the one moment when the topic window should
            // be out of sight.
            hidden = !w->isVisible();
            closeQuestionWindow(modal);
        });
        QTest::keyClick(w->gridTemy, Qt::Key_Return);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(hidden);
        QVERIFY(w->isVisible());

        QCOMPARE(seen.Count, count);
        QList<int> ids;
        // Goes through all 20 places and not just the used ones, so that numbers left behind the
        // last question are noticed.
        for (int k = 1; k <= 20; ++k) {
            if (k > count) {
                QCOMPARE(seen.QuestionIds[k], 0);
                continue;
            }
            const int id = seen.QuestionIds[k];
            QVERIFY(id >= 1 && id <= questions);
            // Turns a question number back into its topic. Question 7 of a bank with four topics
            // gives 6 % 4 + 1 = 3.
            QVERIFY2(ticked.contains((id - 1) % 4 + 1), qPrintable(QString::number(id)));
            QVERIFY2(!ids.contains(id), "a question came twice");
            ids << id;
        }
        const int all = questions / 4 * int(ticked.size());
        if (all <= 20)
            QCOMPARE(int(ids.size()), all);
        // The draw as the pure function makes it, over the rows in their order.
        QVector<int> rows;
        for (m_dm->qTemy_Voprosy->first(); !m_dm->qTemy_Voprosy->eof(); m_dm->qTemy_Voprosy->next())
            rows << m_dm->qTemy_VoprosyID->asInteger();
        QCOMPARE(int(rows.size()), all);
        // The same draw worked out apart from the window: positions from a new generator with the
        // same seed, then the ids at those positions. The comparison includes the order, so a
        // change in the row order or in how often the generator is called breaks it.
        const QVector<int> expected =
            idsAtPositions(rows, drawPositions(int(rows.size()), std::min(20, int(rows.size())), seededDraw(testSeed)));
        QCOMPARE(QVector<int>(ids.begin(), ids.end()), expected);
        // The summary was re-read: the focus is on its first row.
        QCOMPARE(m_dm->qTemy->recNo(), 1);
        QCOMPARE(w->gridTemy->currentIndex().row(), 0);
    }

    void keypadEnterStartsToo()
    {
        start({28, 4, 0});
        auto w = open();
        int count = 0;
        ModalScript script;
        script.custom([&](QWidget *modal) {
            if (auto *q = qobject_cast<TdlgMain *>(modal))
                count = q->Exercise.Count;
            closeQuestionWindow(modal);
        });
        // The keypad's Enter is a key code of its own and comes with the keypad modifier, so the
        // Return test does not cover it. All four topics are ticked, and their 28 questions are
        // cut to 20.
        QTest::keyClick(w->gridTemy, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(count, 20);
    }

    void noTickedTopicSaysSoWhileHidden()
    {
        start();
        tick({});
        auto w = open();
        bool hidden = false;
        ModalScript script;
        script.custom([&](QWidget *modal) {
            // The message appears while the topic window is hidden. The last lines check that the
            // window comes back although no exercise took place.
            hidden = !w->isVisible();
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Не выбрано ни одной темы!"));
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(hidden);
        QVERIFY(w->isVisible());
    }

    void databaseErrorInAToggleIsShownAndChangesNothing()
    {
        start();
        // Makes the database refuse any update of a tick. ABORT undoes the statement and hands its
        // text to the caller, and the box is expected to show that text with a full stop added.
        m_db->exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TEMY BEGIN SELECT RAISE(ABORT, 'отказ'); END"));
        auto w = open();
        ModalScript script;
        script.boxExactly(QStringLiteral("отказ."), QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        QTest::keyClick(w->gridTemy, Qt::Key_Space);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(ticks(), (QList<int>{1, 1, 1, 1}));
        QVERIFY(w->isVisible());
    }

    void databaseErrorAfterAnExerciseStillShowsTheWindow()
    {
        start();
        auto w = open();
        bool questionWindowGone = false;
        ModalScript script;
        script.custom([&](QWidget *modal) {
            QVERIFY(qobject_cast<TdlgMain *>(modal));
            // The summary cannot be read again once the exercise is over.
            m_db->exec(QStringLiteral("DROP VIEW ANSWERS"));
            // Queued for the same reason as in runAllRight(). No question was answered, so the
            // close asks first, and the next step says Yes.
            QMetaObject::invokeMethod(modal, &QWidget::close, Qt::QueuedConnection);
        });
        script.box(QStringLiteral("Закрыть это окно?"), QMessageBox::Yes);
        // Twice the error box: storing the question window's place re-reads
        // the summary, then the topic window re-reads it after the exercise.
        for (int box = 1; box <= 2; ++box)
            script.custom([&, box](QWidget *modal) {
                // By the second box the question window must have been deleted, not just hidden.
                // It is looked for among the topic window's children, where a living one would be
                // found.
                if (box == 2)
                    questionWindowGone = !w->findChild<TdlgMain *>();
                auto *b = qobject_cast<QMessageBox *>(modal);
                QVERIFY(b);
                QCOMPARE(b->icon(), QMessageBox::Critical);
                QVERIFY2(b->text().contains(QLatin1String("ANSWERS")), qPrintable(b->text()));
                b->button(QMessageBox::Ok)->click();
            });
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(questionWindowGone);
        QVERIFY(w->isVisible());
    }

    void clearingTheStatistics_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void clearingTheStatistics()
    {
        QFETCH(bool, yes);
        start({40, 4, 0}, {QStringLiteral("Ученик 1"), QStringLiteral("Ученик 2")});
        // The second user's answers must survive the clearing. The id is derived from the users
        // having been added one after the other.
        const int other = m_user + 1;
        answer(1, 3, 1);
        answer(2, 2, 2, 4, other);
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 1, 0), (?, 2, 3)"),
                   {m_user, m_user});
        tick({1, 2});
        // Taken before the window opens, so with No the comparison covers the opening too: neither
        // that nor the refused question may write anything.
        const QString before = m_db->dumpAll();
        auto w = open();
        ModalScript script;
        script.boxExactly(QStringLiteral("Очистить статистику по темам?"), QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, yes ? QMessageBox::Yes : QMessageBox::No);
        QTest::keyClick(w->gridTemy, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY2(script.done(), qPrintable(script.report()));
        if (!yes) {
            QCOMPARE(m_db->dumpAll(), before);
            return;
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = ?"), {m_user}).toInt(), 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = ?"), {other}).toInt(), 2);
        // The ticket results are not topic statistics and have to stay. The two rows read id,
        // user, ticket and status.
        QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM Bilety ORDER BY ID")), QStringLiteral("1|1|1|0\n2|1|2|3"));
        QCOMPARE(ticks(), (QList<int>{1, 1, 0, 0}));
        // With the answers gone, the tested share is a real 0.0, while the error share has nothing
        // to be counted from and is empty.
        const QString zero = QLocale::system().toString(0.0, 'f', 1);
        for (int t = 1; t <= 4; ++t) {
            QCOMPARE(cell(w.get(), rowOf(w.get(), t), TdlgTemy::gridTemyAnswers).data().toString(), zero);
            QCOMPARE(cell(w.get(), rowOf(w.get(), t), TdlgTemy::gridTemyErrors).data().toString(), QString());
        }
    }

    // The kinds of questions with their counts for the ticked topics; the
    // choice by Ctrl+1..4, remembered per user.
    void modesShowTheirCountsAndAreRemembered()
    {
        start({40, 4, 0}, {QStringLiteral("Ученик 1"), QStringLiteral("Ученик 2")});
        tick({1, 2});    // questions 1, 2, 5, 6, ... : 20 of 40
        answer(1, 3, 2); // 1 and 5 wrong, 9 right
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 3, 1)"),
                   {m_user});  // unticked
        logAnswer(1, 1, true); // due today
        logAnswer(2, 0, true); // due tomorrow
        auto w = open();
        // The number beside each kind is what it could offer now. Question 3 was answered wrong,
        // but its topic is not ticked, so the mistakes are just 1 and 5.
        QCOMPARE(w->rbMode[TdlgTemy::Random]->text(), QStringLiteral("случайные (20)"));
        QCOMPARE(w->rbMode[TdlgTemy::Mistakes]->text(), QStringLiteral("с ошибками (2)"));
        QCOMPARE(w->rbMode[TdlgTemy::Review]->text(), QStringLiteral("на повторение (1)"));
        QCOMPARE(w->rbMode[TdlgTemy::Marathon]->text(), QStringLiteral("марафон (20)"));
        QCOMPARE(w->laMarafon->text(), QStringLiteral("Марафон: 0 из 20"));
        QVERIFY(w->rbMode[TdlgTemy::Random]->isChecked());
        // The modes are numbered from 0 and the keys from 1, so mode m answers to Ctrl and the
        // digit m + 1. A new mode put in the middle would shift the keys of those after it.
        for (int m = 0; m < TdlgTemy::ModeCount; ++m)
            QCOMPARE(w->aMode[m]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + m)));

        QTest::keyClick(w->gridTemy, Qt::Key_3, Qt::ControlModifier);
        QVERIFY(w->rbMode[TdlgTemy::Review]->isChecked());
        QCOMPARE(QApplication::focusWidget(), w->gridTemy); // the grid keeps the keys
        // Ticking a topic counts again.
        clickTopic(w.get(), 3, TdlgTemy::gridTemyChecked);
        QCOMPARE(w->rbMode[TdlgTemy::Random]->text(), QStringLiteral("случайные (30)"));
        // Topic 3 brings its ten questions and, with them, the wrong answer to question 3, so the
        // mistakes go from two to three.
        QCOMPARE(w->rbMode[TdlgTemy::Mistakes]->text(), QStringLiteral("с ошибками (3)"));
        // The window is destroyed without being closed, so the choice must have been stored when
        // it was made.
        w.reset();

        auto again = open();
        QVERIFY(again->rbMode[TdlgTemy::Review]->isChecked());
        again.reset();
        // Moving the module's cursor to another user makes that one the current user for the next
        // window. This user chose nothing and gets the random kind.
        QVERIFY(m_dm->qUsers->locate(QStringLiteral("Name"), QStringLiteral("Ученик 2")));
        auto other = open();
        QVERIFY(other->rbMode[TdlgTemy::Random]->isChecked());
    }

    // Work on mistakes: the oldest mistake first; a right answer clears it.
    void mistakesOldestFirstAndCleared()
    {
        start({40, 4, 0});
        // The error mark in Otvety is what makes a question a mistake. The log rows that follow
        // give the age, by which the mistakes are put in order.
        for (int q : {5, 9, 13})
            m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, 1)"), {m_user, q});
        logAnswer(9, 1, true);
        logAnswer(13, 5, true);
        logAnswer(5, 3, true);
        logAnswer(13, 4, false); // an older mistake of 13 was mended, then made again later
        logAnswer(13, 2, true);
        auto w = open();
        QTest::keyClick(w->gridTemy, Qt::Key_2, Qt::ControlModifier);
        QString mode;
        const TExercise e = runAllRight(w.get(), &mode);
        // The age counts from the wrong answer that still stands. Question 13 went wrong five days
        // ago, right four days ago and wrong again two days ago, so it counts as two days old:
        // behind 5 with three days, ahead of 9 with one.
        QCOMPARE(idsOf(e), (QList<int>{5, 13, 9}));
        QCOMPARE(mode, QStringLiteral("oshibki"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety WHERE Error = 1")).toInt(), 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Istoriya WHERE Rezhim = 'oshibki' AND Error = 0"))
                     .toInt(),
                 3);
        QCOMPARE(w->rbMode[TdlgTemy::Mistakes]->text(), QStringLiteral("с ошибками (0)"));
        // With the last mistake cleared, the same click opens no exercise, just a message. The
        // script has a single step, for that box.
        ModalScript none;
        none.box(QStringLiteral("Нет вопросов с ошибками в отмеченных темах."));
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(none.done(), qPrintable(none.report()));
    }

    // Spaced review: the due questions, most overdue first; answering moves them on.
    void reviewTakesTheDueOnes()
    {
        start({40, 4, 0});
        logAnswer(3, 3, true);   // due two days ago
        logAnswer(7, 1, true);   // due today
        logAnswer(11, 5, true);  // then right: due in two days' time from three days ago...
        logAnswer(11, 0, false); // ... answered right today: due in 2 days
        logAnswer(2, 20, false); // right once, 20 days ago: long due
        auto w = open();
        QCOMPARE(w->rbMode[TdlgTemy::Review]->text(), QStringLiteral("на повторение (3)"));
        QTest::keyClick(w->gridTemy, Qt::Key_3, Qt::ControlModifier);
        QString mode;
        // Question 2 has waited longest, then 3 since two days ago, then 7 since today. Question
        // 11 is missing, because today's right answer moved it into the future.
        QCOMPARE(idsOf(runAllRight(w.get(), &mode)), (QList<int>{2, 3, 7}));
        QCOMPARE(mode, QStringLiteral("povtor"));
        // Each right answer moved its question to a later day, so none is due any more today.
        QCOMPARE(w->rbMode[TdlgTemy::Review]->text(), QStringLiteral("на повторение (0)"));
        ModalScript none;
        none.box(QStringLiteral("Нет вопросов на повторение в отмеченных темах."));
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(none.done(), qPrintable(none.report()));
    }

    // Today's plan toward the exam day (Ctrl+5): new ones at the pace that
    // meets the bank a week before, spread among the due ones, within the
    // day's load; without a day the day is asked (a month ahead to begin
    // with), a day gone by said so. The whole bank counts, ticked or not.
    // The first round fixes the day's plan: what is left of it is offered.
    void planForTodayTowardTheExamDay_data()
    {
        // The pace is the number of unmet questions divided by the days up to a week before the
        // exam, rounded up. With 20 days left that is 37 in 13 days, 2.8 and so 3 a day, which
        // with the three due ones makes the 6 in the count.
        QTest::addColumn<int>("examIn"); // days from today; 0: no day set
        QTest::addColumn<bool>("asked"); // none set: the day asked, and given a month ahead
        QTest::addColumn<QString>("count");
        QTest::addColumn<QList<int>>("round");
        QTest::addColumn<QString>("none");
        QTest::addColumn<QString>("left"); // the count after the round
        // 40 questions, 3 met (3 due): 37 to meet.
        QTest::newRow("no day, none given") << 0 << false << "план на сегодня (0)" << QList<int>{} << ""
                                            << "";
        // 37 in 23 days: 2 a day among the 3 due ones.
        QTest::newRow("no day, one given")
            << 0 << true << "план на сегодня (0)" << QList<int>{4, 3, 2, 5, 1} << "План на сегодня выполнен."
            << "план на сегодня (0)";
        QTest::newRow("a day gone by") << -1 << false << "план на сегодня (0)" << QList<int>{}
                                       << QStringLiteral("Дата экзамена %1 прошла: плана на сегодня нет.")
                                              .arg(QDate::currentDate().addDays(-1).toString(
                                                  QStringLiteral("dd.MM.yyyy")))
                                       << "";
        // 37 in 13 days: 3 a day among the 3 due ones.
        QTest::newRow("twenty days ahead")
            << 20 << false << "план на сегодня (6)" << QList<int>{4, 3, 5, 2, 6, 1} << "План на сегодня выполнен."
            << "план на сегодня (0)";
        // Inside the last week: all 37 new, and the default load of 40 keeps
        // room for the 3 due; 20 at a time, 20 left of the fixed plan.
        QTest::newRow("in three days") << 3 << false << "план на сегодня (40)"
                                       << QList<int>{4,  3,  5,  6,  7, 8,  9,  10, 11, 12,
                                                     13, 14, 15, 16, 2, 17, 18, 19, 20, 21}
                                       << ""
                                       << "план на сегодня (20)";
    }
    void planForTodayTowardTheExamDay()
    {
        QFETCH(int, examIn);
        QFETCH(bool, asked);
        QFETCH(QString, count);
        QFETCH(QList<int>, round);
        QFETCH(QString, none);
        QFETCH(QString, left);
        start({40, 4, 0});
        tick({1}); // the plan takes no notice
        for (int q : {1, 2, 3})
            logAnswer(q, 10 + q, true); // long due, the third the longest
        // For 0 the column stays NULL, which is what makes the window ask for a day.
        if (examIn != 0)
            m_db->exec(QStringLiteral("UPDATE Users SET Data_ekzamena = ? WHERE ID = ?"),
                       {QDate::currentDate().addDays(examIn).toString(Qt::ISODate), m_user});
        auto w = open();
        QCOMPARE(w->rbMode[TdlgTemy::Plan]->text(), count);
        QCOMPARE(w->rbMode[TdlgTemy::Plan]->toolTip(), QStringLiteral("Вопросы: план на сегодня (Ctrl+5)"));
        QTest::keyClick(w->gridTemy, Qt::Key_5, Qt::ControlModifier);
        QVERIFY(w->rbMode[TdlgTemy::Plan]->isChecked());
        // Stays empty when a day is already set, so no date dialog is expected then. It must exist
        // before the click that starts the round.
        ModalScript date;
        if (examIn == 0)
            date.custom([asked](QWidget *m) {
                auto *edit = m->findChild<ExamDateEdit *>();
                QVERIFY(edit);
                // The day offered is 30 days ahead. Accepting it leaves 23 days until the last
                // week, 37 / 23 rounds up to 2 new questions a day, and with the three due ones
                // that is the round of five.
                QCOMPARE(edit->day(), QDate::currentDate().addDays(30));
                auto *buttons = m->findChild<QDialogButtonBox *>();
                buttons->button(asked ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            });
        if (round.isEmpty()) {
            ModalScript said;
            if (!none.isEmpty())
                said.box(none);
            QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
            QVERIFY2(said.done(), qPrintable(said.report()));
            QVERIFY2(date.done(), qPrintable(date.report()));
            // Cancelling must store nothing, so the column is still NULL. In the case of a past
            // date, the day that was set has to be kept.
            QVERIFY(m_db->scalar(QStringLiteral("SELECT Data_ekzamena FROM Users WHERE ID = ?"), {m_user}).isNull() ==
                    (examIn == 0));
            return;
        }
        QString mode;
        // The due questions come in the order 3, 2, 1, as 3 was logged 13 days ago and 1 just 11
        // days ago. The new ones, from 4 upwards, are spread among them.
        QCOMPARE(idsOf(runAllRight(w.get(), &mode)), round);
        QCOMPARE(mode, QStringLiteral("plan"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Istoriya WHERE Rezhim = 'plan'")).toInt(),
                 round.size());
        QVERIFY2(date.done(), qPrintable(date.report()));
        if (asked)
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT Data_ekzamena FROM Users WHERE ID = ?"), {m_user}).toString(),
                     QDate::currentDate().addDays(30).toString(Qt::ISODate));
        // The day for which the plan is fixed is stored with the first round. What is left is
        // counted against that plan, so finishing a round does not bring in new questions for the
        // same day.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Plan_Den FROM Trenirovka WHERE User_ID = ?"), {m_user}).toString(),
                 QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(w->rbMode[TdlgTemy::Plan]->text(), left);
        // An empty message marks the case where questions are left over, here 20 of 40 after a
        // round of 20. Another click would start a second round, so the test ends here.
        if (none.isEmpty())
            return;
        QCOMPARE(w->rbMode[TdlgTemy::Plan]->text(), QStringLiteral("план на сегодня (0)"));
        ModalScript done;
        done.box(none);
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(done.done(), qPrintable(done.report()));
    }

    // A question marked in the question window by Ctrl+M (and again taken
    // back, and marked again) is offered by Ctrl+7, ticked or not, logged as
    // its own mode; the mark shows when the question comes back.
    void theMarkedQuestionsOfTheQuestionWindow()
    {
        start({40, 4, 0});
        tick({1});
        auto w = open();
        QCOMPARE(w->rbMode[TdlgTemy::Favourites]->text(), QStringLiteral("избранное (0)"));
        QCOMPARE(w->rbMode[TdlgTemy::Favourites]->toolTip(), QStringLiteral("Вопросы: избранное (Ctrl+7)"));
        int marked = 0;
        QList<bool> shown;
        ModalScript run;
        run.custom([&](QWidget *modal) {
            auto *q = qobject_cast<TdlgMain *>(modal);
            QVERIFY(q);
            QMetaObject::invokeMethod(
                modal,
                [&, q] {
                    marked = q->Exercise.QuestionIds[1];
                    // Three presses set the mark, take it off and set it again, which should be
                    // seen as true, false, true. The mark is on at the end, so the question is
                    // offered later.
                    for (int k = 0; k < 3; ++k) {
                        QTest::keyClick(q, Qt::Key_M, Qt::ControlModifier);
                        shown << q->aFavourite->isChecked();
                    }
                    for (int k = 1; k <= q->Exercise.Count; ++k)
                        q->rb[q->QuestionField(QStringLiteral("Otvet")).toInt()]->click();
                    q->close();
                },
                Qt::QueuedConnection);
        });
        run.custom([&](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click(); });
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(run.done(), qPrintable(run.report()));
        QCOMPARE(shown, (QList<bool>{true, false, true}));
        QCOMPARE(m_dm->favourites->of(m_user), QList<int>{marked});
        QCOMPARE(w->rbMode[TdlgTemy::Favourites]->text(), QStringLiteral("избранное (1)"));

        // Closing the exercise gives the keyboard back to some window of the system's choice. The
        // shortcut below needs this one, so it is made active and waited for.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w->gridTemy, Qt::Key_7, Qt::ControlModifier);
        QVERIFY(w->rbMode[TdlgTemy::Favourites]->isChecked());
        // Its topic no longer ticked, another one is: the mark still comes.
        clickTopic(w.get(), 2, TdlgTemy::gridTemyChecked);
        // After both clicks topic 2 alone is ticked, while the marked question is from topic 1,
        // the only one ticked in the first round. It can therefore come from the mark alone.
        clickTopic(w.get(), 1, TdlgTemy::gridTemyChecked);
        bool markShown = false;
        ModalScript again;
        answerOneRight(again, [&](TdlgMain *q) {
            // Three conditions in one: the mark is shown again, the round has a single question,
            // and it is the one marked before. Any of them failing leaves the flag false.
            markShown = q->aFavourite->isChecked() && q->Exercise.Count == 1 && q->Exercise.QuestionIds[1] == marked;
        });
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(again.done(), qPrintable(again.report()));
        QVERIFY(markShown);
        // The newest log row comes first and scalar() reads the first value, so this is the mode
        // of the answer just given.
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT Rezhim FROM Istoriya WHERE User_ID = ? ORDER BY ID DESC"), {m_user})
                .toString(),
            QStringLiteral("izbrannoe"));
        // The chosen kind is stored by its number from 0, so the kind behind Ctrl+7 is stored as
        // 6.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Rezhim FROM Trenirovka WHERE User_ID = ?"), {m_user}).toInt(), 6);
    }

    // Ctrl+F searches the bank's questions by their words, at a word's start,
    // case and ё aside, in the question and its answers; Enter opens the one
    // found in the question window, where its answer is stored.
    void searchingTheQuestions()
    {
        start({40, 4, 0});
        // The search text is typed as ЕЛК, so this question is found if both the case and the dots
        // of ё are ignored. The next statement puts the same word into an answer of question 30
        // and not into its question.
        m_db->exec(QStringLiteral("UPDATE AB SET vopros = 'Ёлка у переезда' WHERE ID = 3"));
        m_db->exec(QStringLiteral("UPDATE AB SET variant2 = 'Уступить дорогу ёлке' WHERE ID = 30"));
        // The texts were changed by plain SQL, after the module had been opened. A new one is
        // opened so that nothing it read before can serve the search.
        m_dm.reset();
        m_dm = m_db->openDataModule();
        auto w = open();
        QList<int> byWord, inside, byNumber;
        QStringList lines;
        int opened = 0;
        ModalScript run;
        run.custom([&](QWidget *modal) {
            auto *search = qobject_cast<TdlgPoisk *>(modal);
            QVERIFY(search);
            QMetaObject::invokeMethod(
                modal,
                [&, search] {
                    search->edPoisk->setText(QStringLiteral("ЕЛК"));
                    // Read right after setText(), with no wait in between, so the list has to be
                    // up to date by the time the text change returns.
                    byWord = search->found();
                    for (int i = 0; i < search->lvVoprosy->count(); ++i)
                        lines << search->lvVoprosy->item(i)->text();
                    // These letters stand inside the word Ёлка and not at its start, so nothing
                    // may be found.
                    search->edPoisk->setText(QStringLiteral("лка"));
                    inside = search->found();
                    // The bank's own texts read "Вопрос" and a number, and this finds question 17
                    // by that text. Question 37 would be labelled ticket 2, question 17, yet it is
                    // not expected: the label in the list is not searched.
                    search->edPoisk->setText(QStringLiteral("вопрос 17 "));
                    byNumber = search->found();
                    QTest::keyClick(search->edPoisk, Qt::Key_Return); // on to the list
                    QTest::keyClick(search->lvVoprosy, Qt::Key_Return);
                    // Return in the list opens the question window, and that call ends when its
                    // round is over. The search dialog is still open then and is dismissed here.
                    search->reject();
                },
                Qt::QueuedConnection);
        });
        // Joins the same script behind the search step, so the order is search dialog, question
        // window, verdict box. A round of any other length than one leaves -1 and fails the
        // comparison.
        answerOneRight(run, [&](TdlgMain *q) { opened = q->Exercise.Count == 1 ? q->Exercise.QuestionIds[1] : -1; });
        QTest::keyClick(w->gridTemy, Qt::Key_F, Qt::ControlModifier);
        QVERIFY2(run.done(), qPrintable(run.report()));
        QCOMPARE(byWord, (QList<int>{3, 30}));
        // A ticket has 20 questions, so question 30 is number 10 of ticket 2. Its line shows the
        // question's own text, although the word was found in one of the answers.
        QCOMPARE(lines, (QStringList{QStringLiteral("Билет 1, вопрос 3: Ёлка у переезда"),
                                     QStringLiteral("Билет 2, вопрос 10: Вопрос 30")}));
        QVERIFY(inside.isEmpty());
        QCOMPARE(byNumber, QList<int>{17});
        QCOMPARE(opened, 17);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Istoriya WHERE User_ID = ? AND Vopros_ID = 17 "
                                             "AND Rezhim = 'tema'"),
                              {m_user})
                     .toInt(),
                 1);
    }

    // A release's changed questions: offered by Ctrl+6 until the learner has
    // answered each once since the update (an answer before it does not
    // count), ticked or not, logged as a topic round; another learner still
    // has them.
    void aReleasesChangesUntilAnswered()
    {
        start({40, 4, 0});
        tick({1});
        const int other = m_db->addUser(QStringLiteral("Другой"));
        logAnswer(6, 3, false);
        // The last log row at the time of the update. An answer counts for a changed question if
        // its row is newer than this.
        const int before = m_db->scalar(QStringLiteral("SELECT max(ID) FROM Istoriya")).toInt();
        // Each row has the question, the release and the last log row before it. Question 6 was
        // answered in that very row, which is too early, and 9 not at all, so both are open.
        // Question 2 has the mark 0, so the answer logged next settles it.
        m_db->exec(QStringLiteral("INSERT INTO Izmeneniya (Vopros_ID, Reliz, Istoriya_ID) VALUES (6, 'v2', ?), (9, "
                                  "'v2', ?), (2, 'v1', 0)"),
                   {before, before});
        logAnswer(2, 1, true); // after its own release's update: answered
        auto w = open();
        QCOMPARE(w->rbMode[TdlgTemy::Changes]->text(), QStringLiteral("изменения выпуска (2)"));
        QCOMPARE(w->rbMode[TdlgTemy::Changes]->toolTip(), QStringLiteral("Вопросы: изменения выпуска (Ctrl+6)"));
        QTest::keyClick(w->gridTemy, Qt::Key_6, Qt::ControlModifier);
        QVERIFY(w->rbMode[TdlgTemy::Changes]->isChecked());
        QString mode;
        QCOMPARE(idsOf(runAllRight(w.get(), &mode)), (QList<int>{6, 9}));
        QCOMPARE(mode, QStringLiteral("tema"));
        QCOMPARE(w->rbMode[TdlgTemy::Changes]->text(), QStringLiteral("изменения выпуска (0)"));
        ModalScript none;
        none.box(QStringLiteral("Вопросов, изменённых в новом выпуске банка и ещё не решённых вами, нет."));
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(none.done(), qPrintable(none.report()));
        // The second learner answered nothing, so all three changes of both releases are open,
        // including question 2, which the first learner has done.
        QCOMPARE(m_dm->answerLog->changesNotAnswered(other), (QList<int>{2, 6, 9}));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Rezhim FROM Trenirovka WHERE User_ID = ?"), {m_user}).toInt(), 5);
    }

    // The marathon: 20 at a time in the kept order, resumed by the next run of
    // the program, never a question twice in a pass; then a new shuffle.
    void marathonResumesAcrossRuns()
    {
        start({40, 4, 0});
        // Leaves out topic 4 on purpose: a pass over the ticked topics can then end while the
        // whole bank is not yet done.
        tick({1, 2, 3}); // 30 questions
        QSet<int> seen;
        QList<int> firstRun;
        {
            auto w = open();
            QTest::keyClick(w->gridTemy, Qt::Key_4, Qt::ControlModifier);
            QString mode;
            firstRun = idsOf(runAllRight(w.get(), &mode));
            QCOMPARE(mode, QStringLiteral("marafon"));
            QCOMPARE(firstRun.size(), 20);
            QCOMPARE(w->laMarafon->text(), QStringLiteral("Марафон: 20 из 30"));
            // The button shows what is left of the ticked topics, 30 - 20 = 10, while the label
            // beside it shows what is done.
            QCOMPARE(w->rbMode[TdlgTemy::Marathon]->text(), QStringLiteral("марафон (10)"));
        }
        for (int id : firstRun) {
            QVERIFY2((id - 1) % 4 + 1 <= 3, "a question of an unticked topic");
            seen.insert(id);
        }
        // A set keeps a number once, so 20 entries prove that the first chunk had no question
        // twice. The second chunk is checked against the same set.
        QCOMPARE(seen.size(), 20);
        // The next run of the program.
        m_dm.reset();
        m_dm = m_db->openDataModule();
        auto w = open();
        QVERIFY(w->rbMode[TdlgTemy::Marathon]->isChecked());
        QCOMPARE(w->laMarafon->text(), QStringLiteral("Марафон: 20 из 30"));
        const QList<int> secondRun = idsOf(runAllRight(w.get()));
        // Just the rest of the 30 comes, though there is room for 20. The chunk is not filled up
        // with questions already answered.
        QCOMPARE(secondRun.size(), 10);
        for (int id : secondRun)
            QVERIFY2(!seen.contains(id), "a question twice in one pass");
        QCOMPARE(w->laMarafon->text(), QStringLiteral("Марафон: 30 из 30"));
        // The ticked topics done, the pass not: no new pass that would drop
        // what was done; the box says what is left.
        ModalScript subset;
        subset.box(QStringLiteral("Вопросы отмеченных тем в этом марафоне пройдены (отвечено 30 из 40 вопросов). "
                                  "Отметьте другие темы, чтобы продолжить марафон."));
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(subset.done(), qPrintable(subset.report()));
        // Counts different questions and not log rows. The refused start must have left the
        // earlier answers of this pass in place.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(DISTINCT Vopros_ID) FROM Istoriya WHERE Rezhim = 'marafon'"))
                     .toInt(),
                 30);
        // The ticks are changed behind the window's back, so it is destroyed first and a new one
        // reads them. Topic 4 adds the ten questions that were not yet met.
        w.reset();
        tick({1, 2, 3, 4});
        w = open();
        QCOMPARE(idsOf(runAllRight(w.get())).size(), 10);
        // The whole bank done: a new pass is offered, naming what it starts over.
        const QString whole =
            QStringLiteral("Марафон пройден: отвечены все 40 вопросов. Начать новый марафон по всем 40?");
        ModalScript offer;
        // Refused the first time. The same box must come again on the next click, which shows that
        // No started nothing.
        offer.box(whole, QMessageBox::No);
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(offer.done(), qPrintable(offer.report()));
        TExercise fresh;
        ModalScript yes;
        yes.box(whole, QMessageBox::Yes);
        yes.custom([&](QWidget *modal) {
            if (auto *q = qobject_cast<TdlgMain *>(modal))
                fresh = q->Exercise;
            closeQuestionWindow(modal);
        });
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(yes.done(), qPrintable(yes.report()));
        QCOMPARE(fresh.Count, 20);
        // The new pass begins from zero over all 40. Its first chunk was closed without an answer,
        // so nothing is counted yet.
        QCOMPARE(w->laMarafon->text(), QStringLiteral("Марафон: 0 из 40"));
    }

    // Left midway, a marathon chunk, a review, today's plan and a release's
    // changes keep every answer given, and the marathon goes on after them;
    // a topic round keeps none.
    void leftMidway_data()
    {
        QTest::addColumn<int>("mode"); // Ctrl+1..6
        QTest::addColumn<QString>("logged");
        // Five answers are given in each case. The kinds that store every answer at once keep all
        // five, while a topic round left unfinished keeps none.
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("title");
        QTest::newRow("marathon") << 4 << "marafon" << 5 << "Марафон, вопрос 1 из 20";
        QTest::newRow("review") << 3 << "povtor" << 5 << "Повторение, вопрос 1 из 8";
        QTest::newRow("plan") << 5 << "plan" << 5 << "План на сегодня, вопрос 1 из 20";
        QTest::newRow("release's changes") << 6 << "tema" << 5 << "Изменения выпуска, вопрос 1 из 8";
        QTest::newRow("topic round") << 1 << "tema" << 0 << "Kestrov - Ruvex";
    }
    void leftMidway()
    {
        QFETCH(int, mode);
        QFETCH(QString, logged);
        QFETCH(int, kept);
        QFETCH(QString, title);
        start({40, 4, 0});
        // These rows are logged in the review's own mode, so they are counted too when the log is
        // read. That is why the test compares the growth of the log and not its size.
        if (mode == 3) // eight long due
            for (int q = 1; q <= 8; ++q)
                logAnswer(q, 10 + q, true, logged);
        if (mode == 5) // the exam in three days: the whole bank
            m_db->exec(QStringLiteral("UPDATE Users SET Data_ekzamena = ? WHERE ID = ?"),
                       {QDate::currentDate().addDays(3).toString(Qt::ISODate), m_user});
        // The mark 0 lies before any log row and the log is empty, so all eight questions are open
        // changes.
        if (mode == 6)
            for (int q = 11; q <= 18; ++q)
                m_db->exec(QStringLiteral("INSERT INTO Izmeneniya (Vopros_ID, Reliz, Istoriya_ID) VALUES (?, 'v2', 0)"),
                           {q});
        auto logRows = [&] {
            return m_db->scalar(QStringLiteral("SELECT count(*) FROM Istoriya WHERE Rezhim = ?"), {logged}).toInt();
        };
        const int loggedBefore = logRows();
        auto w = open();
        // The kinds reached by Tab, their keys in their hints.
        QCOMPARE(w->rbMode[TdlgTemy::Marathon]->toolTip(), QStringLiteral("Вопросы: марафон (Ctrl+4)"));
        QCOMPARE(w->rbMode[TdlgTemy::Random]->focusPolicy(), Qt::TabFocus);
        QString shownTitle;
        // The data column holds the digit of the shortcut, counted from 1, so it is added to the
        // key for 0.
        QTest::keyClick(w->gridTemy, Qt::Key(Qt::Key_0 + mode), Qt::ControlModifier);
        TExercise first;
        ModalScript run;
        run.custom([&](QWidget *modal) {
            auto *q = qobject_cast<TdlgMain *>(modal);
            QVERIFY(q);
            shownTitle = q->windowTitle();
            QMetaObject::invokeMethod(
                modal,
                [q, &first] {
                    for (int k = 1; k <= 5; ++k)
                        q->rb[q->QuestionField(QStringLiteral("Otvet")).toInt()]->click();
                    // The question list is copied after the fifth answer and before the close, as
                    // the window is gone when the checks run.
                    first = q->Exercise;
                    q->close();
                },
                Qt::QueuedConnection);
        });
        // Unlike a finished round, this one has questions left, so the close asks and no verdict
        // follows.
        run.box(QStringLiteral("Закрыть это окно?"), QMessageBox::Yes);
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(run.done(), qPrintable(run.report()));
        QCOMPARE(shownTitle, title);
        QCOMPARE(logRows() - loggedBefore, kept);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(), kept);
        // The first `kept` ids, starting at element 1. For the topic round `kept` is 0 and the
        // range is empty, which has to match an empty dump.
        QList<int> given(first.QuestionIds + 1, first.QuestionIds + 1 + kept);
        std::sort(given.begin(), given.end());
        QStringList answered;
        for (int id : given)
            answered << QStringLiteral("%1|0").arg(id);
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Vopros_ID, Error FROM Otvety ORDER BY Vopros_ID")),
                 answered.join(QLatin1Char('\n')));
        if (logged != QLatin1String("marafon"))
            return;
        QCOMPARE(w->laMarafon->text(), QStringLiteral("Марафон: 5 из 40"));
        // The next chunk begins at the first question not answered.
        const QList<int> next = idsOf(runAllRight(w.get()));
        // Elements 1 to 5 were answered, so the next chunk must begin with the sixth question of
        // the old one.
        QCOMPARE(next.first(), first.QuestionIds[6]);
    }

    // Every answer of a topic exercise is in the log, with its mode.
    void randomPracticeIsLogged()
    {
        start({40, 4, 0});
        auto w = open();
        const TExercise e = runAllRight(w.get());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Istoriya WHERE Rezhim = 'tema' AND User_ID = ?"),
                              {m_user})
                     .toInt(),
                 e.Count);
        // Both lists are sorted by question, so the test compares which questions are in them and
        // not the order in which they were stored.
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Vopros_ID FROM Istoriya ORDER BY Vopros_ID")),
                 m_db->dump(QStringLiteral("SELECT Vopros_ID FROM Otvety ORDER BY Vopros_ID")));
    }

    // Practice right after clearing is stored: the store does not work from
    // the answers read before the clearing.
    void practiceAfterClearingIsStored()
    {
        start({40, 4, 0});
        // Ten stored answers that the module may have read before they are cleared. The later
        // check of exactly 20 rows shows that none of them comes back or swallows a new one.
        answer(1, 10, 3);
        auto w = open();
        ModalScript clear;
        clear.box(QStringLiteral("Очистить статистику по темам?"), QMessageBox::Yes);
        QTest::keyClick(w->gridTemy, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY2(clear.done(), qPrintable(clear.report()));
        // The module's own copy must be empty as well, not just the table, because storing an
        // exercise works from that dataset.
        QCOMPARE(m_dm->qOtvety->recordCount(), 0);

        ModalScript run;
        run.custom([](QWidget *modal) {
            auto *q = qobject_cast<TdlgMain *>(modal);
            QVERIFY(q);
            QMetaObject::invokeMethod(
                modal,
                [q] {
                    for (int k = 1; k <= q->Exercise.Count; ++k)
                        q->rb[q->QuestionField(QStringLiteral("Otvet")).toInt()]->click();
                    q->close();
                },
                Qt::QueuedConnection);
        });
        run.box(exercise::finishText(20, 0));
        QTest::mouseClick(w->ToolButton7, Qt::LeftButton);
        QVERIFY2(run.done(), qPrintable(run.report()));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety WHERE Error = 0")).toInt(), 20);
        // Together with the line above: 20 right answers and no other rows.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(), 20);
    }

    void reopensPerUserOnTheFocusedRowAndPlace()
    {
        start({}, {QStringLiteral("Ученик 1"), QStringLiteral("Ученик 2")});
        const int second = m_user + 1;
        struct Visit {
            QString user;
            int topic;
            QPoint place;
        };
        // The two visits differ in topic and in place, so a value stored for the wrong user cannot
        // pass unnoticed.
        const Visit visits[2] = {{QStringLiteral("Ученик 1"), 3, QPoint(50, 60)},
                                 {QStringLiteral("Ученик 2"), 4, QPoint(70, 80)}};
        for (const Visit &v : visits) {
            QVERIFY(m_dm->qUsers->locate(QStringLiteral("Name"), v.user));
            auto w = open();
            QCOMPARE(focusedTopic(w.get()), 1); // nothing remembered yet: the first row
            // The window must not start at the target, or the later check of the restored place
            // would prove nothing.
            QVERIFY(w->pos() != v.place);
            clickTopic(w.get(), v.topic, TdlgTemy::gridTemyName);
            w->move(v.place);
            QTest::keyClick(w->gridTemy, Qt::Key_Escape);
            QVERIFY(!w->isVisible());
            // Closing stores values for the current user and must not move the cursor to another
            // one.
            QCOMPARE(m_dm->qUsersName->asString(), v.user);
        }
        QCOMPARE(userValue("Tema"), QStringLiteral("3"));
        // Top comes first here, so the point (50, 60) is read back as "60,50".
        QCOMPARE(userValue("Temy_Top") + "," + userValue("Temy_Left"), QStringLiteral("60,50"));
        QCOMPARE(userValue("Tema", second), QStringLiteral("4"));
        QCOMPARE(userValue("Temy_Top", second) + "," + userValue("Temy_Left", second), QStringLiteral("80,70"));
        for (const Visit &v : visits) {
            QVERIFY(m_dm->qUsers->locate(QStringLiteral("Name"), v.user));
            auto w = open();
            QCOMPARE(focusedTopic(w.get()), v.topic);
            QCOMPARE(m_dm->qTemyID->asInteger(), v.topic);
            QCOMPARE(w->frameGeometry().topLeft(), v.place);
            w->close();
        }
    }

    void anEmptyTopicListNeitherTogglesNorStoresATopic()
    {
        start({40, 4, 0}, {});
        // Added by plain SQL and not by addUser(), which leaves the user without topic rows.
        // m_user stays 0, so this test queries Users without an id.
        m_db->exec(QStringLiteral("INSERT INTO Users (Name) VALUES ('Без тем')"));
        m_dm = m_db->openDataModule();
        QCOMPARE(m_dm->qTemy->recordCount(), 0);
        NoBoxes boxes;
        auto w = open();
        QCOMPARE(w->sortModel()->rowCount(), 0);
        QTest::keyClick(w->gridTemy, Qt::Key_Space);
        // There is no row under this point, so the click must neither toggle nor set a focus.
        QTest::mouseClick(w->gridTemy->viewport(), Qt::LeftButton, {}, QPoint(40, 5));
        // Sorting works without rows, and its key is stored on closing: column 4 ascending,
        // written as -4. The topic has no value to store and stays NULL.
        clickHeader(w.get(), TdlgTemy::gridTemyName);
        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(boxes.seen, QStringList());
        QVERIFY(m_db->scalar(QStringLiteral("SELECT Tema FROM Users")).isNull());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Temy_Sort FROM Users")).toString(), QStringLiteral("-4\r\n"));
    }

    void lookOfASortedGrid()
    {
        // Saves a picture of the window when RUVEX_SCREENSHOT names a file.
        const QString file = qEnvironmentVariable("RUVEX_SCREENSHOT");
        if (file.isEmpty())
            QSKIP("RUVEX_SCREENSHOT not set");
        start();
        answer(1, 50, 10);
        answer(2, 19, 19);
        answer(3, 200, 0);
        tick({1, 3});
        // Set before the window is opened, as the stored sort is read when the window is built:
        // errors descending, then number ascending.
        m_dm->SetTopicSort(QStringLiteral("9\r\n-3\r\n"));
        auto w = open();
        clickTopic(w.get(), 1, TdlgTemy::gridTemyName);
        clickTopic(w.get(), 2, TdlgTemy::gridTemyName, Qt::ControlModifier);
        // Lets the window finish painting before the picture is taken.
        QTest::qWait(300);
        QVERIFY(w->grab().save(file));
        const QString wait = qEnvironmentVariable("RUVEX_SCREENSHOT_WAIT");
        // Keeps the window open for the given number of milliseconds, so it can be looked at. A
        // text that is no number converts to 0.
        if (!wait.isEmpty())
            QTest::qWait(wait.toInt());
    }
};

int main(int argc, char **argv)
{
    // Has to come before the application object, whose constructor sets up the platform and its
    // screen.
    offscreenSize(1024, 768); // the window's layout is wider than 800
    TApplication app(argc, argv);
    TestTemy test;
    return runTests(&test, argc, argv);
}

#include "tst_temy.moc"
