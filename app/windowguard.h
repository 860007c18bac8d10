#pragma once

#include <QPointer>
#include <QWidget>

// Hides a window while a child runs, and shows it again on every path out.
class HideWhileOpen {
public:
    explicit HideWhileOpen(QWidget *window) : m_window(window) { window->hide(); }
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
