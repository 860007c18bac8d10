// The user list window driven as a person would: real keys and clicks, the
// real input and message boxes answered, the database checked afterwards.

#include "support/serverdb.h"
#include "app/application.h"
#include "kit/messages.h"
#include "data/datasetmodel.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "practice/bilety.h"
#include "practice/examrules.h"
#include "practice/question.h"
#include "practice/temy.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"
#include "users/gruppa.h"
#include "users/login.h"
#include "users/report.h"
#include "data/server.h"
#include "tools/bank.h"
#include "data/signin.h"
#include "users/userpictures.h"
#include "users/kategoriya.h"
#include "users/ruvexformat.h"
#include "kit/pictures.h"

#include <QDirIterator>
#include <QInputDialog>
#include <QRandomGenerator>
#include <QHeaderView>
#include <QSvgRenderer>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>

namespace {

// The caption expected on the list window itself and, as the last argument of the input and box
// expectations, on the boxes it opens.
const QString title = QStringLiteral("Kestrov - Ruvex");
const QString duplicate = QStringLiteral("Такой пользователь уже есть!");
const QString addUserFirst = QStringLiteral("Добавьте пользователя!");
const QString closeQuestion = QStringLiteral("Закрыть программу?");
const QString deleteQuestion = QStringLiteral("Действительно удалить этого пользователя и всю его статистику?");
const QString addPrompt = QStringLiteral("Новый пользователь:");
const QString renamePrompt = QStringLiteral("Переименование пользователя:");
// Doubles as a switch in add() and rename(): a row expecting this text gets a critical box, while
// the duplicate message comes in a box without an icon.
const QString blankRefused =
    QStringLiteral("База данных не принимает эти данные: имя пользователя не может быть пустым.");
// Sits exactly on the length limit for names. One more letter after it ("я") is cut off again and
// gives this same name, while "Щ" put before it makes 31 characters, cut to "Щ" and the first 29
// of these.
const QString thirty = QStringLiteral("Абвгдеёжзийклмнопрстуфхцчшщъыь"); // 30 characters

// A practice window whose exec() fails.
class FailingWindow : public QDialog {
public:
    using QDialog::QDialog;
    // Fails after the window has been made but before it runs, so
    // practiceWindowFailureShowsTheListAgain() can check that a finished window is destroyed when
    // its exec() throws.
    int exec() override { throw Error(QStringLiteral("сбой окна")); }
};

} // namespace

// Holds one database, one data module over it and one list window over that. start() builds the
// three for a file and restart() rebuilds the upper two, which is how a second run of the program
// is played. The tests then act through press(), select() and mouse clicks. They queue the
// expected boxes in a ModalScript before acting, because a modal box keeps the triggering call
// from returning until it is answered. Results are compared in two places: what the grid shows and
// what the database holds.
class TestLogin : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Declared between the database and the window so that destruction, which runs in reverse
    // order, takes the window first, then this, then the database.
    std::unique_ptr<TdmMain> m_dm;
    // Built with a bare pointer to the data module, so it has to be reset before m_dm wherever the
    // two are replaced.
    std::unique_ptr<TdlgLogin> m_login;

    // A database with these users (and their topic rows), the data module and the shown window.
    void start(const QStringList &users = {QStringLiteral("Вера"), QStringLiteral("Антон"), QStringLiteral("Борис")})
    {
        // The second number is the count of topics. Tests rely on it: a new user has 4 topic rows,
        // and three users have 12 together.
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
        for (const QString &name : users)
            m_db->addUser(name);
        // The users are in the file before the data module opens it, so the first read of the list
        // already finds them.
        restart();
    }

    // The window and data module on a server, signed in as the connection string says.
    void startOnServer(const QString &conninfo)
    {
        // TdmMain is made here without a database argument, so the server has to be set before it
        // is constructed. m_db stays empty on this path: helpers that read it, such as
        // storedNames(), are for tests begun with a TestDatabase, and server tests look at the
        // rows through ServerBank::owner() instead.
        Connection::setServer(conninfo);
        m_dm = std::make_unique<TdmMain>();
        m_login = std::make_unique<TdlgLogin>(m_dm.get());
        m_login->show();
        QVERIFY(QTest::qWaitForWindowActive(m_login.get()));
    }
    void stopOnServer()
    {
        // Window, data module, then the setting. The setting is static and would carry over into
        // the next test, which expects to work without this server.
        m_login.reset();
        m_dm.reset();
        Connection::setServer(QString());
    }

    // The window and data module once more over the same file, as the next run of the program.
    void restart()
    {
        // Both are reset before anything new is built. Assigning straight to m_dm would open the
        // new data module while the old one was still alive, since the right-hand side is
        // evaluated first, and the old window would point at a module already gone.
        m_login.reset();
        m_dm.reset();
        m_dm = m_db->openDataModule();
        m_login = std::make_unique<TdlgLogin>(m_dm.get());
        m_login->show();
        // The keys sent by press() go to the focus widget, and there is one only once the window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(m_login.get()));
    }

    // Finds a child by object name and class together: a wrong name and a wrong T both give null.
    // The warning names the child, since callers use the result without checking it and the name
    // would otherwise be lost.
    template <class T> T *child(const char *name) const
    {
        T *w = m_login->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qWarning("no child %s", name);
        return w;
    }
    QTableView *grid() const { return child<QTableView>("gridUsers"); }
    QAction *action(const char *name) const { return child<QAction>(name); }

    // Keys go where the focus is, as from the keyboard. After a box the
    // window manager makes the window active again; the offscreen platform
    // has none, so the test does it.
    void activate()
    {
        // A window that is absent or hidden is left alone, because waiting for a hidden window to
        // become active would run to the end of the timeout. That makes press() and focusOn()
        // usable around steps that hide or close the list.
        if (m_login && m_login->isVisible() && !m_login->isActiveWindow()) {
            m_login->activateWindow();
            if (!QTest::qWaitForWindowActive(m_login.get()))
                qWarning("the window did not become active");
        }
    }
    void focusOn(const char *name)
    {
        // The application's focus widget belongs to the active window. In an inactive one
        // setFocus() is only remembered, and a following press() would not reach the named widget.
        activate();
        child<QWidget>(name)->setFocus(Qt::OtherFocusReason);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        activate();
        // Sending to the focus widget is what lets the tests tell Enter in the list from Enter on
        // a button. With no focus anywhere the window itself gets the key, so its shortcuts can
        // still be tried.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_login.get();
        QTest::keyClick(target, key, modifiers);
    }

    // Names as the list shows them, and as the database holds them.
    // What the list shows once it has read the rows asked for (a row left
    // unread above is read after the paint that asks for it).
    QStringList shownNames() const
    {
        // Works in two passes. The first asks for the name in each row and throws the answer away,
        // which makes the model request rows it has not read; processing the events lets those
        // reads happen; the second pass collects the text. Row counts are taken afresh in the
        // second pass, as the events may have changed them.
        QAbstractItemModel *model = grid()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            model->index(r, TdlgLogin::gridUsersName).data();
        QCoreApplication::processEvents();
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->index(r, TdlgLogin::gridUsersName).data().toString();
        return names;
    }
    QStringList storedNames() const
    {
        // An empty dump needs its own case: splitting an empty string gives a list holding one
        // empty name, which would not compare equal to an empty list.
        const QString dump = m_db->dump(QStringLiteral("SELECT Name FROM Users ORDER BY ID"));
        return dump.isEmpty() ? QStringList() : dump.split(QLatin1Char('\n'));
    }
    // The current user: the grid's current row and the dataset's cursor must agree.
    QString current() const
    {
        // With no current row the index is invalid, its sibling is too, and the text comes out
        // empty, matching the empty string used for an empty dataset. A disagreement between the
        // two is a warning, not a failure, and the dataset's name is returned; a test that must
        // prove the highlight reads the grid for itself, as pagedListActsOnTheHighlightedUser()
        // does.
        const QString inGrid = grid()->currentIndex().siblingAtColumn(TdlgLogin::gridUsersName).data().toString();
        const QString inData = m_dm->qUsers->isEmpty() ? QString() : m_dm->qUsersName->asString();
        if (inGrid != inData)
            qWarning("grid shows %s, the dataset stands on %s", qPrintable(inGrid), qPrintable(inData));
        return inData;
    }
    bool select(const QString &name)
    {
        // shownNames() comes first so that rows not yet read can be found as well. The match is
        // exact in letter case, and the first match is taken.
        const QStringList names = shownNames();
        const int row = int(names.indexOf(name));
        if (row < 0)
            return false;
        // visualRect() answers in the viewport's coordinates, which is why the click goes to the
        // viewport and not to the table. A false result means either that the name is not in the
        // list or that the click did not make it current; anInstructorDeletesALearner() uses the
        // first meaning to show that a learner is gone.
        const QRect cell = grid()->visualRect(grid()->model()->index(row, TdlgLogin::gridUsersName));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
        return current() == name;
    }

    // Runs act and fails when any modal box opens meanwhile.
    bool noBoxWhile(const std::function<void()> &act)
    {
        // Set by a step that is expected not to run. The script's done() is deliberately not
        // asked: here an unanswered step is the good outcome, and the flag tells whether a box
        // came. A box that does come is closed, so act() can return and the test fails instead of
        // hanging.
        bool opened = false;
        {
            ModalScript script(300);
            script.custom([&opened](QWidget *w) {
                opened = true;
                w->close();
            });
            act();
            // Gives a box opened from a queued event the time to appear before the script is
            // destroyed at the end of this block.
            QTest::qWait(50);
        }
        return !opened;
    }

    // Closes the window with Esc and a Yes.
    void closeWithYes()
    {
        // The Yes has to be queued before the key, as Esc does not return until the question is
        // answered. Closing this way also stores the last user, so the tests of the next start
        // call this and then restart().
        ModalScript script;
        script.box(closeQuestion, QMessageBox::Yes);
        press(Qt::Key_Escape);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(!m_login->isVisible());
    }

private slots:
    void cleanup()
    {
        // Qt Test calls cleanup() after each test function and each data row, also after one that
        // failed halfway, so these may be empty already. The order is the one restart() keeps: the
        // window lets go of the data module, and the data module of the file, before the database
        // is removed.
        m_login.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Qt Test finds tests among the private slots, so a body without a declaration here would not
    // compile and a method declared outside this section would not run. A slot with a _data twin
    // runs once for each row the twin adds.
    void layout_data();
    void layout();
    void window();
    void actionsCarryTheirTextsAndKeys_data();
    void actionsCarryTheirTextsAndKeys();
    void pictures();
    void everyPictureIsADrawableFile();
    void categoryFromTheMenu_data();
    void categoryFromTheMenu();

    void actionStatesFollowUsersAndVisibility();
    void enterRenamesOnlyFromTheList();
    void gridAndCurrentUserMoveTogether();

    void add_data();
    void add();
    void rename_data();
    void rename();
    void doubleClickRenames();
    void deleteAsksAndTakesTheStatistics();
    void deletingTheOnlyUser();
    void aLearnersRoleMayNotDelete();
    void signingIn_data();
    void signingIn();
    void anInstructorDeletesALearner();
    void anInstructorGivesAWebCode();

    void practiceWindows_data();
    void practiceWindows();
    void ctrlEStartsTheExam();
    void practiceWindowKeepsTheListRunning();
    void practiceWindowFailureShowsTheListAgain();

    void lastUserAcrossTwoStarts();
    void lastUserOfEachComputer();
    void whereTheDataIsShown();
    void learnersAddedElsewhereAreSeen_data();
    void learnersAddedElsewhereAreSeen();
    void lastUserOnStart_data();
    void lastUserOnStart();
    void lastUserWithEmptyList();
    void longListIsReadAsItIsNeeded();
    void pagedListActsOnTheHighlightedUser_data();
    void pagedListActsOnTheHighlightedUser();
    void missingLastUserRowIsAddedAtClose();

    void closeAsksFirst_data();
    void closeAsksFirst();
    void aUserFileGivenOrDroppedIsLoaded_data();
    void aUserFileGivenOrDroppedIsLoaded();
    void about_data();
    void about();
    void theCategoryIsShown_data();
    void theCategoryIsShown();

    void databaseErrorsShowAndChangeNothing_data();
    void databaseErrorsShowAndChangeNothing();
    void failureToStoreLastUserStillCloses();
};

// ---------------------------------------------------------------- layout

void TestLogin::layout_data()
{
    // Rectangles are relative to the parent widget. The tool bar's buttons are therefore measured
    // from the tool bar's own corner, which stands at (162, 4) in the window.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Label1") << "Label1" << QRect(5, 10, 76, 13);
    // Widened to the right for the exam's button; the first two buttons stay.
    // The tool bar grew to the left for the group's button.
    QTest::newRow("ToolBar1") << "ToolBar1" << QRect(162, 4, 177, 22);
    QTest::newRow("gridUsers") << "gridUsers" << QRect(4, 28, 337, 94);
    // The three buttons stand 16 pixels apart: 16 + 92 + 16 = 124 for the second and 124 + 96 + 16
    // = 236 for the third. Changing one width moves those to its right.
    QTest::newRow("buBilety") << "buBilety" << QRect(16, 129, 92, 22);
    QTest::newRow("buTemy") << "buTemy" << QRect(124, 129, 96, 22);
    QTest::newRow("buEkzamen") << "buEkzamen" << QRect(236, 129, 96, 22);
    // the tool bar's buttons, from the left: save, open, an 8-pixel gap, add, rename, delete
    QTest::newRow("ToolButton6 save") << "ToolButton6" << QRect(0, 0, 23, 22);
    QTest::newRow("ToolButton7 open") << "ToolButton7" << QRect(23, 0, 23, 22);
    // Two buttons of 23 pixels end at 46, and the gap of 8 brings this one to 54.
    QTest::newRow("ToolButton1 add") << "ToolButton1" << QRect(54, 0, 23, 22);
    QTest::newRow("ToolButton2 rename") << "ToolButton2" << QRect(77, 0, 23, 22);
    QTest::newRow("ToolButton3 delete") << "ToolButton3" << QRect(100, 0, 23, 22);
    QTest::newRow("ToolButton8 statistics") << "ToolButton8" << QRect(131, 0, 23, 22);
    // The last button ends at 154 + 23 = 177, exactly the tool bar's width in the row above. A
    // further button needs a wider bar, and one that reaches further left to keep its right edge.
    QTest::newRow("ToolButton10 group") << "ToolButton10" << QRect(154, 0, 23, 22);
}

void TestLogin::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    start();
    QWidget *w = m_login->findChild<QWidget *>(name);
    QVERIFY(w);
    // A hidden widget keeps its geometry, so the comparison below would pass for one that nobody
    // can see.
    QVERIFY(w->isVisible());
    QCOMPARE(w->geometry(), geometry);
}

void TestLogin::window()
{
    start();
    QCOMPARE(m_login->objectName(), QStringLiteral("dlgLogin"));
    QCOMPARE(m_login->windowTitle(), title);
    QCOMPARE(m_login->size(), QSize(347, 170));
    // Equal limits make the size fixed. The absolute positions checked in layout() hold for this
    // one size.
    QCOMPARE(m_login->minimumSize(), m_login->maximumSize());
    // Without this flag the title bar has no question mark, one of the two ways to the About box
    // that about() tries.
    QVERIFY(m_login->windowFlags() & Qt::WindowContextHelpButtonHint);
    QVERIFY(m_login->windowFlags() & Qt::WindowCloseButtonHint);
    // family() returns the name that was asked for, not the font the system found for it, so this
    // holds on a machine without that font.
    QCOMPARE(m_login->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(m_login->font().pointSize(), 8);
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("Пользователи:"));
    QCOMPARE(child<QPushButton>("buTemy")->text(), QStringLiteral("Темы"));
    QCOMPARE(child<QPushButton>("buBilety")->text(), QStringLiteral("Билеты"));
    QCOMPARE(child<QPushButton>("buEkzamen")->text(), QStringLiteral("Экзамен"));
    QCOMPARE(action("aEkzamen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    for (const char *name : {"buTemy", "buBilety", "buEkzamen"}) {
        auto *b = child<QPushButton>(name);
        // Inside a dialog a QPushButton is auto-default unless told otherwise, and Enter pressed
        // in the list would then push a button. Enter belongs to renaming there, so both
        // properties must be off.
        QVERIFY2(!b->autoDefault() && !b->isDefault(), name);
        QVERIFY2(!b->icon().isNull(), name);
    }

    // The list: names only, no header, whole rows, nothing edited in place.
    QTableView *g = grid();
    QVERIFY(g->horizontalHeader()->isHidden());
    QVERIFY(g->verticalHeader()->isHidden());
    QVERIFY(g->isColumnHidden(TdlgLogin::gridUsersID));
    QVERIFY(!g->isColumnHidden(TdlgLogin::gridUsersName));
    // The name column fills the list exactly, leaving no empty strip beside it and nothing to
    // scroll sideways.
    QCOMPARE(g->columnWidth(TdlgLogin::gridUsersName), g->viewport()->width());
    QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(shownNames(), QStringList({"Вера", "Антон", "Борис"}));

    // Focus starts in the list; Tab goes Topics, Tickets, Exam, the list.
    QCOMPARE(QApplication::focusWidget(), g);
    // The order follows importance of use and not position: "Темы" comes before "Билеты" although
    // it stands to the right of it, at x 124 against 16. Sorting the tab order by position would
    // break this.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("buTemy"));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("buBilety"));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("buEkzamen"));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), g);

    // The popup menu: save, open, a line, add, rename (the default, drawn bold), delete;
    // below a line the view's following of the desktop's font.
    auto *menu = child<QMenu>("PopupMenu1");
    QVERIFY(menu);
    QList<QAction *> items = menu->actions();
    // Six actions and two separators. The category item is not among them, because it comes only
    // through setCategoryChoice(), which this test does not call.
    QCOMPARE(items.size(), 8);
    QCOMPARE(items[0], action("aSave"));
    QCOMPARE(items[1], action("aOpen"));
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3], action("aAdd"));
    QCOMPARE(items[4], action("aEdit"));
    QCOMPARE(items[5], action("aDel"));
    QVERIFY(items[6]->isSeparator());
    QCOMPARE(items[7], action("aShriftStola"));
    QVERIFY(items[7]->isCheckable());
    // The default item matches what a double click and Enter do in the list: all three rename.
    QCOMPARE(menu->defaultAction(), action("aEdit"));
    QCOMPARE(g->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestLogin::actionsCarryTheirTextsAndKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QKeySequence>("key");
    // Tells whether the action itself has an icon, as the ones on the tool bar do.
    QTest::addColumn<bool>("picture");
    // aEdit has no row in this table, since its shortcut is not constant: it has none while a
    // button holds the focus, which enterRenamesOnlyFromTheList() checks.
    QTest::newRow("aSave") << "aSave"
                           << "Сохранить"
                           << "Сохранить данные пользователя в файл" << QKeySequence(Qt::CTRL | Qt::Key_S) << true;
    QTest::newRow("aOpen") << "aOpen"
                           << "Загрузить"
                           << "Загрузить данные пользователя из файла" << QKeySequence(Qt::CTRL | Qt::Key_O) << true;
    QTest::newRow("aAdd") << "aAdd"
                          << "Добавить"
                          << "Добавить" << QKeySequence(Qt::Key_Insert) << true;
    QTest::newRow("aDel") << "aDel"
                          << "Удалить"
                          << "Удалить" << QKeySequence(Qt::Key_Delete) << true;
    // Actions behind the big buttons have no icon of their own; window() finds the icon on the
    // button. Their hints name the key in brackets, and the loop at the end of the test expects
    // the button to show that same hint.
    QTest::newRow("aTemy") << "aTemy"
                           << "Темы"
                           << "Темы (Ctrl+T)" << QKeySequence(Qt::CTRL | Qt::Key_T) << false;
    QTest::newRow("aBilety") << "aBilety"
                             << "Билеты"
                             << "Билеты (Ctrl+B)" << QKeySequence(Qt::CTRL | Qt::Key_B) << false;
    QTest::newRow("aClose") << "aClose"
                            << "aClose"
                            << "" << QKeySequence(Qt::Key_Escape) << false;
    QTest::newRow("aEkzamen") << "aEkzamen"
                              << "Экзамен"
                              << "Экзамен (Ctrl+E)" << QKeySequence(Qt::CTRL | Qt::Key_E) << false;
    QTest::newRow("aStatistika") << "aStatistika"
                                 << "Статистика"
                                 << "Статистика" << QKeySequence(Qt::CTRL | Qt::Key_I) << true;
}

void TestLogin::actionsCarryTheirTextsAndKeys()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QKeySequence, key);
    QFETCH(bool, picture);
    start();
    QAction *a = action(qPrintable(name));
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    // An empty hint in the table means it is not checked. QAction::toolTip() falls back to the
    // text when none is set, so comparing aClose with an empty string would fail without telling
    // anything.
    if (!hint.isEmpty()) {
        QCOMPARE(a->toolTip(), hint);
        QCOMPARE(a->statusTip(), hint);
    }
    QCOMPARE(a->shortcut(), key);
    QCOMPARE(!a->icon().isNull(), picture);
    // The buttons that trigger it show its key in their hints.
    for (QPushButton *b : m_login->findChildren<QPushButton *>())
        if (b->text() == caption)
            QCOMPARE(b->toolTip(), hint);
}

void TestLogin::pictures()
{
    start();
    // The two lists go in step: one index is the same picture in both, plain in the first and hot
    // in the second. Constants such as PictureAdd index both, so a picture inserted into one list
    // alone would shift the rest against each other.
    QCOMPARE(m_login->ilUsers.count(), 7);
    QCOMPARE(m_login->ilUsersHot.count(), 7);
    for (int i = 0; i < 7; ++i) {
        const QImage normal = m_login->ilUsers.pixmap(i).toImage();
        const QImage hot = m_login->ilUsersHot.pixmap(i).toImage();
        QCOMPARE(normal.size(), QSize(16, 16));
        QCOMPARE(hot.size(), QSize(16, 16));
        QVERIFY2(normal != hot, qPrintable(QString::number(i)));
        // transparent round the picture
        QCOMPARE(normal.pixelColor(0, 0).alpha(), 0);
        // Comparing with the earlier pictures only covers each pair once, 21 pairs for 7 pictures.
        // It catches an index that loads its neighbour's file.
        for (int j = 0; j < i; ++j)
            QVERIFY(normal != m_login->ilUsers.pixmap(j).toImage());
    }
    // Under the mouse the tool buttons show the hot picture.
    const QIcon add = action("aAdd")->icon();
    // QIcon::Active is the mode a tool button asks for under the mouse. The icon has to hold both
    // pixmaps, otherwise Qt would derive one from the other.
    QCOMPARE(add.pixmap(16, 16, QIcon::Active).toImage(), m_login->ilUsersHot.pixmap(PictureAdd).toImage());
    QCOMPARE(add.pixmap(16, 16, QIcon::Normal).toImage(), m_login->ilUsers.pixmap(PictureAdd).toImage());
    // The red plus is red, its hot variant filled with yellow.
    QCOMPARE(m_login->ilUsers.pixmap(PictureAdd).toImage().pixelColor(8, 8), QColor(255, 0, 0));
    QCOMPARE(m_login->ilUsersHot.pixmap(PictureAdd).toImage().pixelColor(8, 8), QColor(255, 255, 0));

    // The triangle glyph: four frames; the disabled one is grey.
    const QPixmap strip = goButtonGlyph();
    // Four frames of 16 by 16 side by side make 64 by 16, and glyphFrame() takes one of them out.
    QCOMPARE(strip.size(), QSize(64, 16));
    const QColor up = glyphFrame(strip, GlyphFrame::Up).toImage().pixelColor(8, 8);
    const QColor disabled = glyphFrame(strip, GlyphFrame::Disabled).toImage().pixelColor(8, 8);
    // A range instead of one exact colour: the glyph has to be clearly green at its centre, while
    // its shade may change.
    QVERIFY(up.green() > 150 && up.red() < 50 && up.blue() < 50);
    // Grey means three equal channels, so this and the next line together check the colour without
    // fixing its brightness.
    QCOMPARE(disabled.red(), disabled.green());
    QCOMPARE(disabled.green(), disabled.blue());
    QVERIFY(glyphFrame(strip, GlyphFrame::Pressed).toImage() != glyphFrame(strip, GlyphFrame::Up).toImage());
}

// Every picture is an SVG file of the resources that renders: a file an
// artist breaks fails here, not as a blank button.
void TestLogin::everyPictureIsADrawableFile()
{
    QStringList names;
    // Walks the resource folder itself, so a newly added picture is checked without being listed
    // here.
    for (QDirIterator it(QStringLiteral(":/pictures")); it.hasNext();) {
        const QString path = it.next();
        QVERIFY2(QSvgRenderer(path).isValid(), qPrintable(path));
        // The file name without its suffix is the name svgPicture() takes, so the second loop
        // loads the pictures as the program does.
        names << QFileInfo(path).completeBaseName();
    }
    // Also guards the loops: with an empty or renamed resource folder both would pass without
    // looking at anything. Adding or removing a picture means changing this number.
    QCOMPARE(names.size(), 27);
    for (const QString &name : names) {
        const QImage image = svgPicture(name, QSize(16, 16)).toImage();
        QCOMPARE(image.size(), QSize(16, 16));
        // Looks for one fully opaque pixel and stops both loops at the first. A valid SVG that
        // draws nothing at this size, for example outside its view box, leaves the image
        // transparent and is caught here and not by isValid().
        bool drawn = false;
        for (int y = 0; y < 16 && !drawn; ++y)
            for (int x = 0; x < 16 && !drawn; ++x)
                drawn = image.pixelColor(x, y).alpha() == 255;
        QVERIFY2(drawn, qPrintable(name));
    }
}

void TestLogin::categoryFromTheMenu_data()
{
    QTest::addColumn<QStringList>("installed");
    // Counts the choices from 1. A negative number stands for no menu item at all, so no dialog is
    // expected.
    QTest::addColumn<int>("pick"); // 0 for Cancel
    QTest::addColumn<QString>("chosen");
    QTest::newRow("another category") << QStringList{"A_B", "C_D"} << 2 << "C_D";
    // Picking the category already in use counts as no change: nothing is chosen and the list
    // stays open, as after Cancel.
    QTest::newRow("the same one") << QStringList{"A_B", "C_D"} << 1 << "";
    QTest::newRow("cancelled") << QStringList{"A_B", "C_D"} << 0 << "";
    QTest::newRow("only one installed: no menu item") << QStringList{"A_B"} << -1 << "";
}

// The menu's "Категория..." asks in the small dialog; another category closes
// the list without the close question, its last user kept, for the start to
// open the other category's folder.
void TestLogin::categoryFromTheMenu()
{
    QFETCH(QStringList, installed);
    QFETCH(int, pick);
    QFETCH(QString, chosen);
    start();
    m_login->setCategoryChoice(installed, QStringLiteral("A_B"));
    if (pick < 0) {
        // With a single category there is nothing to choose, and the action is not even created.
        // Code that uses aKategoriya has to allow for null.
        QVERIFY(!m_login->aKategoriya);
        return;
    }
    QVERIFY(m_login->PopupMenu1->actions().contains(m_login->aKategoriya));
    QCOMPARE(m_login->aKategoriya->text(), QStringLiteral("Категория..."));
    // Moves off the first row, so that the last user stored on closing is one that was chosen and
    // not the one every start falls back to.
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    ModalScript script;
    script.custom([pick](QWidget *w) {
        auto *dialog = qobject_cast<TdlgKategoriya *>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->rbKategoriya.size(), 2);
        QCOMPARE(dialog->rbKategoriya[0]->text(), QStringLiteral("Категории A, B, M"));
        QCOMPARE(dialog->rbKategoriya[1]->text(), QStringLiteral("Категории C, D"));
        QVERIFY(dialog->rbKategoriya[0]->isChecked()); // the current one
        QVERIFY(dialog->buOk->isDefault());
        // Tab leaves the choices for OK, then Cancel, as the window reads.
        QTRY_COMPARE(QApplication::focusWidget(), dialog->rbKategoriya[0]); // once the box is active
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->buOk);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->buCancel);
        // Tab has left the focus on Cancel, and a focused push button can take over as the
        // dialog's default. Moving the focus back to a choice lets the Return below press OK.
        dialog->rbKategoriya[0]->setFocus();
        if (pick == 0) {
            dialog->buCancel->click();
            return;
        }
        // From a count starting at 1 to an index starting at 0: pick 2 checks button 1, which is
        // "C_D", the value expected as chosen.
        dialog->rbKategoriya[pick - 1]->setChecked(true);
        // Sent to the dialog itself, which answers Return by pressing its default button.
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    m_login->aKategoriya->trigger();
    QVERIFY2(script.done(), qPrintable(script.report()));
    // Turns "nothing chosen" into an empty string, so that one column of the table serves both
    // outcomes.
    QCOMPARE(m_login->chosenCategory().value_or(QString()), chosen);
    // The list closes exactly when another category was chosen. No closing question is queued in
    // the script, so one that appeared would not be answered as expected.
    QCOMPARE(m_login->isVisible(), chosen.isEmpty());
    if (!chosen.isEmpty())
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Value FROM INI WHERE Item = 'Last_User'")).toString(),
                 m_dm->qUsersName->asString());
}

// ---------------------------------------------------------------- action states and keys

void TestLogin::actionStatesFollowUsersAndVisibility()
{
    start({QStringLiteral("Вера")});
    const QStringList all = {"aAdd", "aEdit", "aDel", "aTemy", "aBilety", "aClose", "aSave", "aOpen"};
    for (const QString &a : all)
        QVERIFY2(action(qPrintable(a))->isEnabled(), qPrintable(a));
    QVERIFY(child<QWidget>("ToolButton3")->isEnabled());

    // Hidden (as while a practice window is open): nothing acts.
    m_login->hide();
    // The same names as above, now with the window hidden. The actions have to go off with it, or
    // their shortcuts could still act on the list behind a practice window.
    for (const QString &a : all)
        QVERIFY2(!action(qPrintable(a))->isEnabled(), qPrintable(a));
    QVERIFY(!child<QWidget>("buTemy")->isEnabled());
    m_login->show();
    QVERIFY(QTest::qWaitForWindowActive(m_login.get()));
    QVERIFY(action("aDel")->isEnabled());

    // No users: rename, delete and save are off, and their keys, buttons and menu items do nothing.
    m_db->exec(QStringLiteral("DELETE FROM Users"));
    // The rows were deleted past the program's dataset, which notices only when it reads again.
    // The action states are then expected to follow without a further call.
    m_dm->qUsers->refresh();
    for (const char *a : {"aEdit", "aDel", "aSave"})
        QVERIFY2(!action(a)->isEnabled(), a);
    for (const char *a : {"aAdd", "aOpen", "aTemy", "aBilety", "aClose"})
        QVERIFY2(action(a)->isEnabled(), a);
    // By the tool bar's layout these are rename, delete and save, the buttons of the three actions
    // just checked.
    for (const char *b : {"ToolButton2", "ToolButton3", "ToolButton6"})
        QVERIFY2(!child<QWidget>(b)->isEnabled(), b);
    // A disabled action must be silent on each way in: key, Enter, Ctrl combination, tool button
    // and double click. A wrong one would open a question, an input box or a file dialog, and
    // noBoxWhile() closes it and reports it.
    QVERIFY(noBoxWhile([this] { press(Qt::Key_Delete); }));
    QVERIFY(noBoxWhile([this] { press(Qt::Key_Return); }));
    QVERIFY(noBoxWhile([this] { press(Qt::Key_S, Qt::ControlModifier); }));
    QVERIFY(noBoxWhile([this] { QTest::mouseClick(child<QWidget>("ToolButton3"), Qt::LeftButton); }));
    QVERIFY(noBoxWhile([this] { QTest::mouseDClick(grid()->viewport(), Qt::LeftButton); }));
    QVERIFY(!action("aEdit")->isEnabled());

    // A user again: they come back.
    ModalScript script;
    // The user is added through the window this time, so the states have to come back from the
    // program's own change, without the refresh() used above.
    script.input(addPrompt, QStringLiteral("Антон"));
    press(Qt::Key_Insert);
    QVERIFY2(script.done(), qPrintable(script.report()));
    for (const char *a : {"aEdit", "aDel", "aSave"})
        QVERIFY2(action(a)->isEnabled(), a);
}

void TestLogin::enterRenamesOnlyFromTheList()
{
    start();
    // In the list, Enter (either key) renames.
    QCOMPARE(QApplication::focusWidget(), grid());
    // The Enter of the number pad is a key code of its own and comes with KeypadModifier, so a
    // shortcut for Return alone would miss it.
    for (auto [key, mods] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                             std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        ModalScript script;
        // nullopt presses Cancel, and the last argument is the text the box must open with.
        // Nothing is renamed, so the second round starts from the same name as the first.
        script.input(renamePrompt, std::nullopt, QStringLiteral("Вера"));
        press(key, mods);
        QVERIFY2(script.done(), qPrintable(script.report()));
    }

    // On a button, Enter presses that button and does not rename.
    for (const char *button : {"buTemy", "buBilety"}) {
        focusOn(button);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(button));
        // A shortcut is tried before the focus widget sees the key. If Enter were still bound to
        // renaming here, the button would not get it.
        QVERIFY(action("aEdit")->shortcuts().isEmpty());
        QString opened;
        ModalScript script;
        script.custom([&opened](QWidget *w) {
            // The name is copied while the window is open, as the window is gone by the time of
            // the comparison.
            opened = w->objectName();
            w->close();
        });
        press(Qt::Key_Return);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(opened, QString::fromLatin1(button) == QLatin1String("buTemy") ? QStringLiteral("dlgTemy")
                                                                                : QStringLiteral("dlgBilety"));
    }
    QCOMPARE(storedNames(), QStringList({"Вера", "Антон", "Борис"}));
}

void TestLogin::gridAndCurrentUserMoveTogether()
{
    start();
    QCOMPARE(current(), QStringLiteral("Вера"));
    // The rows are Вера, Антон, Борис, so Up from the third lands on the second. Here the grid
    // moves and the dataset has to follow.
    QVERIFY(select(QStringLiteral("Борис")));
    press(Qt::Key_Up);
    QCOMPARE(current(), QStringLiteral("Антон"));
    // The per-user data follow the list.
    QCOMPARE(m_dm->qTemy->recordCount(), 4);
    // The topic rows belong to the user just reached, not to the one current when the window
    // opened. Their count alone would not show it, as each user has 4.
    QCOMPARE(m_dm->qTemyUser->asInteger(), m_dm->qUsersID->asInteger());
    // The other direction: the dataset moves and the grid has to follow, with the whole row
    // selected and not just made current.
    QVERIFY(m_dm->qUsers->locate(QStringLiteral("Name"), QStringLiteral("Вера")));
    QCOMPARE(grid()->currentIndex().row(), 0);
    QVERIFY(grid()->selectionModel()->isRowSelected(0, {}));
}

// ---------------------------------------------------------------- add, rename, delete

void TestLogin::add_data()
{
    // No value means Cancel, which differs from an empty text confirmed with OK: the first changes
    // nothing silently, the second is refused with a message.
    QTest::addColumn<std::optional<QString>>("answer");
    // Empty when no box is expected after the input.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("currentAfter");
    const QStringList three = {"Вера", "Антон", "Борис"};
    QTest::newRow("new name") << std::optional<QString>(QStringLiteral("Галина")) << QString()
                              << QStringList({"Вера", "Антон", "Борис", "Галина"}) << "Галина";
    QTest::newRow("cancelled") << std::optional<QString>() << QString() << three << "Вера";
    // A duplicate is not just refused: the list moves to the user who already has the name.
    QTest::newRow("existing name") << std::optional<QString>(QStringLiteral("Борис")) << duplicate << three << "Борис";
    // Names are compared with letter case, so "борис" is a new user beside "Борис".
    QTest::newRow("existing, other case") << std::optional<QString>(QStringLiteral("борис")) << QString()
                                          << QStringList({"Вера", "Антон", "Борис", "борис"}) << "борис";
    // The cut comes before the duplicate check. 31 characters become the 30 that are already
    // stored, and the answer is the duplicate message. add() stores that name beforehand because
    // it appears in the expected list.
    QTest::newRow("31 characters cut to an existing 30")
        << std::optional<QString>(thirty + QStringLiteral("я")) << duplicate
        << QStringList({"Вера", "Антон", "Борис", thirty}) << thirty;
    // The same 31 characters in length, but the extra letter leads, so the cut name differs from
    // the stored one and is added as new.
    QTest::newRow("long name cut to 30") << std::optional<QString>(QStringLiteral("Щ") + thirty) << QString()
                                         << QStringList({"Вера", "Антон", "Борис", thirty,
                                                         QStringLiteral("Щ") + thirty.left(29)})
                                         << QStringLiteral("Щ") + thirty.left(29);
    QTest::newRow("empty") << std::optional<QString>(QStringLiteral("")) << blankRefused << three << "Вера";
    QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("   ")) << blankRefused << three << "Вера";
    // Blank covers more than spaces: tabs and the no-break space are also not a name.
    QTest::newRow("tabs and a no-break space only")
        << std::optional<QString>(QStringLiteral("\t\u00a0\t")) << blankRefused << three << "Вера";
}

void TestLogin::add()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, box);
    QFETCH(QStringList, stored);
    QFETCH(QString, currentAfter);
    start();
    // The expected list tells which rows need the 30-character name in place first. addUser()
    // writes past the program's dataset, hence the refresh.
    if (stored.contains(thirty)) {
        m_db->addUser(thirty);
        m_dm->qUsers->refresh();
    }
    // Taken after that preparation, so a difference later on can come only from the Insert being
    // tested.
    const QString before = m_db->dumpAll();
    const int usersBefore = int(storedNames().size());
    ModalScript script;
    script.input(addPrompt, answer, QStringLiteral("Новый пользователь"), title);
    // A blank name reaches the user as an error with the critical icon, a duplicate as a plain
    // message. In rows with neither text no second box is queued.
    if (box == blankRefused)
        script.boxExactly(box, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, title);
    else if (!box.isEmpty())
        script.boxExactly(box, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, title);
    press(Qt::Key_Insert);
    QVERIFY2(script.done(), qPrintable(script.report()));
    QCOMPARE(storedNames(), stored);
    QCOMPARE(shownNames(), stored);
    QCOMPARE(current(), currentAfter);
    // An unchanged number of users stands for the cancelled, duplicate and blank rows, and there
    // the whole database has to be as before. In the other rows it has changed by design, and the
    // new user's topics are looked at instead.
    if (storedNames().size() == usersBefore) {
        QCOMPARE(m_db->dumpAll(), before);
    } else {
        // A new user has every topic, ticked.
        const int id = m_dm->qUsersID->asInteger();
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT count(*) FROM TEMY WHERE USER_ID = ? AND CHECKED = 1"), {id}).toInt(),
            4);
    }
}

void TestLogin::rename_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("currentAfter");
    QTest::newRow("new name") << std::optional<QString>(QStringLiteral("Алёна")) << QString()
                              << QStringList({"Вера", "Алёна", "Борис"}) << "Алёна";
    QTest::newRow("cancelled") << std::optional<QString>() << QString() << QStringList({"Вера", "Антон", "Борис"})
                               << "Антон";
    // The user's own name is not a duplicate of itself: OK without a change raises no message.
    QTest::newRow("the same name") << std::optional<QString>(QStringLiteral("Антон")) << QString()
                                   << QStringList({"Вера", "Антон", "Борис"}) << "Антон";
    // A change in letter case alone is a real rename and is stored.
    QTest::newRow("other letter case") << std::optional<QString>(QStringLiteral("АНТОН")) << QString()
                                       << QStringList({"Вера", "АНТОН", "Борис"}) << "АНТОН";
    // As in adding, the refusal leaves the list on the user who has the name, so the current user
    // changes although nothing is stored.
    QTest::newRow("existing name") << std::optional<QString>(QStringLiteral("Борис")) << duplicate
                                   << QStringList({"Вера", "Антон", "Борис"}) << "Борис";
    // 32 characters cut to 30. Nobody else has that name in this test, so the rename goes through.
    QTest::newRow("long name cut to 30") << std::optional<QString>(thirty + QStringLiteral("ЮЯ")) << QString()
                                         << QStringList({"Вера", thirty, "Борис"}) << thirty;
    QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("  ")) << blankRefused
                                 << QStringList({"Вера", "Антон", "Борис"}) << "Антон";
}

void TestLogin::rename()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, box);
    QFETCH(QStringList, stored);
    QFETCH(QString, currentAfter);
    start();
    QVERIFY(select(QStringLiteral("Антон")));
    const QString before = m_db->dumpAll();
    ModalScript script;
    script.input(renamePrompt, answer, QStringLiteral("Антон"), title);
    if (box == blankRefused)
        script.boxExactly(box, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, title);
    else if (!box.isEmpty())
        script.boxExactly(box, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, title);
    press(Qt::Key_Return);
    QVERIFY2(script.done(), qPrintable(script.report()));
    QCOMPARE(storedNames(), stored);
    QCOMPARE(shownNames(), stored);
    QCOMPARE(current(), currentAfter);
    // If Антон is still stored, no rename took place, and nothing else in the database may have
    // changed either.
    if (stored.contains(QStringLiteral("Антон")))
        QCOMPARE(m_db->dumpAll(), before);
    // Renaming adds no topic rows.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM TEMY")).toInt(), 12);
}

void TestLogin::doubleClickRenames()
{
    start();
    QVERIFY(select(QStringLiteral("Борис")));
    // Борис was added third, so he is in row 2. select() has already made him current, and the
    // double click goes to the same cell.
    const QRect cell = grid()->visualRect(grid()->model()->index(2, TdlgLogin::gridUsersName));
    ModalScript script;
    script.input(renamePrompt, QStringLiteral("Богдан"), QStringLiteral("Борис"));
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY2(script.done(), qPrintable(script.report()));
    QCOMPARE(storedNames(), QStringList({"Вера", "Антон", "Богдан"}));
}

void TestLogin::deleteAsksAndTakesTheStatistics()
{
    start();
    const int anton = m_db->scalar(QStringLiteral("SELECT ID FROM Users WHERE Name = 'Антон'")).toInt();
    // In the fresh database 1 and 3 are the IDs of the other two users. They get the same rows as
    // Антон, so that the check at the end can tell deleting his statistics from emptying the
    // tables.
    for (int user : {1, anton, 3}) {
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 1, 0)"), {user});
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 1, 1)"), {user});
    }
    QVERIFY(select(QStringLiteral("Антон")));
    const QString before = m_db->dumpAll();

    // First the refusal: the question comes with No as its answer, and the dump must be identical
    // afterwards. The second script repeats the key on the same user with Yes, which also shows
    // that the refusal left him current.
    ModalScript no;
    no.boxExactly(deleteQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, title);
    press(Qt::Key_Delete);
    QVERIFY2(no.done(), qPrintable(no.report()));
    QCOMPARE(m_db->dumpAll(), before);

    ModalScript yes;
    yes.box(deleteQuestion, QMessageBox::Yes);
    press(Qt::Key_Delete);
    QVERIFY2(yes.done(), qPrintable(yes.report()));
    QCOMPARE(storedNames(), QStringList({"Вера", "Борис"}));
    QCOMPARE(shownNames(), QStringList({"Вера", "Борис"}));
    for (const char *table : {"Bilety", "Otvety", "TEMY"}) {
        const QString t = QString::fromLatin1(table);
        // Both halves are needed: none left for the deleted user, and some left for the others.
        // The table name is put in with arg() because SQL does not allow a bound parameter there.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE User_ID = ?").arg(t), {anton}).toInt(), 0);
        QVERIFY2(m_db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE User_ID <> ?").arg(t), {anton}).toInt() > 0,
                 table);
    }
    // Which neighbour becomes current is left open; there has to be one while users remain.
    QVERIFY(!current().isEmpty());
}

void TestLogin::deletingTheOnlyUser()
{
    start({QStringLiteral("Вера")});
    ModalScript script;
    script.box(deleteQuestion, QMessageBox::Yes);
    press(Qt::Key_Delete);
    QVERIFY2(script.done(), qPrintable(script.report()));
    QVERIFY(storedNames().isEmpty());
    QCOMPARE(grid()->model()->rowCount(), 0);
    for (const char *a : {"aEdit", "aDel", "aSave"})
        QVERIFY2(!action(a)->isEnabled(), a);
    // Topics, tickets and the exam stay on and ask for a user, by mouse and by Enter.
    for (const char *button : {"buTemy", "buBilety", "buEkzamen"}) {
        QVERIFY(child<QPushButton>(button)->isEnabled());
        // Two identical boxes are queued, one for the click and one for Enter on the same button.
        // If either way stayed silent, a step would be left over and done() would be false.
        ModalScript ask;
        ask.boxExactly(addUserFirst, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, title);
        ask.boxExactly(addUserFirst, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, title);
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        focusOn(button);
        press(Qt::Key_Return);
        QVERIFY2(ask.done(), qPrintable(ask.report()));
    }
}

namespace {
// A database of its own on the test server; statements as the owner there
// (the first value back) or, with no database, on the server's own.
class ServerBank {
public:
    ServerBank()
    {
        // Ten hexadecimal digits of a fresh UUID keep runs on one server apart. Id128 has no
        // braces or dashes, so the name needs no quoting in the statements below.
        m_name = QStringLiteral("ruvex_l") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        // Sent over the server's own connection, because the new database cannot be connected to
        // before it exists.
        admin(QStringLiteral("CREATE DATABASE %1").arg(m_name), QString());
        bank::createDemoBank(conninfo(), false);
    }
    ~ServerBank()
    {
        // FORCE ends connections still open to the database, which would otherwise make the server
        // refuse to drop it, for example after a test that failed before stopOnServer().
        admin(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_name), QString());
        // Roles belong to the whole server and outlive the database. They go after it, because a
        // role that still has rights or objects in a database cannot be dropped. IF EXISTS is for
        // a role the program has deleted itself, as in anInstructorDeletesALearner().
        for (const QString &role : std::as_const(roles))
            admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role), QString());
    }
    QString conninfo(const QString &role = QString()) const
    {
        // Takes the test server's key=value string and replaces the values of dbname and user up
        // to the next space. The rest stays as given, so a role used through this string signs in
        // with whatever else the string holds.
        QString c = qEnvironmentVariable("RUVEX_TEST_PG");
        c.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=") + m_name);
        if (!role.isEmpty())
            c.replace(QRegularExpression(QStringLiteral("user=\\S+")), QStringLiteral("user=") + role);
        return c;
    }
    // Signs in as the user named in the test server's string, so it sees the rows without the
    // limits put on the learner, instructor and lobby roles.
    QVariant owner(const QString &sql) { return admin(sql, m_name); }
    // Opens a connection for one statement and closes it again, so none is left to stand in the
    // way of dropping the database. Returns the first column of the first row, or an invalid value
    // when there is no row or the statement failed; a failure is a warning, and a number read from
    // the result is then 0.
    QVariant admin(const QString &sql, const QString &database)
    {
        // Declared outside the inner block, which is there so that the query and the database
        // handle are destroyed before removeDatabase(). Qt warns that a connection is still in use
        // if a handle outlives it.
        QVariant result;
        {
            QSqlDatabase db = openServer(QStringLiteral("admin"),
                                         database.isEmpty() ? qEnvironmentVariable("RUVEX_TEST_PG") : conninfo());
            QSqlQuery q(db);
            if (!q.exec(sql))
                qWarning() << sql << q.lastError().text();
            else if (q.next())
                result = q.value(0);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        return result;
    }
    // Tests append the roles they create; the destructor knows of no others.
    QStringList roles; // dropped at the end

private:
    QString m_name;
};
} // namespace

// A classroom's learners' role may not delete: refused before the question,
// the learner and his rows stay.
void TestLogin::aLearnersRoleMayNotDelete()
{
    if (qEnvironmentVariable("RUVEX_TEST_PG").isEmpty())
        QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
    ServerBank pg;
    // Role names are shared by the whole server, so they need a tag of their own just as the
    // database name does.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString learners = QStringLiteral("learners_") + tag, instructors = QStringLiteral("instructors_") + tag;
    pg.owner(QStringLiteral("INSERT INTO Users (Name) VALUES ('Вера'), ('Борис')"));
    // User 2 is Борис, the second of the two inserted into the new bank. The answer makes him a
    // learner with something to lose.
    pg.owner(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (2, 1, 1)"));
    for (const QString &role : {learners, instructors}) {
        pg.admin(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, QLatin1String(testPassword)), {});
        pg.roles << role;
    }
    // The roles must exist by now, since rights are granted to them by name. Before this call they
    // can sign in but have no rights from the bank.
    bank::grantRoles(pg.conninfo(), learners, instructors);
    startOnServer(pg.conninfo(learners));
    QVERIFY(select(QStringLiteral("Борис")));
    ModalScript script;
    // The refusal is the first and only box expected. If the program asked the delete question
    // first, the script would see another text.
    script.boxExactly(QStringLiteral("Удалять учеников может только преподаватель."), QMessageBox::NoIcon,
                      QMessageBox::Ok, QMessageBox::Ok, title);
    press(Qt::Key_Delete);
    QVERIFY2(script.done(), qPrintable(script.report()));
    QCOMPARE(current(), QStringLiteral("Борис"));
    // The program's connection is closed before the owner looks, so the counts below show what the
    // server keeps and not a state still in progress.
    stopOnServer();
    // Takes back the rights granted to the roles in this database, so that DROP ROLE at the end
    // finds nothing that depends on them.
    for (const QString &role : {learners, instructors})
        pg.owner(QStringLiteral("DROP OWNED BY %1").arg(role));
    // Both learners and the answer are still there, read as the owner and not through the
    // learner's own view of the tables.
    QCOMPARE(pg.owner(QStringLiteral("SELECT count(*) FROM Users")).toInt(), 2);
    QCOMPARE(pg.owner(QStringLiteral("SELECT count(*) FROM Otvety WHERE User_ID = 2")).toInt(), 1);
}

namespace {
// A learner, an instructor and the lobby, each signing in as a role of its own.
std::tuple<QString, QString, QString> classroom(ServerBank &pg)
{
    // The role names are the server's: far from the other tests'.
    pg.owner(QStringLiteral("ALTER TABLE Users ALTER COLUMN ID RESTART WITH %1")
                 .arg(1000 + QRandomGenerator::global()->bounded(1000000) * 10));
    // The role name contains the person's ID, which signingIn() reads back out of it. The
    // statement above starts the IDs at 1000 plus ten times a random number: a draw of 5 gives
    // Вера 1050 and Иван 1051, and the next draw begins at 1060, so two tests clash only on an
    // equal draw.
    const QString vera = bank::addPerson(pg.conninfo(), QStringLiteral("Вера"), signin::Kind::Learner, testPassword);
    const QString ivan = bank::addPerson(pg.conninfo(), QStringLiteral("Иван"), signin::Kind::Instructor, testPassword);
    // The lobby is not a person in the list. Its role is called just what is given here, so the
    // name needs its own random part, and the result of addPerson() is not used.
    const QString lobby = QStringLiteral("ruvex_pc_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    bank::addPerson(pg.conninfo(), lobby, signin::Kind::Lobby, testPassword);
    pg.roles << vera << ivan << lobby;
    return {vera, ivan, lobby};
}
} // namespace

// Where each person signs in as herself: the list is the lobby's; a button
// asks the chosen person's password in one box naming her, and the window
// opens under her role; a wrong one says so and keeps the list; the group
// window is refused to a learner before any password.
void TestLogin::signingIn_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("button");
    // Empty when no password box may appear.
    QTest::addColumn<QString>("password");
    // Holds one of two things, told apart by the prefix: a value beginning with "Tdlg" is the
    // class name of a window, anything else is the text of a message box.
    QTest::addColumn<QString>("said"); // the box after the password's, or the window that opened
    QTest::newRow("a learner's topics") << "Вера"
                                        << "buTemy" << testPassword << "TdlgTemy";
    QTest::newRow("a wrong password") << "Вера"
                                      << "buBilety"
                                      << "не тот"
                                      << "Неверный пароль пользователя «Вера».";
    // The refusal comes before a password is asked for, so the password column is empty and a
    // password box would not fit the script.
    QTest::newRow("the group to a learner")
        << "Вера"
        << "ToolButton10" << QString() << "Это окно открывает только преподаватель.";
    QTest::newRow("the group to an instructor") << "Иван"
                                                << "ToolButton10" << testPassword << "TdlgGruppa";
}

void TestLogin::signingIn()
{
    QFETCH(QString, who);
    QFETCH(QString, button);
    QFETCH(QString, password);
    QFETCH(QString, said);
    if (qEnvironmentVariable("RUVEX_TEST_PG").isEmpty())
        QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
    ServerBank pg;
    const auto [vera, ivan, lobby] = classroom(pg);
    // The journal row names the instructor by his role. The report below has to show "Иван" in its
    // place, so the test covers the way from role to person as well.
    pg.owner(QStringLiteral("INSERT INTO Zhurnal (Kto, Chto) VALUES ('%1', 'удалён ученик «Пётр»')").arg(ivan));
    startOnServer(pg.conninfo(lobby));
    // Before any password the program runs as the lobby, and it must be back there at the end of
    // each row.
    QVERIFY(m_dm->inLobby());
    QVERIFY(select(who));
    ModalScript script;
    QString asRole, echo, report;
    if (!password.isEmpty())
        script.custom([&](QWidget *w) {
            auto *box = qobject_cast<QInputDialog *>(w);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), title);
            QCOMPARE(box->labelText(), QStringLiteral("Пароль пользователя «%1»:").arg(who));
            // Noted here and compared after the script, as the box exists only during this step.
            echo = box->textEchoMode() == QLineEdit::Password ? QStringLiteral("hidden") : QStringLiteral("shown");
            box->setTextValue(password);
            box->accept();
        });
    if (said.startsWith(QLatin1String("Tdlg")))
        script.custom([&](QWidget *w) {
            QCOMPARE(QString::fromLatin1(w->metaObject()->className()), said);
            // Asked over the data module's own connection while the window is open. That is the
            // moment in which the program works as the chosen person; afterwards it is the lobby
            // again.
            asRole = execSql(m_dm->dbMain->connectionName(), QStringLiteral("select current_user")).toString();
            // Also built under the person's role, so what it contains depends on what the server
            // lets that role read.
            report = groupReportHtml(*m_dm, QDate::currentDate());
            // Queued, so the step ends first and the window closes from its own event loop.
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
        });
    else
        script.boxExactly(said, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, title);
    QTest::mouseClick(m_login->findChild<QAbstractButton *>(button), Qt::LeftButton);
    QVERIFY2(script.done(), qPrintable(script.report()));
    if (!password.isEmpty())
        QCOMPARE(echo, QStringLiteral("hidden"));
    if (said.startsWith(QLatin1String("Tdlg"))) {
        // The wrong password and the refused learner leave asRole and report empty, so they are
        // compared only for rows that open a window.
        QCOMPARE(asRole, who == QStringLiteral("Вера") ? vera : ivan);
        // The audit in the group report: the instructor's to read.
        QCOMPARE(report.contains(QStringLiteral("<td>Иван</td><td>удалён ученик «Пётр»</td>")),
                 who == QStringLiteral("Иван"));
    }
    // The lobby's list again, the same person chosen.
    QVERIFY(m_dm->inLobby());
    // Signing in and out again re-reads the list, and the choice has to survive that.
    QCOMPARE(current(), who);
    // The role name is seven characters followed by the ID, so what comes after the seventh is the
    // number.
    const int id = vera.mid(7).toInt();
    // Both sides are truth values: Вера has topic rows if and only if her topics window was
    // opened. The bank made none when she was added, and a wrong password or an opened group
    // window must not create them.
    QCOMPARE(pg.owner(QStringLiteral("SELECT count(*) FROM TEMY WHERE USER_ID = %1").arg(id)).toInt() > 0,
             said == QLatin1String("TdlgTemy"));
    // The same for her training row: exactly one after the topics window, none in the other cases,
    // including the instructor's.
    QCOMPARE(pg.owner(QStringLiteral("SELECT count(*) FROM Trenirovka WHERE User_ID = %1").arg(id)).toInt(),
             said == QLatin1String("TdlgTemy") ? 1 : 0);
    stopOnServer();
}

// The box that asks the instructor's own password before the group window.
static void givePassword(ModalScript &script)
{
    // Adds one step to the end of the script. Steps are used up in order, so this has to be called
    // before the step for the window that follows the password.
    script.custom([](QWidget *w) {
        auto *box = qobject_cast<QInputDialog *>(w);
        QVERIFY(box);
        box->setTextValue(QString::fromLatin1(testPassword));
        box->accept();
    });
}

// Signed in as himself, the instructor deletes a learner in the group
// window (an instructor is refused before the question): her row, her rows
// and her role go, the audit says who, and the lobby's list is without her.
void TestLogin::anInstructorDeletesALearner()
{
    if (qEnvironmentVariable("RUVEX_TEST_PG").isEmpty())
        QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
    ServerBank pg;
    const auto [vera, ivan, lobby] = classroom(pg);
    startOnServer(pg.conninfo(lobby));
    QVERIFY(select(QStringLiteral("Иван")));
    ModalScript script;
    givePassword(script);
    // Starts at a number no list can have, so a step that did not run fails the comparison as
    // well.
    int rowsLeft = -1;
    QStringList boxes; // what each box inside the group window said, and the button pressed
    script.custom([&](QWidget *w) {
        auto *group = qobject_cast<TdlgGruppa *>(w);
        QVERIFY(group);
        QAbstractItemModel *rows = group->gridUcheniki->model();
        // The instructor's own row gives a message to be answered with OK, the learner's a
        // question to be answered with Yes. Taking him first shows that the refusal leaves the
        // window usable.
        for (const auto &[name, press] : {std::pair{QStringLiteral("Иван"), QMessageBox::Ok},
                                          std::pair{QStringLiteral("Вера"), QMessageBox::Yes}}) {
            for (int r = 0; r < rows->rowCount(); ++r)
                if (rows->index(r, 0).data().toString() == name)
                    group->gridUcheniki->setCurrentIndex(rows->index(r, 0));
            // The box opens inside this step: answered from a timer of its own.
            QTimer::singleShot(300, group, [&boxes, button = press] {
                // If no box is open, nothing is recorded, and the comparison of the collected
                // texts fails instead of the test waiting for one.
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    boxes << box->text();
                    if (QAbstractButton *b = box->button(button))
                        b->click();
                }
            });
            // Does not return until the box it opens has been answered, which is why the timer is
            // started before it and why the next round finds no box left open.
            QTest::keyClick(group->gridUcheniki, Qt::Key_Delete);
        }
        // Read while the window still exists. One row is left, Иван himself; the lobby is not
        // listed as a person.
        rowsLeft = rows->rowCount();
        QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    });
    QTest::mouseClick(m_login->findChild<QAbstractButton *>(QStringLiteral("ToolButton10")), Qt::LeftButton);
    QVERIFY2(script.done(), qPrintable(script.report()));
    QCOMPARE(boxes, QStringList({QStringLiteral("Удалять учеников может только преподаватель."), deleteQuestion}));
    QCOMPARE(rowsLeft, 1);
    QVERIFY(m_dm->inLobby());
    // select() is false here because the name is no longer in the lobby's list, read again after
    // the group window closed.
    QVERIFY(!select(QStringLiteral("Вера")));
    stopOnServer();
    QCOMPARE(pg.owner(QStringLiteral("SELECT count(*) FROM Users WHERE Name = 'Вера'")).toInt(), 0);
    // A learner who can sign in is both a row and a role on the server. Leaving the role would let
    // her sign in without a row.
    QCOMPARE(pg.owner(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(vera)).toInt(), 0);
    // The journal holds this single entry: the instructor's role as the one who acted, then the
    // learner by name and by role, since her row can no longer be looked up.
    QCOMPARE(pg.owner(QStringLiteral("SELECT Kto || ' ' || Chto FROM Zhurnal")).toString(),
             QStringLiteral("%1 удалён ученик «Вера» (%2)").arg(ivan, vera));
}

// The group window's web buttons: refused for an instructor's row; for a
// learner a code shown once, which the server keeps as its hash only; her
// sessions closed after the question, the code with them.
void TestLogin::anInstructorGivesAWebCode()
{
    if (qEnvironmentVariable("RUVEX_TEST_PG").isEmpty())
        QSKIP("no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one");
    ServerBank pg;
    const auto [vera, ivan, lobby] = classroom(pg);
    startOnServer(pg.conninfo(lobby));
    QVERIFY(select(QStringLiteral("Иван")));
    ModalScript script;
    givePassword(script);
    QStringList boxes;
    bool shown = false;
    QString stored; // the code's hash on the server, before it was closed
    script.custom([&](QWidget *w) {
        auto *group = qobject_cast<TdlgGruppa *>(w);
        QVERIFY(group);
        // isVisible() is true only while the window is open, so the value is kept for the check
        // after the script.
        shown = group->buKod->isVisible() && group->buVeb->isVisible();
        QAbstractItemModel *rows = group->gridUcheniki->model();
        // Three presses give four boxes: the refusal for Иван, the code for Вера, then the
        // question about her sessions and its result.
        for (const auto &[name, button] :
             {std::tuple{QStringLiteral("Иван"), group->buKod}, std::tuple{QStringLiteral("Вера"), group->buKod},
              std::tuple{QStringLiteral("Вера"), group->buVeb}}) {
            for (int r = 0; r < rows->rowCount(); ++r)
                if (rows->index(r, 0).data().toString() == name)
                    group->gridUcheniki->setCurrentIndex(rows->index(r, 0));
            // Each box answered from a timer of its own: a question Yes, a message OK.
            std::function<void()> answer = [&boxes, group, &answer] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                boxes << box->text();
                // The Yes button tells a question from a message, so one function can answer both
                // kinds.
                const bool question = box->button(QMessageBox::Yes);
                box->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
                // A question is followed by the box with its result, so one more answer is
                // arranged. That second box keeps the mouse click below from returning, and so the
                // variable, captured by reference, is still alive when the timer fires.
                if (question)
                    QTimer::singleShot(300, group, answer);
            };
            QTimer::singleShot(300, group, answer);
            QTest::mouseClick(button, Qt::LeftButton);
            // Read after each press of the code button and before the sessions are closed, which
            // deletes the row. For Иван the table is empty and so is the text; Вера's press then
            // replaces it.
            if (button == group->buKod)
                stored = pg.owner(QStringLiteral("SELECT Hash FROM Veb_Kody")).toString();
        }
        QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    });
    QTest::mouseClick(m_login->findChild<QAbstractButton *>(QStringLiteral("ToolButton10")), Qt::LeftButton);
    QVERIFY2(script.done(), qPrintable(script.report()));
    stopOnServer();
    QVERIFY(shown);
    QCOMPARE(boxes.size(), 4);
    QCOMPARE(boxes[0], QStringLiteral("Вход через браузер даёт и закрывает преподаватель, и только ученику."));
    // The code is the run of characters without blanks that stands alone after the learner's name
    // and an empty line. The pattern depends on the layout of that message, so the two change
    // together.
    const QRegularExpressionMatch code = QRegularExpression(QStringLiteral("«Вера»:\\n\\n(\\S+)\\n")).match(boxes[1]);
    QVERIFY2(code.hasMatch(), qPrintable(boxes[1]));
    // Hashing the code that was shown gives what the server holds, so the shown code is the right
    // one and the stored value is its hash and not the code.
    QCOMPARE(stored, signin::codeHash(code.captured(1)));
    QVERIFY(boxes[2].startsWith(QStringLiteral("Закрыть все входы ученика «Вера» через браузер?")));
    // Nobody has signed in with the code yet, so the count is 0.
    QCOMPARE(boxes[3], QStringLiteral("Закрыто веб-сеансов: 0."));
    // The code went with the sessions; the audit says who gave and who closed.
    QCOMPARE(pg.owner(QStringLiteral("SELECT count(*) FROM Veb_Kody")).toInt(), 0);
    // Joins the journal into one line in the order of the entries. In the expected text %1 and %2
    // each appear twice, and arg() fills both places. The refused press for Иван must leave no
    // entry.
    QCOMPARE(
        pg.owner(QStringLiteral("SELECT string_agg(Kto || ' ' || Chto, '; ' ORDER BY ID) FROM Zhurnal")).toString(),
        QStringLiteral("%1 выдан код входа через браузер ученику «Вера» (%2); "
                       "%1 закрыт вход через браузер ученику «Вера» (%2)")
            .arg(ivan, vera));
}

// ---------------------------------------------------------------- practice windows

void TestLogin::practiceWindows_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("topics") << "buTemy"
                            << "dlgTemy";
    QTest::newRow("tickets") << "buBilety"
                             << "dlgBilety";
    QTest::newRow("exam") << "buEkzamen"
                          << "dlgMain";
}

void TestLogin::practiceWindows()
{
    QFETCH(QString, button);
    QFETCH(QString, window);
    start();
    // Becomes null when the window is destroyed, so it can be asked afterwards whether the window
    // was deleted or merely hidden.
    QPointer<QWidget> opened;
    bool listHidden = false, keysOff = false;
    ModalScript script;
    // The exam has two boxes that the other windows lack: the rules before it opens and a question
    // when it is closed early. They have to be queued around the common step, in the order in
    // which they appear.
    if (window == QLatin1String("dlgMain"))
        script.box(exam::rulesText(), QMessageBox::Ok); // "Начать"
    script.custom([&](QWidget *w) {
        opened = w;
        listHidden = !m_login->isVisible();
        // Checked from inside the practice window, because the states are back to normal by the
        // time the click returns.
        keysOff = !action("aAdd")->isEnabled() && !action("aClose")->isEnabled();
        // Closing the exam opens its question. Queuing the close lets this step finish first, so
        // that the question can be the next one.
        QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    });
    if (window == QLatin1String("dlgMain"))
        script.box(QStringLiteral("Прервать экзамен?"), QMessageBox::Yes);
    QTest::mouseClick(m_login->findChild<QPushButton *>(button), Qt::LeftButton);
    QVERIFY2(script.done(), qPrintable(script.report()));
    QVERIFY(listHidden);
    QVERIFY(keysOff);
    // It was this window's own child, and it is gone.
    QVERIFY(opened.isNull());
    // Looks under the object name among the window's children, so a second copy left over would be
    // noticed too.
    QVERIFY(m_login->findChildren<QDialog *>(window).isEmpty());
    QVERIFY(m_login->isVisible());
    QVERIFY(action("aAdd")->isEnabled());
}

void TestLogin::ctrlEStartsTheExam()
{
    start();
    QString opened;
    ModalScript script;
    script.box(exam::rulesText(), QMessageBox::Ok); // the start screen: "Начать"
    script.custom([&](QWidget *w) {
        opened = w->windowTitle();
        QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    });
    script.box(QStringLiteral("Прервать экзамен?"), QMessageBox::Yes);
    press(Qt::Key_E, Qt::ControlModifier);
    QVERIFY2(script.done(), qPrintable(script.report()));
    // Shows that the exam itself was opened, at its first question and with 20 in all.
    QCOMPARE(opened, QStringLiteral("Экзамен, вопрос 1 из 20"));
    QVERIFY(m_login->isVisible());

    // Ctrl+E by accident: the start screen's "Отмена" starts nothing.
    ModalScript cancelled;
    QString buttons;
    cancelled.custom([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        QCOMPARE(box->text(), exam::rulesText());
        // The semicolon after each text marks where it ends, so the search below does not take a
        // longer caption that merely starts with the word.
        for (QAbstractButton *b : box->buttons())
            buttons += b->text() + QLatin1Char(';');
        box->button(QMessageBox::Cancel)->click();
    });
    press(Qt::Key_E, Qt::ControlModifier);
    QVERIFY2(cancelled.done(), qPrintable(cancelled.report()));
    QVERIFY(buttons.contains(QStringLiteral("Начать;")) && buttons.contains(QStringLiteral("Отмена;")));
    // No exam window was made, not even a hidden one.
    QVERIFY(m_login->findChildren<TdlgMain *>().isEmpty());
    QVERIFY(m_login->isVisible());
}

void TestLogin::practiceWindowKeepsTheListRunning()
{
    // As at start-up: the list runs modally; a practice window comes and goes,
    // and the list carries on until it is closed.
    m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
    m_db->addUser(QStringLiteral("Вера"));
    m_dm = m_db->openDataModule();
    // A list of this test's own, because exec() has to run it and start() only shows m_login.
    // m_login stays empty here, so the steps send their keys and clicks directly.
    TdlgLogin login(m_dm.get());
    QString owner;
    bool hiddenMeanwhile = false, shownAgain = false;
    ModalScript script;
    script.custom([&](QWidget *w) {
        QCOMPARE(w, &login);
        // The click opens a modal window and returns only when that is closed. From a timer it
        // runs after this step has ended, so the script is free to take the next window.
        QTimer::singleShot(0, &login,
                           [&login] { QTest::mouseClick(login.findChild<QPushButton *>("buTemy"), Qt::LeftButton); });
    });
    script.custom([&](QWidget *w) {
        // The window's owner is the list, so closing or destroying the list would take the
        // practice window with it.
        owner = w->parentWidget() ? w->parentWidget()->objectName() : QString();
        hiddenMeanwhile = !login.isVisible();
        w->close();
    });
    script.custom([&](QWidget *w) {
        // The list turns up as the modal window a second time: it was hidden meanwhile, yet its
        // exec() has not returned.
        shownAgain = w == &login && login.isVisible();
        QTimer::singleShot(0, &login, [&login] { QTest::keyClick(&login, Qt::Key_Escape); });
    });
    script.box(closeQuestion, QMessageBox::Yes);
    // Returns only after the last step, Esc and Yes. The steps above all run inside this call.
    login.exec();
    QVERIFY2(script.done(), qPrintable(script.report()));
    QCOMPARE(owner, QStringLiteral("dlgLogin"));
    QVERIFY(hiddenMeanwhile);
    QVERIFY(shownAgain);
}

void TestLogin::practiceWindowFailureShowsTheListAgain()
{
    start();
    QPointer<QDialog> made;
    // openPracticeWindow() takes a function that makes the window for the owner it is given. The
    // error from exec() has to reach the caller, and on its way the window must be destroyed and
    // the list shown again.
    QVERIFY_THROWS_EXCEPTION(Error, m_login->openPracticeWindow([&made](QWidget *owner) {
        auto w = std::make_unique<FailingWindow>(owner);
        made = w.get();
        return w;
    }));
    QVERIFY(made.isNull());
    QVERIFY(m_login->isVisible());
    QVERIFY(action("aTemy")->isEnabled());
    // A window that cannot even be made.
    QVERIFY_THROWS_EXCEPTION(Error, m_login->openPracticeWindow([](QWidget *) -> std::unique_ptr<QDialog> {
        // Thrown before there is a window, so the list has to come back without one to clean up.
        // The lambda states its return type because a body that only throws would otherwise return
        // void.
        throw Error(QStringLiteral("нет окна"));
    }));
    QVERIFY(m_login->isVisible());
}

// ---------------------------------------------------------------- the last user

void TestLogin::lastUserAcrossTwoStarts()
{
    start();
    QVERIFY(select(QStringLiteral("Борис")));
    closeWithYes();
    // One row in the table: closing has filled the existing one and not added another.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT Item, Value FROM INI")), QStringLiteral("Last_User|Борис"));
    restart();
    QCOMPARE(current(), QStringLiteral("Борис"));
    // Борис is third in the list. The check of the row shows that the grid was moved too, not just
    // the dataset.
    QCOMPARE(grid()->currentIndex().row(), 2);
}

// Two computers, each with its own settings folder: on a server each opens
// on whoever closed last on it; on the file, as always, on whoever closed
// last anywhere, the file's INI row.
void TestLogin::lastUserOfEachComputer()
{
    QTemporaryDir computers;
    // Kept to be put back below. The variable belongs to the whole process, and later tests would
    // otherwise use a folder that is deleted with this test.
    const QByteArray was = qgetenv("XDG_CONFIG_HOME");
    auto on = [&](const char *computer) {
        // Qt looks here for the user's settings files on Unix, so changing the variable before a
        // restart plays another computer over the same data.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(computers.filePath(QString::fromLatin1(computer))));
    };
    on("a");
    start();
    const QString ini = m_db->dump(QStringLiteral("SELECT Item, Value FROM INI"));
    QVERIFY(select(QStringLiteral("Антон")));
    closeWithYes();
    on("b");
    restart();
    QVERIFY(select(QStringLiteral("Борис")));
    closeWithYes();
    on("a");
    restart();
    // The three results are collected first and compared only after the environment is restored,
    // since a failed comparison leaves the test at once.
    const QString opened = current();
    const QString rowAfter = m_db->dump(QStringLiteral("SELECT Item, Value FROM INI"));
    const QString settingsA = QSettings(computers.filePath(QStringLiteral("a/ruvex/ruvex.ini")), QSettings::IniFormat)
                                  .value(QStringLiteral("Last_User"))
                                  .toString();
    qputenv("XDG_CONFIG_HOME", was);
    // Computer "a" closed on Антон and "b" later on Борис. On the server "a" opens on its own
    // Антон again; on a file the one shared row says Борис.
    if (TestDatabase::onTheServer()) {
        QCOMPARE(opened, QStringLiteral("Антон"));
        QCOMPARE(settingsA, QStringLiteral("Антон"));
        QCOMPARE(rowAfter, ini); // the shared row untouched
    } else {
        QCOMPARE(opened, QStringLiteral("Борис"));
        QCOMPARE(rowAfter, QStringLiteral("Last_User|Борис"));
        // With a file the name must not be written to a second place, where it could later
        // contradict the file.
        QVERIFY(!QFile::exists(computers.filePath(QStringLiteral("a/ruvex/ruvex.ini"))));
    }
}

// Beneath the list, where this computer's practice goes: the server and its
// database, or the file's folder; whole in its hint.
void TestLogin::whereTheDataIsShown()
{
    start();
    QLabel *place = child<QLabel>("laMesto");
    QVERIFY(place->isVisible());
    QCOMPARE(place->geometry(), QRect(5, 155, 337, 13));
    const QSqlDatabase fixture = m_db->db();
    const QString expected =
        TestDatabase::onTheServer()
            ? QStringLiteral("Сервер: %1/%2").arg(fixture.hostName(), fixture.databaseName())
            : QStringLiteral("Папка: ") + QDir::toNativeSeparators(QFileInfo(m_db->path()).absolutePath());
    // The hint and the accessible name hold the whole text, whatever the label has room for.
    QCOMPARE(place->toolTip(), expected);
    QCOMPARE(place->accessibleName(), expected);
    // A long path does not fit the label's 337 pixels and is shortened with an ellipsis (U+2026).
    // How long the path is depends on the machine, so both forms are accepted.
    QVERIFY(place->text() == expected || place->text().contains(QChar(0x2026)));
}

// Learners another computer added: seen on F5, and when the window is
// active again; the current user stays. An empty list is read again before
// it says to add one.
void TestLogin::learnersAddedElsewhereAreSeen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("F5") << "F5";
    QTest::newRow("activated again") << "activated";
    QTest::newRow("a practice window, the list empty") << "empty";
}

void TestLogin::learnersAddedElsewhereAreSeen()
{
    QFETCH(QString, how);
    // The third way needs a list with nobody in it, where the program would otherwise ask to add a
    // user.
    if (how == QLatin1String("empty"))
        start({});
    else
        start();
    if (how != QLatin1String("empty"))
        QVERIFY(select(QStringLiteral("Антон")));
    // Written past the program's dataset, as another computer would do it, so the window cannot
    // know of her yet.
    m_db->addUser(QStringLiteral("Дарья"));
    if (how == QLatin1String("F5")) {
        press(Qt::Key_F5);
    } else if (how == QLatin1String("activated")) {
        // A second window takes the activation away and gives it up again by closing. The list
        // must really have been inactive, or activate() below would do nothing.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        other.close();
        activate();
    } else {
        ModalScript opened;
        opened.custom([](QWidget *m) {
            // A message box asking for a user would arrive here if the empty list were not read
            // again first, and the cast would fail.
            QVERIFY(qobject_cast<TdlgBilety *>(m));
            m->close();
        });
        QTest::mouseClick(child<QPushButton>("buBilety"), Qt::LeftButton);
        QVERIFY2(opened.done(), qPrintable(opened.report()));
        QCOMPARE(shownNames(), QStringList{QStringLiteral("Дарья")});
        return;
    }
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("Вера"), QStringLiteral("Антон"), QStringLiteral("Борис"),
                                        QStringLiteral("Дарья")}));
    QCOMPARE(current(), QStringLiteral("Антон"));
}

void TestLogin::lastUserOnStart_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("known user") << "Last_User"
                                << "Антон"
                                << "Антон";
    QTest::newRow("item in other letter case") << "LAST_USER"
                                               << "Борис"
                                               << "Борис";
    // The item name is found in another letter case, the user's name is not. As with nobody of
    // that name and with an empty value, the list then opens on its first user.
    QTest::newRow("name in other letter case") << "Last_User"
                                               << "антон"
                                               << "Вера";
    QTest::newRow("nobody of that name") << "Last_User"
                                         << "Никто"
                                         << "Вера";
    QTest::newRow("empty") << "Last_User"
                           << ""
                           << "Вера";
}

void TestLogin::lastUserOnStart()
{
    QFETCH(QString, item);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Built by hand and not with start(), because the row has to be changed before the window
    // reads it.
    m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
    for (const char *name : {"Вера", "Антон", "Борис"})
        m_db->addUser(QString::fromUtf8(name));
    m_db->exec(QStringLiteral("UPDATE INI SET Item = ?, Value = ?"), {item, value});
    restart();
    QCOMPARE(current(), expected);
}

// A school's long list: the start reads as far as the last user, a duplicate
// is found among the users not read yet, Ctrl+End reaches the very last.
void TestLogin::longListIsReadAsItIsNeeded()
{
    m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
    // Inserts the 1000 users in one statement. They get no topic rows this way, which does not
    // matter here. The numbers have leading zeros, so number n stands in row n - 1: Ученик 0450 in
    // row 449.
    m_db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                              "INSERT INTO Users (Name) SELECT printf('Ученик %04d', i) FROM n"));
    m_db->exec(QStringLiteral("UPDATE INI SET Value = 'Ученик 0450'"));
    restart();
    QCOMPARE(current(), QStringLiteral("Ученик 0450"));
    QCOMPARE(grid()->currentIndex().row(), 449);
    // At most a page more: the list, scrolled to the rows' end, asks for one.
    QVERIFY2(m_dm->qUsers->recordCount() < 1000, qPrintable(QString::number(m_dm->qUsers->recordCount())));

    const QString before = m_db->dumpAll();
    {
        ModalScript script;
        // Number 990 lies beyond the rows read so far, so the duplicate has to be looked for in
        // the database and not among the rows in memory. The list then moves to it, reading as far
        // as needed.
        script.input(addPrompt, QStringLiteral("Ученик 0990"), QStringLiteral("Новый пользователь"), title);
        script.boxExactly(duplicate, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, title);
        press(Qt::Key_Insert);
        QVERIFY2(script.done(), qPrintable(script.report()));
    }
    QCOMPARE(m_db->dumpAll(), before);
    QCOMPARE(current(), QStringLiteral("Ученик 0990"));

    focusOn("gridUsers");
    // Goes to the last user in the table, not to the last one read.
    press(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(current(), QStringLiteral("Ученик 1000"));
    QCOMPARE(grid()->currentIndex().row(), 999);
    // Reading on has kept the earlier rows: the list is complete and still begins with the first.
    QCOMPARE(shownNames().size(), 1000);
    QCOMPARE(shownNames().first(), QStringLiteral("Ученик 0001"));
}

// A list read in pages: each key lands where it would in the list read
// whole, and the action after it takes the highlighted user.
void TestLogin::pagedListActsOnTheHighlightedUser_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys"); // each pressed `times`
    QTest::addColumn<int>("times");
    // Sent character by character to the list's keyboard search, after the keys.
    QTest::addColumn<QString>("typed");
    // Empty where the result depends on how many rows fit into the view. Such a row only compares
    // the paged list with the whole one.
    QTest::addColumn<QString>("expected");
    const QKeyCombination down(Qt::Key_Down), up(Qt::Key_Up), pageDown(Qt::Key_PageDown), pageUp(Qt::Key_PageUp);
    const QKeyCombination ctrlEnd(Qt::ControlModifier, Qt::Key_End), ctrlHome(Qt::ControlModifier, Qt::Key_Home);
    // The first page has 50 rows and the list opens on the first, so 49 steps reach number 50, the
    // last one that needs no further reading.
    QTest::newRow("Down to the page's last") << QList{down} << 49 << ""
                                             << "Ученик 050";
    QTest::newRow("Down past one border") << QList{down} << 55 << ""
                                          << "Ученик 056";
    QTest::newRow("Down to 100") << QList{down} << 99 << ""
                                 << "Ученик 100";
    QTest::newRow("Down to the end") << QList{down} << 119 << ""
                                     << "Ученик 120";
    // Six steps more than there are rows to go; the extra ones leave the highlight on the last
    // user.
    QTest::newRow("Down beyond the end") << QList{down} << 125 << ""
                                         << "Ученик 120";
    // A key is pressed the full number of times before the next one begins: twice 30 down leads
    // from 1 to 61, over the border at 50, and 30 up leads back to 31.
    QTest::newRow("Down, Up across a border") << QList{down, down, up} << 30 << ""
                                              << "Ученик 031";
    QTest::newRow("PageDown") << QList{pageDown} << 10 << ""
                              << "";
    QTest::newRow("PageDown, PageUp") << QList{pageDown, pageDown, pageUp} << 12 << ""
                                      << "";
    const QKeyCombination end(Qt::Key_End), home(Qt::Key_Home);
    // In a plain QTableView End moves to the last column of the same row. This list has one
    // visible column, and End goes to the last user, like Ctrl+End.
    QTest::newRow("End, to the last user") << QList{down, down, end} << 1 << ""
                                           << "Ученик 120";
    QTest::newRow("End, Home, to the first user") << QList{down, down, end, home} << 1 << ""
                                                  << "Ученик 001";
    QTest::newRow("End, Up") << QList{end, up} << 1 << ""
                             << "Ученик 119";
    QTest::newRow("Ctrl+End, Up") << QList{ctrlEnd, up} << 1 << ""
                                  << "Ученик 119";
    QTest::newRow("Ctrl+End, Ctrl+Home") << QList{ctrlEnd, ctrlHome} << 1 << ""
                                         << "Ученик 001";
    // The first name that begins with the typed text is 040, within the 50 rows already read.
    QTest::newRow("typing a user read") << QList<QKeyCombination>{} << 0 << "Ученик 04"
                                        << "Ученик 040";
    QTest::newRow("typing a user not read") << QList<QKeyCombination>{} << 0 << "Ученик 115"
                                            << "Ученик 115";
    // Typing ignores letter case, unlike the check for duplicates. The first name with 11 after
    // the blank is 110.
    QTest::newRow("typing in another case") << QList<QKeyCombination>{} << 0 << "ученик 11"
                                            << "Ученик 110";
    // Begins lower in the list, so the search may have to go beyond the rows read. The first name
    // whose number starts with 1 is 100.
    QTest::newRow("typing past the rows read") << QList{pageDown} << 3 << "Ученик 1"
                                               << "Ученик 100";
    // Without a match the highlight stays where it was.
    QTest::newRow("typing no user") << QList<QKeyCombination>{} << 0 << "Яков"
                                    << "Ученик 001";
}

void TestLogin::pagedListActsOnTheHighlightedUser()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(int, times);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
    m_db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                              "INSERT INTO Users (Name) SELECT printf('Ученик %03d', i) FROM n"));
    // One run with the list read whole gives the reference, a second one with the list in pages
    // has to end on the same user. restart() at the beginning gives both the same starting point.
    const auto run = [&](bool wholeList) {
        restart();
        if (wholeList)
            m_dm->qUsers->fetchAll();
        else
            QCOMPARE(m_dm->qUsers->recordCount(), 50);
        QCOMPARE(current(), QStringLiteral("Ученик 001"));
        focusOn("gridUsers");
        for (const QKeyCombination key : keys)
            for (int i = 0; i < times; ++i)
                press(key.key(), key.keyboardModifiers());
        for (const QChar c : typed) {
            // Sent straight to the grid as an event with the character in it, so that Cyrillic
            // letters do not depend on a keyboard layout. Inside this loop the name hides the
            // helper press().
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(grid(), &press);
        }
    };
    run(true);
    // The user the keys lead to when nothing is left unread. It stands in as the expected value
    // where the table gives none.
    const QString whole = current();
    if (!expected.isEmpty())
        QCOMPARE(whole, expected);
    // The keyboard search's pause, so that the next run's typing starts afresh.
    if (!typed.isEmpty())
        QTest::qWait(QApplication::keyboardInputInterval() + 50);

    run(false);
    // Read from the grid and not from current(), which returns the dataset's name. The two
    // comparisons that follow then show that highlight and dataset agree.
    const QString highlighted = grid()->currentIndex().siblingAtColumn(TdlgLogin::gridUsersName).data().toString();
    QCOMPARE(highlighted, whole);
    QCOMPARE(current(), highlighted);
    {
        ModalScript script;
        // The box must open with the highlighted name, which proves that renaming takes that user.
        // It is cancelled, so that the deletion below meets the name unchanged.
        script.input(renamePrompt, std::nullopt, highlighted, title);
        press(Qt::Key_Return);
        QVERIFY2(script.done(), qPrintable(script.report()));
    }
    {
        ModalScript script;
        script.box(deleteQuestion, QMessageBox::Yes);
        press(Qt::Key_Delete);
        QVERIFY2(script.done(), qPrintable(script.report()));
    }
    const QStringList stored = storedNames();
    // Of 120 users one is gone, and the next check says that it was the highlighted one.
    QCOMPARE(stored.size(), 119);
    QVERIFY2(!stored.contains(highlighted), qPrintable(highlighted));
    if (!typed.isEmpty())
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
}

void TestLogin::lastUserWithEmptyList()
{
    start({});
    // Leaves a name from earlier in the row. Closing with an empty list has to clear it.
    m_db->exec(QStringLiteral("UPDATE INI SET Value = 'Вера'"));
    closeWithYes();
    // quote() prints an empty text as '' and a null as NULL, which a plain dump could not tell
    // apart.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT Item, quote(Value) FROM INI")), QStringLiteral("Last_User|''"));
}

void TestLogin::missingLastUserRowIsAddedAtClose()
{
    m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
    for (const char *name : {"Вера", "Антон"})
        m_db->addUser(QString::fromUtf8(name));
    // Another row, naming a user: it is neither read nor written.
    m_db->exec(QStringLiteral("UPDATE INI SET Item = 'Other', Value = 'Антон'"));
    restart();
    QCOMPARE(current(), QStringLiteral("Вера"));
    QVERIFY(select(QStringLiteral("Антон")));
    closeWithYes();
    // The missing row is added behind the foreign one, which keeps its value. Ordering by rowid
    // shows the order of insertion.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT Item, Value FROM INI ORDER BY rowid")),
             QStringLiteral("Other|Антон\nLast_User|Антон"));
    restart();
    QCOMPARE(current(), QStringLiteral("Антон"));
    closeWithYes();
    // The second close finds the row it added the first time and updates it, so there are still
    // two.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM INI")).toInt(), 2);
}

// ---------------------------------------------------------------- closing and About

void TestLogin::closeAsksFirst_data()
{
    // The numbers select the branch in closeAsksFirst(): the key, the window's close() and the
    // dialog's reject(). Each has to pass through the same question.
    QTest::addColumn<int>("how");
    QTest::newRow("Esc") << 0;
    QTest::newRow("close button") << 1;
    QTest::newRow("reject") << 2;
}

void TestLogin::closeAsksFirst()
{
    QFETCH(int, how);
    start();
    // Kept in a lambda because it is done twice, first answered with No and then with Yes.
    auto attempt = [this, how] {
        if (how == 0)
            press(Qt::Key_Escape);
        else if (how == 1)
            m_login->close();
        else
            m_login->reject();
    };
    const QString before = m_db->dumpAll();
    ModalScript no;
    no.boxExactly(closeQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, title);
    attempt();
    QVERIFY2(no.done(), qPrintable(no.report()));
    QVERIFY(m_login->isVisible());
    // No means that nothing has happened yet, including the storing of the last user.
    QCOMPARE(m_db->dumpAll(), before);

    ModalScript yes;
    yes.box(closeQuestion, QMessageBox::Yes);
    attempt();
    QVERIFY2(yes.done(), qPrintable(yes.report()));
    QVERIFY(!m_login->isVisible());
    QCOMPARE(m_login->result(), int(QDialog::Rejected));
}

void TestLogin::aUserFileGivenOrDroppedIsLoaded_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("named on the command line") << "given" << 1 << true;
    QTest::newRow("dropped on the list") << "dropped" << 1 << true;
    // Two files are refused altogether; the first is not loaded in place of both.
    QTest::newRow("two files dropped") << "dropped" << 2 << false;
    QTest::newRow("a web address dropped") << "web" << 1 << false;
}

void TestLogin::aUserFileGivenOrDroppedIsLoaded()
{
    QFETCH(QString, how);
    QFETCH(int, files);
    QFETCH(bool, loaded);
    m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
    m_db->addUser(QStringLiteral("Вера"));
    RuvexFile::UserFileData data;
    data.user = QStringLiteral("Галина");
    // Written into the test database's own folder, beside the data it belongs to.
    const QString file = QDir(m_db->dir()).filePath(QStringLiteral("Галина.ruvex"));
    {
        // The block closes the file, and so writes it out, before the window reads it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(RuvexFile::formatUserFile(data));
    }
    // Made before the window is shown, since a file handed over beforehand is loaded, and its box
    // opened, once the window appears. Rows that expect no box use a shorter time.
    ModalScript script(loaded ? 5000 : 500);
    if (loaded)
        script.box(QStringLiteral("Файл данных успешно считан."));
    m_dm = m_db->openDataModule();
    m_login = std::make_unique<TdlgLogin>(m_dm.get());
    // Has to be called between making and showing the window, which is why start() is not used
    // here.
    if (how == QLatin1String("given"))
        m_login->loadWhenShown(file);
    m_login->show();
    if (how != QLatin1String("given")) {
        QVERIFY(QTest::qWaitForWindowActive(m_login.get()));
        QMimeData mime;
        // Makes a list of as many copies of one address as the row asks for, so two dropped files
        // are the same file twice.
        QList<QUrl> urls(files, how == QLatin1String("web") ? QUrl(QStringLiteral("https://example.org/a.ruvex"))
                                                            : QUrl::fromLocalFile(file));
        mime.setUrls(urls);
        // The events go to the window, so the middle of the grid is converted to the window's
        // coordinates. A drop over the list has to reach the window's handling.
        const QPoint at = grid()->mapTo(m_login.get(), grid()->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_login.get(), &enter);
        // The refusal already has to come on entering: that is what shows the user that the drop
        // will not work.
        QCOMPARE(enter.isAccepted(), loaded);
        // Qt sends no drop after a refused enter, so the test does not either.
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_login.get(), &drop);
        }
    }
    // Loaded as Ctrl+O loads it: its one box; otherwise no box at all.
    QTRY_VERIFY2_WITH_TIMEOUT(script.done(), qPrintable(script.report()), 5000);
    // When nothing should happen there is nothing to wait for, so a short time is given in which a
    // wrong box could appear.
    QTest::qWait(loaded ? 0 : 200);
    // One box when loaded, none otherwise, as the truth value turned into a number says.
    QVERIFY2(script.seen().size() == int(loaded), qPrintable(script.seen().join(u'\n')));
    QCOMPARE(storedNames().contains(QStringLiteral("Галина")), loaded);
}

void TestLogin::about_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("F1") << 0;
    QTest::newRow("help button") << 1;
}

void TestLogin::about()
{
    QFETCH(int, how);
    start();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    // The text is asked for while the version is set, because it takes the version from the
    // application at that moment.
    const QStringList lines = m_login->aboutText().split(QLatin1Char('\n'));
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].contains(QStringLiteral("Kestrov")));
    QCOMPARE(lines[2], QStringLiteral("Версия программы: 1.0")); // the program's, as --version says it
    // Set again, since the box builds its text anew when it opens and must match the expectation
    // made from aboutText() here.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    ModalScript script;
    script.boxExactly(m_login->aboutText(), QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, title);
    if (how == 0) {
        press(Qt::Key_F1);
    } else {
        // What the title bar's question mark sets off.
        QEvent help(QEvent::EnterWhatsThisMode);
        QCoreApplication::sendEvent(qApp, &help);
    }
    QTRY_VERIFY2(script.done(), qPrintable(script.report()));
    QCoreApplication::setApplicationVersion(QString());
    // The question mark is used to open the box, and the mode it normally starts must not remain:
    // the next click in the window would be taken as a question about a control.
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    QVERIFY(m_login->isVisible());
}

// The bank's category beside the list's caption, drawn whole; none where the
// bank does not say.
void TestLogin::theCategoryIsShown_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("shown");
    QTest::newRow("A, B, M") << "A_B"
                             << "Кат. A, B, M";
    QTest::newRow("C, D") << "C_D"
                          << "Кат. C, D";
    QTest::newRow("a bank that does not say") << ""
                                              << "";
}

void TestLogin::theCategoryIsShown()
{
    QFETCH(QString, category);
    QFETCH(QString, shown);
    start();
    if (!category.isEmpty())
        m_db->exec(
            QStringLiteral(
                "INSERT INTO Bank (ID, Kategoriya, Reliz, Data) VALUES (1, ?, '2026_q2.0', '2026-12-30T10:00:00')"),
            {category});
    // The bank's row was written after start(), and the label is filled when the window is made,
    // so the window is made once more.
    restart();
    QCOMPARE(m_login->laKategoriya->text(), shown);
    QCOMPARE(m_login->laKategoriya->isVisible(), !shown.isEmpty());
    if (shown.isEmpty())
        return;
    // The text has to fit the label without being cut, measured in the label's own font.
    QVERIFY(m_login->laKategoriya->fontMetrics().horizontalAdvance(shown) <= m_login->laKategoriya->width());
    // The hint writes out the abbreviation: "Кат. A, B, M" becomes "Категории A, B, M".
    QCOMPARE(m_login->laKategoriya->toolTip(),
             QString(shown).replace(QStringLiteral("Кат. "), QStringLiteral("Категории ")));
    QCOMPARE(m_login->laKategoriya->accessibleName(), m_login->laKategoriya->toolTip());
    const QRect toolBar = m_login->findChild<QWidget *>(QStringLiteral("ToolBar1"))->geometry();
    // The label stands between the caption and the tool bar. This and the next check keep it from
    // running under either; the caption is measured by its text, as its widget may be wider than
    // that.
    QVERIFY(m_login->laKategoriya->geometry().right() < toolBar.left());
    QVERIFY(m_login->Label1->x() + m_login->Label1->fontMetrics().horizontalAdvance(m_login->Label1->text()) <
            m_login->laKategoriya->x());
}

// ---------------------------------------------------------------- database errors

void TestLogin::databaseErrorsShowAndChangeNothing_data()
{
    QTest::addColumn<Qt::Key>("key");
    // The event that a trigger refuses, so each key fails in the database itself and not in a
    // check made before it.
    QTest::addColumn<QString>("trigger");
    QTest::newRow("add") << Qt::Key_Insert << "BEFORE INSERT ON Users";
    QTest::newRow("rename") << Qt::Key_Return << "BEFORE UPDATE ON Users";
    QTest::newRow("delete") << Qt::Key_Delete << "BEFORE DELETE ON Users";
}

void TestLogin::databaseErrorsShowAndChangeNothing()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, trigger);
    start();
    QVERIFY(select(QStringLiteral("Антон")));
    // RAISE(ABORT) undoes the statement and hands its text to the program as the error. The box
    // then shows that text with a full stop added.
    m_db->exec(
        QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'запись запрещена'); END").arg(trigger));
    // Taken after the trigger is in place, so the trigger itself makes no difference in the
    // comparison.
    const QString before = m_db->dumpAll();
    ModalScript script;
    if (key == Qt::Key_Insert)
        script.input(addPrompt, QStringLiteral("Галина"));
    else if (key == Qt::Key_Return)
        script.input(renamePrompt, QStringLiteral("Алёна"));
    else
        script.box(deleteQuestion, QMessageBox::Yes);
    script.boxExactly(QStringLiteral("запись запрещена."), QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
                      title);
    press(key);
    QVERIFY2(script.done(), qPrintable(script.report()));
    QCOMPARE(m_db->dumpAll(), before);
    // After a refused insert or edit the dataset must not keep the unsaved row, which would show
    // in the grid but not in the database.
    QCOMPARE(shownNames(), storedNames());
    QCOMPARE(current(), QStringLiteral("Антон"));
    QVERIFY(m_login->isVisible());
    QVERIFY(action("aDel")->isEnabled());
}

void TestLogin::failureToStoreLastUserStillCloses()
{
    start();
    QVERIFY(select(QStringLiteral("Антон")));
    // Closing stores the last user by updating the existing row. The trigger lets reading go on
    // and refuses just that write.
    m_db->exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON INI BEGIN SELECT RAISE(ABORT, 'запись запрещена'); END"));
    ModalScript script;
    // The order matters: the question, then the error from the storing that follows the Yes. The
    // window closes all the same, as a user who cannot store a name must still be able to leave.
    script.box(closeQuestion, QMessageBox::Yes);
    script.boxExactly(QStringLiteral("запись запрещена."), QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
                      title);
    press(Qt::Key_Escape);
    QVERIFY2(script.done(), qPrintable(script.report()));
    QVERIFY(!m_login->isVisible());
    // The value is still empty, as in the new database, so the refused write left nothing behind.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT Item, Value FROM INI")), QStringLiteral("Last_User|"));
    // The failed post must not leave the dataset in the middle of an edit, where the next use
    // would go on with the refused value.
    QCOMPARE(m_dm->qINI->state(), Dataset::State::Browse);
}

int main(int argc, char **argv)
{
    // The test has its own main() and not QTEST_MAIN so that the application object is the
    // program's TApplication. It has to exist before the test object and its windows.
    TApplication app(argc, argv);
    // The window closes in many tests; the test run goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    TestLogin test;
    return runTests(&test, argc, argv);
}

#include "tst_login.moc"
