#pragma once

// Peak resident memory (VmHWM), each case in a child process of its own.

#include <QString>
#include <optional>

inline constexpr char memoryChildOption[] = "--memory-child";

// Child side: "bare" shows an empty Qt Widgets window; "program" opens the
// data module in folder, shows the user list and a question over it. Prints
// "VmHWM <kB>" and returns the exit code.
int runMemoryChild(int argc, char **argv);

// Parent side: the median over `runs` children, in kB.
std::optional<double> peakMemory(const QString &mode, const QString &folder, int runs, QString *error);
