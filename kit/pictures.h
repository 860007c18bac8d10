#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures are SVG files in its resources (":/pictures/NAME.svg"),
// so an artist can change them; each is drawn at the size asked for and at
// the screen's pixel ratio, so it stays sharp when scaled.
QPixmap svgPicture(const QString &name, QSize size);
