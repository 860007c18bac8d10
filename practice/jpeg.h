#pragma once

#include <QByteArray>
#include <QImage>

// Decodes JPEG bytes. Anything that is not a whole JPEG picture (empty,
// truncated, another format, random bytes) gives a null image, silently.
QImage decodeJpeg(const QByteArray &bytes);
