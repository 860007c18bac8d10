#pragma once

// The LED pictures of the position strip: 32 × 16, two 16 × 16 frames side
// by side, the lit LED on the left and the same LED unlit (grey) on the
// right, on a magenta (255, 0, 255) background that counts as transparent.

#include <QIcon>
#include <QPixmap>

// Blue: answered during an exam, where right and wrong are not shown.
enum class Led { Green, Red, Yellow, Blue };

// frame: the side of a frame, 16 as designed; larger for a zoomed window.
QPixmap ledPicture(Led colour, int frame = 16);

// A button icon from a two-frame picture: the left frame while the button is
// enabled, the right one while it is disabled. Magenta becomes transparent.
QIcon ledIcon(const QPixmap &picture);
