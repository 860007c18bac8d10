#pragma once

#include <QString>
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

// Where the program works. The current folder when it holds "ruvex.mdb" (as
// always); otherwise, when the installed bank is found next to the program
// (../share/ruvex/A_B/ruvex.mdb), the per-user data folder, made on the first
// start with a copy of that bank (all or nothing). Returns the folder made
// current, or empty when the current one stays; throws Error when the
// per-user folder cannot be made or filled.
QString ChooseWorkingFolder();

// Splash, data module, then either the one error box or the user list
// window and its event loop. Returns the exit code, 0 in both outcomes.
int RunProgram(TApplication &app);
