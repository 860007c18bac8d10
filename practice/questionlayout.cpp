// The question window's layout: texts that need more room than the layout
// gives grow it, the zoom lays the layout over again at a larger size, and
// the window stays whole on its screen.

#include "practice/question.h"
#include "kit/guard.h"

#include "data/dmmain.h"
#include "kit/look.h"
#include "kit/placement.h"
#include "practice/ledpictures.h"
#include "practice/questionwidgets.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
// The LEDs keep their spread (an exam may have narrowed it); only their row moves.
bool isLed(const QWidget *w)
{
    return qobject_cast<const QToolButton *>(w) != nullptr;
}

void place(QWidget *w, const QRect &r, int down)
{
    if (isLed(w))
        w->move(w->x(), r.y() + down);
    else
        w->setGeometry(r.translated(0, down));
}
} // namespace

void TdlgMain::restoreDesigned()
{
    for (const auto &[w, r] : std::as_const(m_designed))
        place(w, r, 0);
}

void TdlgMain::fitTexts()
{
    restoreDesigned(); // measured in the layout's own places
    if (m_shownZoom != 100) {
        for (const auto &[w, r] : std::as_const(m_between))
            w->setGeometry(r);
        imKartinka->setGeometry(pictureIn(m_pictureRect));
        laNoPicture->setGeometry(m_noPictureRect);
    }
    // What the label draws at its width, rich text with links included.
    int extra = std::max(0, laVopros->heightForWidth(laVopros->width()) - laVopros->height());
    const int questionGrowth = extra;
    for (int k = 1; k <= 5; ++k)
        extra += std::max(0, rb[k]->textHeight() - rb[k]->height());
    if (extra == 0) {
        keepCentre([&] { setFixedSize(m_width, m_designedHeight - pictureGivesWay(0)); });
        fitPlaceholder();
        return;
    }
    laVopros->resize(laVopros->width(), laVopros->height() + questionGrowth);
    int down = questionGrowth;
    for (int k = 1; k <= 5; ++k) {
        const int grow = std::max(0, rb[k]->textHeight() - rb[k]->height());
        rb[k]->setGeometry(rb[k]->geometry().translated(0, down).adjusted(0, 0, 0, grow));
        la[k]->move(la[k]->x(), la[k]->y() + down + grow / 2); // the number beside the text's middle
        down += grow;
    }
    for (const auto &[w, r] : std::as_const(m_designed))
        if (w == Shape1 || isLed(w))
            place(w, r, extra); // the LED strip and its frame, below the variants
    for (int k = exercise::maxCount + 1; k <= exercise::maxSlots && bu[k]; ++k)
        bu[k]->move(bu[k]->x(), bu[1]->y());
    keepCentre([&] { setFixedSize(m_width, m_designedHeight + extra - pictureGivesWay(extra)); });
    fitPlaceholder();
}

// The faint placeholder's words wrap; its size gives way where a wider font
// than the layout's, or a picture narrowed by the zoom, would cut a word.
void TdlgMain::fitPlaceholder()
{
    QString widest;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString &word : laNoPicture->text().split(space, Qt::SkipEmptyParts))
        if (word.size() > widest.size())
            widest = word;
    // Measured as the label draws it.
    for (int px = qRound(64 * m_shownZoom / 100.0);; px -= 2) {
        setPixelFont(laNoPicture, px);
        if (px <= 8 || (laNoPicture->fontMetrics().horizontalAdvance(widest) <= laNoPicture->width() &&
                        laNoPicture->heightForWidth(laNoPicture->width()) <= laNoPicture->height()))
            break;
    }
}

void TdlgMain::keepCentre(const std::function<void()> &resize)
{
    const QRect frame = frameGeometry();
    const QSize before = size();
    // The frame's margins, taken before: a resized window may report its
    // frame at the new size already, or not yet.
    const QSize margins = frame.size() - before;
    resize();
    // Grown or shrunk where it stands: about its centre, onto the screen.
    if (isVisible() && size() != before) {
        const QSize outer = size() + margins;
        const QPoint centre = frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2);
        moveToStored(this, centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    }
}

// Zoomed, a long question that would reach past the screen takes height from
// the picture (keeping its proportions, never below its size at 100 %), and
// all below it moves up. Returns the height given up. At 100 % the layout is
// left as designed.
int TdlgMain::pictureGivesWay(int extra)
{
    if (m_shownZoom <= 100)
        return 0;
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    const int available = where ? where->availableGeometry().height() : 768;
    const int frame = frameGeometry().height() - height();
    const int take = std::clamp(m_designedHeight + extra + frame - available, 0,
                                std::max(0, m_pictureRect.height() - imKartinkaBase().height()));
    if (take == 0)
        return 0;
    const int below = m_pictureRect.y() + m_pictureRect.height();
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->y() >= below)
            w->move(w->x(), w->y() - take);
    // The picture keeps its proportions; the placeholder within it gives up
    // the same share of its height and keeps its width, its words wrapping.
    const QRect r = m_pictureRect, n = m_noPictureRect;
    const int h = std::max(1, r.height() - take);
    imKartinka->setGeometry(pictureIn(QRect(r.x(), r.y(), r.width(), h)));
    const int scaledTop = r.y() + (n.y() - r.y()) * h / std::max(1, r.height());
    laNoPicture->setGeometry(n.x(), scaledTop, n.width(), std::max(1, n.height() * h / std::max(1, r.height())));
    return take;
}

void TdlgMain::ensureButtons(int count)
{
    const QRect designed = bu[1]->geometry();
    for (int k = exercise::maxCount + 1; k <= count; ++k) {
        if (bu[k])
            continue;
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("bu%1").arg(k));
        b->setAccessibleName(QStringLiteral("Вопрос %1").arg(k));
        b->setAutoRaise(bu[1]->autoRaise());
        b->setIconSize(bu[1]->iconSize());
        b->setFocusPolicy(bu[1]->focusPolicy());
        b->setFont(bu[1]->font());
        b->show();
        bu[k] = b;
        guardedConnect(b, &QAbstractButton::clicked, this, [this, k] { bu1Click(bu[k]); });
    }
    // The strip holds every LED: narrower ones, evenly spread over it.
    const int width = std::min(designed.width(), (Shape1->width() - 8) / count - 2);
    const double pitch = double(bu[exercise::maxCount]->x() + designed.width() - designed.x() - width) / (count - 1);
    for (int k = 1; k <= count; ++k)
        bu[k]->setGeometry(designed.x() + int(pitch * (k - 1)), designed.y(), width, designed.height());
}

bool TdlgMain::zoomKey(const QKeyEvent &key, int *step) const
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        *step = 1;
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        *step = -1;
        return true;
    case Qt::Key_0:
        *step = 0;
        return true;
    default:
        return false;
    }
}

void TdlgMain::SetZoom(int percent)
{
    percent = std::clamp(percent, zoomSteps[0], zoomSteps[std::size(zoomSteps) - 1]);
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    setProperty("zoom", m_zoom); // the boxes over the window follow it
    applyZoom();
    if (m_dm && !m_dm->qUsers->isEmpty())
        m_dm->SetZoom(percent);
}

void TdlgMain::showEvent(QShowEvent *event)
try {
    QDialog::showEvent(event);
    if (m_base.isEmpty()) {
        restoreDesigned(); // the layout as designed, not as a long first question grew it
        takeBase();
        applyZoom(); // and the first question fitted into it again, at any zoom
    }
} catch (...) {
    handleCurrentException(this);
}

// A window manager tells the frame's size after the window is shown: the
// zoom laid out without it is laid out again, so that the frame stays on the
// screen.
void TdlgMain::moveEvent(QMoveEvent *event)
try {
    QDialog::moveEvent(event);
    if (!m_base.isEmpty() && frameGeometry().size() - size() != m_frameLaidOut)
        applyZoom();
} catch (...) {
    handleCurrentException(this);
}

void TdlgMain::takeBase()
{
    m_base.clear();
    m_base.append({this, QRect(), font().pixelSize()});
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        m_base.append({w, w->geometry(), w->testAttribute(Qt::WA_SetFont) ? w->font().pixelSize() : 0});
    m_baseHeight = m_designedHeight;
}

QSize TdlgMain::imKartinkaBase() const
{
    for (const Placed &p : m_base)
        if (p.widget == imKartinka)
            return p.rect.size();
    return imKartinka->size();
}

// The picture as large as its place holds, in its shape at 100 %, centred.
QRect TdlgMain::pictureIn(const QRect &place) const
{
    const QSize shape = imKartinkaBase().scaled(place.size(), Qt::KeepAspectRatio);
    return QRect(place.x() + (place.width() - shape.width()) / 2, place.y() + (place.height() - shape.height()) / 2,
                 shape.width(), shape.height());
}

void TdlgMain::applyZoom()
{
    if (m_base.isEmpty())
        return; // laid over the layout once it is shown
    // As large as asked while the screen holds the whole window, the picture
    // growing with the texts; as wide as the screen holds, the texts wrapping
    // to the rest.
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = where ? where->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize frame = frameGeometry().size() - size();
    m_frameLaidOut = frame;
    const qreal tallest = qreal(area.height() - frame.height()) / std::max(1, m_baseHeight);
    // A screen smaller than the layout (a large scale factor on a small
    // screen): the zoom gives way below 100 % until the whole frame fits.
    const qreal widest = qreal(area.width() - frame.width()) / clientWidth;
    const int lowest = std::min(100, std::max(25, int(std::floor(std::min(tallest, widest) * 100))));
    const int first = lowest < 100
                          ? lowest
                          : int(std::floor(std::clamp(std::min(m_zoom / 100.0, tallest), 1.0, m_zoom / 100.0) * 100));
    // A question that wraps to more lines than the layout holds grows the
    // window: the shown zoom gives way until the window is on the screen.
    for (m_shownZoom = first;; m_shownZoom = std::max(lowest, m_shownZoom - 5)) {
        layOutAt(area, frame);
        if (m_shownZoom == lowest || height() + frame.height() <= area.height())
            break;
    }
    if (isVisible())
        keepCentre([] {});
}

void TdlgMain::layOutAt(const QRect &area, const QSize &frame)
{
    const qreal z = m_shownZoom / 100.0;
    const qreal zx = std::min(z, std::max(1.0, qreal(area.width() - frame.width()) / clientWidth));
    auto scaled = [&](const QRect &r) {
        return QRect(qRound(r.x() * zx), qRound(r.y() * z), qRound(r.width() * zx), qRound(r.height() * z));
    };
    for (const Placed &p : std::as_const(m_base)) {
        if (p.widget != this)
            p.widget->setGeometry(scaled(p.rect));
        if (p.pixels > 0)
            setPixelFont(p.widget, qRound(p.pixels * z));
    }
    m_width = qRound(clientWidth * zx);
    m_designedHeight = qRound(m_baseHeight * z);
    // The LEDs at the zoom's size, drawn anew so that they stay sharp.
    const int side = qRound(16 * z);
    m_green = ledIcon(ledPicture(Led::Green, side));
    m_red = ledIcon(ledPicture(Led::Red, side));
    m_yellow = ledIcon(ledPicture(Led::Yellow, side));
    m_answered = ledIcon(ledPicture(Led::Blue, side));
    int leds = 0;
    for (int k = 1; k <= exercise::maxSlots && bu[k]; ++k) {
        bu[k]->setIconSize(QSize(side, side));
        leds = k;
        if (k <= Exercise.Count)
            setLed(k, m_ledState[k]);
    }
    if (leds > exercise::maxCount)
        ensureButtons(leds); // the exam's extra LEDs spread over the strip again
    m_designed.clear();
    m_between.clear();
    const int pictureBottom = imKartinka->y() + imKartinka->height();
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->y() >= laVopros->y())
            m_designed.append({w, w->geometry()});
        else if (w->y() >= pictureBottom)
            m_between.append({w, w->geometry()});
    }
    m_pictureRect = imKartinka->geometry(); // its place; the picture keeps its shape within it
    imKartinka->setGeometry(pictureIn(m_pictureRect));
    m_noPictureRect = laNoPicture->geometry();
    for (int k = 1; k <= 5; ++k)
        rb[k]->setIndicatorScale(z);
    fitTexts();
}
