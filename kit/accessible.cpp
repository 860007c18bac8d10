#include "kit/accessible.h"

#include <QAccessibleWidget>
#include <QAbstractButton>
#include <QLabel>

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

// Invisible to the screen reader while quiet, as Qt's own is otherwise.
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
};

QAccessibleInterface *quietFactory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    const QString name = w->objectName();
    if (name == QLatin1String("laNoPicture") || name == QLatin1String("imKartinka"))
        return new QuietWidget(w, name == QLatin1String("imKartinka") ? QAccessible::Graphic : QAccessible::StaticText);
    if (w->inherits("WrapRadioButton"))
        return new QuietWidget(w, QAccessible::RadioButton);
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
