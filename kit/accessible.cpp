#include "kit/accessible.h"

#include <QAccessibleWidget>
#include <QAbstractButton>
#include <QLabel>

namespace {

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
        if (isQuietForScreenReaders(widget()))
            return {};
        if (t == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(t);
            if (!name.isEmpty())
                return name;
            if (auto *l = qobject_cast<QLabel *>(widget()))
                return l->text();
        }
        return QAccessibleWidget::text(t);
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

bool isQuietForScreenReaders(QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return false;
    if (w->objectName() == QLatin1String("laNoPicture"))
        return true;
    if (auto *picture = qobject_cast<QLabel *>(w); picture && w->objectName() == QLatin1String("imKartinka"))
        return picture->pixmap().isNull();
    if (w->inherits("WrapRadioButton")) // the question window's answers
        return static_cast<QAbstractButton *>(w)->text().trimmed().isEmpty();
    return false;
}
