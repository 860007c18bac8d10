#pragma once

#include <exception>

class QObject;
class TApplication;

// Set when connecting to the database or opening a start-up dataset failed.
extern bool DatabaseFailed;

// The start-up exception handler: it only notes the failure.
class EF {
public:
    static void HandleStartupException(QObject *sender, const std::exception &error);
};

// The text of the one box shown when the database cannot be read.
inline constexpr const char *startupFailureText = "Работа невозможна, т.к. не удаётся прочитать файл RUVEX.MDB!";
inline constexpr const char *startupFailureCaption = "Kestrov: Ruvex";

// Splash, data module, then either the one error box or the user list
// window and its event loop. Returns the exit code, 0 in both outcomes.
int RunProgram(TApplication &app);
