#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

// Key preview: every key bound for the window or one of its controls passes
// first through the window's own eventFilter(), which may take it. Controls
// created later are covered too; other windows (boxes, child dialogs) are not.
class KeyPreview : public QObject {
public:
    explicit KeyPreview(QWidget *window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_window)
                return static_cast<QObject *>(m_window)->eventFilter(watched, event);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
};
