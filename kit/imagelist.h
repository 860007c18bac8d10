#pragma once

#include <QIcon>
#include <QPixmap>
#include <QVector>

// A list of same-sized pictures, picked by index.
class ImageList {
public:
    void add(const QPixmap &pixmap) { m_images.append(pixmap); }
    int count() const { return int(m_images.size()); }
    QPixmap pixmap(int index) const { return m_images.value(index); }

private:
    QVector<QPixmap> m_images;
};

// An icon that shows the hot picture while the mouse is over its button.
QIcon toolIcon(const ImageList &normal, const ImageList &hot, int index);

// The three 16 x 16 tool glyphs: tick box, clear (cross), start (triangle),
// drawn once, as the program's shared picture lists.
void drawToolGlyphs(ImageList &normal, ImageList &hot);
const ImageList &toolGlyphs();
const ImageList &toolGlyphsHot();
