#include "kit/look.h"

#include <QLineEdit>
#include <QTextDocument>
#include <QWidget>

void setPixelFont(QWidget *widget, int pixels)
{
    QFont f = widget->font();
    f.setPixelSize(pixels);
    widget->setFont(f);
}

void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(p);
}

QString plainHint(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void styleUserField(QLineEdit *field)
{
    field->setAccessibleName(QStringLiteral("Пользователь"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setBold(true);
    field->setFont(f);
    QPalette p = field->palette();
    p.setColor(QPalette::Base, field->window()->palette().color(QPalette::Window));
    field->setPalette(p);
}
