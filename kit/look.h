#pragma once

#include <QColor>
#include <QPalette>
#include <QSize>

class QLineEdit;
class QWidget;

// The layouts give font sizes in pixels, which .ui files cannot hold.
void setPixelFont(QWidget *widget, int pixels);
// The view setting that has the windows follow the desktop's font size
// (ruvex.ini): off, the layouts keep their pixel fonts whatever the desktop's.
bool followsDesktopFont();
void setFollowsDesktopFont(bool on); // throws Error (in Russian)
// How much higher than the layouts' 11 pixels the desktop's text stands, to a
// quarter, from 1 (never smaller than the layouts) to as large as the largest
// layout (807 wide, 631 high and its frame) fits the screen's free area.
double desktopFontScale(int desktopPixels, const QSize &screen);
// The colours of what is drawn as paper (the question window, the ticket
// grid, the charts): black on white, set whole, so that a dark system look
// cannot leave a light text on it; a disabled text stays readable (4.5 : 1).
// Dark paper, when the learner asks for it: the system's look where it is
// dark (a dark or high-contrast theme), else white on black.
QPalette paperPalette(bool dark = false);
// A colour of the base's own, shaded only as far as 4.5 : 1 on the
// background needs: darker on a light one, lighter on a dark one.
QColor readableOn(const QColor &colour, const QColor &background);
QColor readableOnWhite(const QColor &colour);
// Whether a background counts as dark (text on it is light).
bool isDark(const QColor &background);
// The contrast of two colours by their relative luminance, 1 to 21.
double contrast(const QColor &a, const QColor &b);
// A colour of the widget's palette, whether its window is active or not.
void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour);
// A hint that shows its text as it stands, even when it looks like markup.
QString plainHint(const QString &text);
// The read-only field with the current user's name: bold Arial, 11 pixels,
// on the background of its window.
void styleUserField(QLineEdit *field);
