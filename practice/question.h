#pragma once

#include "practice/draw.h"
#include "practice/session.h"

#include <QDialog>
#include <QIcon>
#include <QPalette>
#include <QVariant>
#include <functional>
#include <memory>

class TdmMain;
class Field;
class QFrame;
class QKeyEvent;
class QLabel;
class QAction;
class QTextBrowser;
class QTimer;
class QToolButton;
class WrapRadioButton;
namespace Ui {
class dlgMain;
}

// The question window: a view of one exercise session (practice/session),
// one answer per question. The creator hands it a session with Start (or
// sets Exercise and calls PrepareButtons and ShowQuestion), runs exec() and
// then reads ErrorCount: -1 when the window was closed before the finish
// (nothing stored), else the number of wrong answers, stored.
class TdlgMain : public QDialog {
    Q_OBJECT
    // The data module, handed in by whoever opens the window; none in some tests.
    TdmMain *const m_dm;
    ExerciseSession m_session; // first: the names below refer into it

public:
    TdlgMain(TdmMain *dm, QWidget *owner);
    ~TdlgMain() override;

    // Shows the session's first question.
    void Start(ExerciseSession session);
    const ExerciseSession &session() const { return m_session; }

    // Controls, by the names of the layout.
    QLabel *laNoPicture;
    QLabel *imKartinka;
    QLabel *laVopros;
    WrapRadioButton *rb[6] = {};                  // rb1..rb5
    QLabel *la[6] = {};                           // la1..la5
    QToolButton *bu[exercise::maxSlots + 1] = {}; // bu1..bu20; up to bu30 for an exam's extra questions
    QToolButton *buComment;
    QToolButton *buSkip;
    QLabel *imLedGreen;
    QLabel *imLedRed;
    QLabel *imLedYellow;
    QFrame *Shape1;
    QFrame *Shape2;
    QLabel *laID;
    QToolButton *buClose;
    QLabel *laTime = nullptr; // the exam's countdown

    // The session's, by the names the windows and tests use.
    const int &ErrorCount = m_session.errors;
    int &CurrentPosition = m_session.position;
    TExercise &Exercise = m_session.exercise;

    // For k = 1..Count: bu<k> gets the yellow LED; the rest stay blank and disabled.
    void PrepareButtons();
    // Shows the question at CurrentPosition.
    void ShowQuestion();
    // A column of the question on show; null when its ID is not in the bank.
    QVariant QuestionField(const QString &name);

    // The official exam instead of an exercise: the four blocks drawn from
    // the bank, the clock started. Throws Error when the bank is too small.
    void StartExam();
    // One look at the clock: the countdown, and the end once the time is up.
    void ExamTick();
    // For tests: the generator behind every exam's draw, and its clock
    // (monotonic milliseconds).
    static void setExamDrawFactory(std::function<UniformDraw()> factory);
    static void setExamClock(std::function<qint64()> msClock);

    // Handlers.
    void rb1Click(WrapRadioButton *button);
    void bu1Click(QToolButton *button);
    void buSkipClick();
    void buCommentClick();
    // An explanation in its box; the signs it cites are links when the bank has them.
    // heardFirst: what a screen reader says before it (the verdict).
    void showComment(const QString &comment, const QString &heardFirst = QString());
    void buCloseClick();
    void FormKeyPress(QChar key);
    void FormKeyUp(int key);
    bool FormCloseQuery();
    void FormClose(const QRect &frame);
    bool KeyConfirmed(QChar key);

    // Zoom of the texts and the picture, in per cent: Ctrl+Plus (or Ctrl+=,
    // or the keypad's plus) goes a step up, Ctrl+Minus a step down, Ctrl+0
    // back to 100; kept for the user. The window grows with it, on the screen.
    static constexpr int zoomSteps[] = {100, 110, 125, 150, 175, 200};
    int Zoom() const { return m_zoom; }
    // The zoom laid over the layout: the one asked for, or less where the
    // screen cannot hold it.
    int shownZoom() const { return m_shownZoom; }
    void SetZoom(int percent);

    // True while the question on show was found in the bank.
    bool questionFound() const { return m_found; }
    bool compactLayout() const { return m_compact; }

    // The view's choice, kept for the user: after a wrong answer the window
    // stays on the question, the answers marked, the explanation under it.
    QAction *aAnswerAtOnce = nullptr;
    bool answerAtOnce() const;
    // The view's choice of dark paper, kept for the user; the ticket grid
    // and the charts follow it.
    QAction *aDarkPaper = nullptr;
    // "В избранное" (Ctrl+M): the question on show marked for the learner
    // to come back to, or no longer.
    QAction *aFavourite = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    static constexpr int clientWidth = 643;
    static constexpr int clientHeight = 609;
    static constexpr int questionMargin = 16; // left and right of the question's lines
    static constexpr int compactShift = 48;   // the compact layout on screens under 768 pixels
    void FormCreate();
    void applyLook();
    // The paper's colours, dark when the view asks for it; again at each change.
    void applyPaper();
    QColor ink(const QColor &colour) const;
    void finish();
    // The session's one store (a decided exam's with its decision and clock).
    // A failure that may pass (the server away) is offered again until the
    // store stands (true) or the learner gives it up (false); any other is thrown.
    bool storeAnswers(const std::optional<exam::Decision> &decision = std::nullopt, qint64 nowMs = 0);
    // The words over the picture while a store waits for the server, or a
    // picture could not be read; empty hides them.
    void showHint(const QString &text);
    QLabel *m_hint = nullptr;
    // Ctrl+D: the words for the picture over its lower part, said to a
    // screen reader; again to hide them.
    QLabel *m_words = nullptr;
    QString m_pictureWords;
    void showPictureWords();
    bool m_storing = false; // a store under way: the learner's input waits
    bool examRunning() const;
    // Ctrl+T: the time left, said by the screen reader; and its warnings.
    void sayTimeLeft();
    int m_warned = 0; // the last warning given, in minutes left (0: none yet)
    void examAnswered();
    void addExtraQuestions(int first);
    void endExam(const exam::Decision &decision);
    // F3: the question and its present answers, read aloud.
    void readAloud();
    // F4: the question's picture over the whole screen, as large as it goes;
    // Esc or F4 closes it.
    void showPictureFullScreen();
    // The shown question's variant k as the bank holds it; empty without one.
    QString variantText(int k) const;
    void ensureButtons(int count);
    // Texts longer than the layout holds: the labels grow to them and the
    // window with them, up to the screen; a question that fits keeps the layout.
    void fitTexts();
    void restoreDesigned();
    // An LED's picture and what a screen reader says of it.
    enum class LedState { Unanswered, Answered, Right, Wrong };
    void setLed(int position, LedState state);
    void markRightVariant();
    // Under the question, in the view that shows the answer at once.
    void showExplanation();
    QTextBrowser *m_explanation = nullptr;
    void setQuestionText(const QString &text);
    QString m_questionText;           // as written, for measuring and the LED's hint
    QObject *m_answerGroup = nullptr; // "gbOtvety": the answers' group for a screen reader
    Field *field(const char *name) const;

    // The layout at 100 %, taken when the window is first shown (an exam has
    // rearranged it by then), and the zoom laid over it.
    struct Placed {
        QWidget *widget;
        QRect rect;
        int pixels; // its font's size; 0 when it has none of its own
    };
    void takeBase();
    void applyZoom();
    bool zoomKey(const QKeyEvent &key, int *step) const;
    int pictureGivesWay(int extra);
    void fitPlaceholder();
    // Resizes the window; a shown one keeps its centre, on the screen.
    void keepCentre(const std::function<void()> &resize);
    // The layout at the shown zoom, the texts fitted.
    void layOutAt(const QRect &area, const QSize &frame);
    QSize imKartinkaBase() const;
    QRect pictureIn(const QRect &place) const;
    int m_shownZoom = 100;
    QSize m_frameLaidOut; // the frame's margins the zoom was laid out for
    QList<Placed> m_base;
    QList<std::pair<QWidget *, QRect>> m_between; // zoomed: the row between the picture and the question
    QRect m_pictureRect, m_noPictureRect;         // zoomed: the pictures' places before they give way
    int m_baseHeight = 0;
    int m_zoom = 100;
    int m_width = 0; // the window's width now
    LedState m_ledState[exercise::maxSlots + 1] = {};
    // An answer that can be chosen now (others are still reached and read).
    bool answerable(int k) const;

    std::unique_ptr<Ui::dlgMain> ui;
    QIcon m_green, m_red, m_yellow, m_answered;
    QTimer *m_examTimer = nullptr;
    bool m_reading = false;                        // F3's reading aloud under way
    QString m_said;                                // what the last answer was, said with the next question
    QList<std::pair<QWidget *, QRect>> m_designed; // the layout's places below the question
    int m_designedHeight = 0;
    QPalette m_variantPalette;
    bool m_found = false;
    void markFavourite(bool on);
    bool m_compact = false;
};
