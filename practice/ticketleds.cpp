#include "practice/ticketleds.h"

#include <QImage>
#include <QPixmap>
#include <cmath>

QColor ticketLedColour(int index)
{
    switch (index) {
    case LedGreen:
        return QColor(0, 160, 0);
    case LedYellow:
        return QColor(160, 160, 0);
    case LedRed:
        return QColor(192, 32, 0);
    default:
        return QColor(128, 128, 128);
    }
}

namespace {

QColor mix(const QColor &a, const QColor &b, double w)
{
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * w)),
                  int(std::lround(a.green() + (b.green() - a.green()) * w)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * w)));
}

// Drawn pixel by pixel, so that the mask is hard-edged as in a masked image
// list: every pixel is either the lamp or fully transparent.
QPixmap led(const QColor &lamp)
{
    const QColor shadow(128, 128, 128), cream(255, 251, 240), rim(0, 0, 0), gloss(255, 255, 255);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const double c = 7.5; // the lamp is 15 pixels across: columns and rows 0..14
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double d = std::hypot(dx, dy);
            QColor colour;
            if (d > 7.6)
                continue;
            if (d > 6.5)
                colour = dx + dy < 0 ? shadow : cream; // sunk into the face: shade upper left
            else if (d > 5.4)
                colour = rim;
            else {
                const double g = std::hypot(x + 0.5 - 5.2, y + 0.5 - 5.2);
                colour = g < 2.6 ? mix(lamp, gloss, 0.85 * (1.0 - g / 2.6) + 0.15) : lamp;
            }
            image.setPixelColor(x, y, colour);
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace

void drawTicketLeds(ImageList &leds)
{
    for (int i = LedGreen; i <= LedGrey; ++i)
        leds.add(led(ticketLedColour(i)));
}
