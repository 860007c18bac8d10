#include "kit/placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

void centreFrame(QWidget *window, const QRect &area)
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
    const QSize outer = window->size().grownBy(frame);
    window->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void centreOnOwner(QWidget *window)
{
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = QGuiApplication::primaryScreen();
    centreFrame(window, owner ? owner->frameGeometry() : screen ? screen->geometry() : QRect(0, 0, 1024, 768));
}
