/*
 * Moves the keyboard focus from a search field to its list through an event filter, which swallows
 * the keys that cause the move.
 */
#include "kit/searchfield.h"
#include "kit/guard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
class GoOn : public QObject {
public:
    // The field owns the filter and deletes it; the list is only pointed to, so it must live as
    // long as keys can reach the field.
    GoOn(QLineEdit *field, QWidget *list) : QObject(field), m_list(list) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    try {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_list->setFocus();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    } catch (...) {
        // No exception may pass through Qt's event delivery, so it is reported here.
        handleCurrentException(m_list);
        return true; // taken: the event goes no further
    }

private:
    QWidget *m_list;
};
} // namespace

void goOnToList(QLineEdit *field, QWidget *list)
{
    field->installEventFilter(new GoOn(field, list));
}
