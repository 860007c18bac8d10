#include "kit/pictures.h"

#include "data/picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {
// A resource picture fills the size it is drawn for; a sign keeps its proportions.
QPixmap render(QSvgRenderer &renderer, QSize size, Qt::AspectRatioMode mode)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(image.size()), mode);
    QPainter painter(&image);
    renderer.render(
        &painter,
        QRectF(QPointF((image.width() - fitted.width()) / 2, (image.height() - fitted.height()) / 2), fitted));
    painter.end();
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}
} // namespace

QPixmap svgPicture(const QString &name, QSize size)
{
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    if (!renderer.isValid()) {
        qWarning("ruvex: picture %s is missing", qPrintable(name));
        QPixmap blank(size);
        blank.fill(Qt::transparent);
        return blank;
    }
    return render(renderer, size, Qt::IgnoreAspectRatio);
}

QPixmap svgPixmap(const QByteArray &svg, QSize size)
{
    // The bank's one picture rule: what import and check refuse is not drawn.
    if (!picture::svgProblem(svg).isEmpty())
        return QPixmap();
    QSvgRenderer renderer(svg);
    return render(renderer, size, Qt::KeepAspectRatio);
}
