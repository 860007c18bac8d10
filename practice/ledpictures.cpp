#include "practice/ledpictures.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

namespace {
constexpr QRgb magenta = 0xffff00ff;
constexpr int frame = 16;
constexpr int scale = 4; // drawn large and reduced, for a smooth round LED

struct Shades {
    QColor highlight, body, edge;
};

Shades shadesOf(Led colour)
{
    switch (colour) {
    case Led::Green:
        return {QColor(200, 255, 200), QColor(0, 210, 0), QColor(0, 90, 0)};
    case Led::Red:
        return {QColor(255, 210, 210), QColor(235, 20, 20), QColor(110, 0, 0)};
    case Led::Yellow:
        return {QColor(255, 250, 190), QColor(200, 185, 0), QColor(100, 95, 0)};
    case Led::Blue:
        return {QColor(210, 225, 255), QColor(30, 90, 230), QColor(0, 25, 110)};
    }
    return {};
}

// One LED frame, smooth, on a transparent background.
QImage drawFrame(const Shades &s)
{
    const int size = frame * scale;
    QImage big(size, size, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF led(1 * scale, 1 * scale, 14 * scale, 14 * scale); // about 14 pixels across
    QRadialGradient light(led.left() + led.width() * 0.35, led.top() + led.height() * 0.35, led.width() * 0.6);
    light.setColorAt(0.0, s.highlight);
    light.setColorAt(0.35, s.body);
    light.setColorAt(1.0, s.edge);
    p.setPen(QPen(Qt::black, 1.2 * scale));
    p.setBrush(light);
    p.drawEllipse(led.adjusted(0.6 * scale, 0.6 * scale, -0.6 * scale, -0.6 * scale));
    p.end();
    return big.scaled(frame, frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

// Puts a smooth frame onto the magenta background: each pixel is either the
// LED or the background, as in a masked bitmap.
void paste(QImage &sheet, const QImage &led, int left)
{
    for (int y = 0; y < frame; ++y)
        for (int x = 0; x < frame; ++x) {
            const QRgb c = led.pixel(x, y);
            sheet.setPixel(left + x, y, qAlpha(c) >= 128 ? qRgb(qRed(c), qGreen(c), qBlue(c)) : magenta);
        }
}

QPixmap frameOf(const QImage &sheet, int left)
{
    QImage f = sheet.copy(left, 0, frame, frame).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < frame; ++y) {
        auto *line = reinterpret_cast<QRgb *>(f.scanLine(y));
        for (int x = 0; x < frame; ++x)
            if ((line[x] | 0xff000000) == magenta)
                line[x] = 0;
    }
    return QPixmap::fromImage(f);
}
} // namespace

QPixmap ledPicture(Led colour)
{
    static const QImage unlit = drawFrame({QColor(235, 235, 235), QColor(175, 175, 175), QColor(105, 105, 105)});
    QImage sheet(2 * frame, frame, QImage::Format_RGB32);
    sheet.fill(magenta);
    paste(sheet, drawFrame(shadesOf(colour)), 0);
    paste(sheet, unlit, frame);
    return QPixmap::fromImage(sheet);
}

QIcon ledIcon(const QPixmap &picture)
{
    const QImage sheet = picture.toImage();
    QIcon icon;
    icon.addPixmap(frameOf(sheet, 0), QIcon::Normal);
    icon.addPixmap(frameOf(sheet, frame), QIcon::Disabled);
    return icon;
}
