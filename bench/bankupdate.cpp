/*
 * Times bank::updateBank on banks of an older release, as dry runs and as real updates, for
 * several numbers of learners. setUp generates one older bank per number, and bmUpdate works on a
 * fresh copy of it in each iteration, so setUp has to come before the cases run. Both setUp and
 * registerCases do nothing without a bank.
 */
#include "bankupdate.h"

#include "cases.h"
#include "generate.h"

#include "data/errors.h"
#include "tools/bank.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <chrono>

namespace bankupdate {

namespace {

using Clock = std::chrono::steady_clock;

QString olderBank(const BenchContext &ctx, int learners)
{
    return QDir(ctx.settings.work).filePath(QStringLiteral("update-%1/older.mdb").arg(learners));
}

// The data set, as the tool is given it; without one, the bank built from it.
QString sourceOf(const BenchContext &ctx)
{
    return ctx.settings.datasetDir.isEmpty() ? ctx.settings.bankFile : ctx.settings.datasetDir;
}

void bmUpdate(benchmark::State &state, BenchContext *ctx, bool dryRun, int learners)
{
    const QString older = olderBank(*ctx, learners);
    const QString bank = QFileInfo(older).dir().filePath(QStringLiteral("ruvex.mdb"));
    for (auto _ : state) {
        // Each update starts from the older release; the copy is not timed.
        QFile::remove(bank);
        // QFile::copy does not overwrite, so the last iteration's copy has to be gone first.
        if (!QFile::copy(older, bank)) {
            state.SkipWithError("cannot copy the older bank");
            break;
        }
        bank::UpdateResult result;
        const auto start = Clock::now();
        try {
            result = bank::updateBank(sourceOf(*ctx), bank, QString(), dryRun, false);
        } catch (const Error &e) {
            state.SkipWithError(e.message().toStdString().c_str());
            break;
        }
        // Taken before the result is checked, so the check is not timed.
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Every learner must lose one answer per reworded question: 10 questions and 50 learners
        // would make 500, no learners 0. A dry run must report nothing written, a real one must.
        if (result.questions != reworded || result.answersRemoved != reworded * learners || result.written == dryRun) {
            state.SkipWithError("the update did not change what the older release has otherwise");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

} // namespace

QString name(bool dryRun, int learners)
{
    // For 50 learners this gives "update/50", or "update/dry-50" for a dry run.
    return QStringLiteral("update/%1%2").arg(dryRun ? QStringLiteral("dry-") : QString()).arg(learners);
}

void setUp(BenchContext &ctx)
{
    if (!ctx.hasBank())
        return;
    for (int learners : learnerCounts) {
        const QString file = olderBank(ctx, learners);
        QDir().mkpath(QFileInfo(file).path());
        fprintf(stderr, "generating an older bank with %d learners...\n", learners);
        benchdb::buildDatabase(file, ctx.settings.bankFile, learners);
        if (learners > 0)
            benchdb::addGroupLog(file, 1200 * learners, 5);
        // The same count bmUpdate expects back from the update; the two must agree.
        benchdb::makeOlderRelease(file, reworded);
    }
}

void registerCases(BenchContext &ctx)
{
    if (!ctx.hasBank())
        return;
    // At most five repetitions: a setting of 20 gives 5, a setting of 3 stays 3.
    const int r = std::min(ctx.settings.repetitions, 5);
    // The cases keep a pointer to ctx, which must outlive their run.
    for (bool dryRun : {false, true})
        for (int learners : learnerCounts)
            timed(benchmark::RegisterBenchmark(name(dryRun, learners).toStdString().c_str(), bmUpdate, &ctx, dryRun,
                                               learners),
                  1, r);
}

} // namespace bankupdate
