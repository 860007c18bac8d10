/*
 * Measures the group window, the group report and the learner's PDF on generated databases, with a
 * plain read of the group's rows as the floor to compare with. setUp has to run first: it builds
 * the databases and leaves a module open on each in the BenchContext, where the cases look for
 * them. registerCases then registers the cases, the server ones when setUp has made a server
 * group. Window, report and PDF cases point the shared benchModule at their module before the
 * loop.
 */
#include "group.h"

#include "cases.h"
#include "generate.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "tools/bank.h"
#include "tools/bankdb.h"
#include "users/gruppa.h"
#include "users/progress.h"
#include "users/report.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace group {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ctx keeps ownership. The server module is null when no server was given; registerCases then
// leaves out the cases that pass server as true.
TdmMain *moduleOf(BenchContext *ctx, bool server)
{
    return server ? ctx->groupServerModule.get() : ctx->groupModule.get();
}

void bmWindow(benchmark::State &state, BenchContext *ctx, bool server)
{
    benchModule = moduleOf(ctx, server);
    for (auto _ : state) {
        const auto start = Clock::now();
        TdlgGruppa window(benchModule, nullptr);
        // Taken before the row count is checked and before the window is destroyed at the end of
        // the pass, so only the construction is measured.
        const double elapsed = secondsSince(start);
        if (window.gridUcheniki->model()->rowCount() != learners) {
            state.SkipWithError("not every learner shown");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

void bmReport(benchmark::State &state, BenchContext *ctx, bool server)
{
    benchModule = moduleOf(ctx, server);
    const QString path = QDir(ctx->settings.work).filePath(QStringLiteral("group.pdf"));
    for (auto _ : state) {
        const auto start = Clock::now();
        writeGroupReportPdf(*benchModule, path, QDate::currentDate());
        state.SetIterationTime(secondsSince(start));
    }
}

// The rows the group's figures are made of.
const char *const floorStatements[] = {
    "SELECT ID, Name, Data_ekzamena FROM Users ORDER BY ID",
    "SELECT User_ID, Vopros_ID, Stabilnost, Den, Pervyj_Verno, Otvetov, Oshibok, Slozhnost, Pervyj_Den, Oshibka "
    "FROM Pamyat",
    "SELECT User_ID, Istoriya_ID, Masshtab, Stepen, Model FROM Pamyat_Uchet",
    "SELECT +o.User_ID, count(*), sum(1 - o.Error) FROM Otvety o JOIN AB q ON q.ID = o.Vopros_ID GROUP BY +o.User_ID",
    "SELECT User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina FROM Ekzameny ORDER BY User_ID, ID",
};

// The floor: those rows read with the SQLite C API.
void bmFloor(benchmark::State &state, BenchContext *ctx)
{
    // The handle belongs to the module's own connection, so nothing here closes it, and the floor
    // reads through the same SQLite page cache as group/window.
    sqlite3 *db = benchdb::handleOf(ctx->groupModule->dbMain->connectionName());
    for (auto _ : state) {
        const auto start = Clock::now();
        long sum = 0;
        for (const char *sql : floorStatements) {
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

// On the server: the same rows read with libpq, every cell read as the
// number it is (a date as far as it goes), as the file's floor reads each.
void bmServerFloor(benchmark::State &state, BenchContext *ctx)
{
    PGconn *pg = PQconnectdb(ctx->groupServer.toUtf8().constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        long sum = 0;
        for (const char *sql : floorStatements) {
            PGresult *r = PQexec(pg, sql);
            // A cell 2030-05-01 adds its length 10 and the number 2030, since strtod stops at the
            // dash. A NULL comes as an empty string and adds 0.
            for (int row = 0; row < PQntuples(r); ++row)
                for (int c = 0; c < PQnfields(r); ++c)
                    sum += PQgetlength(r, row, c) + long(strtod(PQgetvalue(r, row, c), nullptr));
            PQclear(r);
        }
        const double elapsed = secondsSince(start);
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(elapsed);
    }
    PQfinish(pg);
}

// The group of the file in a database of its own on the server, made by a
// few statements there.
QString makeServerGroup(const QString &server)
{
    // Statements as text: a database is neither dropped nor made by a prepared one.
    const auto run = [](const QString &connection, const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(connection, false));
        if (!q.exec(sql))
            throw databaseError(q.lastError());
    };
    // A database of this name on the server is dropped and made again at each run with a server.
    const QString name = QStringLiteral("ruvex_group");
    {
        // DROP and CREATE DATABASE go out as two statements, since PostgreSQL refuses them inside
        // a transaction block.
        const auto admin = bank::connectTo(server);
        run(admin->connectionName(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        run(admin->connectionName(), QStringLiteral("CREATE DATABASE %1").arg(name));
    }
    QString conninfo = server;
    // host=h dbname=bank user=u becomes host=h dbname=ruvex_group user=u: the pattern takes the
    // name up to the next space.
    conninfo.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=") + name);
    bank::createDemoBank(conninfo, true);
    const auto c = bank::connectTo(conninfo);
    // In the log statement below, a modulo needs the space after its %: arg would take %9 for a
    // place marker. With 1,000 learners the rows of one lie 1,000 apart, which alone would give
    // him only 4 different questions; 7 * (g / 1000) makes the step 207 (questions 1, 208, 415),
    // and he gets round to all 800.
    const QString db = c->connectionName();
    // Emptied first so that the table ends with exactly `learners` rows, the number bmWindow
    // checks for.
    run(db, QStringLiteral("DELETE FROM Users"));
    run(db, QStringLiteral(
                "INSERT INTO Users (Name, Bilet, Tema) SELECT 'Ученик ' || g, 1, 1 FROM generate_series(1, %1) g")
                .arg(learners));
    run(db,
        QStringLiteral("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) SELECT u.ID, t.ID, 1 FROM Users u, TEMY_NAMES t"));
    run(db, QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) SELECT u.ID, b, (u.ID + b) % 3 FROM Users u, "
                           "generate_series(1, 40) b"));
    // One row for each pair of user and question, one in 11 an error: user 5 errs on questions 6,
    // 17, 28 and so on.
    run(db, QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) SELECT u.ID, q.ID, "
                           "CASE WHEN (u.ID + q.ID) % 11 = 0 THEN 1 ELSE 0 END FROM Users u, AB q"));
    // As the file's: learners taking turns over the last 60 days, oldest first.
    run(db, QStringLiteral(
                "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                "SELECT u.ID, (g + 7 * (g / 1000)) % 800 + 1, CASE WHEN g % 9 = 0 THEN 1 ELSE 0 END, "
                "to_char(localtimestamp - (%1 - g) * interval '5184000 seconds' / %1, "
                "'YYYY-MM-DD\"T\"HH24:MI:SS'), 'tema' FROM generate_series(0, %1 - 1) g "
                "JOIN (SELECT ID, row_number() OVER (ORDER BY ID) - 1 AS k FROM Users) u ON u.k = g % %2 ORDER BY g")
                .arg(logRows)
                .arg(learners));
    // The exams lie 1, 4, 7, 10 and 13 days back with 0, 1, 2, 3 and 0 mistakes; only the one with
    // 3 has Sdan 0. Five each, as addGroupLog is asked for in setUp.
    run(db, QStringLiteral("INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                           "SELECT u.ID, to_char(localtimestamp - (n * 3 + 1) * interval '1 day', "
                           "'YYYY-MM-DD\"T\"HH24:MI:SS'), 20, n % 4, 900, CASE WHEN n % 4 < 3 THEN 1 ELSE 0 END, '' "
                           "FROM Users u, generate_series(0, 4) n"));
    // Gives the planner statistics on the freshly filled tables; without them its plans, and so
    // the timings, could change when autovacuum came round.
    run(db, QStringLiteral("ANALYZE"));
    return conninfo;
}

void bmPdf(benchmark::State &state, BenchContext *ctx, int exams)
{
    benchModule = ctx->pdfModules.at(exams).get();
    // The figures and the picture are made once, ahead of the loop, so only the writing is timed.
    const Progress p = progressOf(*benchModule->learnerStore, benchModule->currentUser(),
                                  benchModule->qUsersName->asString(), QDate::currentDate());
    const QImage charts(560, 300, QImage::Format_RGB32);
    const QString path = QDir(ctx->settings.work).filePath(QStringLiteral("learner-%1.pdf").arg(exams));
    for (auto _ : state) {
        const auto start = Clock::now();
        writeLearnerReportPdf(*benchModule, path, p, charts);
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
    // Done here so that the first pass of group/window does not pay for it; the time is kept apart
    // in groupBuildSeconds.
    ctx.groupModule->memories->takeInNeverRead();
    ctx.groupBuildSeconds = secondsSince(start);
    if (!ctx.settings.server.isEmpty()) {
        fprintf(stderr, "generating the group on the server...\n");
        ctx.groupServer = makeServerGroup(ctx.settings.server);
        // openModule takes no server, so it is set here for this module and cleared below, before
        // the PDF modules are opened on their files.
        Connection::setServer(ctx.groupServer);
        ctx.groupServerModule = openModule(ctx, dir);
        const auto built = Clock::now();
        ctx.groupServerModule->memories->takeInNeverRead();
        ctx.groupServerBuildSeconds = secondsSince(built);
        Connection::setServer(QString());
    }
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
    // At most 5 repetitions: 20 asked for give 5, while 3 stay 3. The cases keep a pointer to ctx,
    // so it has to outlive their run.
    const int r = std::min(ctx.settings.repetitions, 5);
    timed(benchmark::RegisterBenchmark("group/window", bmWindow, c, false), 1, r);
    timed(benchmark::RegisterBenchmark("group/report", bmReport, c, false), 1, r);
    timed(benchmark::RegisterBenchmark("group/floor", bmFloor, c), 1, r);
    // Asks for what setUp left, not for the setting: called before setUp, this would leave the
    // server cases out.
    if (!ctx.groupServer.isEmpty()) {
        timed(benchmark::RegisterBenchmark("group/window-server", bmWindow, c, true), 1, r);
        timed(benchmark::RegisterBenchmark("group/report-server", bmReport, c, true), 1, r);
        timed(benchmark::RegisterBenchmark("group/floor-server", bmServerFloor, c), 1, r);
    }
    for (int exams : examCounts)
        timed(benchmark::RegisterBenchmark(QStringLiteral("pdf/%1").arg(exams).toStdString().c_str(), bmPdf, c, exams),
              3, r);
}

} // namespace group
