/*
 * Works out how the program looks: fonts, window scale, palettes and text colours. The colour
 * functions build on one another: luminance feeds contrast and the dark test, and these two decide
 * which way and how far a text colour is shifted to be readable. The palettes use the same dark
 * test to choose between the system's look and one made here.
 */
#include "kit/look.h"
#include "data/errors.h"
#include "data/settings.h"

#include <QGuiApplication>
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
        // Only the exact text "1" means on.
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
    // In quarter steps, the font rounded to the nearest and the screen rounded down. 16 pixels on
    // 1920 x 1080 gives round(5.8) = 6 and floor(1.61 * 4) = 6, so 1.5; 22 pixels asks for 8 but
    // still gets 6. A screen too small for scale 1 gets 1 all the same.
    const double fits = std::min(screen.width() / 807.0, screen.height() / 671.0);
    return std::max(1.0, std::min(std::round(desktopPixels * 4 / 11.0), std::floor(fits * 4)) / 4);
}

namespace {
double luminance(const QColor &c)
{
    // Undoes the sRGB curve: the weights below hold for linear light only.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double contrast(const QColor &a, const QColor &b)
{
    // The order of the two colours does not matter; the result runs from 1 (equal) to 21 (black
    // and white).
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

bool isDark(const QColor &background)
{
    // Black and white contrast equally at sqrt(1.05 * 0.05) - 0.05, about 0.179.
    return luminance(background) < 0.18; // where white reads better than black
}

QColor readableOn(const QColor &colour, const QColor &background)
{
    QColor c = colour;
    if (isDark(background)) {
        // Each step takes a sixteenth off the distance to white, or to black below: 200 darkens to
        // 187. Integer division rounds down, so the end is reached. There 4.5 is met, as the 0.18
        // limit leaves white at least 1.05 / 0.23 = 4.56 and black 0.23 / 0.05 = 4.6.
        while (contrast(c, background) < 4.5 && c != QColor(Qt::white))
            c = QColor(255 - (255 - c.red()) * 15 / 16, 255 - (255 - c.green()) * 15 / 16,
                       255 - (255 - c.blue()) * 15 / 16);
        return c;
    }
    while (contrast(c, background) < 4.5 && (c.red() || c.green() || c.blue()))
        c = QColor(c.red() * 15 / 16, c.green() * 15 / 16, c.blue() * 15 / 16);
    return c;
}

QColor readableOnWhite(const QColor &colour)
{
    return readableOn(colour, Qt::white);
}

namespace {
// One paper's colours: the ink, the paper, and the shades between them.
struct Paper {
    // Filled by position in paperPalette: a colour added or moved here shifts those after it.
    QColor ink, paper, face, light, dark, mid, alternate, grey, highlight, highlighted, link, visited;
};

QPalette paletteOf(const Paper &c)
{
    QPalette p(c.ink, c.face, c.light, c.dark, c.mid, c.ink, Qt::white, c.paper, c.paper);
    p.setColor(QPalette::ButtonText, c.ink);
    p.setColor(QPalette::AlternateBase, c.alternate);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, c.grey);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlighted);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::LinkVisited, c.visited);
    // After the calls above, since setColor without a group writes the disabled group too and
    // would put the ink back.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.grey);
    p.setColor(QPalette::Disabled, QPalette::Base, c.paper);
    p.setColor(QPalette::Disabled, QPalette::Window, c.paper);
    return p;
}
} // namespace

QPalette paperPalette(bool dark)
{
    if (!dark)
        return paletteOf({Qt::black, Qt::white, QColor(240, 240, 240), Qt::white, QColor(160, 160, 160),
                          QColor(200, 200, 200), QColor(245, 245, 245), QColor(112, 112, 112), QColor(0, 120, 215),
                          Qt::white, QColor(0, 0, 192), QColor(96, 0, 128)});
    const QPalette system = QGuiApplication::palette();
    // Both must be dark; otherwise the palette below is used whole.
    if (isDark(system.color(QPalette::Window)) && isDark(system.color(QPalette::Base)))
        return system; // a dark or high-contrast look of the system's own
    // The current cell in yellow, as high-contrast looks mark it.
    return paletteOf({Qt::white, Qt::black, QColor(48, 48, 48), QColor(96, 96, 96), QColor(24, 24, 24),
                      QColor(64, 64, 64), QColor(24, 24, 24), QColor(160, 160, 160), QColor(255, 255, 0), Qt::black,
                      QColor(128, 192, 255), QColor(216, 160, 255)});
}

void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette p = widget->palette();
    // Disabled is left alone, so a disabled widget keeps its grey.
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(p);
}

QString plainHint(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Text such as "<b>5</b>" is escaped to show its tags literally; pre-wrap keeps the line
    // breaks and spaces that HTML would fold.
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
    // Copied from the window as it is now: put the field in its window first, and call again if
    // the window's palette changes.
    p.setColor(QPalette::Base, field->window()->palette().color(QPalette::Window));
    field->setPalette(p);
}
