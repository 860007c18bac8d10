#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The one rule for a question's picture, used by the question window, the
// bank's import and its check alike: what this decodes is what is shown.

namespace picture {
// No bank picture comes near these; a few bytes may claim gigabytes.
inline constexpr int maxSide = 16384;
inline constexpr qint64 maxPixels = 40'000'000;
// A stored picture (the real ones are tens of KB), and a source file before conversion.
inline constexpr qint64 maxStoredBytes = 2 << 20;
inline constexpr qint64 maxSourceBytes = 32 << 20;

// Why stored bytes are no picture the window shows; empty when they are one.
QString storedProblem(const QByteArray &bytes);

// The same for a sign's or marking's picture, an SVG file (gzip-compressed
// or not): why it does not render, or reaches outside itself; empty when it
// draws itself alone. Pictures it embeds inline are judged the same way.
inline constexpr qint64 maxSvgBytes = 2 << 20;
QString svgProblem(const QByteArray &bytes);

// Whether Qt reads these bytes as an SVG picture: it tells a format by the
// content, so an SVG under any name or type counts, compressed or not.
bool isSvg(const QByteArray &bytes);
} // namespace picture

// Decodes JPEG bytes. Anything that is not a whole JPEG picture (empty,
// truncated, another format, random bytes, beyond the limits above) gives a
// null image, silently.
QImage decodeJpeg(const QByteArray &bytes);
