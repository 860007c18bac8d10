#include "kit/imagelist.h"

#include <QPainter>
#include <QPainterPath>

QIcon toolIcon(const ImageList &normal, const ImageList &hot, int index)
{
    QIcon icon;
    icon.addPixmap(normal.pixmap(index), QIcon::Normal);
    icon.addPixmap(hot.pixmap(index), QIcon::Active);
    return icon;
}

namespace {

QPixmap blank()
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    return p;
}

QPixmap tickBox(const QColor &frame, const QColor &tick)
{
    QPixmap p = blank();
    QPainter g(&p);
    g.setPen(QPen(frame, 1));
    g.setBrush(Qt::white);
    g.drawRect(1, 1, 13, 13);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(tick, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(7, 11), QPointF(12, 4)}));
    return p;
}

QPixmap cross(const QColor &shade, const QColor &ink)
{
    QPixmap p = blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(shade, 3, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(4, 4), QPointF(13, 13));
    g.drawLine(QPointF(13, 4), QPointF(4, 13));
    g.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(3, 3), QPointF(12, 12));
    g.drawLine(QPointF(12, 3), QPointF(3, 12));
    return p;
}

QPixmap triangle(bool chequer)
{
    QPixmap p = blank();
    QPainter g(&p);
    QPainterPath path;
    path.moveTo(4, 2);
    path.lineTo(13, 8);
    path.lineTo(4, 14);
    path.closeSubpath();
    if (chequer) {
        QPixmap tile(2, 2);
        tile.fill(QColor(0, 255, 255));
        QPainter t(&tile);
        t.fillRect(0, 0, 1, 1, QColor(255, 255, 0));
        t.fillRect(1, 1, 1, 1, QColor(255, 255, 0));
        t.end();
        g.fillPath(path, QBrush(tile));
    } else {
        g.fillPath(path, QColor(0, 255, 0));
    }
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0, 100, 0), 1));
    g.drawPath(path);
    return p;
}

} // namespace

void drawToolGlyphs(ImageList &normal, ImageList &hot)
{
    normal.add(tickBox(QColor(0, 128, 128), QColor(0, 128, 0)));
    normal.add(cross(QColor(128, 128, 128), QColor(128, 0, 0)));
    normal.add(triangle(false));
    hot.add(tickBox(QColor(0, 255, 0), QColor(0, 255, 0)));
    hot.add(cross(QColor(255, 255, 0), QColor(255, 0, 0)));
    hot.add(triangle(true));
}

namespace {
const std::pair<ImageList, ImageList> &glyphs()
{
    static const std::pair<ImageList, ImageList> lists = [] {
        std::pair<ImageList, ImageList> l;
        drawToolGlyphs(l.first, l.second);
        return l;
    }();
    return lists;
}
} // namespace

const ImageList &toolGlyphs()
{
    return glyphs().first;
}

const ImageList &toolGlyphsHot()
{
    return glyphs().second;
}
