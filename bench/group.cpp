#include "group.h"

#include "cases.h"
#include "generate.h"

#include "data/dmmain.h"
#include "users/gruppa.h"
#include "users/progress.h"
#include "users/report.h"

#include <QDir>
#include <QImage>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>

namespace group {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void bmWindow(benchmark::State &state, BenchContext *ctx)
{
    dmMain = ctx->groupModule.get();
    for (auto _ : state) {
        const auto start = Clock::now();
        TdlgGruppa window(nullptr);
        const double elapsed = secondsSince(start);
        if (window.gridUcheniki->model()->rowCount() != learners) {
            state.SkipWithError("not every learner shown");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

void bmReport(benchmark::State &state, BenchContext *ctx)
{
    dmMain = ctx->groupModule.get();
    const QString path = QDir(ctx->settings.work).filePath(QStringLiteral("group.pdf"));
    for (auto _ : state) {
        const auto start = Clock::now();
        writeGroupReportPdf(path, QDate::currentDate());
        state.SetIterationTime(secondsSince(start));
    }
}

// The floor: the rows the group's figures are made of, read with the SQLite C API.
void bmFloor(benchmark::State &state, BenchContext *ctx)
{
    sqlite3 *db = benchdb::handleOf(ctx->groupModule->dbMain->connectionName());
    const char *const statements[] = {
        "SELECT ID, Name, Data_ekzamena FROM Users ORDER BY ID",
        "SELECT User_ID, Vopros_ID, Stabilnost, Den, Pervyj_Den, Pervyj_Verno FROM Pamyat",
        "SELECT User_ID, Istoriya_ID, Masshtab, Stepen FROM Pamyat_Uchet",
        "SELECT o.User_ID, count(*), sum(1 - o.Error) FROM Otvety o JOIN AB q ON q.ID = o.Vopros_ID GROUP BY o.User_ID",
        "SELECT User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina FROM Ekzameny ORDER BY User_ID, ID",
    };
    for (auto _ : state) {
        const auto start = Clock::now();
        long sum = 0;
        for (const char *sql : statements) {
            sqlite3_stmt *q = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
            while (sqlite3_step(q) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(q); ++c)
                    sum += sqlite3_column_bytes(q, c) + sqlite3_column_int(q, c);
            sqlite3_finalize(q);
        }
        const double elapsed = secondsSince(start);
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(elapsed);
    }
}

void bmPdf(benchmark::State &state, BenchContext *ctx, int exams)
{
    dmMain = ctx->pdfModules.at(exams).get();
    const Progress p = progressOf(dmMain->currentUser(), dmMain->qUsersName->asString(), QDate::currentDate());
    const QImage charts(560, 300, QImage::Format_RGB32);
    const QString path = QDir(ctx->settings.work).filePath(QStringLiteral("learner-%1.pdf").arg(exams));
    for (auto _ : state) {
        const auto start = Clock::now();
        writeLearnerReportPdf(path, p, charts);
        state.SetIterationTime(secondsSince(start));
    }
}

} // namespace

void setUp(BenchContext &ctx)
{
    const QDir work(ctx.settings.work);
    const QString dir = work.filePath(QStringLiteral("group"));
    QDir().mkpath(dir);
    fprintf(stderr, "generating a group of %d learners with %d log rows...\n", learners, logRows);
    const QString file = QDir(dir).filePath(QStringLiteral("ruvex.mdb"));
    benchdb::buildDatabase(file, ctx.settings.bankFile, learners);
    benchdb::addGroupLog(file, logRows, 5);
    ctx.groupModule = openModule(ctx, dir);
    // Each learner's memory built from his log once, as the first group window would.
    const auto start = Clock::now();
    ctx.groupModule->memories->readAll();
    ctx.groupBuildSeconds = secondsSince(start);
    for (int exams : examCounts) {
        const QString pdfDir = work.filePath(QStringLiteral("pdf-%1").arg(exams));
        QDir().mkpath(pdfDir);
        const QString pdfFile = QDir(pdfDir).filePath(QStringLiteral("ruvex.mdb"));
        benchdb::buildDatabase(pdfFile, ctx.settings.bankFile, 1);
        benchdb::addExams(pdfFile, exams);
        ctx.pdfModules[exams] = openModule(ctx, pdfDir);
    }
}

void registerCases(BenchContext &ctx)
{
    BenchContext *c = &ctx;
    const int r = std::min(ctx.settings.repetitions, 5);
    timed(benchmark::RegisterBenchmark("group/window", bmWindow, c), 1, r);
    timed(benchmark::RegisterBenchmark("group/report", bmReport, c), 1, r);
    timed(benchmark::RegisterBenchmark("group/floor", bmFloor, c), 1, r);
    for (int exams : examCounts)
        timed(benchmark::RegisterBenchmark(QStringLiteral("pdf/%1").arg(exams).toStdString().c_str(), bmPdf, c, exams), 3, r);
}

} // namespace group
