#include "kit/placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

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

void centreOnOwner(QWidget *window)
{
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = QGuiApplication::primaryScreen();
    centreFrame(window, owner ? owner->frameGeometry() : screen ? screen->geometry() : QRect(0, 0, 1024, 768));
}
