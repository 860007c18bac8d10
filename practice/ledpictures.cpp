/*
 * Builds two-frame LED pictures and cuts them into button icons. ledPicture renders the lit and
 * unlit drawings and pastes them side by side on magenta; ledIcon splits such a sheet and turns
 * the magenta transparent. Both halves must agree on the key colour and on square frames.
 */
#include "practice/ledpictures.h"

#include "kit/pictures.h"

#include <QImage>

namespace {
constexpr QRgb magenta = 0xffff00ff;

QString nameOf(Led colour)
{
    switch (colour) {
    case Led::Green:
        return QStringLiteral("led-green");
    case Led::Red:
        return QStringLiteral("led-red");
    case Led::Yellow:
        return QStringLiteral("led-yellow");
    case Led::Blue:
        return QStringLiteral("led-blue");
    }
    return {};
}

// Puts a smooth frame onto the magenta background: each pixel is either the
// LED or the background, as in a masked bitmap.
void paste(QImage &sheet, const QImage &led, int left)
{
    for (int y = 0; y < led.height(); ++y)
        for (int x = 0; x < led.width(); ++x) {
            const QRgb c = led.pixel(x, y);
            // Alpha is cut at 128 instead of blended: an edge pixel mixed with magenta would no
            // longer equal the key colour and would stay visible as a pink fringe.
            sheet.setPixel(left + x, y, qAlpha(c) >= 128 ? qRgb(qRed(c), qGreen(c), qBlue(c)) : magenta);
        }
}

QImage frameImage(const QString &name, int frame)
{
    return svgPicture(name, QSize(frame, frame)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QPixmap frameOf(const QImage &sheet, int index)
{
    // The side of a frame is the sheet's height, so in a 32 × 16 sheet index 1 starts at x = 16.
    const int frame = sheet.height();
    QImage f = sheet.copy(index * frame, 0, frame, frame).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < frame; ++y) {
        auto *line = reinterpret_cast<QRgb *>(f.scanLine(y));
        for (int x = 0; x < frame; ++x)
            if ((line[x] | 0xff000000) == magenta)
                line[x] = 0;
    }
    f.setDevicePixelRatio(sheet.devicePixelRatio());
    return QPixmap::fromImage(f);
}
} // namespace

QPixmap ledPicture(Led colour, int frame)
{
    const QImage unlit = frameImage(QStringLiteral("led-unlit"), frame);
    const QImage lit = frameImage(nameOf(colour), frame);
    // Sized in the rendered image's own pixels, which paste counts in; the pixel ratio is set
    // after the pasting.
    QImage sheet(2 * lit.width(), lit.height(), QImage::Format_RGB32);
    sheet.fill(magenta);
    paste(sheet, lit, 0);
    paste(sheet, unlit, lit.width());
    sheet.setDevicePixelRatio(lit.devicePixelRatio());
    return QPixmap::fromImage(sheet);
}

QIcon ledIcon(const QPixmap &picture)
{
    const QImage sheet = picture.toImage();
    QIcon icon;
    icon.addPixmap(frameOf(sheet, 0), QIcon::Normal);
    icon.addPixmap(frameOf(sheet, 1), QIcon::Disabled);
    return icon;
}
