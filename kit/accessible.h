#pragma once

// What a screen reader is not to stop at: the faint mark behind a question
// without a picture, the picture's place while it holds none, and an answer's
// place that holds no answer (which keeps its place on screen and its key);
// and the question window's answers heard as one group, named by the question.

class QObject;

// Installed once, by the application object, before the first window.
void installQuietAccessibility();

class QWidget;
class QString;

// Says text through the screen reader at once, beside what has the focus in
// window, without moving the focus: an announcement where the toolkit has
// one, else a passing change of the focused control's description, which a
// screen reader says of the control it is at (then its own description, if
// it has one).
void announce(QWidget *window, const QString &text);
