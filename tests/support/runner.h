#pragma once

// Runs a test object as QTest::qExec does. A run in which no case ran, every
// one skipped, exits 77: ctest shows the program as skipped, not passed.

class QObject;

int runTests(QObject *test, int argc, char **argv);
