#pragma once

class QRect;
class QWidget;

// Moves a window so that its whole frame, title bar included, stands in the
// middle of area. Before the first showing the platform may not know the
// frame yet; the owner's frame then stands in for it.
void centreFrame(QWidget *window, const QRect &area);

// The middle of the owner's frame, or of the screen without an owner.
void centreOnOwner(QWidget *window);
