#pragma once

// The windows that read a learner's history, at a short and a long answer
// log: the statistics window, and the topic window's opening, tick of a
// topic and recount after a finished exercise. The shortest log is the
// floor of the longer ones; on the file and, given one, on a server.

#include <QMap>
#include <QString>

struct BenchContext;

namespace history {

inline constexpr int logSizes[] = {2000, 200000, 1000000};
inline constexpr int serverLogSizes[] = {2000, 200000};
// The cases per log: "statistics", "topics/open", "topics/tick", "topics/recount".
extern const char *const cases[4];

// The case's benchmark name: "history/file/statistics/200000".
QString name(const QString &backend, const QString &what, int rows);

void setUp(BenchContext &ctx);
void registerCases(BenchContext &ctx);

} // namespace history
