#include "kit/look.h"
#include "data/errors.h"
#include "data/settings.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <QTextDocument>
#include <QWidget>

void setPixelFont(QWidget *widget, int pixels)
{
    QFont f = widget->font();
    f.setPixelSize(pixels);
    widget->setFont(f);
}

namespace {
const char *const desktopFontItem = "Shrift_Stola";
} // namespace

bool followsDesktopFont()
{
    try {
        return settings::value(QString::fromLatin1(desktopFontItem)) == QLatin1String("1");
    } catch (const Error &) {
        return false; // the settings file's own fault is told where the program reads the rest
    }
}

void setFollowsDesktopFont(bool on)
{
    settings::setValue(QString::fromLatin1(desktopFontItem), on ? QStringLiteral("1") : QStringLiteral("0"));
}

double desktopFontScale(int desktopPixels, const QSize &screen)
{
    const double fits = std::min(screen.width() / 807.0, screen.height() / 671.0);
    return std::max(1.0, std::min(std::round(desktopPixels * 4 / 11.0), std::floor(fits * 4)) / 4);
}

namespace {
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor readableOnWhite(const QColor &colour)
{
    QColor c = colour;
    while (contrast(c, Qt::white) < 4.5 && (c.red() || c.green() || c.blue()))
        c = QColor(c.red() * 15 / 16, c.green() * 15 / 16, c.blue() * 15 / 16);
    return c;
}

QPalette paperPalette()
{
    const QColor face(240, 240, 240), grey(112, 112, 112);
    QPalette p(Qt::black, face, Qt::white, QColor(160, 160, 160), QColor(200, 200, 200), Qt::black, Qt::white,
               Qt::white, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, grey);
    p.setColor(QPalette::Highlight, QColor(0, 120, 215));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0, 0, 192));
    p.setColor(QPalette::LinkVisited, QColor(96, 0, 128));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    p.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Window, Qt::white);
    return p;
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
