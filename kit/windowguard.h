#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Hides a window while a child runs, and shows it again on every path out.
class HideWhileOpen {
public:
    explicit HideWhileOpen(QWidget *window) : m_window(window)
    {
        // Not hide(): QDialog::hide() ends the window's running exec(), and the
        // window must still be open when the child has closed.
        window->QWidget::setVisible(false);
    }
    ~HideWhileOpen()
    {
        if (m_window)
            m_window->show();
    }
    HideWhileOpen(const HideWhileOpen &) = delete;
    HideWhileOpen &operator=(const HideWhileOpen &) = delete;

private:
    QPointer<QWidget> m_window;
};

// The hourglass while a slow step runs; the default cursor comes back on every path.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
