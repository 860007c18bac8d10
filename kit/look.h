#pragma once

#include <QColor>
#include <QPalette>

class QLineEdit;
class QWidget;

// The layouts give font sizes in pixels, which .ui files cannot hold.
void setPixelFont(QWidget *widget, int pixels);
// A colour of the widget's palette, whether its window is active or not.
void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour);
// A hint that shows its text as it stands, even when it looks like markup.
QString plainHint(const QString &text);
// The read-only field with the current user's name: bold Arial, 11 pixels,
// on the background of its window.
void styleUserField(QLineEdit *field);
