#include "kit/accessible.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <QtGlobal>

namespace {

// By the question window's names: the kit knows no window.
bool isQuietForScreenReaders(const QWidget *w)
{
    if (w->objectName() == QLatin1String("laNoPicture"))
        return true;
    if (auto *picture = qobject_cast<const QLabel *>(w); picture && w->objectName() == QLatin1String("imKartinka"))
        return picture->pixmap().isNull();
    if (w->inherits("WrapRadioButton")) // the question window's answers
        return static_cast<const QAbstractButton *>(w)->text().trimmed().isEmpty();
    return false;
}

// The question window's answers sit among its other controls (its layout
// places each by hand); a screen reader hears them as one group, named by
// the question, through an object of the window named "gbOtvety" that
// holds the group's name.
const char groupName[] = "gbOtvety";

QObject *answerGroupOf(const QWidget *window)
{
    return window ? window->findChild<QObject *>(QLatin1String(groupName), Qt::FindDirectChildrenOnly) : nullptr;
}

QList<QWidget *> answersOf(const QWidget *window)
{
    QList<QWidget *> answers;
    for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->inherits("WrapRadioButton"))
            answers << w;
    return answers;
}

// Invisible to the screen reader while quiet, as Qt's own is otherwise; an
// answer's parent is its group.
class QuietWidget : public QAccessibleWidget {
public:
    QuietWidget(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (isQuietForScreenReaders(widget()))
            s.invisible = true;
        if (auto *b = qobject_cast<QAbstractButton *>(widget())) {
            s.checkable = true;
            s.checked = b->isChecked();
        }
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return isQuietForScreenReaders(widget()) ? QString() : QAccessibleWidget::text(t);
    }
    QAccessibleInterface *parent() const override
    {
        if (QObject *group = widget()->inherits("WrapRadioButton") ? answerGroupOf(widget()->parentWidget()) : nullptr)
            return QAccessible::queryAccessibleInterface(group);
        return QAccessibleWidget::parent();
    }
};

class AnswerGroup : public QAccessibleObject {
public:
    explicit AnswerGroup(QObject *group) : QAccessibleObject(group) {}
    QWidget *owner() const { return qobject_cast<QWidget *>(object()->parent()); }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !owner() || !owner()->isVisible();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? object()->property("accessibleName").toString() : QString();
    }
    QRect rect() const override
    {
        QRect r;
        for (QWidget *w : answersOf(owner()))
            r |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        return r;
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
    int childCount() const override { return int(answersOf(owner()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> answers = answersOf(owner());
        return index >= 0 && index < answers.size() ? QAccessible::queryAccessibleInterface(answers[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(answersOf(owner()).indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (QWidget *w : answersOf(owner()))
            if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(w);
        return nullptr;
    }
};

// The window that holds the group: its answers' place among its children
// is taken by the group, where the first of them stands.
class GroupingWindow : public QAccessibleWidget {
public:
    explicit GroupingWindow(QWidget *w) : QAccessibleWidget(w, QAccessible::Dialog) {}
    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> list;
        bool grouped = false;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            if (c && c->object() && c->object()->inherits("WrapRadioButton")) {
                if (!grouped)
                    list << QAccessible::queryAccessibleInterface(answerGroupOf(widget()));
                grouped = true;
            } else {
                list << c;
            }
        }
        return list;
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> list = children();
        return index >= 0 && index < list.size() ? list[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override { return int(children().indexOf(child)); }
};

QAccessibleInterface *quietFactory(const QString &, QObject *object)
{
    if (object->objectName() == QLatin1String(groupName) && !object->isWidgetType())
        return new AnswerGroup(object);
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    const QString name = w->objectName();
    if (name == QLatin1String("laNoPicture") || name == QLatin1String("imKartinka"))
        return new QuietWidget(w, name == QLatin1String("imKartinka") ? QAccessible::Graphic : QAccessible::StaticText);
    if (w->inherits("WrapRadioButton"))
        return new QuietWidget(w, QAccessible::RadioButton);
    if (w->isWindow() && answerGroupOf(w))
        return new GroupingWindow(w);
    return nullptr;
}

} // namespace

void installQuietAccessibility()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(quietFactory);
    installed = true;
}

void announce(QWidget *window, const QString &text)
{
    QWidget *at = window ? window->focusWidget() : nullptr;
    if (!at)
        at = window;
    if (!at || text.isEmpty())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent said(at, text);
    QAccessible::updateAccessibility(&said);
#else
    // Back to its own at once: the screen reader took the words with the
    // event, and an empty description it says nothing of, so the same words
    // are said again next time. The tool tip would stand in for an empty
    // description meanwhile.
    const QString own = at->accessibleDescription();
    const QString tip = at->toolTip();
    at->setToolTip(QString());
    at->setAccessibleDescription(text);
    at->setAccessibleDescription(own);
    at->setToolTip(tip);
#endif
}
