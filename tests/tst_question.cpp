// The question window driven as a learner drives it: clicks on variants and
// LEDs, typed keys confirmed in the small dialog, arrows, the boxes it opens,
// and the answer rows it leaves in the database.

#include "app/application.h"
#include "data/dmmain.h"
#include "practice/confirmkey.h"
#include "practice/draw.h"
#include "practice/examrules.h"
#include "practice/ledpictures.h"
#include "kit/look.h"
#include "practice/question.h"
#include "practice/speech.h"
#include "practice/questionwidgets.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"
#include "tools/bank.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {
// The small bank's right variant of a question, and one that is wrong.
int rightVariant(int id)
{
    // The remainder is 0, 1 or 2, so the right variant lies in 1..3 and the places 4 and 5 are not
    // needed for a right answer. Question 41 gives 41 % 3 + 1 = 3, question 300 gives 1. A test
    // that rewrites Otvet of a question can no longer rely on this formula for it.
    return id % 3 + 1;
}
int wrongVariant(int id)
{
    // The next variant in the circle 1, 2, 3, so it differs from the right one and is not one of
    // the places 4 and 5. For question 5 the right variant is 3 and the wrong one 3 % 3 + 1 = 1;
    // for question 4 they are 2 and 3.
    return rightVariant(id) % 3 + 1;
}

QString finishText(const QString &verdict)
{
    // The verdict box holds two lines, and the scripts compare the whole text, so tests hand over
    // the first line alone and the fixed second line is joined here.
    return verdict + QStringLiteral("\nТеперь можно проверить работу и закрыть окно.");
}

const QString finished = QStringLiteral("Упражнение закончено.");

// An answer that can still be chosen (one given, or the review, is read only).
bool answerable(const WrapRadioButton *b)
{
    // Both ways of refusing a choice are tested: isEnabled() is false for a blank place, while a
    // button that merely shows a given answer may stay enabled and be read only.
    return b->isEnabled() && !b->isReadOnly();
}
const QString closeQuestion = QStringLiteral("Закрыть это окно?");

// What an LED button shows: the lit colour of its picture, "grey" for the
// unlit frame, "none" without a picture.
QString led(QToolButton *b)
{
    // Asked first because a button without an icon has no pixels to average; such a button stands
    // for a position beyond the end of the exercise.
    if (b->icon().isNull())
        return QStringLiteral("none");
    // The pixmap is taken in the mode that fits the button's state, since a disabled LED is
    // expected to show another frame of its icon than an enabled one.
    const QImage im = b->icon().pixmap(QSize(16, 16), b->isEnabled() ? QIcon::Normal : QIcon::Disabled).toImage();
    // The colour is the mean of a 5 by 5 patch, x 6..10 and y 7..11, near the middle of the 16 by
    // 16 picture. This keeps the rim and the transparent corners out of it, and a single highlight
    // pixel cannot decide the result.
    int r = 0, g = 0, bl = 0;
    for (int y = 7; y < 12; ++y)
        for (int x = 6; x < 11; ++x) {
            const QColor c = im.pixelColor(x, y);
            r += c.red();
            g += c.green();
            bl += c.blue();
        }
    // The patch has 25 pixels, hence the divisor; the sums are no longer needed after this and are
    // turned into means in place.
    r /= 25, g /= 25, bl /= 25;
    // Grey comes first: the three means lie within 12 of each other. The colours that follow need
    // a clear lead of one channel, 60 for green and red. Yellow has two strong channels and no
    // single leader, so it is recognised by red and green above 100 with blue below 80.
    if (qAbs(r - g) < 12 && qAbs(g - bl) < 12)
        return QStringLiteral("grey");
    if (g > r + 60 && g > bl + 60)
        return QStringLiteral("green");
    if (r > g + 60 && r > bl + 60)
        return QStringLiteral("red");
    if (bl > r + 60 && bl > g + 40)
        return QStringLiteral("blue");
    if (r > 100 && g > 100 && bl < 80)
        return QStringLiteral("yellow");
    // An unexpected colour returns its three means, so that a failed comparison prints what was
    // drawn and the thresholds above can be checked against it.
    return QStringLiteral("other %1,%2,%3").arg(r).arg(g).arg(bl);
}

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    // The buffer writes straight into the byte array, which therefore has to be declared first and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture with detail, so that half of its bytes is half of its rows.
QByteArray noisyJpeg(bool progressive = false)
{
    QImage image(240, 120, QImage::Format_RGB32);
    // The fixed seed gives the same pixels in each run, so the size of the file and the places
    // where the tests cut it do not vary between runs.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xff000000 | (random.generate() & 0xffffff));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    // The scan mode has to be set before write(), which produces the whole file at once. The
    // progressive form stores the picture in several scans and has its own frame marker, which
    // pictures_data() looks for.
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Closes any modal window left open for over a second and notes it, so that
// a box no script expected fails the test instead of hanging it.
class BoxGuard : public QObject {
public:
    BoxGuard()
    {
        // A modal box runs its own event loop inside the click or key press that opened it, and
        // timers still fire there. That is what lets the guard act while the test function itself
        // is stuck waiting for the call to return.
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    // One entry for each window the guard had to close, with its caption and, for a message box,
    // its text. Tests read it to prove that nothing opened, and cleanup() fails when it is not
    // empty.
    QStringList left;

private:
    void poll()
    {
        QWidget *m = QApplication::activeModalWidget();
        // A window seen for the first time, or none at all, restarts the watch. Each box therefore
        // has its own 1.5 seconds, and a chain of boxes that a script answers quickly is not taken
        // for one box left open.
        if (!m || m != m_seen) {
            m_seen = m;
            m_since.start();
            return;
        }
        // With a poll every 50 ms the window is closed on the first poll at or after 1500 ms. A
        // handler that keeps a modal window open longer than that, for instance by waiting inside
        // it, loses it to the guard and fails the test.
        if (m_since.elapsed() < 1500)
            return;
        auto *box = qobject_cast<QMessageBox *>(m);
        // The description is taken before the window is dismissed, because dismissing it may end
        // its loop and let its owner destroy it.
        left << QStringLiteral("%1 \"%2\"").arg(m->windowTitle(), box ? box->text() : QString());
        if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
        else
            m->close();
        // Forgetting the window means that one which ignored the request is treated as new at the
        // next poll and gets the full time again, instead of being noted on each tick.
        m_seen = nullptr;
    }
    QTimer m_timer;
    // A QPointer becomes null when the widget dies, so a later box that happens to be allocated at
    // the same address is not mistaken for the one already timed.
    QPointer<QWidget> m_seen;
    QElapsedTimer m_since;
};
} // namespace

// Qt Test runs init() and cleanup() around each row; in between, a test normally calls start() for
// a bank with one learner and open() or openExam() for the window. The members are declared in
// order of dependence, database, data module, window, guard, and are destroyed in reverse, so the
// window goes before the data module whose pointer it was given.
class TestQuestion : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Created on demand by open() and openExam() and shared by the windows a test opens one after
    // another. A test can also open it itself when it needs it earlier.
    std::unique_ptr<TdmMain> m_dm;
    std::unique_ptr<TdlgMain> m_w;
    std::unique_ptr<BoxGuard> m_guard;
    int m_user = 0;
    // The report of the last scripted answer. answerByClick() and answerByKey() return a bool, and
    // the caller passes this text to QVERIFY2 so that a failure says which box was wrong.
    QString m_report;

    void start(const BankOptions &options = {})
    {
        // The window and the data module go before the database is replaced, since both were made
        // for the old one.
        m_w.reset();
        m_dm.reset();
        m_db = std::make_unique<TestDatabase>(options);
        m_user = m_db->addUser(QStringLiteral("Ученик"));
    }

    // The creator's steps: fill the exercise, prepare, show.
    TdlgMain *open(const QList<int> &ids)
    {
        if (!m_dm)
            m_dm = m_db->openDataModule();
        // The new window is constructed before the assignment destroys the old one. Tests in which
        // the two must not exist side by side call m_w.reset() first.
        m_w = std::make_unique<TdlgMain>(m_dm.get(), nullptr);
        m_w->Exercise.Count = int(ids.size());
        // The list counts from 0 and the exercise from 1: ids[0] goes to QuestionIds[1]. The
        // positions, the LEDs bu[] and the variants rb[] count from 1 as well.
        for (int i = 0; i < ids.size(); ++i)
            m_w->Exercise.QuestionIds[i + 1] = ids[i];
        // The order matters to what the tests see: the exercise is filled first, then the LEDs are
        // prepared for its count, then the question at the current position is drawn, and only
        // then does the window appear.
        m_w->PrepareButtons();
        m_w->ShowQuestion();
        m_w->show();
        m_w->activateWindow();
        // Key tests depend on focus, and focus needs an active window. A failure here is only a
        // warning, since tests that merely click or read properties can still succeed.
        if (!QTest::qWaitForWindowActive(m_w.get()))
            qWarning("the question window did not become active");
        return m_w.get();
    }

    TdlgMain *w() const { return m_w.get(); }
    // Read from the exercise rather than from the list given to open(), because a skip reorders
    // the ids.
    int idOnShow() const { return m_w->Exercise.QuestionIds[m_w->CurrentPosition]; }

    QList<int> ids() const
    {
        QList<int> out;
        for (int i = 1; i <= m_w->Exercise.Count; ++i)
            out << m_w->Exercise.QuestionIds[i];
        return out;
    }

    // Where typed keys go: the control with the focus.
    QWidget *keyTarget() const
    {
        QWidget *f = QApplication::focusWidget();
        // The focus may be nowhere, or in another window left over from a box; the key then goes
        // to the question window itself, which handles keys at its own level.
        return f && f->window() == m_w.get() ? f : m_w.get();
    }

    // Clicks a right or wrong variant of the question on show; the comment box
    // of a wrong one is dismissed, and so is the verdict box when one is expected.
    bool answerByClick(bool right, const QString &verdict = {})
    {
        // The id has to be read before the click. By the time the click returns, the window may
        // already stand on the next question.
        const int id = idOnShow();
        // The script is set up before the click because the boxes open inside it: mouseClick()
        // returns only after they have been dealt with. The order is fixed, first the comment of a
        // wrong answer, then the verdict of the last one.
        ModalScript script;
        if (!right)
            script.box(QStringLiteral("Комментарий %1").arg(id));
        if (!verdict.isEmpty())
            script.box(finishText(verdict));
        QTest::mouseClick(m_w->rb[right ? rightVariant(id) : wrongVariant(id)], Qt::LeftButton);
        m_report = script.report();
        return script.done();
    }

    bool answerAll(int from, const QString &verdict)
    {
        for (int p = from; p <= m_w->Exercise.Count; ++p)
            if (!answerByClick(true, p == m_w->Exercise.Count ? verdict : QString()))
                return false;
        return true;
    }

    QString storedAnswers() const
    {
        // Ordered by question and limited to the learner of the test, so the text does not depend
        // on the order of answering or on rows of other users. One row reads like 41|0, with 1 in
        // the second place for an error.
        return m_db->dump(
            QStringLiteral("SELECT Vopros_ID, Error FROM Otvety WHERE User_ID = %1 ORDER BY Vopros_ID").arg(m_user));
    }
    int count(const QString &sql) const { return m_db->scalar(sql).toInt(); }

    // The dialog's look and what it asks, then the reply.
    static std::function<void(QWidget *)> confirm(const QString &title, const QString &glyph,
                                                  std::function<void(TdlgConfirmKey *)> reply, QStringList *failures)
    {
        // Everything is captured by value, since this function has returned long before the dialog
        // opens. Only the list of failures is a pointer, so it must outlive the script that holds
        // this handler; callers declare it before the script.
        return [=](QWidget *m) {
            auto *d = qobject_cast<TdlgConfirmKey *>(m);
            // Any other window is closed at once, since nothing else would end its loop and the
            // key press that opened it would not return. Failures are collected instead of checked
            // with QVERIFY, which would merely leave this handler and not the test.
            if (!d) {
                *failures << QStringLiteral("expected the confirmation, got %1").arg(m->windowTitle());
                m->close();
                return;
            }
            if (d->windowTitle() != title)
                *failures << QStringLiteral("caption \"%1\"").arg(d->windowTitle());
            if (d->laKey->text() != glyph)
                *failures << QStringLiteral("glyph \"%1\"").arg(d->laKey->text());
            if (d->size() != QSize(139, 102))
                *failures << QStringLiteral("size %1x%2").arg(d->width()).arg(d->height());
            // The dialog must have a parent, whose frame it is measured against. The sum of the
            // horizontal and vertical offsets may be 2 pixels, which leaves room for the rounding
            // of both centres.
            const QPoint offCentre = d->frameGeometry().center() - d->parentWidget()->frameGeometry().center();
            if (offCentre.manhattanLength() > 2)
                *failures << QStringLiteral("not centred over the question window");
            // The reply comes last because it normally closes the dialog; after it nothing may be
            // read from d.
            reply(d);
        };
    }

    // The official exam, drawn with a seeded generator, on a clock the test moves.
    qint64 m_clockMs = 0;
    TdlgMain *openExam(unsigned seed)
    {
        if (!m_dm)
            m_dm = m_db->openDataModule();
        m_clockMs = 0;
        // The draw and the clock are static settings of the window class and have to be in place
        // before StartExam(). The clock callback holds this object's address, so cleanup() takes
        // both settings back and no later test runs on them.
        TdlgMain::setExamDrawFactory([seed] { return seededDraw(seed); });
        TdlgMain::setExamClock([this] { return m_clockMs; });
        m_w = std::make_unique<TdlgMain>(m_dm.get(), nullptr);
        m_w->StartExam();
        m_w->show();
        m_w->activateWindow();
        if (!QTest::qWaitForWindowActive(m_w.get()))
            qWarning("the exam window did not become active");
        return m_w.get();
    }

    // Types the digit of a right or wrong variant and confirms it, as the
    // learner does; then the boxes that are to follow.
    bool answerByKey(bool right, const QStringList &boxes = {}, const QString &verdict = {})
    {
        const int id = idOnShow();
        // The digit is kept as a character because the same key is typed twice, once at the window
        // and once in the dialog. The glyph follows from it: '1' gives 0x2776 and '3' gives 0x2776
        // + 2 = 0x2778.
        const char digit = char('0' + (right ? rightVariant(id) : wrongVariant(id)));
        QStringList failures;
        ModalScript script;
        script.custom(confirm(
            QStringLiteral(" Вариант ответа"), QString(QChar(0x2776 + digit - '1')),
            [digit](TdlgConfirmKey *d) { QTest::keyClick(d, digit); }, &failures));
        // The boxes are queued in the order in which they open: the confirmation, then whatever
        // the answer brings about, then the verdict. During an exam no comment box is queued for a
        // wrong answer.
        for (const QString &box : boxes)
            script.box(box);
        if (!verdict.isEmpty())
            script.box(finishText(verdict));
        QTest::keyClick(keyTarget(), digit);
        // Both sources of failure are merged: boxes that did not come as scripted, and a
        // confirmation that came but looked wrong.
        m_report = script.report() + failures.join(QLatin1Char(' '));
        return script.done() && failures.isEmpty();
    }

    QString storedExams() const
    {
        return m_db->dump(QStringLiteral("SELECT User_ID, Voprosov, Oshibki, Sekund, Sdan, Prichina FROM Ekzameny"));
    }

private slots:
    // Another program updates the bank while the window is open: the next
    // question shows its new words, and the answer given to the old words of
    // a reworded question is left out of the store, and said so.
    void aBankUpdatedMeanwhile()
    {
        start();
        open({1, 2, 3});
        QVERIFY2(answerByClick(true), qPrintable(m_report));
        // Question 2 was read before the update and question 3 was not. This difference decides
        // the result: both are reworded, but only the answer to 2 was given to words that no
        // longer stand in the bank.
        QCOMPARE(idOnShow(), 2); // on show with its old words
        m_db->exec(QStringLiteral("UPDATE AB SET vopros = 'Вопрос ' || ID || ', сказанный иначе' WHERE ID IN (2, 3)"));
        // Inserting with ON CONFLICT works whether or not the bank already has its release row, so
        // the test does not depend on what the fixture wrote there.
        m_db->exec(QStringLiteral("INSERT INTO Bank (ID, Kategoriya, Reliz, Data) VALUES (1, 'A_B', 'v2027.Q1', "
                                  "'2027-01-02T10:00:00') ON CONFLICT (ID) DO UPDATE SET Reliz = excluded.Reliz, "
                                  "Data = excluded.Data"));
        QVERIFY2(answerByClick(true), qPrintable(m_report));
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 3, сказанный иначе"));
        // Two boxes close this exercise, the notice about the one answer left out and then the
        // verdict, which still counts all three questions. answerByClick() can queue only the
        // verdict, so the last click is scripted here.
        ModalScript script;
        script.box(QStringLiteral("Пока шло упражнение, банк вопросов обновили: ответы на изменённые вопросы (1) "
                                  "не записаны."));
        script.box(exercise::finishText(3, 0));
        QTest::mouseClick(w()->rb[rightVariant(3)], Qt::LeftButton);
        QVERIFY2(script.done(), qPrintable(script.report()));
        // Question 3 is stored although it was reworded, because it was shown and answered in its
        // new words.
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Vopros_ID FROM Otvety ORDER BY 1")), QStringLiteral("1\n3"));
    }

    // Runs before each data row too, so each row has its own guard and an empty list.
    void init() { m_guard = std::make_unique<BoxGuard>(); }

    void cleanup()
    {
        // The list is copied out before the guard is destroyed, and the check stands at the very
        // end: QVERIFY2 returns on failure, and anything after it would be left undone for the
        // next test.
        const QStringList left = m_guard->left;
        m_guard.reset();
        m_w.reset();
        m_dm.reset();
        m_db.reset();
        // An empty function takes back what openExam() set. It is done for all tests alike, as the
        // settings would otherwise outlive the test object's window.
        TdlgMain::setExamDrawFactory({});
        TdlgMain::setExamClock({});
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("unexpected boxes: ") + left.join(QStringLiteral("; "))));
    }

    // The list holds the positions answered wrong, not question ids. The exam wording is expected
    // for 20 questions with at most two errors, and "на отлично" with none; three errors, or an
    // exercise of 12 or 1, end with the plain text.
    void fullRun_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("wrong");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("20, no error") << 20 << QList<int>{} << QStringLiteral("ЭКЗАМЕН СДАН (на отлично!)");
        QTest::newRow("20, one error") << 20 << QList<int>{7} << QStringLiteral("ЭКЗАМЕН СДАН");
        QTest::newRow("20, two errors") << 20 << QList<int>{1, 20} << QStringLiteral("ЭКЗАМЕН СДАН");
        QTest::newRow("20, three errors") << 20 << QList<int>{2, 3, 19} << finished;
        QTest::newRow("12, no error") << 12 << QList<int>{} << finished;
        QTest::newRow("1, no error") << 1 << QList<int>{} << finished;
    }

    void fullRun()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, wrong);
        QFETCH(QString, verdict);
        start();
        QList<int> list;
        // Position i shows question 40 + i, so a mix-up of positions and ids cannot pass
        // unnoticed. With tickets of 20 questions, 41 to 60 form the third one.
        for (int i = 1; i <= count; ++i)
            list << 40 + i; // ticket 3
        open(list);
        // Minus one means that the exercise has no result yet. It changes to the number of errors
        // when the last answer has been stored.
        QCOMPARE(w()->ErrorCount, -1);
        QCOMPARE(w()->CurrentPosition, 1);
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 41"));
        QCOMPARE(w()->laID->text(), QStringLiteral("Билет 3, Вопрос 1, Тема 1"));
        QCOMPARE(w()->rb[2]->text(), QStringLiteral("Вариант 2 вопроса 41"));
        // Three states of the LEDs at the start: yellow for the position on show, grey for one not
        // reached, no picture for one past the end. The conditions keep the checks off positions
        // that do not exist in short exercises and off bu[21] in a full one.
        QCOMPARE(led(w()->bu[1]), QStringLiteral("yellow"));
        if (count > 1)
            QCOMPARE(led(w()->bu[2]), QStringLiteral("grey"));
        if (count < 20)
            QCOMPARE(led(w()->bu[count + 1]), QStringLiteral("none"));

        for (int p = 1; p <= count; ++p) {
            QCOMPARE(w()->CurrentPosition, p);
            QVERIFY(w()->bu[p]->isEnabled());
            // An answer moves the window on by itself, which the position check at the top of the
            // next pass confirms. The verdict is expected with the last answer and at no earlier
            // one.
            QVERIFY2(answerByClick(!wrong.contains(p), p == count ? verdict : QString()), qPrintable(m_report));
            QVERIFY(w()->buSkip->isVisible() == (p < count));
        }

        QCOMPARE(w()->ErrorCount, int(wrong.size()));
        QVERIFY(w()->buClose->isVisible());
        QCOMPARE(w()->buClose->geometry(), QRect(480, 250, 153, 17));
        QVERIFY(!QApplication::overrideCursor());
        QStringList expected;
        // The rows come sorted by question and the ids rise with the positions, so this list can
        // be built in order of position. For the row with an error at 7 its seventh line is 47|1.
        for (int p = 1; p <= count; ++p)
            expected << QStringLiteral("%1|%2").arg(40 + p).arg(wrong.contains(p) ? 1 : 0);
        QCOMPARE(storedAnswers(), expected.join(QLatin1Char('\n')));

        // Every answered question can be paged through, its choice shown and fixed.
        QTest::mouseClick(w()->bu[1], Qt::LeftButton);
        for (int p = 1; p <= count; ++p) {
            QCOMPARE(w()->CurrentPosition, p);
            const int id = 40 + p;
            QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос %1").arg(id));
            QCOMPARE(w()->bu[p]->toolTip(), QStringLiteral("Вопрос %1").arg(id));
            QCOMPARE(led(w()->bu[p]), wrong.contains(p) ? QStringLiteral("red") : QStringLiteral("green"));
            // Worked for the row with an error at 7: question 47 has the right variant 47 % 3 + 1
            // = 3 and the wrong one 1, so only rb[1] may be checked and the LED is red.
            const int chosen = wrong.contains(p) ? wrongVariant(id) : rightVariant(id);
            for (int k = 1; k <= 5; ++k) {
                QVERIFY(!answerable(w()->rb[k]));
                QCOMPARE(w()->rb[k]->isChecked(), k == chosen);
            }
            QVERIFY(!w()->buSkip->isEnabled());
            // Moves on to the next pass. On the last one there is nowhere to go, and the check
            // after the loop proves that the window stayed at the end.
            QTest::keyClick(keyTarget(), Qt::Key_Right);
        }
        QCOMPARE(w()->CurrentPosition, count);

        // Esc after the finish closes without asking.
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        QVERIFY(!w()->isVisible());
        QCOMPARE(w()->ErrorCount, int(wrong.size()));
    }

    void runsModallyForItsCreator()
    {
        start();
        m_dm = m_db->openDataModule();
        // A local window instead of m_w, because exec() blocks until the window closes. It is
        // declared after the data module is open and is gone before cleanup() destroys that.
        TdlgMain window(m_dm.get(), nullptr);
        window.Exercise.Count = 1;
        window.Exercise.QuestionIds[1] = 300;
        window.PrepareButtons();
        window.ShowQuestion();
        QVERIFY(window.windowFlags().testFlag(Qt::Tool));
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestrov - Ruvex"));
        QString verdictReport;
        ModalScript script;
        // The first modal window the script meets is the question window itself. The handler then
        // plays the learner from inside exec(), with a second script for the verdict that opens
        // within the click.
        script.custom([&](QWidget *m) {
            if (m != &window) {
                m->close();
                return;
            }
            ModalScript verdict;
            verdict.box(finishText(finished));
            QTest::mouseClick(window.rb[rightVariant(300)], Qt::LeftButton);
            // The outcome is carried out in a string and checked after exec(), since a failed
            // check inside the handler would leave the handler without closing the window.
            if (!verdict.done())
                verdictReport = verdict.report();
            window.close();
        });
        window.exec();
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY2(verdictReport.isEmpty(), qPrintable(verdictReport));
        QCOMPARE(window.ErrorCount, 0);
        QCOMPARE(storedAnswers(), QStringLiteral("300|0"));
    }

    void answerRowsEditedInPlaceOrAppended()
    {
        start();
        const int other = m_db->addUser(QStringLiteral("Другой"));
        // Four rows for the four cases: 50 and 51 belong to questions of this exercise, 52 to a
        // question outside it, 53 to another learner who has also answered question 2.
        m_db->exec(QStringLiteral("INSERT INTO Otvety (ID, User_ID, Vopros_ID, Error) VALUES "
                                  "(50, ?, 2, 1), (51, ?, 3, 0), (52, ?, 700, 1), (53, ?, 2, 1)"),
                   {m_user, m_user, m_user, other});
        open({1, 2, 3, 4});
        QVERIFY2(answerByClick(true), qPrintable(m_report));
        QVERIFY2(answerByClick(true), qPrintable(m_report));  // 2 was wrong before
        QVERIFY2(answerByClick(false), qPrintable(m_report)); // 3 was right before
        QVERIFY2(answerByClick(true, finished), qPrintable(m_report));
        QCOMPARE(w()->ErrorCount, 1);
        // Row 50 turns from wrong to right and row 51 from right to wrong while both keep their
        // ID, so they were edited and not replaced. Rows 52 and 53 must come out as they went in.
        QCOMPARE(m_db->dump(QStringLiteral(
                     "SELECT ID, User_ID, Vopros_ID, Error FROM Otvety WHERE ID BETWEEN 50 AND 53 ORDER BY ID")),
                 QStringLiteral("50|%1|2|0\n51|%1|3|1\n52|%1|700|1\n53|%2|2|1").arg(m_user).arg(other));
        QCOMPARE(storedAnswers(), QStringLiteral("1|0\n2|0\n3|1\n4|0\n700|1"));
        // The four rows from before plus new ones for the questions 1 and 4.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety")), 6);
    }

    void confirmation_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("confirmed");
        // The digit 3 is the right answer to question 5, 1 and 5 are wrong ones, and the space is
        // the skip. Together with the six replies this makes 24 rows, of which the four with the
        // same key are confirmed.
        for (QChar key : {QChar(u'1'), QChar(u'3'), QChar(u'5'), QChar(u' ')}) {
            const QString name = key == u' ' ? QStringLiteral("Space") : QString(key);
            QTest::addRow("%s, same key", qPrintable(name)) << key << "same" << true;
            QTest::addRow("%s, another key", qPrintable(name)) << key << "other" << false;
            QTest::addRow("%s, Esc", qPrintable(name)) << key << "esc" << false;
            QTest::addRow("%s, click on the glyph", qPrintable(name)) << key << "laKey" << false;
            QTest::addRow("%s, click on the question mark", qPrintable(name)) << key << "Label1" << false;
            QTest::addRow("%s, dialog closed", qPrintable(name)) << key << "close" << false;
        }
    }

    void confirmation()
    {
        QFETCH(QChar, key);
        QFETCH(QString, reply);
        QFETCH(bool, confirmed);
        start();
        // Question 5 normally has three answers, and a digit for a blank place opens no
        // confirmation. The texts make the digit 5 a possible choice.
        m_db->exec(QStringLiteral("UPDATE AB SET variant4 = 'Вариант 4', variant5 = 'Вариант 5' WHERE ID = 5"));
        open({5, 6, 7}); // 5: the right variant is 3, of five
        w()->rb[1]->setFocus();
        QCOMPARE(QApplication::focusWidget(), w()->rb[1]);

        const bool skip = key == u' ';
        const int digit = skip ? 0 : key.digitValue();
        // The digits follow each other from 0x2776, so 5 gives 0x277A. The skip's glyph lies apart
        // and is given as it is. A char32_t with fromUcs4() takes both.
        const char32_t glyph = skip ? 0x2B8A : 0x2776 + char32_t(digit - 1);
        QStringList failures;
        ModalScript script;
        script.custom(confirm(
            skip ? QStringLiteral(" Пропустить вопрос") : QStringLiteral(" Вариант ответа"),
            QString::fromUcs4(&glyph, 1),
            [&](TdlgConfirmKey *d) {
                // "Another key" means a digit that is a valid choice in itself: 2 when the learner
                // typed 1, otherwise 1. It must still cancel, as only the repeated key confirms.
                if (reply == "same")
                    QTest::keyClick(d, key.toLatin1());
                else if (reply == "other")
                    QTest::keyClick(d, key == u'1' ? '2' : '1');
                else if (reply == "esc")
                    QTest::keyClick(d, Qt::Key_Escape);
                else if (reply == "laKey")
                    QTest::mouseClick(d->laKey, Qt::LeftButton);
                else if (reply == "Label1")
                    QTest::mouseClick(d->Label1, Qt::LeftButton);
                else
                    d->close();
            },
            &failures));
        // The comment box follows a confirmed wrong digit, here 1 or 5. Neither a confirmed 3 nor
        // a skip nor any cancelled reply may open it.
        if (confirmed && digit != 0 && digit != rightVariant(5))
            script.box(QStringLiteral("Комментарий 5"));
        // Typed at the radio button that has the focus: the window sees it first.
        QTest::keyClick(w()->rb[1], key.toLatin1());
        QVERIFY2(script.done() && failures.isEmpty(), qPrintable(script.report() + failures.join(u'\n')));
        // The dialog is a child of the question window. Were it merely hidden after use, one would
        // pile up with each typed key until the window closes.
        QVERIFY(!w()->findChild<TdlgConfirmKey *>()); // destroyed again

        if (!confirmed) {
            QCOMPARE(w()->CurrentPosition, 1);
            // Zero stands for "no answer chosen", as the variants count from 1. A cancelled
            // confirmation has to leave the choice, the order of questions and the buttons as they
            // were.
            QCOMPARE(w()->Exercise.Choices[1], 0);
            QCOMPARE(ids(), (QList<int>{5, 6, 7}));
            for (int k = 1; k <= 5; ++k) {
                QVERIFY(answerable(w()->rb[k]));
                QVERIFY(!w()->rb[k]->isChecked());
            }
        } else if (skip) {
            QCOMPARE(w()->CurrentPosition, 1);
            // A skip puts the question at the end and the rest moves up by one, so the position
            // stays 1 while another question appears there. The old button must not stay checked
            // for it.
            QCOMPARE(ids(), (QList<int>{6, 7, 5}));
            QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 6"));
            QVERIFY(!w()->rb[1]->isChecked());
        } else {
            QCOMPARE(w()->Exercise.Choices[1], digit);
            QCOMPARE(w()->Exercise.ErrorFlags[1], digit == rightVariant(5) ? 0 : 1);
            QCOMPARE(w()->CurrentPosition, 2);
            QCOMPARE(led(w()->bu[1]), digit == rightVariant(5) ? QStringLiteral("green") : QStringLiteral("red"));
        }
    }

    void keysThatDoNothing_data()
    {
        QTest::addColumn<int>("key");
        // The digits 6 to 9 and 0 name no variant. The keys are carried as int, so that characters
        // and Qt key codes fit in one column.
        for (char c : {'0', '6', '7', '8', '9', 'a', 'z'})
            QTest::addRow("'%c'", c) << int(c);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Up") << int(Qt::Key_Up);
        QTest::newRow("Down") << int(Qt::Key_Down);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }

    void keysThatDoNothing()
    {
        QFETCH(int, key);
        start();
        open({5, 6, 7});
        w()->rb[2]->setFocus();
        // Qt's codes for Enter, the arrows and Tab lie far above 128, so the size of the number
        // tells which of the two overloads of keyClick() is meant.
        if (key < 128)
            QTest::keyClick(w()->rb[2], char(key));
        else
            QTest::keyClick(w()->rb[2], Qt::Key(key));
        // A dialog opened by mistake would hold up keyClick() until the guard closed it. The list
        // is therefore already filled when this line runs, and no waiting is needed.
        QVERIFY(m_guard->left.isEmpty()); // no dialog, no box
        QCOMPARE(w()->CurrentPosition, 1);
        QCOMPARE(w()->Exercise.Choices[1], 0);
        for (int k = 1; k <= 5; ++k)
            QVERIFY(!w()->rb[k]->isChecked());
        QCOMPARE(ids(), (QList<int>{5, 6, 7}));
    }

    // A question with three answers: the blank places 4 and 5 keep their
    // place but take neither a click nor a digit.
    void blankVariantsCannotBeChosen_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("byKey");
        for (int v : {4, 5}) {
            QTest::addRow("click %d", v) << v << false;
            QTest::addRow("digit %d", v) << v << true;
        }
    }

    void blankVariantsCannotBeChosen()
    {
        QFETCH(int, variant);
        QFETCH(bool, byKey);
        start();
        // Question 6 gets all five answers and serves as the measure: its buttons give the full
        // places that question 5, with three answers, has to keep for its blank ones.
        m_db->exec(QStringLiteral("UPDATE AB SET variant4 = 'Вариант 4', variant5 = 'Вариант 5' WHERE ID = 6"));
        open({6});
        // Taken by value from the first window, which is destroyed before the second one opens.
        const QRect fullPlace = w()->rb[variant]->geometry();
        m_w.reset();
        open({5, 6}); // 5: three answers, the right one 3
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(w()->rb[k]->isEnabled(), k <= 3);
        QVERIFY(w()->rb[variant]->isVisible());
        QCOMPARE(w()->rb[variant]->geometry(), fullPlace);

        w()->rb[1]->setFocus();
        // A digit goes to a button that can be chosen and has the focus, so a refusal comes from
        // the window's handling of keys and not from a disabled target.
        if (byKey)
            QTest::keyClick(w()->rb[1], char('0' + variant)); // no confirmation opens
        else
            QTest::mouseClick(w()->rb[variant], Qt::LeftButton);
        QVERIFY2(m_guard->left.isEmpty(), qPrintable(m_guard->left.join(u'\n')));
        QCOMPARE(w()->CurrentPosition, 1);
        QCOMPARE(w()->Exercise.Choices[1], 0);
        QCOMPARE(w()->Exercise.ErrorFlags[1], 0);
        QVERIFY(!w()->rb[variant]->isChecked());

        // The answers there are still taken.
        QVERIFY2(answerByKey(true), qPrintable(m_report));
        // The right variant of question 5 is 5 % 3 + 1 = 3, the last of the three answers present.
        QCOMPARE(w()->Exercise.Choices[1], 3);
    }

    void answeredQuestionTakesNoTypedKeys()
    {
        start();
        open({5, 6});
        QVERIFY2(answerByClick(true), qPrintable(m_report));
        QTest::keyClick(keyTarget(), Qt::Key_Left);
        QCOMPARE(w()->CurrentPosition, 1);
        // The space stands for the skip, 3 for the choice already made and 1 for a change of mind.
        // None may even open the confirmation for an answered question.
        for (char c : {' ', '1', '3'})
            QTest::keyClick(keyTarget(), c);
        QVERIFY(m_guard->left.isEmpty());
        QCOMPARE(w()->CurrentPosition, 1);
        QCOMPARE(w()->Exercise.Choices[1], rightVariant(5));
        QCOMPARE(ids(), (QList<int>{5, 6}));

        // After the finish, at every position.
        QTest::keyClick(keyTarget(), Qt::Key_Right);
        QVERIFY2(answerByClick(true, finished), qPrintable(m_report));
        // Position 2 is already on show after the last answer and position 1 is a move back, so
        // the keys are tried both where the exercise ended and in the review.
        for (int p : {2, 1}) {
            QTest::mouseClick(w()->bu[p], Qt::LeftButton);
            QCOMPARE(w()->CurrentPosition, p);
            for (char c : {' ', '1', '2'})
                QTest::keyClick(keyTarget(), c);
        }
        QVERIFY(m_guard->left.isEmpty());
        QCOMPARE(storedAnswers(), QStringLiteral("5|0\n6|0"));
    }

    void skipping()
    {
        start();
        open({11, 12, 13, 14, 15});
        QVERIFY2(answerByClick(false), qPrintable(m_report));
        QTest::mouseClick(w()->buSkip, Qt::LeftButton);
        // Only the part from the current position on is turned: 12 goes to the end, and 11,
        // already answered, keeps its place, its choice and its error flag.
        QCOMPARE(ids(), (QList<int>{11, 13, 14, 15, 12}));
        QCOMPARE(w()->CurrentPosition, 2);
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 13"));
        QCOMPARE(w()->Exercise.Choices[1], wrongVariant(11));
        QCOMPARE(w()->Exercise.ErrorFlags[1], 1);
        QCOMPARE(led(w()->bu[2]), QStringLiteral("yellow"));
        // A skip reaches no new position, so the LED after the current one stays disabled.
        QVERIFY(!w()->bu[3]->isEnabled());

        // Skipped twice, the second time by a confirmed Space.
        QStringList failures;
        ModalScript script;
        script.custom(confirm(
            QStringLiteral(" Пропустить вопрос"), QStringLiteral("\u2B8A"),
            [](TdlgConfirmKey *d) { QTest::keyClick(d, ' '); }, &failures));
        QTest::keyClick(keyTarget(), ' ');
        QVERIFY2(script.done() && failures.isEmpty(), qPrintable(script.report() + failures.join(u'\n')));
        // The second skip moves 13 behind 12, which was put off earlier. Put-off questions thus
        // come back in the order in which they were skipped.
        QCOMPARE(ids(), (QList<int>{11, 14, 15, 12, 13}));

        // Answers 14, 15 and 12, which leaves the twice moved 13 at position 5.
        for (int p = 2; p <= 4; ++p)
            QVERIFY2(answerByClick(true), qPrintable(m_report));
        // At the last position the skipped question is back, and a skip changes nothing.
        QCOMPARE(w()->CurrentPosition, 5);
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 13"));
        QTest::mouseClick(w()->buSkip, Qt::LeftButton);
        ModalScript atEnd;
        // At the last position the space still asks for confirmation, and confirming it changes
        // nothing. Both ways of skipping are tried, the button and the key.
        atEnd.custom(confirm(
            QStringLiteral(" Пропустить вопрос"), QStringLiteral("\u2B8A"),
            [](TdlgConfirmKey *d) { QTest::keyClick(d, ' '); }, &failures));
        QTest::keyClick(keyTarget(), ' ');
        QVERIFY2(atEnd.done() && failures.isEmpty(), qPrintable(atEnd.report() + failures.join(u'\n')));
        QCOMPARE(ids(), (QList<int>{11, 14, 15, 12, 13}));
        QCOMPARE(w()->CurrentPosition, 5);
        QVERIFY(answerable(w()->rb[1]));

        QVERIFY2(answerByClick(true, finished), qPrintable(m_report));
        QCOMPARE(storedAnswers(), QStringLiteral("11|1\n12|0\n13|0\n14|0\n15|0"));
    }

    void movingBetweenPositions()
    {
        start();
        open({21, 22, 23, 24});
        // Both arrows are refused on the first question: there is nothing before it, and the way
        // forward opens only with an answer.
        QTest::keyClick(keyTarget(), Qt::Key_Right); // unanswered: stays
        QTest::keyClick(keyTarget(), Qt::Key_Left);  // first: stays
        QCOMPARE(w()->CurrentPosition, 1);
        QVERIFY2(answerByClick(true), qPrintable(m_report));
        QVERIFY2(answerByClick(false), qPrintable(m_report));
        QCOMPARE(w()->CurrentPosition, 3);

        // Arrows act when released, whatever the modifiers.
        QTest::keyPress(keyTarget(), Qt::Key_Left);
        QCOMPARE(w()->CurrentPosition, 3);
        QTest::keyRelease(keyTarget(), Qt::Key_Left);
        QCOMPARE(w()->CurrentPosition, 2);
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 22"));
        // Question 22 has the right variant 2 and was answered with 3, so the review has to bring
        // back the learner's choice and not the right one.
        QVERIFY(w()->rb[wrongVariant(22)]->isChecked());
        QVERIFY(!answerable(w()->rb[1]));
        QTest::keyClick(keyTarget(), Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(w()->CurrentPosition, 1);
        // From position 1 two steps lead to 3, the first question without an answer, where the
        // next Right has no effect.
        QTest::keyClick(keyTarget(), Qt::Key_Right, Qt::AltModifier);
        QTest::keyClick(keyTarget(), Qt::Key_Right);
        QCOMPARE(w()->CurrentPosition, 3);
        QTest::keyClick(keyTarget(), Qt::Key_Right);
        QCOMPARE(w()->CurrentPosition, 3);
        QVERIFY(answerable(w()->rb[1]));

        // The LEDs of reached positions.
        QTest::mouseClick(w()->bu[1], Qt::LeftButton);
        QCOMPARE(w()->CurrentPosition, 1);
        // A marker text that no drawing would produce. If the click on the current LED drew the
        // question again, the marker would be replaced by the question's words.
        w()->laVopros->setText(QStringLiteral("не перерисован"));
        QTest::mouseClick(w()->bu[1], Qt::LeftButton); // the one on show: nothing is redrawn
        QCOMPARE(w()->laVopros->text(), QStringLiteral("не перерисован"));
        QTest::mouseClick(w()->bu[4], Qt::LeftButton); // not reached: disabled
        QCOMPARE(w()->CurrentPosition, 1);
        QCOMPARE(led(w()->bu[4]), QStringLiteral("grey"));
        QTest::mouseClick(w()->bu[3], Qt::LeftButton);
        QCOMPARE(w()->CurrentPosition, 3);

        // The comment, before answering: F1 and the button.
        ModalScript script;
        // Two equal boxes, one for each way of asking. Reading the comment is neither an answer
        // nor a move, which the choice still at 0 shows afterwards.
        script.box(QStringLiteral("Комментарий 23")).box(QStringLiteral("Комментарий 23"));
        QTest::keyClick(keyTarget(), Qt::Key_F1);
        QTest::mouseClick(w()->buComment, Qt::LeftButton);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(w()->Exercise.Choices[3], 0);
    }

    // F3 reads the question and its present answers aloud; any key stops the
    // reading and then does its usual job; without an engine one box, once.
    void readsAloud_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::newRow("an engine") << true;
        QTest::newRow("no engine") << false;
    }
    void readsAloud()
    {
        QFETCH(bool, engine);
        // Stands in for the speech engine: it records the texts and counts the stops instead of
        // making a sound. speaking() stays true after say() until stop(), as if the reading went
        // on for as long as the test wants.
        struct Recorder : Speaker {
            bool engine = true, on = false;
            QStringList said;
            int stops = 0;
            QString missing() override { return engine ? QString() : QStringLiteral("нет звукового устройства"); }
            void say(const QString &text) override { said << text, on = true; }
            void stop() override { ++stops, on = false; }
            bool speaking() override { return on; }
        };
        auto owned = std::make_unique<Recorder>();
        // The raw pointer is kept for reading the records, since ownership passes on with
        // setInstance(). It may be used until the instance is replaced at the end.
        Recorder *speaker = owned.get();
        speaker->engine = engine;
        Speaker::setInstance(std::move(owned));
        start();
        // The variants 3 to 5 are emptied, so only two may be read out. The right answer becomes 1
        // here, while rightVariant(8) would say 3; this test answers nothing, so the helpers are
        // not misled.
        m_db->exec(
            QStringLiteral("UPDATE AB SET vopros = 'Кто уступает?', variant1 = 'Водитель', variant2 = 'Пешеход', "
                           "variant3 = '', variant4 = '', variant5 = '', Otvet = 1 WHERE ID = 8"));
        open({8, 9});
        QCOMPARE(w()->laVopros->toolTip(), QStringLiteral("Прочитать вслух (F3)"));
        if (!engine) {
            ModalScript once;
            once.box(QStringLiteral("Чтение вслух недоступно: нет звукового устройства."));
            QTest::keyClick(keyTarget(), Qt::Key_F3);
            QVERIFY2(once.done(), qPrintable(once.report()));
            // The second F3 is checked through the order of boxes: the script expects the comment
            // as the next one, so a repeated notice would come in its place and fail.
            ModalScript next; // no second box: the next one is F1's
            next.box(QStringLiteral("Комментарий 8"));
            QTest::keyClick(keyTarget(), Qt::Key_F3);
            QTest::keyClick(keyTarget(), Qt::Key_F1);
            QVERIFY2(next.done(), qPrintable(next.report()));
            Speaker::setInstance({});
            return;
        }
        QTest::keyClick(keyTarget(), Qt::Key_F3);
        QCOMPARE(speaker->said, QStringList{QStringLiteral("Кто уступает?\n1. Водитель\n2. Пешеход")});
        ModalScript comment; // F1 stops the reading, then shows the explanation
        comment.box(QStringLiteral("Комментарий 8"));
        QTest::keyClick(keyTarget(), Qt::Key_F1);
        QVERIFY2(comment.done(), qPrintable(comment.report()));
        QCOMPARE(speaker->stops, 1);
        // The count of stops stays at 1: a key pressed when nothing is being read does not call
        // stop() again.
        QTest::keyClick(keyTarget(), Qt::Key_Left); // nothing to stop now
        QCOMPARE(speaker->stops, 1);
        // The picture's words come after the question.
        m_db->exec(QStringLiteral("UPDATE AB SET kartinka = ? WHERE ID = 8"), {noisyJpeg()});
        // The description hangs on two tables: Kartinki gives the code of a question's picture,
        // Opisaniya the text for that code. REPLACE is used as the bank may already have a code
        // for question 8.
        m_db->exec(QStringLiteral("INSERT OR REPLACE INTO Kartinki (Vopros_ID, Kod) VALUES (8, 'p8')"));
        m_db->exec(QStringLiteral("INSERT INTO Opisaniya (Kod, Tekst) VALUES ('p8', 'Два автомобиля на перекрёстке')"));
        // The row was changed behind the window's back, so the question is shown again to have it
        // read anew. Clearing the recorder afterwards leaves only the next reading to compare.
        w()->CurrentPosition = 1;
        w()->ShowQuestion();
        speaker->said.clear();
        QTest::keyClick(keyTarget(), Qt::Key_F3);
        QCOMPARE(speaker->said, QStringList{QStringLiteral(
                                    "Кто уступает?\nРисунок: Два автомобиля на перекрёстке\n1. Водитель\n2. Пешеход")});
        Speaker::setInstance({});
    }

    // The explanation's box follows the window's zoom: its text is drawn
    // twice as high at 200 % as at 100 %.
    void explanationFollowsTheZoom()
    {
        start();
        open({8, 9});
        // Sets a zoom, opens the explanation with F1 and returns the height of its font. It stays
        // 0 when the label is missing or shows another text, and the check of the first height
        // then fails.
        auto lineHeight = [this](int zoom) {
            w()->SetZoom(zoom);
            w()->activateWindow(); // the box stands over the active window
            QApplication::setActiveWindow(w());
            int height = 0;
            ModalScript box;
            box.custom([&](QWidget *m) {
                // This is the name Qt itself gives to the text label inside a QMessageBox, the
                // only handle on it from outside.
                if (auto *label = m->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                    if (label->text() == QStringLiteral("Комментарий 8"))
                        height = label->fontMetrics().height();
                // The box has to be closed in any case, found label or not, or the key press that
                // opened it would not return.
                qobject_cast<QDialog *>(m)->accept();
            });
            QTest::keyClick(keyTarget(), Qt::Key_F1);
            // QVERIFY2 contains a plain return, which does not compile in a lambda that returns an
            // int. The small lambda without a result around it makes the macro usable; on failure
            // the outer one goes on and still returns the height.
            [&] { QVERIFY2(box.done(), qPrintable(box.report())); }();
            return height;
        };
        const int at100 = lineHeight(100), at200 = lineHeight(200);
        QVERIFY(at100 > 0);
        // Font heights are whole pixels, so exact doubling cannot be asked for. The limit is 9/5
        // of the first height: 15 pixels at 100 % need at least 27 at 200 %.
        QVERIFY2(at200 >= at100 * 9 / 5, qPrintable(QStringLiteral("%1 and %2 pixels").arg(at100).arg(at200)));
        w()->SetZoom(100);
    }

    // The view that shows the answer at once: a wrong answer leaves the
    // window on its question, marked, with the explanation under it and no
    // box; Right goes on. The choice is the learner's, kept; off by default,
    // and the exam shows nothing of it.
    void answerAtOnce()
    {
        start();
        open({4, 5, 6});
        QVERIFY(!w()->aAnswerAtOnce->isChecked());
        QCOMPARE(w()->aAnswerAtOnce->text(), QStringLiteral("Показывать правильный ответ сразу"));
        w()->aAnswerAtOnce->trigger();
        // The choice is written as soon as the action is triggered, not when the window closes.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Otvet_srazu FROM Users")).toInt(), 1);
        auto *explanation = w()->findChild<QWidget *>(QStringLiteral("laPoyasnenie"));
        QVERIFY(explanation && !explanation->isVisible());

        // The script has no steps, in contrast to the usual wrong answer, for which a comment box
        // has to be queued.
        ModalScript none; // no box at all
        QTest::mouseClick(w()->rb[wrongVariant(4)], Qt::LeftButton);
        QCOMPARE(w()->CurrentPosition, 1);
        QVERIFY2(none.done(), qPrintable(none.report()));
        // For question 4 the right variant is 2 and the wrong one 3. Each gets its own words
        // behind the answer's text, so the marks do not depend on telling colours apart.
        QVERIFY(w()->rb[rightVariant(4)]->text().endsWith(QStringLiteral(" — правильный ответ")));
        QVERIFY(w()->rb[wrongVariant(4)]->text().endsWith(QStringLiteral(" — ваш ответ, неверно")));
        QVERIFY(explanation->isVisible());
        QVERIFY(qobject_cast<QTextBrowser *>(explanation)->toPlainText().contains(QStringLiteral("Комментарий 4")));
        // Under the question's words, above the answers, over nothing else.
        QVERIFY(explanation->geometry().top() > w()->laVopros->geometry().top());
        QVERIFY(explanation->geometry().bottom() < w()->rb[1]->geometry().top());
        QVERIFY(!explanation->geometry().intersects(w()->imKartinka->geometry()));

        QTest::keyClick(keyTarget(), Qt::Key_Right);
        QCOMPARE(w()->CurrentPosition, 2);
        QVERIFY(!explanation->isVisible());
        QVERIFY(answerByClick(true)); // a right one moves on as always
        QCOMPARE(w()->CurrentPosition, 3);

        // Kept for the learner: the next window opens with it.
        open({4});
        QVERIFY(w()->aAnswerAtOnce->isChecked());
        m_w.reset();
        // In the exam the action keeps its tick, since the learner's choice is not changed, but
        // answerAtOnce() reports that it has no effect there.
        openExam(7);
        QVERIFY(w()->aAnswerAtOnce->isChecked());
        QVERIFY(!w()->answerAtOnce());
    }

    // Dark paper, when the learner asks for it: the window is drawn light on
    // dark, every text and mark 4.5 : 1 on it; kept for the learner; off by
    // default.
    void darkPaper()
    {
        start();
        open({4, 5});
        QVERIFY(!w()->aDarkPaper->isChecked());
        QCOMPARE(w()->aDarkPaper->text(), QStringLiteral("Тёмная бумага"));
        // The paper's colour and the lightest ink drawn over the question's place.
        auto drawn = [this] {
            const QImage shot = w()->grab().toImage();
            const QRect q = w()->laVopros->geometry();
            const QColor paper = shot.pixelColor(q.left() + 2, q.top() + 2);
            QColor far = paper;
            for (int y = q.top(); y <= q.bottom(); ++y)
                for (int x = q.left(); x <= q.right(); ++x)
                    if (const QColor c = shot.pixelColor(x, y); contrast(c, paper) > contrast(far, paper))
                        far = c;
            return std::pair{paper, far};
        };
        const auto [white, black] = drawn();
        QCOMPARE(white, QColor(Qt::white));
        QVERIFY(contrast(black, white) > 15);

        // With this view on, a wrong answer keeps the question on show with both marks. Without it
        // the window would move on and there would be no marked answers to measure.
        w()->aAnswerAtOnce->trigger(); // the marks of a wrong answer, in colour
        w()->aDarkPaper->trigger();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Temnaya_bumaga FROM Users")).toInt(), 1);
        const auto [paper, ink] = drawn();
        QVERIFY2(isDark(paper), qPrintable(paper.name()));
        QVERIFY2(contrast(ink, paper) > 15, qPrintable(ink.name() + u' ' + paper.name()));
        QTest::mouseClick(w()->rb[wrongVariant(4)], Qt::LeftButton);
        // Each colour is looked up through the widget's own foreground role, as buttons, labels
        // and radio buttons need not draw their text with the same one.
        for (QWidget *text : std::initializer_list<QWidget *>{w()->rb[rightVariant(4)], w()->rb[wrongVariant(4)],
                                                              w()->laID, w()->buSkip, w()->buComment})
            QVERIFY2(contrast(text->palette().color(text->foregroundRole()), paper) >= 4.5,
                     qPrintable(text->objectName()));

        open({4}); // kept for the learner
        QVERIFY(w()->aDarkPaper->isChecked());
        QVERIFY(isDark(drawn().first));
        // The action is a toggle, so the second trigger goes back to white paper and writes 0 over
        // the stored 1.
        w()->aDarkPaper->trigger();
        QCOMPARE(drawn().first, QColor(Qt::white));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Temnaya_bumaga FROM Users")).toInt(), 0);
    }

    void emptyCommentStillShown()
    {
        start();
        m_db->exec(QStringLiteral("UPDATE AB SET Comment = NULL WHERE ID = 8"));
        open({8, 9});
        ModalScript script;
        // A comment that is NULL in the bank counts as an empty text: the box opens all the same,
        // without words, and the window moves on when it is closed.
        script.box(QString());
        QTest::mouseClick(w()->rb[wrongVariant(8)], Qt::LeftButton);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(w()->CurrentPosition, 2);
    }

    void closeRule_data()
    {
        // The question is asked as long as the exercise has no result, wherever the window stands
        // and whichever way it is closed. After the finish it is not asked, even from an earlier
        // position.
        QTest::addColumn<int>("answered"); // positions answered of 3
        QTest::addColumn<int>("moveTo");   // 0: stay
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("asks");
        QTest::newRow("before N is reached, Esc") << 1 << 0 << "esc" << true;
        QTest::newRow("before N is reached, on an answered one") << 1 << 1 << "close box" << true;
        QTest::newRow("at N, unanswered") << 2 << 0 << "close box" << true;
        QTest::newRow("at N, unanswered, Esc") << 2 << 0 << "esc" << true;
        // 19 of 20 answered, Left, Esc: the attempt is not dropped unasked.
        QTest::newRow("N reached, back on an answered one") << 2 << 2 << "esc" << true;
        QTest::newRow("finished, buClose") << 3 << 0 << "buClose" << false;
        QTest::newRow("finished, at 1, close box") << 3 << 1 << "close box" << false;
    }

    void closeRule()
    {
        QFETCH(int, answered);
        QFETCH(int, moveTo);
        QFETCH(QString, how);
        QFETCH(bool, asks);
        start();
        open({1, 2, 3});
        for (int p = 1; p <= answered; ++p)
            QVERIFY2(answerByClick(true, p == 3 ? finished : QString()), qPrintable(m_report));
        if (moveTo)
            QTest::mouseClick(w()->bu[moveTo], Qt::LeftButton);
        const QString users = QStringLiteral("SELECT Vopros_Top, Vopros_Left FROM Users WHERE ID = %1").arg(m_user);
        // One closing action for both rounds, so that the answers No and Yes are tried on exactly
        // the same way of closing.
        auto attempt = [&] {
            if (how == "esc")
                QTest::keyClick(keyTarget(), Qt::Key_Escape);
            else if (how == "buClose")
                QTest::mouseClick(w()->buClose, Qt::LeftButton);
            else
                w()->close();
        };
        if (asks) {
            ModalScript no;
            no.box(closeQuestion, QMessageBox::No);
            attempt();
            QVERIFY2(no.done(), qPrintable(no.report()));
            QVERIFY(w()->isVisible());
            // The place is written only when the window really closes. After No, both columns are
            // still NULL.
            QCOMPARE(m_db->dump(users), QStringLiteral("NULL|NULL"));
            ModalScript yes;
            yes.box(closeQuestion, QMessageBox::Yes);
            attempt();
            QVERIFY2(yes.done(), qPrintable(yes.report()));
        } else {
            attempt();
        }
        QVERIFY(m_guard->left.isEmpty());
        QVERIFY(!w()->isVisible());
        // An attempt given up leaves the error count at -1 and no rows, however many questions
        // were answered: the answers are stored together at the finish, not one by one.
        QCOMPARE(w()->ErrorCount, answered == 3 ? 0 : -1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety")), answered == 3 ? 3 : 0);
        const QRect frame = w()->frameGeometry();
        // The frame's corner is stored, title bar included, and the top comes before the left in
        // the query.
        QCOMPARE(m_db->dump(users), QStringLiteral("%1|%2").arg(frame.top()).arg(frame.left()));
    }

    void placement()
    {
        start();
        open({1});
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // One pixel is allowed, because the centre of a rectangle with an even width or height
        // falls between two pixels.
        QVERIFY2((w()->frameGeometry().center() - screen.center()).manhattanLength() <= 1, "centred on the desktop");
        w()->move(90, 70);
        ModalScript yes;
        yes.box(closeQuestion, QMessageBox::Yes);
        w()->close();
        QVERIFY2(yes.done(), qPrintable(yes.report()));
        const QRect frame = w()->frameGeometry();
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Vopros_Top, Vopros_Left FROM Users")),
                 QStringLiteral("%1|%2").arg(frame.top()).arg(frame.left()));

        // The next window of this user opens there.
        m_w.reset();
        open({2});
        // The comparison is made with the frame's corner, the same value that was stored.
        // Restoring it as the position of the inner area would shift the window by its border each
        // time.
        QCOMPARE(w()->frameGeometry().topLeft(), frame.topLeft());
    }

    // A whole exam sat by keys: the verdict by the regulation, and what is stored.
    void examByKeys_data()
    {
        // The 20 main positions form four blocks of five: 1..5, 6..10, 11..15 and 16..20. One
        // error adds 5 questions, two errors in different blocks add 10. Two in one block, a third
        // one, or an error in the extra questions end the exam at that very answer.
        QTest::addColumn<QList<int>>("wrongMain");  // positions 1..20 answered wrong
        QTest::addColumn<QList<int>>("wrongExtra"); // positions 21..30 answered wrong
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("answered"); // the verdict comes after this position
        QTest::addColumn<QString>("verdict");
        QTest::newRow("no error") << QList<int>{} << QList<int>{} << 20 << 20 << "ЭКЗАМЕН СДАН";
        QTest::newRow("1 error, extras right") << QList<int>{3} << QList<int>{} << 25 << 25 << "ЭКЗАМЕН СДАН";
        QTest::newRow("1 error, an extra wrong")
            << QList<int>{18} << QList<int>{22} << 25 << 22 << "ЭКЗАМЕН НЕ СДАН (ошибка в дополнительных вопросах)";
        QTest::newRow("2 errors in two blocks, extras right")
            << QList<int>{1, 20} << QList<int>{} << 30 << 30 << "ЭКЗАМЕН СДАН";
        // Positions 6 and 10 are the ends of the second block, so this row also pins its borders.
        // The exam stops after 10, no questions are added, and 20 stays the total.
        QTest::newRow("2 errors in one block")
            << QList<int>{6, 10} << QList<int>{} << 20 << 10 << "ЭКЗАМЕН НЕ СДАН (две ошибки в одном блоке)";
        QTest::newRow("2 errors at once in block 1")
            << QList<int>{1, 2} << QList<int>{} << 20 << 2 << "ЭКЗАМЕН НЕ СДАН (две ошибки в одном блоке)";
        QTest::newRow("3 errors") << QList<int>{2, 9, 14} << QList<int>{} << 20 << 14
                                  << "ЭКЗАМЕН НЕ СДАН (три ошибки и более)";
    }
    void examByKeys()
    {
        QFETCH(QList<int>, wrongMain);
        QFETCH(QList<int>, wrongExtra);
        QFETCH(int, questions);
        QFETCH(int, answered);
        QFETCH(QString, verdict);
        start();
        openExam(11);
        QCOMPARE(w()->windowTitle(), QStringLiteral("Экзамен, вопрос 1 из 20"));
        QCOMPARE(w()->laID->text(), QStringLiteral("Экзамен, вопрос 1 из 20"));
        QCOMPARE(w()->laTime->text(), QStringLiteral("Осталось 20:00"));
        QVERIFY(w()->laTime->isVisible());
        QVERIFY(!w()->buComment->isVisible());
        // The ids of a ticket run in twenties, so the remainder is the place within the ticket.
        // Question 41 gives 40 % 20 = 0 and can only stand at position 1, question 46 only at
        // position 6.
        for (int k = 1; k <= 20; ++k) // block b of one ticket, position for position
            QCOMPARE((w()->Exercise.QuestionIds[k] - 1) % 20, k - 1);
        // 18 seconds after the start, 20:00 becomes 19:42. The clock stands still from here on, so
        // the stored duration at the end is 18 seconds as well.
        m_clockMs = 18000;
        w()->ExamTick();
        QCOMPARE(w()->laTime->text(), QStringLiteral("Осталось 19:42"));
        // No script waits for a box here. One that opened would be closed and noted by the guard,
        // and cleanup() would fail the test.
        QTest::keyClick(keyTarget(), Qt::Key_F1); // no explanation during the exam

        // From the expected total: 25 questions mean one extra block, 30 mean two, 20 mean none.
        const int extraBlocks = (questions - 20) / 5;
        for (int p = 1; p <= answered; ++p) {
            QCOMPARE(w()->CurrentPosition, p);
            QStringList boxes;
            // The notice about the extra questions opens within the answer to position 20, after
            // the confirmation.
            if (p == 20 && extraBlocks)
                boxes << (extraBlocks == 1
                              ? QStringLiteral("Допущена 1 ошибка. Дополнительно: 5 вопросов, 5 минут.")
                              : QStringLiteral("Допущены 2 ошибки. Дополнительно: 10 вопросов, 10 минут."));
            const bool right = !(p <= 20 ? wrongMain : wrongExtra).contains(p);
            QVERIFY2(answerByKey(right, boxes, p == answered ? verdict : QString()),
                     qPrintable(QStringLiteral("position %1: ").arg(p) + m_report));
            // Blue tells the learner that the answer was taken and nothing more. The position just
            // answered last is left out, since the verdict switches the LEDs to the colours of the
            // review.
            if (p < answered) // answered, neither right nor wrong
                QCOMPARE(led(w()->bu[p]), QStringLiteral("blue"));
            if (p == 20 && extraBlocks) {
                QCOMPARE(w()->Exercise.Count, questions);
                QCOMPARE(w()->windowTitle(), QStringLiteral("Экзамен, вопрос 21 из %1").arg(questions));
                // The extra minutes are added to what is left.
                QCOMPARE(w()->laTime->text(),
                         exam::countdownText(exam::mainMs + extraBlocks * exam::extraMsPerBlock - 18000));
                for (int k = 21; k <= questions; ++k) {
                    const int id = w()->Exercise.QuestionIds[k];
                    // Blocks count from 0 here, so block * 5 + 1 is the first main position of the
                    // same block: block 3 leads to position 16. The ticket that question came from
                    // has been used for this block and must not supply the extra ones.
                    const int block = exam::blockOf(id);
                    QVERIFY2(exam::ticketOf(id) != exam::ticketOf(w()->Exercise.QuestionIds[block * 5 + 1]),
                             "an extra question from the same ticket");
                    // Ten more LEDs have to find room inside the frame drawn for them.
                    QVERIFY(w()->bu[k]->geometry().right() <= w()->Shape1->geometry().right());
                }
            }
        }
        const int errors = int(wrongMain.size() + wrongExtra.size());
        QCOMPARE(w()->ErrorCount, errors);
        QVERIFY(w()->buClose->isVisible());
        QVERIFY(w()->buComment->isVisible());
        // The order of the cases matters: positions after the last answer are yellow whatever the
        // lists say, then come the errors, and what remains is green.
        for (int k = 1; k <= questions; ++k) // the review: right, wrong, and never answered
            QCOMPARE(led(w()->bu[k]), k > answered                           ? QStringLiteral("yellow")
                                      : (wrongMain + wrongExtra).contains(k) ? QStringLiteral("red")
                                                                             : QStringLiteral("green"));
        const bool passed = verdict == QStringLiteral("ЭКЗАМЕН СДАН");
        // The reason is stored without the words of the verdict: what follows the opening bracket,
        // less the closing one. "ЭКЗАМЕН НЕ СДАН (три ошибки и более)" gives "три ошибки и более".
        const QString reason = passed ? QString() : verdict.mid(verdict.indexOf('(') + 1).chopped(1);
        QCOMPARE(
            storedExams(),
            QStringLiteral("%1|%2|%3|18|%4|%5").arg(m_user).arg(questions).arg(errors).arg(passed ? 1 : 0).arg(reason));
        // The T separates date and time in the ISO form, so the moment is stored as such a text
        // and not in a local format.
        QVERIFY(m_db->scalar(QStringLiteral("SELECT Data FROM Ekzameny")).toString().contains(QLatin1Char('T')));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety")), answered);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety WHERE Error = 1")), errors);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Istoriya WHERE Rezhim = 'ekzamen'")), answered);
        // total() returns 0 for an empty set, where sum() in SQLite would return NULL.
        QCOMPARE(count(QStringLiteral("SELECT total(Error) FROM Istoriya")), errors);
        w()->close(); // over: no question
        QVERIFY(!w()->isVisible());
    }

    // Time out: failed, every unanswered question an error; red in the last minute.
    void examTimeOut()
    {
        start();
        openExam(3);
        for (int p = 1; p <= 3; ++p)
            QVERIFY2(answerByKey(true), qPrintable(m_report));
        // 61 seconds are left, one more than the last minute, so the text is still black.
        m_clockMs = exam::mainMs - 61000;
        w()->ExamTick();
        QCOMPARE(w()->laTime->palette().color(QPalette::WindowText), QColor(Qt::black));
        m_clockMs = exam::mainMs - 30000;
        w()->ExamTick();
        QCOMPARE(w()->laTime->text(), QStringLiteral("Осталось 0:30"));
        // Red, shaded as far as 4.5 : 1 on white needs.
        QCOMPARE(w()->laTime->palette().color(QPalette::WindowText), readableOnWhite(QColor(Qt::red)));
        QVERIFY(contrast(w()->laTime->palette().color(QPalette::WindowText), Qt::white) >= 4.5);
        QVERIFY(storedExams().isEmpty());
        ModalScript script;
        script.box(finishText(QStringLiteral("ЭКЗАМЕН НЕ СДАН (время истекло)")));
        m_clockMs = exam::mainMs + 400;
        // The tick is queued, so that the box opens from the event loop as with the window's own
        // timer and not inside this function. The wait of 500 ms applies only if the script is not
        // done at the first question.
        QTimer::singleShot(0, w(), [this] { w()->ExamTick(); });
        QVERIFY2(script.done() || (QTest::qWait(500), script.done()), qPrintable(script.report()));
        // Three of 20 questions were answered, so 17 count as errors. The clock stands 400 ms past
        // the limit, and the stored time is still the 1200 whole seconds.
        QCOMPARE(storedExams(), QStringLiteral("%1|20|17|1200|0|время истекло").arg(m_user));
        // The 17 never seen are errors of the verdict only: no answer, no log row.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety")), 3);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety WHERE Error = 1")), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Istoriya")), 3);
        QCOMPARE(w()->ErrorCount, 17);
        QVERIFY(!answerable(w()->rb[1])); // nothing more to answer
    }

    // Closing before the end asks; Yes stores nothing.
    void anInterruptedExamIsNoResult()
    {
        start();
        openExam(5);
        QVERIFY2(answerByKey(true), qPrintable(m_report));
        ModalScript no;
        no.box(QStringLiteral("Прервать экзамен?"), QMessageBox::No);
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        QVERIFY2(no.done(), qPrintable(no.report()));
        QVERIFY(w()->isVisible());
        ModalScript yes;
        yes.box(QStringLiteral("Прервать экзамен?"), QMessageBox::Yes);
        w()->close();
        QVERIFY2(yes.done(), qPrintable(yes.report()));
        QVERIFY(!w()->isVisible());
        QVERIFY(storedExams().isEmpty());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety")), 0);
    }

    // Every real question and its variants, whole, in the layout of this
    // screen; the window on the screen. The bank is built once, by the
    // parent run, and handed to the runs on other screens.
    void realQuestionsFit()
    {
        // Set when this process is the child that realQuestionsFitOnScreen() started: the bank
        // already exists, and importing it again for each screen is avoided. Otherwise it is built
        // in a temporary directory that goes away with this function.
        QString bank = qEnvironmentVariable("RUVEX_FIT_BANK");
        QTemporaryDir built;
        if (bank.isEmpty()) {
            if (!QFileInfo::exists(QStringLiteral(RUVEX_REAL_BANK "/questions/A_B/tickets")))
                QSKIP("the real data set is absent (../shared/data/pdd-ab)");
            bank = built.filePath(QStringLiteral("real.mdb"));
            bank::importBank(QStringLiteral(RUVEX_REAL_BANK), bank, QStringLiteral("A_B"), false);
        }
        m_db = std::make_unique<TestDatabase>(BankOptions{0, 0, 0});
        m_db->exec(QStringLiteral("ATTACH DATABASE ? AS real"), {bank});
        // SELECT * copies by the order of columns, so the tables of the imported bank and of the
        // test database have to be laid out alike. The import is attached for the copy only and
        // let go before the data module opens.
        m_db->exec(QStringLiteral("INSERT INTO AB SELECT * FROM real.AB"));
        m_db->exec(QStringLiteral("INSERT INTO TEMY_NAMES SELECT * FROM real.TEMY_NAMES"));
        m_db->exec(QStringLiteral("DETACH DATABASE real"));
        m_user = m_db->addUser(QStringLiteral("Ученик"));
        m_dm = m_db->openDataModule();
        QList<int> ids;
        for (int id = 1; id <= 800; ++id)
            ids << id;
        TdlgMain *window = nullptr;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        int grown = 0, tallest = 0;
        // 40 windows of 20 questions each. The window first = 21 takes ids.mid(20, 20), the
        // questions 21 to 40.
        for (int first = 1; first <= 800; first += 20) {
            window = open(ids.mid(first - 1, 20));
            // Zero when the variable is not set, and the window then keeps its own zoom.
            if (const int zoom = qEnvironmentVariableIntValue("RUVEX_FIT_ZOOM"))
                window->SetZoom(zoom);
            for (int p = 1; p <= 20; ++p) {
                // The position is set directly, without answering: only the drawing of each
                // question matters here.
                window->CurrentPosition = p;
                window->ShowQuestion();
                const QString where = QStringLiteral("question %1: ").arg(window->Exercise.QuestionIds[p]);
                // What the labels draw at their width (rich text with links too).
                QLabel *q = window->laVopros;
                // heightForWidth() tells how much the wrapped text needs at the label's present
                // width. More than the label's height means that the last lines are not visible.
                QVERIFY2(q->heightForWidth(q->width()) <= q->height(),
                         qPrintable(where + QStringLiteral("the question is cut: it needs %1 pixels of %2: %3")
                                                .arg(q->heightForWidth(q->width()))
                                                .arg(q->height())
                                                .arg(q->text())));
                QLabel *none = window->laNoPicture;
                // Height alone is not enough: wrapping does not break a word, so the long word of
                // the placeholder is also measured against the label's width.
                if (none->isVisible())
                    QVERIFY2(none->heightForWidth(none->width()) <= none->height() &&
                                 none->fontMetrics().horizontalAdvance(QStringLiteral("изображения")) <= none->width(),
                             qPrintable(
                                 where +
                                 QStringLiteral("the placeholder is cut: %1 px in %2x%3, needs %4 high, a word %5 wide")
                                     .arg(none->font().pixelSize())
                                     .arg(none->width())
                                     .arg(none->height())
                                     .arg(none->heightForWidth(none->width()))
                                     .arg(none->fontMetrics().horizontalAdvance(QStringLiteral("изображения")))));
                for (int k = 1; k <= 5; ++k) {
                    WrapRadioButton *rb = window->rb[k];
                    // Measured with the flags the button offers for its own text and within its
                    // text area, so the place of the round mark is not counted as room for words.
                    const QRect text =
                        rb->fontMetrics().boundingRect(rb->textRect(), WrapRadioButton::textFlags, rb->text());
                    QVERIFY2(rb->textRect().contains(text),
                             qPrintable(where + QStringLiteral("variant %1 is cut").arg(k)));
                }
                for (QWidget *c : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    QVERIFY2(QRect(QPoint(), window->size()).contains(c->geometry()),
                             qPrintable(where + QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                                    .arg(c->objectName())
                                                    .arg(c->x())
                                                    .arg(c->y())
                                                    .arg(c->width())
                                                    .arg(c->height())
                                                    .arg(window->width())
                                                    .arg(window->height())));
                QVERIFY2(screen.contains(window->frameGeometry()),
                         qPrintable(where + QStringLiteral("off the screen")));
                // Adds 1 when the window is taller than designed, 609 pixels or 561 in the compact
                // layout, which is 48 less.
                grown += window->height() > (window->compactLayout() ? 561 : 609);
                tallest = std::max(tallest, window->height());
            }
        }
        const int zoom = qEnvironmentVariableIntValue("RUVEX_FIT_ZOOM");
        // A zoomed window is taller than designed in any case, so the count of grown ones would
        // say nothing and only the sizes are reported. The parent run picks this line out of the
        // output.
        if (zoom > 100) {
            qInfo("at %d %% (%d %% shown): the tallest window is %d pixels, the picture %dx%d", zoom,
                  window->shownZoom(), tallest, window->imKartinka->width(), window->imKartinka->height());
        } else {
            qInfo("%d of 800 questions grew the window; the tallest is %d pixels", grown, tallest);
            // Guards the test itself: if no window had to grow, the real long questions would not
            // have been measured.
            QVERIFY(grown > 0); // the long ones do
        }
    }

    // The zoom keys, step by step, kept for the user.
    void zoomKeys_data()
    {
        // Between them the rows walk the steps 100, 110, 125, 150 and 175 and both ends. Plus
        // arrives with different modifiers from different keyboards, and Shift or the keypad must
        // not spoil it, while Alt must.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("to");
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Plus") << 100 << int(Qt::Key_Plus) << ctrl << 110;
        QTest::newRow("Ctrl+=") << 100 << int(Qt::Key_Equal) << ctrl << 110;
        QTest::newRow("Ctrl+Shift+=, a plus on most keyboards")
            << 110 << int(Qt::Key_Plus) << (ctrl | int(Qt::ShiftModifier)) << 125;
        QTest::newRow("the keypad's plus") << 125 << int(Qt::Key_Plus) << (ctrl | int(Qt::KeypadModifier)) << 150;
        QTest::newRow("Ctrl+Minus") << 150 << int(Qt::Key_Minus) << ctrl << 125;
        QTest::newRow("the keypad's minus") << 175 << int(Qt::Key_Minus) << (ctrl | int(Qt::KeypadModifier)) << 150;
        QTest::newRow("not below 100") << 100 << int(Qt::Key_Minus) << ctrl << 100;
        QTest::newRow("not above 200") << 200 << int(Qt::Key_Plus) << ctrl << 200;
        QTest::newRow("Ctrl+0") << 175 << int(Qt::Key_0) << ctrl << 100;
        QTest::newRow("plus alone is no zoom") << 100 << int(Qt::Key_Plus) << 0 << 100;
        QTest::newRow("Ctrl+Alt+Plus is no zoom") << 100 << int(Qt::Key_Plus) << (ctrl | int(Qt::AltModifier)) << 100;
    }
    void zoomKeys()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, to);
        start();
        // Stored before the window exists, so the check that follows also proves that a window
        // opens with the learner's zoom.
        m_db->exec(QStringLiteral("UPDATE Users SET Masshtab = ?"), {from});
        open({1, 2});
        QCOMPARE(w()->Zoom(), from);
        for (QWidget *c : w()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(QRect(QPoint(), w()->size()).contains(c->geometry()),
                     qPrintable(QStringLiteral("%1 %2,%3 %4x%5 in %6x%7")
                                    .arg(c->objectName())
                                    .arg(c->x())
                                    .arg(c->y())
                                    .arg(c->width())
                                    .arg(c->height())
                                    .arg(w()->width())
                                    .arg(w()->height())));
        QTest::keyClick(keyTarget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w()->Zoom(), to);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Masshtab FROM Users")).toInt(), to);
        // The text follows the zoom shown, which may be lower than the chosen one when the screen
        // is too small. With 16 pixels as the base, 125 % gives 20; the compact 11 gives 13.75,
        // rounded to 14.
        QCOMPARE(w()->laVopros->font().pixelSize(),
                 qRound((w()->compactLayout() ? 11 : 16) * w()->shownZoom() / 100.0));
        QVERIFY(w()->shownZoom() <= to);
        QCOMPARE(w()->Exercise.Choices[1], 0); // no key of the zoom answers
    }

    // The question's and the answers' words keep clear of the window's sides.
    void textsKeepSideMargins()
    {
        start();
        // Sixty short words make several full lines, so that the text reaches as far to both sides
        // as the wrapping lets it.
        const QString words = QString(QStringLiteral("слово ")).repeated(60);
        m_db->exec(QStringLiteral("UPDATE AB SET vopros = ?, variant1 = ? WHERE ID = 4"), {words, words});
        open({4});
        // Returns the first and last column with a dark pixel, counted inside the widget. Without
        // any ink it gives the width and -1, so an empty picture yields a pair in reversed order.
        const auto inkColumns = [](QWidget *widget) {
            const QImage image = widget->grab().toImage();
            int first = image.width(), last = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).lightness() < 100)
                        first = std::min(first, x), last = std::max(last, x);
            return std::pair{first, last};
        };
        const auto [qFirst, qLast] = inkColumns(w()->laVopros);
        const int qRight = w()->laVopros->geometry().right();
        // On the right two limits apply, the label's own edge and 12 pixels before the window's
        // edge; the nearer one counts. The ink is relative to the label, so its x has to be added
        // first.
        QVERIFY2(qFirst >= 12 && w()->laVopros->x() + qLast <= std::min(qRight, w()->width() - 12),
                 qPrintable(QStringLiteral("%1..%2").arg(qFirst).arg(qLast)));
        const auto [aFirst, aLast] = inkColumns(w()->rb[1]);
        QVERIFY2(w()->rb[1]->x() + aLast <= w()->width() - 12, qPrintable(QString::number(w()->rb[1]->x() + aLast)));
        QVERIFY(aFirst >= 0);
    }

    // Each zoom step keeps the window about its centre: it moves by half the
    // change of its size, and Ctrl+0 from the largest brings it back whole
    // onto the screen, where it was.
    void zoomKeepsTheWindowWhereItIs()
    {
        start();
        open({4, 5});
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const int x0 = w()->frameGeometry().x(), width0 = w()->frameGeometry().width();
        // Twice the centre, which spares the halves: a window at 10 with a width of 101 gives 121.
        // The tolerance of 2 used below is therefore one real pixel.
        const auto centreX = [this] { return 2 * w()->frameGeometry().x() + w()->frameGeometry().width(); };
        const int c0 = centreX();
        for (int zoom : TdlgMain::zoomSteps) {
            w()->SetZoom(zoom);
            // The centre can be held only where the wider window still fits around it. The shift
            // from the screen's middle costs room on both sides, hence the factor 2; otherwise the
            // window has to move to stay on the screen, and the step is not checked.
            if (w()->frameGeometry().width() + 2 * std::abs(c0 / 2 - screen.center().x()) <= screen.width())
                QVERIFY2(std::abs(centreX() - c0) <= 2,
                         qPrintable(QStringLiteral("%1: left %2, width %3").arg(zoom).arg(w()->x()).arg(w()->width())));
        }
        QTest::keyClick(keyTarget(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(w()->Zoom(), 100);
        QVERIFY(screen.contains(w()->frameGeometry()));
        QCOMPARE(w()->frameGeometry().width(), width0);
        // After all the steps, rounding may have moved the window by one pixel and not by one for
        // each step.
        QVERIFY(std::abs(w()->frameGeometry().x() - x0) <= 1);
    }

    // Zoomed, every control lies in the window, the texts and LEDs grow, the
    // window stays on the screen; back at 100 % the layout is the designed one.
    void zoomKeepsTheLayout()
    {
        start();
        open({4, 5});
        // The places are noted before the first zoom, as pointers with their rectangles, and
        // compared at the end. An error that adds up from step to step would show there.
        QList<std::pair<QWidget *, QRect>> designed;
        for (QWidget *c : w()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            designed.append({c, c->geometry()});
        const QSize size = w()->size();
        const QSize pictureSize = w()->imKartinka->size();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (int zoom : TdlgMain::zoomSteps) {
            w()->SetZoom(zoom);
            for (QWidget *c : w()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                QVERIFY2(QRect(QPoint(), w()->size()).contains(c->geometry()), qPrintable(c->objectName()));
            QVERIFY2(screen.contains(w()->frameGeometry()), qPrintable(QStringLiteral("%1: %2,%3 %4x%5 on %6x%7")
                                                                           .arg(zoom)
                                                                           .arg(w()->frameGeometry().x())
                                                                           .arg(w()->frameGeometry().y())
                                                                           .arg(w()->frameGeometry().width())
                                                                           .arg(w()->frameGeometry().height())
                                                                           .arg(screen.width())
                                                                           .arg(screen.height())));
            const int shown = w()->shownZoom();
            // The zoom shown may fall short of the chosen one, but above 100 it has to have some
            // effect on the screens this test runs on.
            QVERIFY(shown <= zoom && (shown > 100 || zoom == 100));
            QCOMPARE(w()->bu[1]->iconSize(), QSize(qRound(16 * shown / 100.0), qRound(16 * shown / 100.0)));
            QCOMPARE(w()->laVopros->font().pixelSize(), qRound((w()->compactLayout() ? 11 : 16) * shown / 100.0));
            QCOMPARE(led(w()->bu[1]), QStringLiteral("yellow"));
            QVERIFY(w()->height() >= size.height() || zoom == 100);
            // The picture grows with the rest, its shape kept; it never shrinks.
            const QSize picture = w()->imKartinka->size();
            QVERIFY2(picture.width() >= pictureSize.width() && picture.height() >= pictureSize.height(),
                     qPrintable(QStringLiteral("%1 %%: the picture %2x%3, at 100 %% %4x%5")
                                    .arg(zoom)
                                    .arg(picture.width())
                                    .arg(picture.height())
                                    .arg(pictureSize.width())
                                    .arg(pictureSize.height())));
            QVERIFY(shown == 100 || (picture.width() > pictureSize.width() && picture.height() > pictureSize.height()));
            // Compares the two shapes without dividing. If each side is off by up to one pixel
            // from rounding, the cross products differ by at most the sum of the sides at 100 %,
            // and that is the limit.
            QVERIFY(std::abs(picture.width() * pictureSize.height() - picture.height() * pictureSize.width()) <=
                    pictureSize.width() + pictureSize.height());
        }
        w()->SetZoom(100);
        QCOMPARE(w()->size(), size);
        for (const auto &[c, r] : designed)
            QCOMPARE(c->geometry(), r);
    }

    void realQuestionsFitOnScreen_data()
    {
        // The first two rows lie on either side of the height where the layout changes. The zoom,
        // the platform and the fonts vary because each alters the room the texts need.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("platform"); // offscreen, or X11 under Xvfb
        QTest::addColumn<bool>("dejavuOnly");  // the one font of a bare Debian
        QTest::newRow("767 pixels: compact") << 1024 << 767 << 100 << "offscreen" << false;
        QTest::newRow("768 pixels: designed") << 1024 << 768 << 100 << "offscreen" << false;
        QTest::newRow("1280 x 1024 at 150 %") << 1280 << 1024 << 150 << "offscreen" << false;
        QTest::newRow("1280 x 1024 at 200 %") << 1280 << 1024 << 200 << "offscreen" << false;
        QTest::newRow("1920 x 1080 at 200 %") << 1920 << 1080 << 200 << "offscreen" << false;
        QTest::newRow("X11 1024 x 768") << 1024 << 768 << 100 << "xcb" << false;
        QTest::newRow("X11 1280 x 1024") << 1280 << 1024 << 100 << "xcb" << false;
        QTest::newRow("X11 1024 x 768 at 200 %") << 1024 << 768 << 200 << "xcb" << false;
        QTest::newRow("X11 1024 x 768, DejaVu alone") << 1024 << 768 << 100 << "xcb" << true;
        QTest::newRow("X11 1280 x 1024 at 200 %, DejaVu alone") << 1280 << 1024 << 200 << "xcb" << true;
    }
    void realQuestionsFitOnScreen()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, zoom);
        QFETCH(QString, platform);
        QFETCH(bool, dejavuOnly);
        // The children are told by this variable that a screen has been chosen for them. Without
        // the check, such a run could start further runs of its own.
        if (qEnvironmentVariableIsSet("RUVEX_FIT_BANK"))
            QSKIP("already the run on a given screen");
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (platform == QLatin1String("xcb") && xvfb.isEmpty())
            QSKIP("xvfb-run (xvfb) is not installed");
        if (!QFileInfo::exists(QStringLiteral(RUVEX_REAL_BANK "/questions/A_B/tickets")))
            QSKIP("the real data set is absent (../shared/data/pdd-ab)");
        // Static, so that all rows share one imported bank; the first row that gets this far
        // builds it. The directory is removed when the program ends.
        static QTemporaryDir built;
        const QString bank = built.filePath(QStringLiteral("real.mdb"));
        if (!QFileInfo::exists(bank))
            bank::importBank(QStringLiteral(RUVEX_REAL_BANK), bank, QStringLiteral("A_B"), false);
        const QString config = built.filePath(QStringLiteral("screen-%1x%2.json").arg(width).arg(height));
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The offscreen platform of Qt reads its screens from such a file: one screen of the given
        // size at 96 dpi.
        f.write(QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":%1,"height":%2,"logicalDpi":96}]})")
                    .arg(width)
                    .arg(height)
                    .toUtf8());
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RUVEX_FIT_BANK"), bank);
        env.insert(QStringLiteral("RUVEX_FIT_ZOOM"), QString::number(zoom));
        if (dejavuOnly) {
            // A font configuration that lists one directory hides the other fonts of the system
            // from the child. Its cache lies in the temporary directory, apart from the user's
            // own.
            const QString fonts = built.filePath(QStringLiteral("dejavu.conf"));
            QFile conf(fonts);
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
                                      "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>%1</cachedir></fontconfig>")
                           .arg(built.filePath(QStringLiteral("fontcache")))
                           .toUtf8());
            conf.close();
            env.insert(QStringLiteral("FONTCONFIG_FILE"), fonts);
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList run{QCoreApplication::applicationFilePath(), QStringLiteral("realQuestionsFit")};
        if (platform == QLatin1String("xcb")) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            // libxkbcommon-x11 hands strndup an atom name without its NUL,
            // which the sanitizer's strict string checks report: not ours.
            QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
            if (!asan.isEmpty())
                env.insert(QStringLiteral("ASAN_OPTIONS"), asan.replace(QLatin1String("strict_string_checks=1"),
                                                                        QLatin1String("strict_string_checks=0")));
            // The process keeps a copy of the environment, so entries added after the earlier call
            // have to be handed over again before the start. The same goes for the other branch.
            child.setProcessEnvironment(env);
            // The option -a lets xvfb-run look for a free display number, and -s passes the size
            // and the depth of 24 bits to the X server. The test program and its argument follow
            // as the command to run.
            child.start(xvfb, QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                          QStringLiteral("-screen 0 %1x%2x24").arg(width).arg(height)} +
                                  run);
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
            child.setProcessEnvironment(env);
            child.start(run.first(), run.mid(1));
        }
        QVERIFY(child.waitForFinished(240000));
        const QString out = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
        // A skipped test also ends with exit code 0. Only the PASS line proves that the questions
        // were really measured in the child.
        QVERIFY2(out.contains(QLatin1String("PASS   : TestQuestion::realQuestionsFit()")), qPrintable(out));
        // Cuts the child's own summary out of its output: the text after the first QINFO prefix,
        // up to the end of that line.
        qInfo("%s", qPrintable(out.section(QLatin1String("QINFO  : TestQuestion::realQuestionsFit() "), 1, 1)
                                   .section(QLatin1Char('\n'), 0, 0)));
    }

    // Reviewing a finished exercise: a wrong answer shows the right variant in green beside it.
    void reviewMarksTheRightVariant()
    {
        start();
        open({4, 5});
        QVERIFY2(answerByClick(false), qPrintable(m_report));
        QVERIFY2(answerByClick(true, finished), qPrintable(m_report));
        QTest::mouseClick(w()->bu[1], Qt::LeftButton); // the wrong one
        for (int k = 1; k <= 3; ++k) {
            const QColor c = w()->rb[k]->palette().color(QPalette::Disabled, QPalette::WindowText);
            // Both sides are bools, so one comparison checks two things: the right variant is
            // green, here 2 for question 4, and the other two are not.
            QCOMPARE(c == readableOnWhite(QColor(0, 150, 0)), k == rightVariant(4)); // green, readable on white
        }
        QVERIFY(w()->rb[wrongVariant(4)]->isChecked()); // the learner's own choice stays shown
        // In words as well as in colour.
        QVERIFY(w()->rb[rightVariant(4)]->text().endsWith(QStringLiteral(" — правильный ответ")));
        QVERIFY(w()->rb[wrongVariant(4)]->text().endsWith(QStringLiteral(" — ваш ответ, неверно")));
        // The mark is also given to screen readers, which do not see the colour.
        QCOMPARE(w()->rb[rightVariant(4)]->accessibleDescription(), QStringLiteral("правильный ответ"));
        QTest::mouseClick(w()->bu[2], Qt::LeftButton); // a right one: nothing marked
        // A dash between spaces introduces both marks, so its absence from the three texts shows
        // that nothing is marked.
        for (int k = 1; k <= 3; ++k)
            QVERIFY(!w()->rb[k]->text().contains(QStringLiteral(" — ")));
        for (int k = 1; k <= 3; ++k)
            QVERIFY(w()->rb[k]->palette().color(QPalette::Disabled, QPalette::WindowText) !=
                    readableOnWhite(QColor(0, 150, 0)));
    }

    // A place stored on a larger screen: the window opens on this one.
    void aStoredPlaceOffTheScreenIsMovedOntoIt_data()
    {
        QTest::addColumn<QPoint>("stored");
        QTest::newRow("past the bottom right") << QPoint(5000, 4000);
        QTest::newRow("above and left of it") << QPoint(-3000, -2000);
    }
    void aStoredPlaceOffTheScreenIsMovedOntoIt()
    {
        QFETCH(QPoint, stored);
        start();
        // Written to the user's row before the window opens. x goes to Vopros_Left and y to
        // Vopros_Top, the columns the window fills when it closes.
        m_db->exec(QStringLiteral("UPDATE Users SET Vopros_Left = ?, Vopros_Top = ?"), {stored.x(), stored.y()});
        open({1});
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = w()->frameGeometry();
        QVERIFY2(screen.contains(frame.topLeft()), qPrintable(QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y())));
        // A window larger than the screen cannot lie on it whole. The far edges are then let off,
        // but the top left corner has to be reachable in any case.
        QVERIFY(frame.right() <= screen.right() || frame.width() > screen.width());
        QVERIFY(frame.bottom() <= screen.bottom() || frame.height() > screen.height());
    }

    void layout()
    {
        start();
        open({1});
        // Set by layoutOnScreenHeight(), which runs this test again on a screen of its own. In an
        // ordinary run the layout to expect is worked out from the screen the test finds, with the
        // limit at 768 pixels.
        const QByteArray expected = qgetenv("RUVEX_EXPECT_LAYOUT");
        const bool compact =
            expected.isEmpty() ? QGuiApplication::primaryScreen()->geometry().height() < 768 : expected == "compact";
        QCOMPARE(w()->compactLayout(), compact);
        // The compact layout saves its 48 pixels in one place: the question's text is 49 high
        // instead of 97. Everything above it stays where it is, and everything below moves up by
        // 48, the bottom edge included.
        const int up = compact ? 48 : 0;
        QCOMPARE(w()->size(), QSize(643, 609 - up));
        QCOMPARE(w()->laVopros->geometry(), QRect(0, 272, 640, compact ? 49 : 97));
        QCOMPARE(w()->laVopros->font().pixelSize(), compact ? 11 : 16);
        QCOMPARE(w()->imKartinka->geometry(), QRect(0, 0, 643, 244));
        QCOMPARE(w()->laNoPicture->geometry(), QRect(110, 40, 421, 150));
        QCOMPARE(w()->buComment->geometry(), QRect(8, 250, 153, 17));
        QCOMPARE(w()->buSkip->geometry(), QRect(480, 250, 153, 17));
        QCOMPARE(w()->laID->geometry(), QRect(168, 251, 305, 16));
        QCOMPARE(w()->Shape2->geometry(), QRect(4, 248, 633, 22));
        QCOMPARE(w()->Shape1->geometry(), QRect(4, 576 - up, 633, 28));
        // The tables count from 0 and the buttons from 1, hence the k - 1 below.
        const int rbTops[] = {372, 424, 476, 532, 552}, rbHeights[] = {49, 53, 53, 19, 19};
        const int laTops[] = {388, 442, 493, 532, 552};
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(w()->rb[k]->geometry(), QRect(39, rbTops[k - 1] - up, 598, rbHeights[k - 1]));
            QCOMPARE(w()->la[k]->geometry(), QRect(16, laTops[k - 1] - up, 9, 19));
        }
        const int lefts[] = {8,   39,  71,  102, 134, 165, 197, 229, 260, 292,
                             323, 355, 386, 418, 450, 481, 513, 544, 576, 608};
        for (int k = 1; k <= 20; ++k)
            QCOMPARE(w()->bu[k]->geometry(), QRect(lefts[k - 1], 579 - up, 23, 22));
        // Every control lies inside the client area.
        for (QWidget *c : w()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(QRect(QPoint(), w()->size()).contains(c->geometry()), qPrintable(c->objectName()));
        QCOMPARE(w()->laNoPicture->text(), QStringLiteral("Вопрос без\nизображения"));
        QCOMPARE(w()->laNoPicture->font().pixelSize(), 64);
        QVERIFY(w()->laNoPicture->font().bold());
        QCOMPARE(w()->laNoPicture->palette().color(QPalette::WindowText), QColor(240, 240, 240));
        QCOMPARE(w()->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(w()->buSkip->toolTip(), QStringLiteral("Отложить этот вопрос на потом (Пробел)"));
        QCOMPARE(w()->la[3]->toolTip(), QStringLiteral("Нажать 3 для выбора варианта"));
    }

    void layoutOnScreenHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("expected");
        QTest::newRow("767 pixels: compact") << 767 << "compact";
        QTest::newRow("768 pixels: designed") << 768 << "normal";
    }

    // The same test program once more, on a screen of the given height.
    void layoutOnScreenHeight()
    {
        QFETCH(int, height);
        QFETCH(QString, expected);
        // Keeps a run that has already been given a screen from starting another one.
        if (qEnvironmentVariableIsSet("RUVEX_EXPECT_LAYOUT"))
            QSKIP("already the run on a given screen");
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screens.json"));
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":1024,"height":%1,"logicalDpi":96}]})")
                    .arg(height)
                    .toUtf8());
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("RUVEX_EXPECT_LAYOUT"), expected);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child gets the name of the single test to run, with the expected layout in its
        // environment.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("layout")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestQuestion::layout()")), qPrintable(out));
    }

    void pictures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("null");
        QTest::addColumn<bool>("shown");
        const QByteArray jpeg = TestDatabase::jpeg(64, 32, Qt::red);
        const QByteArray noisy = noisyJpeg();
        QTest::newRow("JPEG") << jpeg << false << true;
        // The last two bytes of a JPEG file are its end marker. The picture data before them is
        // whole, so such a file still has to be shown, unlike one cut in the middle.
        QTest::newRow("JPEG without its end marker") << jpeg.chopped(2) << false << true;
        // NULL and an empty value are different things in the database but both are empty byte
        // arrays here, so a separate column tells them apart.
        QTest::newRow("null") << QByteArray() << true << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        // The noise makes the rows cost about the same number of bytes, so half of the file really
        // lacks a large part of the picture. A plain red one would lose hardly anything visible.
        QTest::newRow("truncated") << noisy.left(noisy.size() / 2) << false << false;
        QTest::newRow("header only") << jpeg.left(200) << false << false;
        const QByteArray progressive = noisyJpeg(true);
        QTest::newRow("progressive JPEG") << progressive << false << true;
        QTest::newRow("progressive, truncated") << progressive.left(progressive.size() * 2 / 3) << false << false;
        // A whole and valid picture, refused for its format: the field is expected to hold JPEG.
        QTest::newRow("PNG") << encode(QImage(64, 32, QImage::Format_RGB32), "PNG") << false << false;
        QByteArray random(3000, Qt::Uninitialized);
        // The generator fills 32-bit numbers, so 3000 bytes are 750 of them. The fixed seed keeps
        // the bytes the same in each run.
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        QTest::newRow("random") << random << false << false;
        QByteArray fakeStart = random;
        // These three bytes open a JPEG file. The row shows that a right beginning alone is not
        // enough for a picture to be taken.
        fakeStart[0] = char(0xFF), fakeStart[1] = char(0xD8), fakeStart[2] = char(0xFF);
        QTest::newRow("random after a JPEG start") << fakeStart << false << false;
        // A few bytes may claim a picture of gigabytes; it is refused, not decoded.
        QByteArray huge = progressive;
        // FF C2 marks the frame header of a progressive JPEG, which is why the progressive file is
        // the one altered. After the marker come two bytes of length and one of precision, then
        // the height at +5 and the width at +7, high byte first: 12000 is 2E E0.
        const qsizetype sof = huge.indexOf("\xFF\xC2");
        QVERIFY(sof > 0);
        huge[sof + 5] = char(12000 >> 8), huge[sof + 6] = char(12000 & 0xFF);
        huge[sof + 7] = char(12000 >> 8), huge[sof + 8] = char(12000 & 0xFF);
        QTest::newRow("a header claiming 12000 x 12000") << huge << false << false;
    }

    void pictures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, null);
        QFETCH(bool, shown);
        start();
        m_db->exec(
            QStringLiteral("UPDATE AB SET kartinka = ? WHERE ID = 1"),
            {null ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes.isNull() ? QByteArray("") : bytes)});
        // The question under test comes second on purpose. If a refused picture left the old one
        // standing, the blue of question 4 would still be there.
        open({4, 1}); // 4 has a blue picture
        QVERIFY(!w()->imKartinka->pixmap().isNull());
        QTest::mouseClick(w()->buSkip, Qt::LeftButton); // now 1, after a picture
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 1"));
        QCOMPARE(w()->imKartinka->pixmap().isNull(), !shown);
        // The label stays visible in both cases. A picture simply lies over it, and without one
        // its letters show through.
        QVERIFY(w()->laNoPicture->isVisible());

        const QImage screen = w()->grab().toImage();
        // A point inside the picture's area but clear of the label, which begins at 110, 40. It is
        // white when there is no picture.
        const QColor corner = screen.pixelColor(5, 5);
        if (shown) { // not white, nor the blue of the picture before
            QVERIFY2(corner != QColor(Qt::white) && !(corner.blue() > 200 && corner.red() < 60),
                     qPrintable(corner.name()));
        } else {
            QCOMPARE(corner, QColor(Qt::white));
            // The no-picture label shows through: its light grey letters are there.
            const QImage label = screen.copy(w()->laNoPicture->geometry());
            // The letters are drawn in 240, just below white, so all pixels under 250 count as
            // ink. Adding the bool counts them.
            int letters = 0;
            for (int y = 0; y < label.height(); ++y)
                for (int x = 0; x < label.width(); ++x)
                    letters += label.pixelColor(x, y).red() < 250;
            QVERIFY2(letters > 1000, qPrintable(QString::number(letters)));
        }
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 1"));
    }

    void pictureStretchedOverTheArea()
    {
        start();
        open({4});
        const QImage screen = w()->grab().toImage();
        // The 32 × 16 blue picture covers all 643 × 244 pixels.
        for (QPoint p : {QPoint(1, 1), QPoint(641, 1), QPoint(1, 242), QPoint(641, 242), QPoint(320, 120)}) {
            // Blue at the four corners and in the middle means that the small picture was
            // stretched to the whole area and not centred or repeated in it.
            const QColor c = screen.pixelColor(p);
            QVERIFY2(c.blue() > 200 && c.red() < 60, qPrintable(c.name()));
        }
        // The picture's area ends at y = 243 and the frame around the buttons begins at 248, so
        // this point has to show the bare window.
        QCOMPARE(screen.pixelColor(320, 246), QColor(Qt::white));
    }

    // F4: the picture over the whole screen, as large as its shape allows
    // (the 2 : 1 picture the screen's width), on black; F4 again closes it.
    void pictureOnTheWholeScreen()
    {
        start();
        open({4});
        // Filled in by the handler while the view is open and compared afterwards, when the view
        // is gone.
        QSize shown;
        QColor middle, corner;
        ModalScript script;
        script.custom([&](QWidget *view) {
            QCOMPARE(view->objectName(), QStringLiteral("dlgKartinka"));
            auto *picture = view->findChild<QLabel *>(QStringLiteral("imKartinkaVesEkran"));
            QVERIFY(picture);
            // Divided by the pixel ratio, so that the size can be compared with the screen's on a
            // dense display too.
            shown = picture->pixmap().deviceIndependentSize().toSize();
            const QImage seen = view->grab().toImage();
            middle = seen.pixelColor(seen.width() / 2, seen.height() / 2);
            corner = seen.pixelColor(2, 2);
            QTest::keyClick(view, Qt::Key_F4);
        });
        QTest::keyClick(keyTarget(), Qt::Key_F4);
        QVERIFY2(script.done(), qPrintable(script.report()));
        const QSize screen = w()->screen()->geometry().size();
        // The picture is 32 by 16, so the width is the limit on a screen at most twice as wide as
        // high. On 1024 by 768 it becomes 1024 by 512, and the bands above and below leave the
        // corner black.
        QCOMPARE(shown, QSize(screen.width(), screen.width() / 2));
        QVERIFY2(middle.blue() > 200 && middle.red() < 60, qPrintable(middle.name()));
        QCOMPARE(corner, QColor(Qt::black));
        QVERIFY(w()->isVisible());
    }

    void questionMissingFromTheBank()
    {
        start();
        // The id in the middle has no row in the bank. It is reached by the normal way, from an
        // answered question to the next one.
        open({1, 9999, 3});
        QVERIFY2(answerByClick(true), qPrintable(m_report));
        QCOMPARE(w()->CurrentPosition, 2);
        QVERIFY(!w()->questionFound());
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 9999 не найден в базе."));
        QCOMPARE(w()->laID->text(), QString());
        QVERIFY(w()->imKartinka->pixmap().isNull());
        // A question that was not found gives null for its fields, and the window builds its empty
        // texts on that. The check covers the access that other code uses as well.
        QVERIFY(w()->QuestionField(QStringLiteral("vopros")).isNull());
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(w()->rb[k]->text(), QString());
            QVERIFY(!answerable(w()->rb[k]));
        }
        // The position counts as reached although there is nothing to answer, and the skip stays
        // open as the way past it.
        QVERIFY(w()->bu[2]->isEnabled());
        QVERIFY(w()->buSkip->isEnabled());
        QTest::keyClick(keyTarget(), '1'); // nothing to answer: no dialog
        QVERIFY(m_guard->left.isEmpty());

        ModalScript comment;
        comment.box(QString());
        QTest::keyClick(keyTarget(), Qt::Key_F1);
        QVERIFY2(comment.done(), qPrintable(comment.report()));

        // It can be put off, and the window closed after the usual question.
        QTest::mouseClick(w()->buSkip, Qt::LeftButton);
        QCOMPARE(ids(), (QList<int>{1, 3, 9999}));
        QCOMPARE(w()->laVopros->text(), QStringLiteral("Вопрос 3"));
        QVERIFY2(answerByClick(true), qPrintable(m_report));
        // The missing question comes last after the skip and cannot be answered, so this exercise
        // has no finish. It can only be closed, with the question, and the two answers given are
        // not stored.
        QCOMPARE(w()->CurrentPosition, 3);
        QVERIFY(!w()->questionFound());
        ModalScript yes;
        yes.box(closeQuestion, QMessageBox::Yes);
        w()->close();
        QVERIFY2(yes.done(), qPrintable(yes.report()));
        QCOMPARE(w()->ErrorCount, -1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Otvety")), 0);
    }

    void storingFailsShowsTheErrorAndNoVerdict()
    {
        start();
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, 1, 1)"), {m_user});
        m_dm = m_db->openDataModule();
        // The trigger lets the store of question 4 fail with a message of its own. The answers to
        // 1, 2 and 3 are good, which makes it visible whether they are kept without the rest.
        m_db->exec(QStringLiteral("CREATE TRIGGER otvety_refused BEFORE INSERT ON Otvety WHEN NEW.Vopros_ID = 4 "
                                  "BEGIN SELECT RAISE(ABORT, 'Запись ответов не удалась'); END"));
        open({1, 2, 3, 4, 5});
        for (int p = 1; p <= 4; ++p)
            QVERIFY2(answerByClick(true), qPrintable(m_report));
        ModalScript script;
        // Not only the text is compared here but also the icon and the buttons: an error box with
        // OK alone, in the place where the verdict would have come.
        script.boxExactly(QStringLiteral("Запись ответов не удалась."), QMessageBox::Critical, QMessageBox::Ok,
                          QMessageBox::Ok);
        QTest::mouseClick(w()->rb[rightVariant(5)], Qt::LeftButton);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(m_guard->left.isEmpty()); // and no verdict after it
        // The wait cursor is set back on the way out of the failure too.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(w()->ErrorCount, -1);
        QVERIFY(w()->buSkip->isVisible());
        QVERIFY(!w()->buClose->isVisible());
        QVERIFY(w()->isVisible());
        // All or nothing: the rows before the failing one are not kept either, nor logged.
        QCOMPARE(storedAnswers(), QStringLiteral("1|1"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Istoriya")), 0);
        // The open dataset has to agree with the table again: one record, and no edit or insert
        // left pending that a later use would stumble over.
        QCOMPARE(m_dm->qOtvety->recordCount(), 1);
        QCOMPARE(m_dm->qOtvety->state(), Dataset::State::Browse);
        // Every question is answered: the window closes unasked, as unfinished.
        w()->close();
        QVERIFY(!w()->isVisible());
        QCOMPARE(w()->ErrorCount, -1);
    }

    void ledPictures_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("lit");
        QTest::newRow("green") << int(Led::Green) << "green";
        QTest::newRow("red") << int(Led::Red) << "red";
        QTest::newRow("yellow") << int(Led::Yellow) << "yellow";
    }

    void ledPictures()
    {
        QFETCH(int, colour);
        QFETCH(QString, lit);
        const QPixmap picture = ledPicture(Led(colour));
        // Two frames of 16 by 16 side by side, the lit one on the left and the unlit one from x =
        // 16.
        QCOMPARE(picture.size(), QSize(32, 16));
        const QImage sheet = picture.toImage();
        // The corners of both frames hold the key colour. The icon made from the sheet turns it
        // into transparency, which the alpha of 0 at its corner shows below.
        for (QPoint corner : {QPoint(0, 0), QPoint(15, 15), QPoint(16, 0), QPoint(31, 15)})
            QCOMPARE(sheet.pixelColor(corner), QColor(255, 0, 255));
        // The unlit frame is the same for all three.
        QCOMPARE(sheet.copy(16, 0, 16, 16), ledPicture(Led::Green).toImage().copy(16, 0, 16, 16));

        QToolButton b;
        b.setIcon(ledIcon(picture));
        QCOMPARE(led(&b), lit);
        QCOMPARE(b.icon().pixmap(QSize(16, 16)).toImage().pixelColor(0, 0).alpha(), 0);
        // The same icon changes to the unlit frame by the button's state alone; led() asks for the
        // disabled mode to see it.
        b.setEnabled(false);
        QCOMPARE(led(&b), QStringLiteral("grey"));
    }

    void confirmationGlyphsAreDrawn_data()
    {
        QTest::addColumn<QChar>("key");
        for (char c : {' ', '1', '2', '3', '4', '5'})
            QTest::addRow("'%c'", c) << QChar(QLatin1Char(c));
    }

    void confirmationGlyphsAreDrawn()
    {
        QFETCH(QChar, key);
        TdlgConfirmKey d(nullptr);
        // Goes the way of a typed key, from the character to the key and on to its glyph, instead
        // of naming the glyphs a second time here.
        d.laKey->setText(exercise::confirmGlyph(exercise::typedKey(key)));
        const QImage im = d.laKey->grab().toImage();
        // The glyph depends on the fonts at hand, so no exact picture is expected. Navy pixels are
        // counted by their dark red and green parts, and their bounding rectangle gives the
        // circle's place and size.
        int navy = 0, white = 0;
        QRect dark;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const QColor c = im.pixelColor(x, y);
                if (c.blue() > 90 && c.red() < 40 && c.green() < 40) {
                    ++navy;
                    dark |= QRect(x, y, 1, 1);
                }
            }
        // A filled circle with a white shape inside it.
        for (int y = dark.top(); y <= dark.bottom(); ++y)
            for (int x = dark.left(); x <= dark.right(); ++x)
                white += im.pixelColor(x, y) == QColor(Qt::white) && QPoint(x, y) != dark.topLeft() &&
                         (QPointF(x, y) - QRectF(dark).center()).manhattanLength() < dark.width() / 3.0;
        // The white count takes only points whose horizontal and vertical distances from the
        // centre add up to less than a third of the width. These lie well inside the circle, so
        // the white around it does not count. A box for a missing character has no filled circle
        // and fails on the navy count.
        QVERIFY2(navy > 1500, qPrintable(QString::number(navy)));
        QVERIFY2(white > 100, qPrintable(QString::number(white)));
        QVERIFY2(qAbs(dark.width() - dark.height()) <= 3, "round");
        QCOMPARE(d.Label1->text(), QStringLiteral("?"));
        QCOMPARE(d.palette().color(QPalette::Window), QColor(Qt::white));
    }

    // Pictures of the windows for a person to look at, when asked for.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("RUVEX_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("RUVEX_SCREENSHOT_DIR not set");
        start();
        m_db->exec(QStringLiteral("UPDATE AB SET vopros = ?, variant1 = ?, variant2 = ?, variant4 = ? WHERE ID = 4"),
                   {QStringLiteral("В каком случае водитель совершит вынужденную остановку? Длинный текст вопроса, "
                                   "который переносится на вторую строку."),
                    QStringLiteral("Остановившись непосредственно перед пешеходным переходом, чтобы уступить "
                                   "дорогу пешеходу, и ещё немного текста, чтобы перенести строку."),
                    QStringLiteral("Остановившись на проезжей части из-за технической неисправности."),
                    QStringLiteral("Четвёртый вариант")});
        m_db->exec(QStringLiteral("UPDATE AB SET kartinka = ? WHERE ID = 4"), {noisyJpeg()});
        open({4, 5, 6});
        // Gives the window time to be drawn before it is grabbed.
        QTest::qWait(300);
        w()->grab().save(dir + QStringLiteral("/question-picture.png"));
        QVERIFY2(answerByClick(false), qPrintable(m_report));
        QTest::qWait(300);
        w()->grab().save(dir + QStringLiteral("/question-no-picture.png"));
        for (char c : {' ', '2'}) {
            ModalScript script;
            // The character is captured by value and the rest by reference. The wait of 500 ms
            // stays well below the 1500 ms after which the guard would close the dialog.
            script.custom([&, c](QWidget *m) {
                QTest::qWait(500);
                m->grab().save(dir + QStringLiteral("/confirm-%1.png").arg(c == ' ' ? "skip" : "2"));
                if (qEnvironmentVariableIsSet("RUVEX_SCREENSHOT_ROOT"))
                    QProcess::execute(QStringLiteral("import"),
                                      {QStringLiteral("-window"), QStringLiteral("root"),
                                       dir + QStringLiteral("/root-confirm-%1.png").arg(c == ' ' ? "skip" : "2")});
                // Rejecting leaves the question unanswered and in its place, so the second pass
                // finds the same one.
                qobject_cast<QDialog *>(m)->reject();
            });
            QTest::keyClick(keyTarget(), c);
            QVERIFY2(script.done(), qPrintable(script.report()));
        }
        w()->SetZoom(200);
        QTest::qWait(300);
        w()->grab().save(dir + QStringLiteral("/question-200.png"));
        if (qEnvironmentVariableIsSet("RUVEX_SCREENSHOT_ROOT"))
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"), dir + QStringLiteral("/root.png")});
        w()->SetZoom(100);
    }
};

int main(int argc, char **argv)
{
    // The application object comes first, since widgets, timers and the fixtures need it, and it
    // is destroyed last.
    TApplication app(argc, argv);
    TestQuestion test;
    return runTests(&test, argc, argv);
}

#include "tst_question.moc"
