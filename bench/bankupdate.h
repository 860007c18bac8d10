#pragma once

// `ruvex-bank update` from an older release to the newest data set, on a
// bank with no learners and on one with 1,000 (800,000 verdicts, 1.2 million
// log rows); the dry run too.

#include <QString>

struct BenchContext;

namespace bankupdate {

inline constexpr int learnerCounts[] = {0, 1000};
inline constexpr int reworded = 40;

void setUp(BenchContext &ctx);
void registerCases(BenchContext &ctx);
QString name(bool dryRun, int learners);

} // namespace bankupdate
