/*
 * Loads named pictures into lists and pairs a normal list with a hot one by index, so both must
 * keep the same order.
 */
#include "kit/imagelist.h"

#include "kit/pictures.h"

ImageList ImageList::of(const QStringList &names)
{
    ImageList list;
    for (const QString &name : names)
        list.add(svgPicture(name, QSize(16, 16)));
    return list;
}

QIcon toolIcon(const ImageList &normal, const ImageList &hot, int index)
{
    QIcon icon;
    icon.addPixmap(normal.pixmap(index), QIcon::Normal);
    icon.addPixmap(hot.pixmap(index), QIcon::Active);
    return icon;
}

const ImageList &toolGlyphs()
{
    // Built on the first call, not at program start, because a QPixmap needs the GUI application
    // to exist.
    static const ImageList list =
        ImageList::of({QStringLiteral("tick"), QStringLiteral("clear"), QStringLiteral("start")});
    return list;
}

const ImageList &toolGlyphsHot()
{
    static const ImageList list =
        ImageList::of({QStringLiteral("tick-hot"), QStringLiteral("clear-hot"), QStringLiteral("start-hot")});
    return list;
}
