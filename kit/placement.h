#pragma once

class QRect;
class QWidget;

// Moves a window so that its whole frame, title bar included, stands in the
// middle of area. Before the first showing the platform may not know the
// frame yet; the owner's frame then stands in for it.
void centreFrame(QWidget *window, const QRect &area);

// A window larger than the available area of its screen (a large scale
// factor on a small screen) is laid out smaller until its whole frame fits:
// every place and every font inside shrinks by the same factor (a window
// with a layout of its own shrinks its fonts and takes the area's size). It
// stays where it stood, pushed onto the area. Returns the factor, 1 where it
// fits.
double fitOnScreen(QWidget *window);

// The middle of the owner's frame, or of the screen without an owner.
void centreOnOwner(QWidget *window);

// Moves a window's frame to a stored place, pushed onto the available area
// of the screen when it would stand (partly) off it.
void moveToStored(QWidget *window, int left, int top);
