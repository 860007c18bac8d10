#pragma once

// Runs a test object as QTest::qExec does. A run in which no case ran, every
// one skipped, exits 77: ctest shows the program as skipped, not passed.

class QObject;

int runTests(QObject *test, int argc, char **argv);

// Before the application is made: the offscreen platform's screen of this
// size in place of its own 800 x 600, for the windows laid out for a larger
// one (a window larger than its screen is shrunk to fit).
void offscreenSize(int width, int height);
