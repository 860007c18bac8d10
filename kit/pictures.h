#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures are SVG files in its resources (":/pictures/NAME.svg"),
// so an artist can change them; each is drawn at the size asked for and at
// the screen's pixel ratio, so it stays sharp when scaled.
QPixmap svgPicture(const QString &name, QSize size);

// Any SVG bytes (a sign's picture) the same way, fitted into size with their
// proportions kept, centred; a null pixmap for bytes that do not render.
QPixmap svgPixmap(const QByteArray &svg, QSize size);
