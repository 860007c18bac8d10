#include "kit/placement.h"

#include <QFont>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {
// The size of the window's whole frame, title bar included.
QSize frameSize(QWidget *window)
{
    window->winId(); // the platform window, which knows its frame where it can
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        if (QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
            const QRect outer = owner->frameGeometry(), inner = owner->geometry();
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        }
    }
    return window->size().grownBy(frame);
}

// The frame's top left corner to where. A window made but not yet shown is
// placed by its inside on move(), and the window manager would add its title
// bar above: what is stored is the frame, so the frame is placed.
void moveFrame(QWidget *window, int left, int top)
{
    window->move(left, top);
    if (QWindow *handle = window->windowHandle())
        handle->setFramePosition(QPoint(left, top));
}
} // namespace

void moveToStored(QWidget *window, int left, int top)
{
    QScreen *screen = QGuiApplication::screenAt(QPoint(left, top));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // A smaller or another screen than the one the place was stored on:
        // the frame is pushed onto it, its top left corner first.
        // A frame larger than the area keeps its place while its corner is on it.
        auto fit = [](int pos, int size, int start, int length) {
            if (size <= length)
                return std::clamp(pos, start, start + length - size);
            return pos >= start && pos < start + length ? pos : start;
        };
        const QRect area = screen->availableGeometry();
        const QSize outer = frameSize(window);
        left = fit(left, outer.width(), area.left(), area.width());
        top = fit(top, outer.height(), area.top(), area.height());
    }
    moveFrame(window, left, top);
}

void centreFrame(QWidget *window, const QRect &area)
{
    const QSize outer = frameSize(window);
    moveFrame(window, area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

namespace {
// A font set on the widget itself shrinks; an inherited one follows its
// parent's (the window's always shrinks: the rest inherit it).
void shrinkFont(QWidget *w, double factor, bool always = false)
{
    if (!always && (!w->testAttribute(Qt::WA_SetFont) || !(w->font().resolveMask() & QFont::SizeResolved)))
        return;
    QFont f = w->font();
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * factor))));
    else
        f.setPointSizeF(f.pointSizeF() * factor);
    w->setFont(f);
}

void shrinkInside(QWidget *parent, double factor)
{
    for (QWidget *c : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow())
            continue;
        if (!parent->layout()) {
            const QRect r = c->geometry();
            c->setGeometry(int(std::lround(r.x() * factor)), int(std::lround(r.y() * factor)),
                           std::max(1, int(std::lround(r.width() * factor))),
                           std::max(1, int(std::lround(r.height() * factor))));
        }
        shrinkFont(c, factor);
        shrinkInside(c, factor);
    }
}
} // namespace

double fitOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QRect area = screen->availableGeometry();
    const QSize margins = frameSize(window) - window->size();
    const double factor = std::min({1.0, double(area.width() - margins.width()) / std::max(1, window->width()),
                                    double(area.height() - margins.height()) / std::max(1, window->height())});
    if (factor >= 1)
        return 1;
    const QSize inside(int(std::floor(window->width() * factor)), int(std::floor(window->height() * factor)));
    shrinkFont(window, factor, true);
    shrinkInside(window, factor);
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(inside);
    else {
        window->setMinimumSize(std::min(window->minimumWidth(), inside.width()),
                               std::min(window->minimumHeight(), inside.height()));
        window->resize(inside);
    }
    const QRect frame = window->frameGeometry();
    moveToStored(window, frame.x(), frame.y()); // where it stood, pushed onto the area
    return factor;
}

void centreOnOwner(QWidget *window)
{
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = QGuiApplication::primaryScreen();
    centreFrame(window, owner ? owner->frameGeometry() : screen ? screen->geometry() : QRect(0, 0, 1024, 768));
}
