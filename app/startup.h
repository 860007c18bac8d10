#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <exception>

class QObject;
class TApplication;
class TdmMain;

// The running program's data module, while its windows are open: set here
// alone; every window gets it through its constructor.
extern TdmMain *dmMain;

// Set when connecting to the database or opening a start-up dataset failed.
extern bool DatabaseFailed;
// What the first such failure said.
extern QString StartupFailure;

// The server in place of the file: "--server CONNINFO" (or --server=CONNINFO)
// on the command line, else the one line of "ruvex.server" in the current
// folder, else in the settings folder (~/.config/ruvex); empty for the file,
// as always. Throws Error for an unreadable or empty "ruvex.server".
QString ChooseServer(const QStringList &arguments);
// The command line's --server CONNINFO.
class QCommandLineOption;
QCommandLineOption serverOption();
// The program's whole command line, its usage in Russian: --help, --version,
// --server, and at most one user file.
class QCommandLineParser;
void describeCommandLine(QCommandLineParser &parser);
// The user file the command line names, made absolute against folder; empty when none.
QString fileToLoad(const QStringList &arguments, const QString &folder);
// Qt's own texts (dialog buttons, file dialogs, the usage) in the program's language.
class QCoreApplication;
void installQtTexts(QCoreApplication &app);

// Before the application object: when the view asks for it, the windows are
// made at the scale of the desktop's font (every window, picture and box
// alike, as the layouts are in pixels), which a short-lived application
// object of its own looks at. A scale the environment sets is left as it is.
// Returns the scale.
double scaleForDesktopFont(int argc, char **argv);
// After it: the boxes and dialogs of no layout of ours keep the desktop's
// font as high as on the desktop, not as much higher again.
void keepDesktopFontSize(double scale);

// The start-up exception handler: it only notes the failure.
class EF {
public:
    static void HandleStartupException(QObject *sender, const std::exception &error);
};

// The text of the one box shown when the database cannot be read.
inline constexpr const char *startupFailureText = "Работа невозможна, т.к. не удаётся прочитать файл RUVEX.MDB!";
inline constexpr const char *startupFailureCaption = "Kestrov: Ruvex";

// Where the installed program keeps its banks and the learner's copies; the
// defaults are this program's, tests give their own.
struct Installation {
    QString shareDir;   // one folder per category (A_B, C_D) holding its ruvex.mdb, read-only
    QString perUserDir; // where each category gets its own folder and copy
    // Where ruvex.ini remembers the category (~/.config/ruvex); the one in
    // perUserDir, its old place, is read while this one has none.
    QString settingsDir;
    // The category for the first start when several are installed; nullopt
    // for Cancel, which ends the program.
    std::function<std::optional<QString>(const QStringList &categories, const QString &current)> askCategory;
    // Whether a newer installed bank that resets the answers of this many
    // questions (more than a quarter) may reach the learner's copy.
    std::function<bool(int questions, const QString &release)> allowReset;
    static Installation ofThisProgram();

    // The installed categories, A_B first, C_D next, the rest by name.
    QStringList categories() const;
    // The category chosen before; empty when none was.
    QString chosenCategory() const;
    void setChosenCategory(const QString &category) const;
};

struct WorkingFolder {
    QString dir;              // made current; empty when the current folder stays
    QString category;         // the category whose bank it holds (per-user folder only)
    QStringList categories;   // the installed ones
    QString updated;          // what the update of the copy to a newer installed bank changed, said once
    QString updateFailure;    // why the copy could not be brought up to the installed bank
    QString installedRelease; // the installed bank's, when the copy stays at another
};

// Where the program works. The current folder when it holds "ruvex.mdb" (as
// always); otherwise, when banks are installed, the per-user folder of the
// chosen category (asked once when several are installed), made on its first
// start with a copy of the installed bank, all or nothing: a failed copy
// leaves no file and no new folder. Throws Error (Russian, the path named)
// when the folder cannot be made or filled or the installed bank is missing,
// Abort when the learner cancels the choice.
WorkingFolder ChooseWorkingFolder(const Installation &where = Installation::ofThisProgram());

// Splash, data module, then either the one error box or the user list
// window and its event loop. Returns the exit code, 0 in both outcomes.
int RunProgram(TApplication &app);
