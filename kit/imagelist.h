#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QVector>

// A list of same-sized pictures, picked by index.
class ImageList {
public:
    // The named 16 x 16 pictures of the resources, in this order.
    static ImageList of(const QStringList &names);

    void add(const QPixmap &pixmap) { m_images.append(pixmap); }
    int count() const { return int(m_images.size()); }
    QPixmap pixmap(int index) const { return m_images.value(index); }

private:
    QVector<QPixmap> m_images;
};

// An icon that shows the hot picture while the mouse is over its button.
QIcon toolIcon(const ImageList &normal, const ImageList &hot, int index);

// The three tool glyphs: tick box, clear (cross), start (triangle), as the
// program's shared picture lists.
const ImageList &toolGlyphs();
const ImageList &toolGlyphsHot();
