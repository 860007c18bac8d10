#include "users/userpictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int size = 16;

QPixmap blank()
{
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    return p;
}

// A plus or a minus: the outline colour under the shape, the fill one pixel in.
QPixmap sign(bool plus, const QColor &outline, const QColor &fill)
{
    QPixmap p = blank();
    QPainter g(&p);
    g.fillRect(1, 5, 14, 6, outline);
    if (plus)
        g.fillRect(5, 1, 6, 14, outline);
    g.fillRect(2, 6, 12, 4, fill);
    if (plus)
        g.fillRect(6, 2, 4, 12, fill);
    return p;
}

QPixmap pencil(const QColor &body, const QColor &edge)
{
    QPixmap p = blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Drawn lying along the x axis, then turned so that the tip points down left.
    g.translate(8, 8);
    g.rotate(-45);
    const QColor outline(0, 0, 0);
    g.setPen(QPen(outline, 0.9));
    // wood and lead of the tip
    QPainterPath tip;
    tip.moveTo(-8, 0);
    tip.lineTo(-4, -2.5);
    tip.lineTo(-4, 2.5);
    tip.closeSubpath();
    g.setBrush(QColor(255, 224, 160));
    g.drawPath(tip);
    QPainterPath lead;
    lead.moveTo(-8, 0);
    lead.lineTo(-6.4, -1);
    lead.lineTo(-6.4, 1);
    lead.closeSubpath();
    g.fillPath(lead, outline);
    // body, with a darker edge along one side
    g.setBrush(body);
    g.drawRect(QRectF(-4, -2.5, 9, 5));
    g.setPen(Qt::NoPen);
    g.setBrush(edge);
    g.drawRect(QRectF(-3.5, 0.8, 8, 1.3));
    // eraser
    g.setPen(QPen(outline, 0.9));
    g.setBrush(QColor(255, 128, 128));
    g.drawRect(QRectF(5, -2.5, 2.5, 5));
    return p;
}

QPixmap floppy(const QColor &body)
{
    QPixmap p = blank();
    QPainter g(&p);
    const QColor outline(0, 0, 0);
    // the case, with the cut corner at the top right
    QPolygon shape({QPoint(1, 1), QPoint(13, 1), QPoint(15, 3), QPoint(15, 15), QPoint(1, 15)});
    g.setPen(outline);
    g.setBrush(body);
    g.drawPolygon(shape);
    // the metal shutter with its window
    g.fillRect(4, 1, 8, 5, QColor(192, 192, 192));
    g.setPen(outline);
    g.drawRect(4, 1, 7, 4);
    g.fillRect(8, 2, 2, 3, body.darker(150));
    // the label
    g.fillRect(3, 8, 10, 7, Qt::white);
    g.setPen(QColor(128, 128, 128));
    g.drawLine(4, 10, 11, 10);
    g.drawLine(4, 12, 11, 12);
    return p;
}

QPixmap folder(const QColor &back, const QColor &front)
{
    QPixmap p = blank();
    QPainter g(&p);
    const QColor outline(0, 0, 0);
    g.setPen(outline);
    // the back with its tab
    g.setBrush(back);
    g.drawPolygon(QPolygon({QPoint(1, 3), QPoint(5, 3), QPoint(6, 4), QPoint(12, 4), QPoint(12, 7), QPoint(4, 7),
                            QPoint(1, 13)}));
    // the front, opened towards the viewer
    g.setBrush(front);
    g.drawPolygon(QPolygon({QPoint(4, 7), QPoint(15, 7), QPoint(12, 14), QPoint(1, 14)}));
    return p;
}

// A chart of three bars on an axis.
QPixmap bars(const QColor &fill, const QColor &outline)
{
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QPen(outline, 1));
    g.drawLine(1, 14, 14, 14);
    g.drawLine(1, 1, 1, 14);
    g.setBrush(fill);
    g.drawRect(3, 8, 2, 5);
    g.drawRect(7, 4, 2, 9);
    g.drawRect(11, 6, 2, 7);
    return p;
}

void triangle(QPainter &g, int dx, int dy, const QColor &fill, const QColor &outline)
{
    QPainterPath path;
    path.moveTo(5 + dx, 2 + dy);
    path.lineTo(12 + dx, 7.5 + dy);
    path.lineTo(5 + dx, 13 + dy);
    path.closeSubpath();
    g.fillPath(path, fill);
    g.setPen(QPen(outline, 1));
    g.drawPath(path);
}

} // namespace

void drawUserPictures(ImageList &normal, ImageList &hot)
{
    normal.add(sign(true, QColor(128, 0, 0), QColor(255, 0, 0)));
    normal.add(pencil(QColor(192, 160, 0), QColor(128, 96, 0)));
    normal.add(sign(false, QColor(128, 0, 0), QColor(255, 0, 0)));
    normal.add(floppy(QColor(96, 96, 96)));
    normal.add(folder(QColor(160, 160, 64), QColor(192, 192, 96)));
    normal.add(bars(QColor(64, 96, 192), QColor(64, 64, 64)));

    hot.add(sign(true, QColor(255, 0, 0), QColor(255, 255, 0)));
    hot.add(pencil(QColor(0, 224, 0), QColor(0, 128, 0)));
    hot.add(sign(false, QColor(255, 0, 0), QColor(255, 255, 0)));
    hot.add(floppy(QColor(0, 64, 255)));
    hot.add(folder(QColor(64, 128, 255), QColor(128, 192, 255)));
    hot.add(bars(QColor(0, 160, 255), QColor(0, 64, 160)));
}

QPixmap goButtonGlyph()
{
    QPixmap strip(4 * size, size);
    strip.fill(Qt::transparent);
    QPainter g(&strip);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor green(0, 208, 0), darkGreen(0, 96, 0);
    // up
    triangle(g, 0, 0, green, darkGreen);
    // disabled: grey, engraved with a white shadow
    triangle(g, size + 1, 1, Qt::white, Qt::white);
    triangle(g, size, 0, QColor(160, 160, 160), QColor(128, 128, 128));
    // pressed and held down: moved one pixel down and to the right
    triangle(g, 2 * size + 1, 1, green, darkGreen);
    triangle(g, 3 * size + 1, 1, green.darker(115), darkGreen);
    return strip;
}

QPixmap glyphFrame(const QPixmap &strip, GlyphFrame frame)
{
    return strip.copy(int(frame) * size, 0, size, size);
}

QIcon glyphIcon(const QPixmap &strip)
{
    QIcon icon;
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Up), QIcon::Normal, QIcon::Off);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Up), QIcon::Active, QIcon::Off);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Disabled), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Down), QIcon::Normal, QIcon::On);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Down), QIcon::Active, QIcon::On);
    icon.addPixmap(glyphFrame(strip, GlyphFrame::Disabled), QIcon::Disabled, QIcon::On);
    return icon;
}
