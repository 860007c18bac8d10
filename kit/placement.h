#pragma once

class QRect;
class QWidget;

// Moves a window so that its whole frame, title bar included, stands in the
// middle of area. Before the first showing the platform may not know the
// frame yet; the owner's frame then stands in for it.
void centreFrame(QWidget *window, const QRect &area);

// The middle of the owner's frame, or of the screen without an owner.
void centreOnOwner(QWidget *window);

// Moves a window's frame to a stored place, pushed onto the available area
// of the screen when it would stand (partly) off it.
void moveToStored(QWidget *window, int left, int top);
