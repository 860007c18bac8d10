#pragma once

// What a screen reader is not to stop at: the faint mark behind a question
// without a picture, the picture's place while it holds none, and an answer's
// place that holds no answer (which keeps its place on screen and its key);
// and the question window's answers heard as one group, named by the question.

class QObject;

// Installed once, by the application object, before the first window.
void installQuietAccessibility();
