// The ticket exam window, driven as a learner would: the LEDs read from the
// rendered grid, keys and clicks on the real controls, attempts run through
// the real question window, and what reaches the database.

#include "app/application.h"
#include "data/dmmain.h"
#include "kit/imagelist.h"
#include "kit/look.h"
#include "practice/bilety.h"
#include "practice/question.h"
#include "practice/ticketleds.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

const QString Clear = QStringLiteral("Очистить статистику по билетам?");
const QString CloseQuestion = QStringLiteral("Закрыть это окно? Ответы не будут записаны.");

// Plays the learner: whenever the question window or one of its boxes is the
// active modal window, it acts. It polls with fresh single-shot timers, so it
// keeps acting inside the nested event loops of the boxes it causes.
class Learner : public QObject {
public:
    // Wrong answers to give; -1 closes the window before the end.
    explicit Learner(int wrong = 0) : m_wrong(wrong)
    {
        m_clock.start();
        QTimer::singleShot(0, this, [this] { poll(); });
    }
    // What went wrong fails the test, even where the test does not ask.
    ~Learner() override
    {
        if (!failures.isEmpty() && !QTest::currentTestFailed())
            QTest::qFail(qPrintable(QStringLiteral("the learner: ") + failures.join(QLatin1Char('\n'))), __FILE__,
                         __LINE__);
    }

    // Runs while the question window is open, before any answer.
    std::function<void(TdlgMain *)> onOpen;
    // Runs whenever the ticket window is the active modal window; may block.
    std::function<void(TdlgBilety *)> onTicketWindow;
    // Runs when every answer is given, before the window closes.
    std::function<void(TdlgMain *)> beforeClose;
    // Answers to give before closing early (with wrong = -1).
    int answerBeforeClosing = 0;

    int windows = 0;     // question windows seen
    TExercise exercise;  // the exercise of the last one, as handed over
    QStringList boxes;   // texts of the boxes answered
    QStringList details; // and what each says under its text
    QStringList failures;

private:
    void poll()
    {
        QTimer::singleShot(5, this, [this] { poll(); });
        if (m_clock.elapsed() > 30000) {
            if (failures.isEmpty())
                failures << QStringLiteral("timed out");
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            boxes << box->text();
            details << box->informativeText();
            QAbstractButton *b = box->button(box->text() == CloseQuestion ? QMessageBox::Yes : QMessageBox::Ok);
            if (!b) {
                failures << QStringLiteral("unexpected box: ") + box->text();
                b = box->buttons().value(0);
            }
            b->click();
        } else if (auto *q = qobject_cast<TdlgMain *>(w)) {
            if (!m_playing)
                play(q);
        } else if (auto *t = qobject_cast<TdlgBilety *>(w)) {
            if (onTicketWindow && !m_inTicketWindow) {
                m_inTicketWindow = true;
                onTicketWindow(t);
                m_inTicketWindow = false;
            }
        }
    }

    void play(TdlgMain *q)
    {
        m_playing = true;
        QPointer<TdlgMain> window(q);
        ++windows;
        exercise = q->Exercise;
        if (onOpen)
            onOpen(q);
        const int answers = m_wrong < 0 ? answerBeforeClosing : q->Exercise.Count;
        for (int k = 1; k <= answers && window; ++k) {
            const int id = q->Exercise.QuestionIds[q->CurrentPosition];
            const int right = id % 3 + 1;
            const int choice = k <= m_wrong ? right % 3 + 1 : right;
            auto *rb = q->findChild<QAbstractButton *>(QStringLiteral("rb%1").arg(choice));
            if (!rb) {
                failures << QStringLiteral("no rb%1 in the question window").arg(choice);
                break;
            }
            // A wrong answer, and the last one, open a box: answered by the polls inside. A real
            // click, so that what the click throws reaches the application's error box.
            QTest::mouseClick(rb, Qt::LeftButton);
        }
        if (window && beforeClose)
            beforeClose(window);
        if (window)
            window->close();
        m_playing = false;
    }

    int m_wrong;
    bool m_playing = false;
    bool m_inTicketWindow = false;
    QElapsedTimer m_clock;
};

// Answers a box that should not come, so that the test goes on and fails.
struct NoBox {
    ModalScript script;
    bool seen = false;
    NoBox()
    {
        script.custom([this](QWidget *w) {
            seen = true;
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->button(QMessageBox::No))
                box->button(QMessageBox::No)->click();
            else
                w->close();
        });
    }
};

QTableView *gridOf(QWidget *w)
{
    return w->findChild<QTableView *>(QStringLiteral("gridBilety"));
}

QRect cellRect(QTableView *grid, int ticket)
{
    return grid->visualRect(grid->model()->index((ticket - 1) / 10, (ticket - 1) % 10));
}

QPoint cellCentre(QTableView *grid, int ticket)
{
    return cellRect(grid, ticket).center();
}

// The LED of every ticket as the grid renders it: g, y, r or "." for grey.
QString leds(QWidget *w)
{
    QTableView *grid = gridOf(w);
    const QImage image = grid->grab().toImage();
    QString out;
    for (int t = 1; t <= 40; ++t) {
        const QPoint lamp = TdlgBilety::LedRect(cellRect(grid, t)).topLeft() + QPoint(7, 7);
        const QColor c = image.pixelColor(grid->viewport()->mapTo(grid, lamp));
        if (c == ticketLedColour(LedGreen))
            out += QLatin1Char('g');
        else if (c == ticketLedColour(LedYellow))
            out += QLatin1Char('y');
        else if (c == ticketLedColour(LedRed))
            out += QLatin1Char('r');
        else if (c == ticketLedColour(LedGrey))
            out += QLatin1Char('.');
        else
            out += QLatin1Char('?');
    }
    return out;
}

// 40 grey LEDs with the given ones set: {{5, 'g'}, ...}.
QString ledsWith(std::initializer_list<std::pair<int, char>> lit)
{
    QString s(40, QLatin1Char('.'));
    for (const auto &[t, c] : lit)
        s[t - 1] = QLatin1Char(c);
    return s;
}

QString startText(QWidget *w)
{
    return w->findChild<QLabel *>(QStringLiteral("laStart"))->text();
}

} // namespace

class TestBilety : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TdmMain> m_dm;
    std::unique_ptr<QWidget> m_owner;
    int m_user = 0;

    // A user "Иван" (and more when named), the data module, and the user list
    // window's stand-in as owner.
    void start(const QStringList &others = {})
    {
        m_db = std::make_unique<TestDatabase>();
        m_user = m_db->addUser(QStringLiteral("Иван"));
        for (const QString &name : others)
            m_db->addUser(name);
        m_dm = m_db->openDataModule();
        m_owner = std::make_unique<QWidget>();
        m_owner->setGeometry(100, 100, 400, 300);
        m_owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
    }

    std::unique_ptr<TdlgBilety> open()
    {
        auto w = std::make_unique<TdlgBilety>(m_dm.get(), m_owner.get());
        w->show();
        w->activateWindow();
        const bool active = QTest::qWaitFor([&] { return QApplication::activeWindow() == w.get(); });
        [&] { QVERIFY(active); }();
        return w;
    }

    void addStatus(int ticket, int status, int user = 0)
    {
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, ?, ?)"),
                   {user ? user : m_user, ticket, status});
    }

    QString bilety(int user = 0)
    {
        return m_db->dump(QStringLiteral("SELECT Bilet, Status FROM Bilety WHERE User_ID = %1 ORDER BY Bilet")
                              .arg(user ? user : m_user));
    }

private slots:
    void cleanup()
    {
        m_owner.reset();
        m_dm.reset();
        m_db.reset();
    }

    void ledPictures()
    {
        ImageList leds;
        drawTicketLeds(leds);
        QCOMPARE(leds.count(), 4);
        for (int i = 0; i < 4; ++i) {
            const QImage image = leds.pixmap(i).toImage();
            QCOMPARE(image.size(), QSize(16, 16));
            // Masked: outside the 15-pixel lamp nothing is drawn, inside all is opaque.
            for (QPoint p : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15), QPoint(15, 7), QPoint(7, 15)})
                QCOMPARE(image.pixelColor(p).alpha(), 0);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    QVERIFY(image.pixelColor(x, y).alpha() == 0 || image.pixelColor(x, y).alpha() == 255);
            QCOMPARE(image.pixelColor(0, 7).alpha(), 255);
            QCOMPARE(image.pixelColor(14, 7).alpha(), 255);
            QCOMPARE(image.pixelColor(7, 7), ticketLedColour(i));
            QCOMPARE(image.pixelColor(7, 1), QColor(Qt::black));                          // the rim
            QCOMPARE(image.pixelColor(7, 0), QColor(128, 128, 128));                      // the outer ring: grey above,
            QCOMPARE(image.pixelColor(7, 14), QColor(255, 251, 240));                     // cream below
            QVERIFY(image.pixelColor(4, 4).lightness() > ticketLedColour(i).lightness()); // the gloss
        }
        QCOMPARE(ticketLedColour(LedGreen), QColor(0, 160, 0));
        QCOMPARE(ticketLedColour(LedYellow), QColor(160, 160, 0));
        QCOMPARE(ticketLedColour(LedRed), QColor(192, 32, 0));
        QCOMPARE(ticketLedColour(LedGrey), QColor(128, 128, 128));
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Label1") << "Label1" << QRect(8, 32, 33, 13);
        QTest::newRow("gridBilety") << "gridBilety" << QRect(7, 52, 344, 132);
        QTest::newRow("laUser") << "laUser" << QRect(7, 4, 344, 22);
        QTest::newRow("ToolBar1") << "ToolBar1" << QRect(297, 28, 54, 22);
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        start();
        auto w = open();
        QCOMPARE(w->findChild<QWidget *>(name)->geometry(), geometry);
    }

    void looks()
    {
        start();
        auto w = open();
        QCOMPARE(w->windowTitle(), QStringLiteral("Kestrov - Ruvex"));
        QCOMPARE(w->size(), QSize(360, 188));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(w->windowFlags() & Qt::Tool);
        QCOMPARE(w->font().pixelSize(), 11);
        QCOMPARE(w->font().family(), QStringLiteral("MS Sans Serif"));
        auto *label1 = w->findChild<QLabel *>(QStringLiteral("Label1"));
        QCOMPARE(label1->text(), QStringLiteral("Билет:"));
        auto *laStart = w->findChild<QLabel *>(QStringLiteral("laStart"));
        QCOMPARE(laStart->pos(), QPoint(44, 32));
        QVERIFY(laStart->font().bold());
        auto *laUser = w->findChild<QLineEdit *>(QStringLiteral("laUser"));
        QCOMPARE(laUser->text(), QStringLiteral("Иван"));
        QVERIFY(laUser->isReadOnly());
        QVERIFY(!(laUser->focusPolicy() & Qt::TabFocus));
        QVERIFY(laUser->font().bold());
        QCOMPARE(laUser->font().family(), QStringLiteral("Arial"));
        QCOMPARE(laUser->font().pixelSize(), 11);

        auto *clear = w->findChild<QToolButton *>(QStringLiteral("ToolButton1"));
        auto *go = w->findChild<QToolButton *>(QStringLiteral("ToolButton3"));
        QCOMPARE(clear->toolTip(), QStringLiteral("Очистить статистику (Ctrl+Del)"));
        QCOMPARE(go->toolTip(), QStringLiteral("Поехали! (Enter)"));
        QVERIFY(go->x() > clear->x() + clear->width()); // the separator between them
        // The glyphs of the tool image lists, normal and hot.
        const auto sameImage = [](const QPixmap &a, const QPixmap &b) { return a.toImage() == b.toImage(); };
        QVERIFY(sameImage(clear->icon().pixmap(16, 16), toolGlyphs().pixmap(1)));
        QVERIFY(sameImage(clear->icon().pixmap(16, 16, QIcon::Active), toolGlyphsHot().pixmap(1)));
        QVERIFY(sameImage(go->icon().pixmap(16, 16), toolGlyphs().pixmap(2)));
        QVERIFY(sameImage(go->icon().pixmap(16, 16, QIcon::Active), toolGlyphsHot().pixmap(2)));

        QTableView *grid = gridOf(w.get());
        QVERIFY(grid->hasFocus()); // first in tab order
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(grid->model()->columnCount(), 10);
        QVERIFY(!grid->showGrid());
        QVERIFY(grid->horizontalHeader()->isHidden() && grid->verticalHeader()->isHidden());
        QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 10; ++c)
                QCOMPARE(grid->visualRect(grid->model()->index(r, c)), QRect(c * 34, r * 32, 34, 32));
    }

    // The current cell is in the highlight colour, with or without the focus;
    // the others are white around their LEDs.
    void currentCellHighlighted()
    {
        start();
        auto w = open();
        QTableView *grid = gridOf(w.get());
        const QColor highlight = grid->palette().color(QPalette::Highlight);
        const auto background = [&](int ticket) {
            const QRect cell = grid->visualRect(grid->model()->index((ticket - 1) / 10, (ticket - 1) % 10));
            return grid->grab().toImage().pixelColor(grid->viewport()->mapTo(grid, cell.topLeft() + QPoint(1, 1)));
        };
        w->SelectTicket(13);
        QVERIFY(grid->hasFocus());
        QCOMPARE(background(13), highlight);
        QCOMPARE(background(14), QColor(Qt::white));
        QCOMPARE(background(1), QColor(Qt::white));
        grid->clearFocus();
        QVERIFY(!grid->hasFocus());
        QCOMPARE(background(13), highlight);
        QCOMPARE(background(14), QColor(Qt::white));
    }

    // The learner's dark paper (chosen in the question window): the cells
    // dark, their numbers light on them, the LEDs as ever.
    void darkPaper()
    {
        start();
        m_db->exec(QStringLiteral("UPDATE Users SET Temnaya_bumaga = 1"));
        auto w = open();
        QTableView *grid = gridOf(w.get());
        w->SelectTicket(13);
        const QImage shot = grid->grab().toImage();
        for (int ticket : {13, 14}) {
            const QRect cell = grid->visualRect(grid->model()->index((ticket - 1) / 10, (ticket - 1) % 10))
                                   .translated(grid->viewport()->mapTo(grid, QPoint()));
            const QColor paper = shot.pixelColor(cell.topLeft() + QPoint(1, 1));
            QVERIFY2(ticket == 13 || isDark(paper), qPrintable(paper.name()));
            double most = 1;
            for (int y = cell.top(); y < cell.top() + 14; ++y) // the number above the LED
                for (int x = cell.left(); x <= cell.right(); ++x)
                    most = std::max(most, contrast(shot.pixelColor(x, y), paper));
            QVERIFY2(most >= 4.5, qPrintable(QStringLiteral("ticket %1: %2").arg(ticket).arg(most)));
        }
        QCOMPARE(leds(w.get()), QString(40, QLatin1Char('.')));
    }

    void newUserSeesGreyLedsAndTicketOne()
    {
        start();
        auto w = open();
        QCOMPARE(leds(w.get()), QString(40, QLatin1Char('.')));
        QCOMPARE(w->SelectedTicket(), 1);
        QCOMPARE(startText(w.get()), QStringLiteral("1"));
        QCOMPARE(gridOf(w.get())->currentIndex(), gridOf(w.get())->model()->index(0, 0));
    }

    // Every status band, read afresh at each paint; another user's rows play no part.
    void ledsShowTheStoredStatuses()
    {
        start({QStringLiteral("Пётр")});
        addStatus(1, 0);
        addStatus(2, 1);
        addStatus(3, 2);
        addStatus(4, 3);
        addStatus(5, 20);
        addStatus(40, 0);
        addStatus(6, 0, m_user + 1);
        auto w = open();
        QCOMPARE(leds(w.get()), ledsWith({{1, 'g'}, {2, 'y'}, {3, 'y'}, {4, 'r'}, {5, 'r'}, {40, 'g'}}));

        // Nothing is cached: a change in qBilety shows at the next paint.
        QVERIFY(m_dm->qBilety->locate(QStringLiteral("Bilet"), 4));
        m_dm->qBilety->edit();
        m_dm->qBiletyStatus->setValue(1);
        m_dm->qBilety->post();
        QCOMPARE(leds(w.get()), ledsWith({{1, 'g'}, {2, 'y'}, {3, 'y'}, {4, 'y'}, {5, 'r'}, {40, 'g'}}));
        QCOMPARE(ticketLedIndex(true, -1), int(LedGrey)); // the schema admits none, but it would be grey
    }

    // Each cell carries its ticket's number and, beside the LED, the last
    // error count: two yellow tickets differ by their counts, two green ones
    // by their numbers alone, a grey one shows a dash.
    void cellsCarryNumberAndCount()
    {
        start();
        addStatus(1, 0);
        addStatus(2, 1);
        addStatus(3, 2);
        addStatus(40, 0);
        auto w = open();
        w->SelectTicket(20);
        QTableView *grid = gridOf(w.get());
        const QImage image = grid->grab().toImage();
        const auto part = [&](int ticket, bool count) {
            const QRect cell = cellRect(grid, ticket);
            const QRect lamp = TdlgBilety::LedRect(cell);
            const QRect area = count ? QRect(lamp.right() + 1, lamp.top(), cell.right() - lamp.right(), lamp.height())
                                     : QRect(cell.left(), cell.top(), cell.width(), lamp.top() - cell.top());
            return image.copy(area.translated(grid->viewport()->mapTo(grid, QPoint(0, 0))));
        };
        const auto inked = [](const QImage &im) {
            for (int y = 0; y < im.height(); ++y)
                for (int x = 0; x < im.width(); ++x)
                    if (im.pixelColor(x, y).lightness() < 128)
                        return true;
            return false;
        };
        for (int t : {1, 2, 6, 40}) {
            QVERIFY2(inked(part(t, false)), qPrintable(QString::number(t)));
            QVERIFY2(inked(part(t, true)), qPrintable(QString::number(t)));
        }
        QVERIFY(part(2, true) != part(3, true));    // 1 and 2 errors, both yellow
        QVERIFY(part(1, true) == part(40, true));   // both none
        QVERIFY(part(1, false) != part(40, false)); // the numbers
        QVERIFY(part(6, true) != part(1, true));    // not sat: a dash, not 0
        const QModelIndex two = grid->model()->index(0, 2);
        QCOMPARE(two.data(Qt::ToolTipRole).toString(), QStringLiteral("Билет 3: одна или две ошибки, ошибок: 2"));
    }

    void selectingACell_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("ticket");
        QTest::newRow("row 0, col 0") << 0 << 0 << 1;
        QTest::newRow("row 0, col 9") << 0 << 9 << 10;
        QTest::newRow("row 1, col 0") << 1 << 0 << 11;
        QTest::newRow("row 2, col 4") << 2 << 4 << 25;
        QTest::newRow("row 3, col 9") << 3 << 9 << 40;
    }

    void selectingACell()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(int, ticket);
        start();
        auto w = open();
        QTableView *grid = gridOf(w.get());
        QCOMPARE(w->TicketAt(row, col), ticket);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, ticket));
        QCOMPARE(w->SelectedTicket(), ticket);
        QCOMPARE(startText(w.get()), QString::number(ticket));
        QCOMPARE(grid->currentIndex(), grid->model()->index(row, col));

        w->SelectTicket(1);
        QCOMPARE(startText(w.get()), QStringLiteral("1"));
        w->SelectTicket(ticket);
        QCOMPARE(grid->currentIndex(), grid->model()->index(row, col));
        QCOMPARE(startText(w.get()), QString::number(ticket));
    }

    void arrowKeysMoveTheSelection()
    {
        start();
        auto w = open();
        QTableView *grid = gridOf(w.get());
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(startText(w.get()), QStringLiteral("2"));
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(w->SelectedTicket(), 22);
        QCOMPARE(startText(w.get()), QStringLiteral("22"));
        QTest::keyClick(grid, Qt::Key_Left);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(w->SelectedTicket(), 11);
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Up); // stays in row 0
        QCOMPARE(w->SelectedTicket(), 1);
    }

    // The remembered ticket; one outside 1..40 (as a user data file may bring)
    // selects the nearest ticket.
    void rememberedTicket_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("selected");
        QTest::newRow("null") << QVariant() << 1;
        QTest::newRow("0") << QVariant(0) << 1;
        QTest::newRow("17") << QVariant(17) << 17;
        QTest::newRow("40") << QVariant(40) << 40;
        QTest::newRow("41") << QVariant(41) << 40;
        QTest::newRow("57") << QVariant(57) << 40;
        QTest::newRow("100000") << QVariant(100000) << 40;
    }

    void rememberedTicket()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, selected);
        start();
        m_db->exec(QStringLiteral("UPDATE Users SET Bilet = ? WHERE ID = ?"), {stored, m_user});
        m_dm->qUsers->refresh();
        auto w = open();
        QCOMPARE(w->SelectedTicket(), selected);
        QCOMPARE(startText(w.get()), QString::number(selected));
        QCOMPARE(leds(w.get()), QString(40, QLatin1Char('.')));
        w.reset();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Bilet FROM Users WHERE ID = ?"), {m_user}).toInt(), selected);
    }

    // Closing stores the ticket and the place in the user's row; the next
    // opening for the same user takes them back, another user has their own.
    void ticketAndPlacePerUser()
    {
        start({QStringLiteral("Пётр")});
        const int petr = m_user + 1;
        const QString place = QStringLiteral("SELECT Bilet, Bilety_Top, Bilety_Left FROM Users WHERE ID = %1");

        auto w = open();
        // Centred on the owner (frames alike, so the client areas too).
        QCOMPARE(w->geometry().topLeft(), QPoint(100 + (400 - 360) / 2, 100 + (300 - 188) / 2));
        QTest::mouseClick(gridOf(w.get())->viewport(), Qt::LeftButton, {}, cellCentre(gridOf(w.get()), 17));
        w->move(123, 145);
        QTRY_COMPARE(w->frameGeometry().topLeft(), QPoint(123, 145));
        QTest::keyClick(gridOf(w.get()), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        w.reset();
        QCOMPARE(m_db->dump(place.arg(m_user)), QStringLiteral("17|145|123"));
        QCOMPARE(m_db->dump(place.arg(petr)), QStringLiteral("NULL|NULL|NULL"));

        QVERIFY(m_dm->qUsers->locate(QStringLiteral("ID"), petr));
        w = open();
        QCOMPARE(w->SelectedTicket(), 1);
        QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("laUser"))->text(), QStringLiteral("Пётр"));
        QCOMPARE(w->geometry().topLeft(), QPoint(100 + (400 - 360) / 2, 100 + (300 - 188) / 2));
        w->SelectTicket(33);
        w->move(300, 50);
        QTRY_COMPARE(w->frameGeometry().topLeft(), QPoint(300, 50));
        w->close();
        w.reset();
        QCOMPARE(m_db->dump(place.arg(petr)), QStringLiteral("33|50|300"));

        QVERIFY(m_dm->qUsers->locate(QStringLiteral("ID"), m_user));
        w = open();
        QCOMPARE(w->SelectedTicket(), 17);
        QCOMPARE(startText(w.get()), QStringLiteral("17"));
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(123, 145));
        w.reset();
        QVERIFY(m_dm->qUsers->locate(QStringLiteral("ID"), petr));
        w = open();
        QCOMPARE(w->SelectedTicket(), 33);
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(300, 50));
    }

    // Ctrl+Del alone asks; Yes removes every ticket row of the user and
    // nothing else; No, and every other Del, leave all as it was.
    void clearingTheStatuses_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Ctrl+Del, Yes") << int(Qt::ControlModifier) << true << true;
        QTest::newRow("Ctrl+Del, No") << int(Qt::ControlModifier) << true << false;
        QTest::newRow("Ctrl+keypad Del, Yes") << int(Qt::ControlModifier | Qt::KeypadModifier) << true << true;
        QTest::newRow("Del alone") << int(Qt::NoModifier) << false << false;
        QTest::newRow("Shift+Ctrl+Del") << int(Qt::ShiftModifier | Qt::ControlModifier) << false << false;
        QTest::newRow("Alt+Ctrl+Del") << int(Qt::AltModifier | Qt::ControlModifier) << false << false;
    }

    void clearingTheStatuses()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, asks);
        QFETCH(bool, yes);
        start({QStringLiteral("Пётр")});
        const int petr = m_user + 1;
        addStatus(5, 0);
        addStatus(12, 3);
        addStatus(7, 1, petr);
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 81, 1), (?, 82, 0)"),
                   {m_user, m_user});
        m_dm->qUsers->refresh();
        const QString otvety = m_db->dump(QStringLiteral("SELECT * FROM Otvety ORDER BY ID"));
        const QString others = bilety(petr);
        const QString before = bilety();
        auto w = open();
        w->SelectTicket(12);

        if (asks) {
            ModalScript script;
            script.boxExactly(Clear, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                              yes ? QMessageBox::Yes : QMessageBox::No);
            QTest::keyClick(gridOf(w.get()), Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
            QVERIFY2(script.done(), qPrintable(script.report()));
        } else {
            NoBox none;
            QTest::keyClick(gridOf(w.get()), Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
            QTest::qWait(50);
            QVERIFY2(!none.seen, qPrintable(none.script.report()));
        }
        if (yes) {
            QCOMPARE(bilety(), QString());
            QCOMPARE(leds(w.get()), QString(40, QLatin1Char('.')));
            QCOMPARE(w->SelectedTicket(), 1);
            QCOMPARE(startText(w.get()), QStringLiteral("1"));
        } else {
            QCOMPARE(bilety(), before);
            QCOMPARE(leds(w.get()), ledsWith({{5, 'g'}, {12, 'r'}}));
            QCOMPARE(w->SelectedTicket(), 12);
        }
        QCOMPARE(bilety(petr), others);
        QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM Otvety ORDER BY ID")), otvety);
        QVERIFY(w->isVisible());
    }

    void clearButton()
    {
        start();
        addStatus(9, 2);
        auto w = open();
        QCOMPARE(leds(w.get()), ledsWith({{9, 'y'}}));
        ModalScript script;
        script.box(Clear, QMessageBox::Yes);
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("ToolButton1")), Qt::LeftButton);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(bilety(), QString());
        QCOMPARE(leds(w.get()), QString(40, QLatin1Char('.')));
    }

    // Every way to start runs the selected ticket's 20 questions in their
    // order, in a question window owned by the hidden ticket window; the
    // double click's first click has made its cell current.
    void startingTheSelectedTicket_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Return on the grid") << "return";
        QTest::newRow("keypad Enter") << "enter";
        QTest::newRow("Return on the user name") << "return on laUser";
        QTest::newRow("double click") << "double click";
        QTest::newRow("tool button") << "button";
    }

    void startingTheSelectedTicket()
    {
        QFETCH(QString, how);
        start();
        auto w = open();
        QTableView *grid = gridOf(w.get());
        if (how != QLatin1String("double click"))
            w->SelectTicket(11); // row 1, column 0

        Learner learner(-1);
        bool hidden = false, owned = false;
        learner.onOpen = [&](TdlgMain *q) {
            hidden = !w->isVisible();
            owned = q->parentWidget() == w.get();
        };
        if (how == QLatin1String("return"))
            QTest::keyClick(grid, Qt::Key_Return);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
        else if (how == QLatin1String("return on laUser"))
            QTest::keyClick(w->findChild<QLineEdit *>(QStringLiteral("laUser")), Qt::Key_Return);
        else if (how == QLatin1String("button"))
            QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("ToolButton3")), Qt::LeftButton);
        else {
            const QPoint p = cellCentre(grid, 11);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, p);
        }
        QVERIFY2(learner.failures.isEmpty(), qPrintable(learner.failures.join(QLatin1Char('\n'))));
        QCOMPARE(learner.windows, 1);
        QCOMPARE(learner.exercise.Count, 20);
        for (int i = 1; i <= 20; ++i)
            QCOMPARE(learner.exercise.QuestionIds[i], 200 + i);
        QVERIFY(hidden);
        QVERIFY(owned);
        QVERIFY(w->isVisible());
        QVERIFY(w->findChildren<TdlgMain *>().isEmpty()); // destroyed
        QCOMPARE(w->SelectedTicket(), 11);
        QCOMPARE(bilety(), QString()); // closed before the end
    }

    void ticketFortyRunsTheLastQuestions()
    {
        start();
        auto w = open();
        QTest::mouseClick(gridOf(w.get())->viewport(), Qt::LeftButton, {}, cellCentre(gridOf(w.get()), 40));
        QCOMPARE(startText(w.get()), QStringLiteral("40"));
        Learner learner(-1);
        QTest::keyClick(gridOf(w.get()), Qt::Key_Return);
        QCOMPARE(learner.windows, 1);
        QCOMPARE(learner.exercise.QuestionIds[1], 781);
        QCOMPARE(learner.exercise.QuestionIds[20], 800);
    }

    // The closing box keeps its verdict and says under it what happened and
    // what the exam would have made of it; the ticket window then offers the
    // questions missed again.
    void resultSaysWhatHappened_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<QString>("missed");
        QTest::addColumn<QString>("atTheExam");
        QTest::newRow("none") << 0 << QString() << QStringLiteral("На экзамене: сдан");
        QTest::newRow("two in one block") << 2 << QStringLiteral("Вопросы с ошибками: 1, 2\n")
                                          << QStringLiteral("На экзамене: не сдан: две ошибки в одном блоке");
        QTest::newRow("three") << 3 << QStringLiteral("Вопросы с ошибками: 1, 2, 3\n")
                               << QStringLiteral("На экзамене: не сдан: три ошибки и более");
    }

    void resultSaysWhatHappened()
    {
        QFETCH(int, wrong);
        QFETCH(QString, missed);
        QFETCH(QString, atTheExam);
        start();
        auto w = open();
        w->SelectTicket(3);
        {
            Learner learner(wrong);
            w->sbStartClick();
            QVERIFY(!learner.boxes.isEmpty());
            QCOMPARE(learner.boxes.last(), exercise::finishText(20, wrong));
            const QString details = learner.details.last();
            const QRegularExpression shape(
                QStringLiteral("^Ошибок: %1 из 20\n%2Время: \\d+:\\d\\d\n%3$")
                    .arg(wrong)
                    .arg(QRegularExpression::escape(missed), QRegularExpression::escape(atTheExam)));
            QVERIFY2(shape.match(details).hasMatch(), qPrintable(details));
        }
        QCOMPARE(w->buMistakes->isVisibleTo(w.get()), wrong > 0);
        if (wrong == 0)
            return;
        Learner again(0);
        QTest::mouseClick(w->buMistakes, Qt::LeftButton);
        QCOMPARE(again.windows, 1);
        QCOMPARE(again.exercise.Count, wrong);
        QCOMPARE(again.exercise.QuestionIds[1], 41);
        QVERIFY(!w->buMistakes->isVisibleTo(w.get())); // all put right
    }

    // Another round's result: two errors in different blocks give the exam's
    // extra questions.
    void extraQuestionsAtTheExam()
    {
        ExerciseSession s = ExerciseSession::ofTicket(2);
        s.startedMs = 1000;
        for (int k = 1; k <= 20; ++k)
            exercise::answer(s.exercise, k, k == 4 || k == 17 ? 2 : 1, 1);
        QCOMPARE(s.resultText(1000 + 754 * 1000),
                 QStringLiteral("Ошибок: 2 из 20\nВопросы с ошибками: 4, 17\nВремя: 12:34\n"
                                "На экзамене: 10 дополнительных вопросов"));
        ExerciseSession topic = ExerciseSession::ofQuestions(ExerciseKind::Topic, {25, 300});
        exercise::answer(topic.exercise, 1, 2, 1);
        exercise::answer(topic.exercise, 2, 1, 1);
        QCOMPARE(topic.resultText(59999),
                 QStringLiteral("Ошибок: 1 из 2\nВопросы с ошибками (билет.вопрос): 2.5\nВремя: 0:59"));
    }

    void escCloses()
    {
        start();
        auto w = open();
        QTest::keyClick(w->findChild<QLineEdit *>(QStringLiteral("laUser")), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));
    }

    // A finished attempt stores its error count as the ticket's one row.
    void finishedAttemptColoursTheTicket_data()
    {
        QTest::addColumn<int>("errors");
        QTest::addColumn<char>("led");
        QTest::newRow("no error: green") << 0 << 'g';
        QTest::newRow("2 errors: yellow") << 2 << 'y';
        QTest::newRow("3 errors: red") << 3 << 'r';
    }

    void finishedAttemptColoursTheTicket()
    {
        QFETCH(int, errors);
        QFETCH(char, led);
        start();
        addStatus(1, 0);
        auto w = open();
        w->SelectTicket(7);
        QString storedAtTheFinish;
        {
            Learner learner(errors);
            // Stored with the last answer, in one transaction with the
            // answers: nothing waits for the window to close.
            learner.beforeClose = [&](TdlgMain *) { storedAtTheFinish = bilety(); };
            QTest::keyClick(gridOf(w.get()), Qt::Key_Return);
            QVERIFY2(learner.failures.isEmpty(), qPrintable(learner.failures.join(QLatin1Char('\n'))));
            QCOMPARE(learner.windows, 1);
        }
        QCOMPARE(storedAtTheFinish, QStringLiteral("1|0\n7|%1").arg(errors));
        QCOMPARE(bilety(), QStringLiteral("1|0\n7|%1").arg(errors));
        // Each answer is in the log too, as a ticket's.
        QCOMPARE(
            m_db->dump(QStringLiteral("SELECT count(*), total(Error), min(Vopros_ID), max(Vopros_ID) FROM Istoriya "
                                      "WHERE Rezhim = 'bilet'")),
            QStringLiteral("20|%1|121|140").arg(errors));
        QCOMPARE(leds(w.get()), ledsWith({{1, 'g'}, {7, led}}));
        QVERIFY(w->isVisible());
        QCOMPARE(w->SelectedTicket(), 7);
    }

    void secondAttemptReplacesTheFirst()
    {
        start();
        auto w = open();
        w->SelectTicket(25);
        for (int errors : {3, 0, 1}) {
            Learner learner(errors);
            QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("ToolButton3")), Qt::LeftButton);
            QVERIFY2(learner.failures.isEmpty(), qPrintable(learner.failures.join(QLatin1Char('\n'))));
            QCOMPARE(bilety(), QStringLiteral("25|%1").arg(errors));
            QCOMPARE(leds(w.get()), ledsWith({{25, errors == 0 ? 'g' : errors < 3 ? 'y' : 'r'}}));
        }
    }

    // Closed before the end: nothing stored, the LED as it was.
    void attemptClosedEarly_data()
    {
        QTest::addColumn<int>("earlier");
        QTest::addColumn<int>("answered");
        QTest::newRow("never finished, at once") << -1 << 0;
        QTest::newRow("never finished, after 5 answers") << -1 << 5;
        QTest::newRow("red before, after 19 answers") << 3 << 19;
    }

    void attemptClosedEarly()
    {
        QFETCH(int, earlier);
        QFETCH(int, answered);
        start();
        if (earlier >= 0)
            addStatus(4, earlier);
        const QString before = bilety();
        auto w = open();
        w->SelectTicket(4);
        Learner learner(-1);
        learner.answerBeforeClosing = answered;
        QTest::keyClick(gridOf(w.get()), Qt::Key_Return);
        QVERIFY2(learner.failures.isEmpty(), qPrintable(learner.failures.join(QLatin1Char('\n'))));
        QVERIFY2(learner.boxes.contains(CloseQuestion), qPrintable(learner.boxes.join(QLatin1Char('|'))));
        QCOMPARE(bilety(), before);
        QCOMPARE(leds(w.get()), earlier >= 0 ? ledsWith({{4, 'r'}}) : QString(40, QLatin1Char('.')));
        QVERIFY(w->isVisible());
    }

    // A status that cannot be stored: the error box, no row, and both windows
    // as they must be.
    void failedStoreIsReported()
    {
        start();
        m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Bilety BEGIN "
                                  "SELECT RAISE(ABORT, 'нет места на диске'); END"));
        auto w = open();
        w->SelectTicket(2);
        Learner learner(0);
        QTest::keyClick(gridOf(w.get()), Qt::Key_Return);
        QVERIFY2(learner.boxes.contains(QStringLiteral("нет места на диске.")),
                 qPrintable(learner.boxes.join(QLatin1Char('|'))));
        QCOMPARE(bilety(), QString());
        // All or nothing: the answers went with the result.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Otvety")).toInt(), 0);
        QCOMPARE(leds(w.get()), QString(40, QLatin1Char('.')));
        QVERIFY(w->isVisible());
        QVERIFY(w->findChildren<TdlgMain *>().isEmpty());
        QCOMPARE(m_dm->qBilety->state(), Dataset::State::Browse);
    }

    // Run modally as the user list runs it: the window is still open after an
    // attempt, and closes on Esc.
    void staysOpenAfterAnAttempt()
    {
        start();
        auto w = std::make_unique<TdlgBilety>(m_dm.get(), m_owner.get());
        int stage = 0;
        bool shownAgain = false;
        Learner learner(-1);
        learner.onTicketWindow = [&](TdlgBilety *t) {
            if (stage == 0) {
                stage = 1;
                t->SelectTicket(3);
                QTest::keyClick(gridOf(t), Qt::Key_Return); // returns when the attempt is over
                shownAgain = t->isVisible();
            } else if (stage == 1) {
                stage = 2;
                QTest::keyClick(gridOf(t), Qt::Key_Escape);
            }
        };
        w->exec();
        QCOMPARE(learner.windows, 1);
        QVERIFY(shownAgain);
        QCOMPARE(stage, 2);
        w.reset();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Bilet FROM Users WHERE ID = ?"), {m_user}).toInt(), 3);
    }

    // A failing opening step is reported and the window opens without the
    // steps after it: no remembered ticket, no name, no stored place.
    void openingErrorIsShownAndTheWindowOpens()
    {
        start();
        m_db->exec(QStringLiteral("UPDATE Users SET Bilet = 12, Bilety_Top = 10, Bilety_Left = 20 WHERE ID = ?"),
                   {m_user});
        m_dm->qUsers->refresh();
        m_db->exec(QStringLiteral("ALTER TABLE Bilety RENAME TO Bilety_gone"));
        ModalScript script;
        bool errorBox = false;
        script.custom([&](QWidget *box) { // opens inside the constructor
            auto *mb = qobject_cast<QMessageBox *>(box);
            errorBox = mb && mb->icon() == QMessageBox::Critical;
            box->close();
        });
        auto w = std::make_unique<TdlgBilety>(m_dm.get(), m_owner.get());
        m_db->exec(QStringLiteral("ALTER TABLE Bilety_gone RENAME TO Bilety"));
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(errorBox);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->SelectedTicket(), 1);
        QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("laUser"))->text(), QString());
        QCOMPARE(w->geometry().topLeft(),
                 QPoint(100 + (400 - 360) / 2, 100 + (300 - 188) / 2)); // centred, not at the stored place
        QCOMPARE(leds(w.get()), QString(40, QLatin1Char('.')));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestBilety test;
    return runTests(&test, argc, argv);
}

#include "tst_bilety.moc"
