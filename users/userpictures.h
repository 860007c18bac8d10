#pragma once

#include "kit/imagelist.h"

#include <QIcon>
#include <QPixmap>

// The user list's seven 16 x 16 tool pictures, in this order: add (red plus),
// rename (pencil), delete (red minus), save (floppy disk), load (open folder),
// statistics (bars), group (three learners);
// the hot list holds the brighter variants shown under the mouse.
enum UserPicture {
    PictureAdd = 0,
    PictureRename = 1,
    PictureDelete = 2,
    PictureSave = 3,
    PictureLoad = 4,
    PictureStatistics = 5,
    PictureGroup = 6
};
void loadUserPictures(ImageList &normal, ImageList &hot);

// The glyph of the two practice buttons: a green triangle pointing right, in
// four 16 x 16 frames side by side (up, disabled, pressed, held down).
QPixmap goButtonGlyph();
enum class GlyphFrame { Up = 0, Disabled = 1, Pressed = 2, Down = 3 };
QPixmap glyphFrame(const QPixmap &strip, GlyphFrame frame);
// The up frame as the icon's normal picture, the disabled frame as its
// disabled one, the held-down frame for the On state.
QIcon glyphIcon(const QPixmap &strip);
