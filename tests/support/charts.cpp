/*
 * Grabs the view's viewport as an image and searches a small box at each place where an axis label
 * belongs: a box with a dark pixel in it counts as a drawn label. A chart without a series gives
 * zeros, because values can't be mapped to positions without one.
 */
#include "support/charts.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QValueAxis>

LabelsDrawn labelsDrawn(QChartView *view)
{
    LabelsDrawn out;
    QChart *chart = view->chart();
    QAbstractSeries *series = chart->series().value(0);
    if (!series)
        return out;
    const QImage image = view->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Clear of the axis line and its ticks.
    const qreal gap = 8;
    auto ink = [&](const QRectF &r) {
        // The grabbed image is in device pixels, so the box is scaled up first. Clipping keeps
        // pixel() inside the image, and a box wholly outside has no ink.
        const QRect pixels = QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect() & image.rect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (qGray(image.pixel(x, y)) < 170)
                    return true;
        return false;
    };
    auto at = [&](const QPointF &value) { return view->mapFromScene(chart->mapToPosition(value, series)); };
    const QRectF plot = view->mapFromScene(chart->plotArea()).boundingRect();
    if (auto *dates = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).value(0))) {
        out.days = int(dates->count());
        for (int i = 0; i < out.days; ++i)
            out.dates += ink(QRectF(at(QPointF(i, 0)).x() - 3, plot.bottom() + gap, 6,
                                    view->viewport()->height() - plot.bottom() - gap));
    }
    if (auto *counts = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).value(0))) {
        out.ticks = counts->tickCount();
        for (int k = 0; k < out.ticks; ++k) {
            // Ticks are evenly spaced: 0 to 10 with 6 ticks gives 0, 2, 4 and so on. The max()
            // keeps a single tick from dividing by zero.
            const qreal value = counts->min() + k * (counts->max() - counts->min()) / std::max(1, out.ticks - 1);
            out.counts += ink(QRectF(0, at(QPointF(0, value)).y() - 3, plot.left() - gap, 6));
        }
    }
    return out;
}
