#include "practice/question.h"
#include "kit/accessible.h"
#include "kit/guard.h"
#include "practice/znaki.h"

#include "kit/keypreview.h"
#include "kit/look.h"
#include "kit/messages.h"
#include "kit/placement.h"
#include "kit/windowguard.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "practice/confirmkey.h"
#include "data/picture.h"
#include "practice/ledpictures.h"
#include "practice/questionwidgets.h"
#include "practice/speech.h"
#include "ui_question.h"

#include <QAccessible>
#include <QAction>
#include <QTextBrowser>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

namespace {
std::function<UniformDraw()> &examDrawFactory()
{
    static std::function<UniformDraw()> factory;
    return factory;
}

std::function<qint64()> &examClock()
{
    static std::function<qint64()> clock;
    return clock;
}

// Monotonic: a suspend or a change of the system time moves no exam's end.
qint64 examNow()
{
    if (examClock())
        return examClock()();
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

// The base's colours, shaded as far as 4.5 : 1 on the paper needs (ink()).
const QColor grey(128, 128, 128);
const QColor red(255, 0, 0);
const QColor green(0, 150, 0);

// Keys that act when released; their presses must not reach the radio buttons.
bool actsOnRelease(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}
} // namespace

void TdlgMain::setExamDrawFactory(std::function<UniformDraw()> factory)
{
    examDrawFactory() = std::move(factory);
}

void TdlgMain::setExamClock(std::function<qint64()> msClock)
{
    examClock() = std::move(msClock);
}

TdlgMain::TdlgMain(TdmMain *dm, QWidget *owner) : QDialog(owner), m_dm(dm), ui(std::make_unique<Ui::dlgMain>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(applicationTitle());

    laNoPicture = ui->laNoPicture;
    imKartinka = ui->imKartinka;
    laVopros = ui->laVopros;
    buComment = ui->buComment;
    buSkip = ui->buSkip;
    imLedGreen = ui->imLedGreen;
    imLedRed = ui->imLedRed;
    imLedYellow = ui->imLedYellow;
    Shape1 = ui->Shape1;
    Shape2 = ui->Shape2;
    laID = ui->laID;
    buClose = ui->buClose;
    for (int k = 1; k <= 5; ++k) {
        rb[k] = findChild<WrapRadioButton *>(QStringLiteral("rb%1").arg(k));
        la[k] = findChild<QLabel *>(QStringLiteral("la%1").arg(k));
        guardedConnect(rb[k], &QAbstractButton::clicked, this, [this, k] { rb1Click(rb[k]); });
    }
    for (int k = 1; k <= exercise::maxCount; ++k) {
        bu[k] = findChild<QToolButton *>(QStringLiteral("bu%1").arg(k));
        bu[k]->setAccessibleName(QStringLiteral("Вопрос %1").arg(k));
        guardedConnect(bu[k], &QAbstractButton::clicked, this, [this, k] { bu1Click(bu[k]); });
        bu[k]->setFocusPolicy(Qt::StrongFocus); // reached by Tab, followed by Enter
    }
    guardedConnect(buSkip, &QAbstractButton::clicked, this, &TdlgMain::buSkipClick);
    guardedConnect(buComment, &QAbstractButton::clicked, this, &TdlgMain::buCommentClick);
    guardedConnect(buClose, &QAbstractButton::clicked, this, &TdlgMain::buCloseClick);

    // Names for what paints itself, for screen readers; the answers heard as
    // one group named by the question (kit/accessible).
    imKartinka->setAccessibleName(QStringLiteral("рисунок"));
    m_answerGroup = new QObject(this);
    m_answerGroup->setObjectName(QStringLiteral("gbOtvety"));
    imLedGreen->setPixmap(ledPicture(Led::Green));
    imLedRed->setPixmap(ledPicture(Led::Red));
    imLedYellow->setPixmap(ledPicture(Led::Yellow));
    m_green = ledIcon(imLedGreen->pixmap());
    m_red = ledIcon(imLedRed->pixmap());
    m_yellow = ledIcon(imLedYellow->pixmap());
    m_answered = ledIcon(ledPicture(Led::Blue));

    applyLook();
    guardedConnect(laVopros, &QLabel::linkActivated, this,
                   [this](const QString &link) { TdlgZnaki::openLink(m_dm, this, link); });

    aAnswerAtOnce = new QAction(QStringLiteral("Показывать правильный ответ сразу"), this);
    aAnswerAtOnce->setObjectName(QStringLiteral("aAnswerAtOnce"));
    aAnswerAtOnce->setCheckable(true);
    addAction(aAnswerAtOnce);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    guardedConnect(aAnswerAtOnce, &QAction::triggered, this, [this](bool on) {
        if (m_dm && !m_dm->qUsers->isEmpty())
            m_dm->SetAnswerAtOnce(on);
        ShowQuestion();
    });
    aDarkPaper = new QAction(QStringLiteral("Тёмная бумага"), this);
    aDarkPaper->setObjectName(QStringLiteral("aDarkPaper"));
    aDarkPaper->setCheckable(true);
    addAction(aDarkPaper);
    guardedConnect(aDarkPaper, &QAction::triggered, this, [this](bool on) {
        if (m_dm && !m_dm->qUsers->isEmpty())
            m_dm->SetDarkPaper(on);
        applyPaper();
        ShowQuestion();
    });
    aFavourite = new QAction(QStringLiteral("В избранное"), this);
    aFavourite->setObjectName(QStringLiteral("aIzbrannoe"));
    aFavourite->setCheckable(true);
    aFavourite->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    aFavourite->setShortcutContext(Qt::WindowShortcut);
    addAction(aFavourite);
    guardedConnect(aFavourite, &QAction::triggered, this, &TdlgMain::markFavourite);
    m_explanation = new QTextBrowser(this);
    m_explanation->setObjectName(QStringLiteral("laPoyasnenie"));
    m_explanation->setAccessibleName(QStringLiteral("Пояснение"));
    m_explanation->setOpenLinks(false);
    m_explanation->setFrameShape(QFrame::NoFrame);
    setPixelFont(m_explanation, 13);
    m_explanation->hide();
    guardedConnect(m_explanation, &QTextBrowser::anchorClicked, this,
                   [this](const QUrl &link) { TdlgZnaki::openLink(m_dm, this, link.toString()); });

    new KeyPreview(this);

    FormCreate();
}

TdlgMain::~TdlgMain() = default;

void TdlgMain::applyLook()
{
    laVopros->setTextFormat(Qt::PlainText); // a question that looks like markup shows as written
    setPixelFont(this, 11);
    setAutoFillBackground(true);

    setPixelFont(laNoPicture, 64);
    laNoPicture->setWordWrap(true); // narrowed with the picture at a zoom, its words wrap
    setPixelFont(laVopros, 16);
    // The question's lines keep clear of the window's sides.
    laVopros->setContentsMargins(questionMargin, 0, questionMargin, 0);
    laVopros->setToolTip(QStringLiteral("Прочитать вслух (F3)"));
    for (int k = 1; k <= 5; ++k) {
        setPixelFont(la[k], 16);
        setPixelFont(rb[k], 13);
    }
    setPixelFont(laID, 13);
    for (QToolButton *b : {buComment, buSkip, buClose})
        setPixelFont(b, 11);
    applyPaper();
}

void TdlgMain::applyPaper()
{
    const QPalette paper = paperPalette(aDarkPaper && aDarkPaper->isChecked());
    setPalette(paper);
    if (m_explanation)
        m_explanation->setPalette(paper);
    m_variantPalette = paper;
    const QColor background = paper.color(QPalette::Window), text = paper.color(QPalette::WindowText);
    // The placeholder is faint: a seventeenth of the way from the paper to the
    // text (240 on white).
    auto faint = [](int under, int over) { return under + (over - under) / 17; };
    setColour(laNoPicture, QPalette::WindowText,
              QColor(faint(background.red(), text.red()), faint(background.green(), text.green()),
                     faint(background.blue(), text.blue())));
    setColour(laVopros, QPalette::WindowText, text);
    setColour(laID, QPalette::WindowText, ink(grey));
    setColour(Shape1, QPalette::WindowText, ink(grey));
    setColour(Shape2, QPalette::WindowText, ink(grey));
    setColour(buComment, QPalette::ButtonText, ink(QColor(0, 128, 0)));
    setColour(buSkip, QPalette::ButtonText, ink(red));
    setColour(buClose, QPalette::ButtonText, ink(red));
}

QColor TdlgMain::ink(const QColor &colour) const
{
    return readableOn(colour, palette().color(QPalette::Window));
}

void TdlgMain::FormCreate()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    m_compact = desktop.height() < 768;
    if (m_compact) {
        setPixelFont(laVopros, 11);
        laVopros->resize(laVopros->width(), 49);
        const int top = laVopros->y();
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->y() > top)
                w->move(w->x(), w->y() - compactShift);
    }
    setFixedSize(clientWidth, m_compact ? clientHeight - compactShift : clientHeight);
    m_width = clientWidth;
    m_designedHeight = height();
    if (m_dm)
        m_zoom = std::clamp(m_dm->Zoom(), zoomSteps[0], zoomSteps[std::size(zoomSteps) - 1]);
    setProperty("zoom", m_zoom); // the boxes over the window follow it
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->y() >= laVopros->y())
            m_designed.append({w, w->geometry()});

    // Move() places the frame, as the stored position is the frame's.
    if (m_dm && !m_dm->qUsersVopros_Top->isNull())
        moveToStored(this, m_dm->qUsersVopros_Left->asInteger(), m_dm->qUsersVopros_Top->asInteger());
    else
        centreFrame(this, desktop);

    CurrentPosition = 1;
    if (m_dm) {
        aAnswerAtOnce->setChecked(m_dm->AnswerAtOnce());
        aDarkPaper->setChecked(m_dm->DarkPaper());
        applyPaper();
    }
}

void TdlgMain::markFavourite(bool on)
{
    // The mark as stored: a failure leaves it as it was.
    aFavourite->setChecked(!on);
    if (!m_found || m_dm->qUsers->isEmpty())
        return;
    m_dm->favourites->mark(m_dm->currentUser(), Exercise.QuestionIds[CurrentPosition], on);
    aFavourite->setChecked(on);
    announce(this, on ? QStringLiteral("Вопрос добавлен в избранное") : QStringLiteral("Вопрос убран из избранного"));
}

bool TdlgMain::answerAtOnce() const
{
    return aAnswerAtOnce->isChecked() && m_session.revealsAnswers();
}

void TdlgMain::Start(ExerciseSession session)
{
    m_session = std::move(session);
    m_session.startedMs = examNow();
    PrepareButtons();
    ShowQuestion();
}

void TdlgMain::PrepareButtons()
{
    for (int k = 1; k <= exercise::maxSlots && bu[k]; ++k) {
        bu[k]->setProperty("tag", k);
        if (k <= Exercise.Count) {
            setLed(k, LedState::Unanswered);
        } else {
            bu[k]->setIcon(QIcon());
            bu[k]->setEnabled(false);
        }
    }
}

Field *TdlgMain::field(const char *name) const
{
    return m_dm->qData->fieldByName(QLatin1String(name));
}

QVariant TdlgMain::QuestionField(const QString &name)
{
    if (!m_found)
        return {};
    return m_dm->qData->fieldByName(name)->value();
}

void TdlgMain::ShowQuestion()
{
    const int position = CurrentPosition;
    const int id = Exercise.QuestionIds[position];
    const int a = Exercise.Choices[position];
    // A bank another program updated meanwhile is read again first. Nothing
    // read here may stop the question from showing: the position has moved.
    try {
        m_dm->FollowBank();
    } catch (const Error &) {
        // the next question looks again
    }
    m_found = m_dm->qData->locate(QStringLiteral("ID"), id);

    // Bytes that are no whole JPEG picture count as no picture.
    QImage picture;
    m_pictureWords.clear();
    try {
        picture = m_found ? decodeJpeg(m_dm->QuestionPicture(id)) : QImage();
        if (!picture.isNull())
            m_pictureWords = m_dm->PictureWords(id);
        showHint(QString());
    } catch (const Error &) {
        showHint(QStringLiteral("Рисунок не загружен: нет связи с сервером базы данных."));
    }
    if (picture.isNull())
        imKartinka->clear();
    else
        imKartinka->setPixmap(QPixmap::fromImage(std::move(picture)));
    imKartinka->setAccessibleDescription(m_pictureWords);
    if (m_words && m_words->isVisible())
        showPictureWords(); // kept open from question to question

    // A kind the base has no window for says itself in the title.
    const QString kind = m_session.kindTitle();
    setWindowTitle(kind.isEmpty() ? applicationTitle()
                                  : QStringLiteral("%1, вопрос %2 из %3").arg(kind).arg(position).arg(Exercise.Count));
    if (!m_session.showsQuestionPlace()) {
        laID->setText(windowTitle());
        setQuestionText(m_found ? field("vopros")->asString() : QStringLiteral("Вопрос %1 не найден в базе.").arg(id));
    } else if (m_found) {
        laID->setText(QStringLiteral("Билет %1, Вопрос %2, Тема %3")
                          .arg(field("BILET")->asInteger())
                          .arg(field("NomerPP")->asInteger())
                          .arg(field("TEMA")->asInteger()));
        setQuestionText(field("vopros")->asString());
    } else {
        // A question that is not in the bank cannot be answered; it can be
        // skipped, and the window closed after the usual question.
        laID->clear();
        setQuestionText(QStringLiteral("Вопрос %1 не найден в базе.").arg(id));
    }
    for (int k = 1; k <= 5; ++k) {
        const QString text = variantText(k);
        rb[k]->setPlainText(text);
        // A place without an answer stays in the layout but cannot be chosen.
        const bool blank = text.trimmed().isEmpty();
        // One answered, or the review: read-only, still reached by Tab and read.
        rb[k]->setEnabled(m_found && !blank);
        rb[k]->setReadOnly(a != 0 || ErrorCount >= 0);
        rb[k]->setChecked(a == k);
        // Named by its number and words; a place without an answer is no stop.
        rb[k]->setAccessibleName(blank ? QString() : QStringLiteral("%1. %2").arg(k).arg(text));
        rb[k]->setFocusPolicy(blank ? Qt::NoFocus : Qt::StrongFocus);
    }
    // Where the learner is, for a screen reader; the caption stays the base's.
    setAccessibleName(
        !kind.isEmpty() ? windowTitle()
        : m_session.ticket > 0
            ? QStringLiteral("Билет %1, вопрос %2 из %3").arg(m_session.ticket).arg(position).arg(Exercise.Count)
            : QStringLiteral("Вопрос %1 из %2").arg(position).arg(Exercise.Count));
    bool marked = false;
    try {
        marked = m_found && m_dm->favourites->marked(m_dm->currentUser(), id);
    } catch (const Error &) {
        // shown unmarked; marking it says what is wrong
    }
    aFavourite->setEnabled(m_found);
    aFavourite->setChecked(marked);
    if (a == 0)
        bu[position]->setEnabled(true);
    buSkip->setEnabled(a == 0 && ErrorCount < 0);
    markRightVariant();
    // The question has the focus, read whole, after what the last answer was
    // and where the learner is: a name that differs from question to question,
    // which a screen reader says again at the place it is already at.
    QString heard = accessibleName() + QStringLiteral(". ") + m_questionText;
    if (!m_said.isEmpty())
        heard = m_said + QStringLiteral(". ") + heard;
    laVopros->setAccessibleName(heard);
    m_said.clear();
    if (isVisible()) {
        laVopros->setFocus(Qt::OtherFocusReason);
        QAccessibleEvent named(laVopros, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleEvent focus(laVopros, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    // Zoomed, a long question may need the shown zoom to give way again.
    if (m_zoom > 100 && !m_base.isEmpty())
        applyZoom();
    else
        fitTexts();
    showExplanation();
}

void TdlgMain::showExplanation()
{
    const int a = Exercise.Choices[CurrentPosition];
    const int right = m_found ? field("Otvet")->asInteger() : 0;
    if (!answerAtOnce() || a == 0 || a == right) {
        m_explanation->hide();
        return;
    }
    // Between the question's words and the first answer; it scrolls when
    // the explanation is longer than that room.
    const QString comment = field("Comment")->asString();
    QString linked;
    try {
        linked = m_dm->signs->anyLinks() ? m_dm->signs->linked(comment) : QString();
    } catch (const Error &) {
        // the words without their links
    }
    if (linked.isEmpty())
        m_explanation->setPlainText(comment);
    else
        m_explanation->setHtml(linked);
    const QRect q = laVopros->geometry();
    const int words = std::min(q.height(), laVopros->heightForWidth(q.width()));
    const int bottom = std::min(rb[1]->y(), la[1]->y()) - 4;
    const int top = q.top() + words + 2;
    m_explanation->setGeometry(q.left(), top, q.width(),
                               std::max(bottom - top, 3 * m_explanation->fontMetrics().height()));
    m_explanation->show();
    m_explanation->raise();
}

// The question as written; with the reference of signs in the bank, each
// sign it cites that the bank holds is a link to its card.
void TdlgMain::setQuestionText(const QString &text)
{
    m_questionText = text;
    m_answerGroup->setProperty("accessibleName", text);
    // The escaped text holds no tag of its own: a link is one the bank made.
    QString linked;
    try {
        linked = m_dm->signs->anyLinks() ? m_dm->signs->linked(text) : QString();
    } catch (const Error &) {
        // the words without their links
    }
    const bool links = linked.contains(QLatin1String("<a href="));
    laVopros->setTextFormat(links ? Qt::RichText : Qt::PlainText);
    laVopros->setText(links ? linked : text);
    // It always takes the focus (a screen reader reads it there); the keys
    // reach its links only where there are some.
    laVopros->setTextInteractionFlags(links ? Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard
                                            : Qt::LinksAccessibleByMouse);
    laVopros->setFocusPolicy(Qt::StrongFocus); // the screen reader's place
}

void TdlgMain::setLed(int position, LedState state)
{
    static const char *const says[] = {"не отвечен", "отвечен", "верно", "неверно"};
    const QIcon *icons[] = {&m_yellow, &m_answered, &m_green, &m_red};
    m_ledState[position] = state;
    bu[position]->setIcon(*icons[int(state)]);
    bu[position]->setAccessibleName(QStringLiteral("Вопрос %1").arg(position));
    bu[position]->setAccessibleDescription(QString::fromUtf8(says[int(state)]));
}

bool TdlgMain::answerable(int k) const
{
    return rb[k]->isEnabled() && !rb[k]->isReadOnly();
}

void TdlgMain::markRightVariant()
{
    // A wrong answer under review (or at once, when the view asks for it):
    // the right variant and the learner's own, in colour and in words.
    const int a = Exercise.Choices[CurrentPosition];
    const int right = m_found ? field("Otvet")->asInteger() : 0;
    const bool revealed = ErrorCount >= 0 || m_session.revealsAnswers();
    const bool wrong = (ErrorCount >= 0 || answerAtOnce()) && a != 0 && a != right;
    for (int k = 1; k <= 5; ++k) {
        QPalette p = m_variantPalette;
        QString mark;
        if (wrong && k == right) {
            p.setColor(QPalette::All, QPalette::WindowText, ink(green));
            mark = QStringLiteral("правильный ответ");
        } else if (wrong && k == a) {
            p.setColor(QPalette::All, QPalette::WindowText, ink(red));
            mark = QStringLiteral("ваш ответ, неверно");
        }
        rb[k]->setPalette(p);
        if (!mark.isEmpty())
            rb[k]->setPlainText(QStringLiteral("%1 — %2").arg(variantText(k), mark));
        // Said as well as shown: the learner's own answer and whether it was right.
        QString says;
        if (k == a)
            says = !revealed    ? QStringLiteral("ваш ответ")
                   : a == right ? QStringLiteral("ваш ответ, верно")
                                : QStringLiteral("ваш ответ, неверно");
        else if (wrong && k == right)
            says = QStringLiteral("правильный ответ");
        rb[k]->setAccessibleDescription(says);
    }
}

void TdlgMain::rb1Click(WrapRadioButton *button)
{
    if (!button->isEnabled() || button->isReadOnly() || ErrorCount >= 0)
        return;
    const int position = CurrentPosition;
    const int choice = button->property("tag").toInt();
    const ExerciseSession::Answered a =
        m_session.answer(position, choice, field("Otvet")->asInteger(),
                         m_dm->QuestionWords(Exercise.QuestionIds[position]), answerAtOnce(), examNow());
    if (!a.counted) { // given after the time: the clock's verdict instead
        ExamTick();
        return;
    }
    button->setEnabled(false);
    bu[position]->setToolTip(plainHint(m_questionText));
    using Then = ExerciseSession::Then;
    if (!m_session.revealsAnswers()) {
        setLed(position, LedState::Answered); // as at the real exam: neither right nor wrong
        if (a.then == Then::Settled) {
            endExam(*a.verdict);
            return;
        }
    } else if (a.right) {
        setLed(position, LedState::Right);
        m_said = QStringLiteral("Верно");
    } else {
        setLed(position, LedState::Wrong);
        if (!answerAtOnce()) {
            // Heard first, as the explanation's box opens; not again after it.
            showComment(field("Comment")->asString(),
                        QStringLiteral("Неверно, правильный ответ %1").arg(field("Otvet")->asInteger()));
        } else if (a.then == Then::Stay) {
            // Stays: the marks and the explanation; Right goes on.
            m_said = QStringLiteral("Неверно, правильный ответ %1").arg(field("Otvet")->asInteger());
            ShowQuestion();
            return;
        }
    }
    if (a.then == Then::Next) {
        ++CurrentPosition;
        ShowQuestion();
        return;
    }
    a.then == Then::Finish ? finish() : examAnswered();
}

void TdlgMain::finish()
{
    ShowQuestion();
    if (!storeAnswers())
        return;
    showMessage(exercise::finishText(Exercise.Count, ErrorCount), QString(), m_session.resultText(examNow()));
    buSkip->hide();
    buClose->show();
}

namespace {
QString leftOutText(int answers)
{
    return QStringLiteral("Пока шло упражнение, банк вопросов обновили: ответы на изменённые вопросы (%1) "
                          "не записаны.")
        .arg(answers);
}
} // namespace

// The session's one store, all or none: after a failure nothing is stored
// and ErrorCount stays -1, as for an exercise never finished.
bool TdlgMain::storeAnswers(const std::optional<exam::Decision> &decision, qint64 nowMs)
{
    const auto over = qScopeGuard([this] {
        m_storing = false;
        m_dm->writes->onWaiting = nullptr;
        showHint(QString());
    });
    m_storing = true;
    m_dm->writes->onWaiting = [this](const QString &hint) { showHint(hint); };
    for (;;) {
        try {
            WaitCursor hourglass;
            m_session.store(*m_dm->learnerStore, m_dm->currentUser(), decision, nowMs);
            if (m_session.leftOut > 0)
                showMessage(leftOutText(m_session.leftOut));
            return true;
        } catch (const Error &e) {
            const Error::Kind kind = e.kind();
            if (kind != Error::Kind::Lost && kind != Error::Kind::Busy && kind != Error::Kind::Timeout)
                throw;
            showHint(QString());
            if (!askRetryStore(e.message()))
                return false;
        }
    }
}

void TdlgMain::showHint(const QString &text)
{
    if (text.isEmpty()) {
        if (m_hint)
            m_hint->hide();
        return;
    }
    if (!m_hint) {
        m_hint = new QLabel(this);
        m_hint->setObjectName(QStringLiteral("laHint"));
        m_hint->setAlignment(Qt::AlignCenter);
        m_hint->setWordWrap(true);
        m_hint->setAutoFillBackground(true);
        setPixelFont(m_hint, 13);
        setColour(m_hint, QPalette::Window, QColor(255, 244, 190));
        setColour(m_hint, QPalette::WindowText, Qt::black);
    }
    const QRect picture = imKartinka->geometry();
    m_hint->setGeometry(picture.left(), picture.bottom() - 31, picture.width(), 32);
    m_hint->setText(text);
    m_hint->setAccessibleName(text);
    m_hint->show();
    m_hint->raise();
    // Drawn at once: the store goes on without the event loop in between.
    m_hint->repaint();
}

void TdlgMain::bu1Click(QToolButton *button)
{
    const int target = button->property("tag").toInt();
    if (target == CurrentPosition)
        return;
    CurrentPosition = target;
    ShowQuestion();
}

void TdlgMain::buSkipClick()
{
    if (ErrorCount < 0 && exercise::skip(Exercise, CurrentPosition))
        ShowQuestion();
}

void TdlgMain::buCommentClick()
{
    if (examRunning())
        return; // no explanation while the exam runs
    showComment(QuestionField(QStringLiteral("Comment")).toString());
}

// With a reference of signs or fines in the bank, the signs an explanation
// cites are links to their cards, its articles to their fines.
void TdlgMain::showComment(const QString &comment, const QString &heardFirst)
{
    if (!m_dm->signs->anyLinks()) {
        showMessage(comment, heardFirst);
        return;
    }
    showLinkedMessage(
        m_dm->signs->linked(comment), [this](const QString &link) { TdlgZnaki::openLink(m_dm, boxParent(), link); },
        heardFirst);
}

void TdlgMain::buCloseClick()
{
    close();
}

bool TdlgMain::KeyConfirmed(QChar key)
{
    const exercise::TypedKey typed = exercise::typedKey(key);
    switch (typed.command) {
    case exercise::KeyCommand::Close:
        return true;
    case exercise::KeyCommand::Skip:
        if (Exercise.Choices[CurrentPosition] != 0)
            return false;
        break;
    case exercise::KeyCommand::Variant:
        if (!answerable(typed.variant))
            return false;
        break;
    case exercise::KeyCommand::None:
        return false;
    }
    TdlgConfirmKey dialog(this);
    dialog.laKey->setText(exercise::confirmGlyph(typed));
    dialog.laKey->setAccessibleName(typed.command == exercise::KeyCommand::Skip ? QStringLiteral("Пропустить вопрос")
                                    : typed.command == exercise::KeyCommand::Close
                                        ? QStringLiteral("Закрыть")
                                        : QStringLiteral("Вариант ответа %1").arg(typed.variant));
    dialog.setWindowTitle(exercise::confirmTitle(typed));
    dialog.exec();
    return dialog.PressedKey == key;
}

void TdlgMain::FormKeyPress(QChar key)
{
    if (!KeyConfirmed(key))
        return;
    const exercise::TypedKey typed = exercise::typedKey(key);
    switch (typed.command) {
    case exercise::KeyCommand::Close:
        close();
        break;
    case exercise::KeyCommand::Skip:
        buSkipClick();
        break;
    case exercise::KeyCommand::Variant:
        if (WrapRadioButton *button = rb[typed.variant]; answerable(typed.variant)) {
            button->setChecked(true);
            rb1Click(button);
        }
        break;
    case exercise::KeyCommand::None:
        break;
    }
}

void TdlgMain::FormKeyUp(int key)
{
    switch (key) {
    case Qt::Key_Left:
        if (exercise::canGoBack(CurrentPosition)) {
            --CurrentPosition;
            ShowQuestion();
        }
        break;
    case Qt::Key_Right:
        if (exercise::canGoForward(Exercise, CurrentPosition)) {
            ++CurrentPosition;
            ShowQuestion();
        }
        break;
    case Qt::Key_F1:
        buCommentClick();
        break;
    case Qt::Key_F3:
        readAloud();
        break;
    case Qt::Key_F4:
        showPictureFullScreen();
        break;
    case Qt::Key_F2:
        // The reference of signs, not while the exam runs.
        if (!examRunning() && m_dm->signs->any()) {
            TdlgZnaki signs(m_dm, this);
            signs.exec();
        }
        break;
    default:
        break;
    }
}

QString TdlgMain::variantText(int k) const
{
    return m_found ? m_dm->qData->fieldByName(QStringLiteral("variant%1").arg(k))->asString() : QString();
}

void TdlgMain::showPictureFullScreen()
{
    const QImage picture =
        m_found ? decodeJpeg(m_dm->QuestionPicture(Exercise.QuestionIds[CurrentPosition])) : QImage();
    if (picture.isNull())
        return;
    QDialog view(this);
    view.setObjectName(QStringLiteral("dlgKartinka"));
    view.setWindowTitle(applicationTitle());
    view.setAccessibleName(QStringLiteral("Рисунок во весь экран"));
    auto *shown = new QLabel(&view);
    shown->setObjectName(QStringLiteral("imKartinkaVesEkran"));
    shown->setAlignment(Qt::AlignCenter);
    shown->setAccessibleName(imKartinka->accessibleName());
    shown->setAccessibleDescription(imKartinka->accessibleDescription());
    view.setPalette(QPalette(Qt::black));
    view.setAutoFillBackground(true);
    const QRect area = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    const qreal ratio = screen() ? screen()->devicePixelRatio() : 1.0;
    QPixmap large =
        QPixmap::fromImage(picture.scaled(area.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    large.setDevicePixelRatio(ratio);
    shown->setPixmap(large);
    shown->setGeometry(QRect(QPoint(0, 0), area.size()));
    auto *close = new QShortcut(QKeySequence(Qt::Key_F4), &view);
    connect(close, &QShortcut::activated, &view, &QDialog::accept);
    view.setGeometry(area);
    view.setWindowState(Qt::WindowFullScreen);
    view.exec();
}

void TdlgMain::showPictureWords()
{
    const QString said = imKartinka->pixmap().isNull() ? QStringLiteral("У вопроса нет рисунка.")
                         : m_pictureWords.isEmpty()    ? QStringLiteral("Описания рисунка нет.")
                                                       : m_pictureWords;
    if (!m_words) {
        m_words = new QLabel(this);
        m_words->setObjectName(QStringLiteral("laOpisanie"));
        m_words->setWordWrap(true);
        m_words->setTextFormat(Qt::PlainText);
        m_words->setAutoFillBackground(true);
        m_words->setMargin(6);
        m_words->setFrameShape(QFrame::Box);
    }
    // Over the lower part of the picture, on the paper, at the zoom's size.
    m_words->setPalette(palette());
    setPixelFont(m_words, qRound(13 * m_shownZoom / 100.0));
    m_words->setText(said);
    m_words->setAccessibleName(said);
    const QRect picture = imKartinka->geometry();
    const int height = std::min(picture.height(), m_words->heightForWidth(picture.width()));
    m_words->setGeometry(picture.left(), picture.bottom() + 1 - height, picture.width(), height);
    m_words->show();
    m_words->raise();
    announce(this, said);
}

void TdlgMain::readAloud()
{
    Speaker &speaker = Speaker::instance();
    const QString missing = [&speaker] {
        WaitCursor hourglass; // the first reading may wait for the speech service
        return speaker.missing();
    }();
    if (!missing.isEmpty()) {
        if (!speaker.toldMissing) // once a run
            showMessage(QStringLiteral("Чтение вслух недоступно: %1.").arg(missing));
        speaker.toldMissing = true;
        return;
    }
    // The question, the picture's words, then each present answer with its number.
    QStringList words{m_questionText};
    if (!m_pictureWords.isEmpty())
        words << QStringLiteral("Рисунок: %1").arg(m_pictureWords);
    for (int k = 1; k <= 5; ++k)
        if (const QString text = variantText(k); !text.trimmed().isEmpty())
            words << QStringLiteral("%1. %2").arg(k).arg(text);
    speaker.say(words.join(QStringLiteral("\n")));
    m_reading = true;
}

bool TdlgMain::eventFilter(QObject *watched, QEvent *event)
try {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (m_storing)
            return true; // nothing acts while the answers are being stored
        auto *k = static_cast<QKeyEvent *>(event);
        // Any key ends a reading aloud, then does what it always does.
        if (event->type() == QEvent::KeyPress && m_reading) {
            m_reading = false;
            Speaker::instance().stop();
        }
        if (k->key() == Qt::Key_T && k->modifiers() == Qt::ControlModifier) {
            if (event->type() == QEvent::KeyPress && !k->isAutoRepeat())
                sayTimeLeft();
            return true;
        }
        if (k->key() == Qt::Key_D && k->modifiers() == Qt::ControlModifier) {
            if (event->type() == QEvent::KeyPress && !k->isAutoRepeat()) {
                if (m_words && m_words->isVisible())
                    m_words->hide();
                else
                    showPictureWords();
            }
            return true;
        }
        // Enter follows the focused question's LED (and any other of the
        // window's buttons), as Space would were it not the skip key.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            if (auto *b = qobject_cast<QToolButton *>(focusWidget()); b && b->isEnabled()) {
                if (event->type() == QEvent::KeyPress)
                    b->click();
                return true;
            }
        }
        int step = 0;
        if (zoomKey(*k, &step)) {
            if (event->type() == QEvent::KeyPress) {
                const int *at = std::find(std::begin(zoomSteps), std::end(zoomSteps), m_zoom);
                const qsizetype i = at == std::end(zoomSteps) ? 0 : at - std::begin(zoomSteps);
                const qsizetype last = qsizetype(std::size(zoomSteps)) - 1;
                SetZoom(step == 0 ? zoomSteps[0] : zoomSteps[std::clamp<qsizetype>(i + step, 0, last)]);
            }
            return true;
        }
        if (actsOnRelease(k->key())) {
            if (event->type() == QEvent::KeyRelease && !k->isAutoRepeat())
                FormKeyUp(k->key());
            return true;
        }
        const QChar c = typedCharacter(*k);
        // Space would click the focused radio button, Esc would close the window unasked.
        const bool ours = c == QChar(27) || c == QLatin1Char(' ') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (ours && event->type() == QEvent::KeyPress)
            FormKeyPress(c);
        return ours;
    }
    return QDialog::eventFilter(watched, event);
} catch (...) {
    handleCurrentException(this);
    return true; // taken: the event goes no further
}

// Ctrl+Plus, Ctrl+= and the keypad's plus: +1; Ctrl+Minus: -1; Ctrl+0: 0.
void TdlgMain::closeEvent(QCloseEvent *event)
try {
    if (!isVisible()) { // already closed: nothing to ask or store
        QDialog::closeEvent(event);
        return;
    }
    if (m_storing) { // the store under way ends first
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    const QRect frame = frameGeometry();
    QDialog::closeEvent(event);
    // Stored once the window is closed, so that a failing store cannot keep it open.
    if (event->isAccepted()) {
        if (m_session.keepsAnswersWhenLeft())
            storeAnswers();
        FormClose(frame);
    }
} catch (...) {
    handleCurrentException(this);
}

bool TdlgMain::FormCloseQuery()
{
    const QString question = m_session.closeQuestion();
    return question.isEmpty() || m_dm->Confirm(question);
}

void TdlgMain::FormClose(const QRect &frame)
{
    m_dm->SaveQuestionWindowPos(frame.top(), frame.left());
}

// ---------------------------------------------------------------- the exam

void TdlgMain::StartExam()
{
    // The whole bank, as loaded.
    m_session = ExerciseSession::ofExam(*m_dm->learnerStore,
                                        examDrawFactory() ? examDrawFactory()() : clockSeededDraw(), examNow());

    buComment->hide();
    laTime = new QLabel(this);
    laTime->setObjectName(QStringLiteral("laTime"));
    laTime->setGeometry(buComment->geometry());
    laTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setPixelFont(laTime, 15);
    QFont bold = laTime->font();
    bold.setBold(true);
    laTime->setFont(bold);
    laTime->show();

    PrepareButtons();
    m_examTimer = new QTimer(this);
    guardedConnect(m_examTimer, &QTimer::timeout, this, &TdlgMain::ExamTick);
    m_examTimer->start(200);
    ShowQuestion();
    ExamTick();
}

void TdlgMain::sayTimeLeft()
{
    announce(this, examRunning() ? exam::spokenTimeLeft(m_session.remainingMs(examNow()))
                                 : QStringLiteral("Время не ограничено"));
}

bool TdlgMain::examRunning() const
{
    return m_session.clockRunning();
}

void TdlgMain::ExamTick()
{
    if (!examRunning())
        return;
    const qint64 now = examNow();
    laTime->setText(m_session.clockText(now));
    const qint64 left = m_session.remainingMs(now);
    setColour(laTime, QPalette::WindowText, left <= 60000 ? ink(red) : palette().color(QPalette::WindowText));
    // Said once as the time passes each mark; the extra questions' time may
    // carry it over a mark again.
    int due = 0;
    for (const int minutes : exam::warningMinutes)
        if (left > 0 && left <= minutes * 60000)
            due = minutes;
    if (due == 0)
        m_warned = 0;
    else if (due != m_warned) {
        m_warned = due;
        announce(this, exam::spokenTimeLeft(left));
    }
    // Not while a box of this window is up: it is answered first.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != this)
        return;
    if (const auto step = m_session.examNext(now); step.kind == ExerciseSession::ExamStep::Kind::Decided)
        endExam(step.decision);
}

void TdlgMain::examAnswered()
{
    ShowQuestion();
    const ExerciseSession::ExamStep step = m_session.examNext(examNow());
    if (step.kind == ExerciseSession::ExamStep::Kind::Decided) {
        endExam(step.decision);
        return;
    }
    if (step.kind == ExerciseSession::ExamStep::Kind::Extras) {
        addExtraQuestions(step.first);
        showMessage(ExerciseSession::extraText(int(step.extraBlocks.size())));
    }
    ExamTick(); // the time may have run out meanwhile
}

void TdlgMain::addExtraQuestions(int first)
{
    ensureButtons(Exercise.Count);
    for (int k = first; k <= Exercise.Count; ++k) {
        bu[k]->setProperty("tag", k);
        setLed(k, LedState::Unanswered);
        bu[k]->setEnabled(false);
    }
    ShowQuestion();
}

void TdlgMain::endExam(const exam::Decision &decision)
{
    m_examTimer->stop();
    laTime->setText(m_session.clockText(examNow()));
    if (!storeAnswers(decision, examNow()))
        return;
    // The review, as after an exercise: right and wrong, explanations.
    for (int k = 1; k <= Exercise.Count; ++k) {
        setLed(k, Exercise.Choices[k] == 0 ? LedState::Unanswered
                  : Exercise.ErrorFlags[k] ? LedState::Wrong
                                           : LedState::Right);
        bu[k]->setEnabled(true);
    }
    ShowQuestion();
    // The errors under the verdict, as after a round.
    showMessage(exercise::withReviewHint(ExerciseSession::verdictText(decision)), QString(),
                m_session.resultText(examNow()));
    buComment->show();
    laTime->hide();
    buSkip->hide();
    buClose->show();
}
