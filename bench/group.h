#pragma once

// A driving school's group: the group window and the group report for 1,000
// learners (1.2 million log rows), each beside a plain read of the rows it
// shows; and the learner's PDF with 10 and with 2,000 exams.

struct BenchContext;

namespace group {

// --group-learners N sets both: 1,200 log rows a learner.
inline int learners = 1000;
inline int logRows = 1200 * learners;
inline constexpr int examCounts[] = {10, 2000};

void setUp(BenchContext &ctx);
void registerCases(BenchContext &ctx);

} // namespace group
