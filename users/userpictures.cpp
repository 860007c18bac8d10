/*
 * Loads the user list's tool pictures and cuts the practice buttons' glyph into an icon. The glyph
 * travels as one strip: goButtonGlyph() draws it, glyphFrame() takes a square out of it, and
 * glyphIcon() gives those squares to the icon's modes and states.
 */
#include "users/userpictures.h"

#include "kit/pictures.h"

namespace {
constexpr int size = 16;
} // namespace

void loadUserPictures(ImageList &normal, ImageList &hot)
{
    // The order is that of UserPicture, whose values 0 to 6 are the places in both lists.
    const QStringList names = {QStringLiteral("user-add"),    QStringLiteral("user-rename"),
                               QStringLiteral("user-delete"), QStringLiteral("user-save"),
                               QStringLiteral("user-load"),   QStringLiteral("user-statistics"),
                               QStringLiteral("user-group")};
    normal = ImageList::of(names);
    QStringList hotNames;
    for (const QString &name : names)
        hotNames << name + QStringLiteral("-hot");
    hot = ImageList::of(hotNames);
}

QPixmap goButtonGlyph()
{
    return svgPicture(QStringLiteral("go"), QSize(4 * size, size));
}

QPixmap glyphFrame(const QPixmap &strip, GlyphFrame frame)
{
    // For a strip of 128 x 32 pixels at ratio 2, side is 32 and Down (3) starts at x = 96.
    const int side = strip.height(); // in device pixels
    QPixmap f = strip.copy(int(frame) * side, 0, side, side);
    f.setDevicePixelRatio(strip.devicePixelRatio());
    return f;
}

QIcon glyphIcon(const QPixmap &strip)
{
    QIcon icon;
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Up), QIcon::Normal, QIcon::Off);
    // Up again, so the picture stays the same under the mouse.
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Up), QIcon::Active, QIcon::Off);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Disabled), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Down), QIcon::Normal, QIcon::On);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Down), QIcon::Active, QIcon::On);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Disabled), QIcon::Disabled, QIcon::On);
    return icon;
}
