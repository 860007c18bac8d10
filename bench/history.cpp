/*
 * Measures the statistics window and the topic window on answer logs of several lengths, from a
 * database file and, when one is given, from a server. setUp prepares one learner per log, with a
 * marathon under way and an exam day ahead, and keeps a module opened for him in historyModules
 * under a key such as file/2000. The cases find it again by backend and row count, so setUp has to
 * run before they do. Ticks and stored answers are not undone between passes.
 */
#include "history.h"

#include "cases.h"
#include "generate.h"

#include "data/dataset.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "tools/bankdb.h"
#include "practice/temy.h"
#include "users/statistika.h"

#include <QDir>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <chrono>

namespace history {

// bmTopics tells its cases apart by these texts, and one it does not know runs as topics/recount.
const char *const cases[4] = {"statistics", "topics/open", "topics/tick", "topics/recount"};

QString name(const QString &backend, const QString &what, int rows)
{
    return QStringLiteral("history/%1/%2/%3").arg(backend, what).arg(rows);
}

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The learner has an exam day ahead, so the plan is worked out too.
void setExamDay(TdmMain &dm)
{
    execSql(dm.dbMain->connectionName(), QStringLiteral("UPDATE Users SET Data_ekzamena = ? WHERE ID = ?"),
            {QDate::currentDate().addDays(40).toString(Qt::ISODate), dm.currentUser()});
}

// A pass of the marathon begun before the log's first row, its first answers the pass's:
// what the topic window counts as done lies under every other row since.
const int marathonAnswers = 400;

// A server's learner, every topic ticked, with `rows` log rows over the last 60 days, oldest
// first, made by one statement, his marathon begun at the first.
void addServerLearner(const QString &server, int rows)
{
    const auto c = bank::connectTo(server);
    const QString connection = c->connectionName();
    const QString name = QStringLiteral("Журнал %1").arg(rows);
    // The ID is looked up by name two statements on, so an older row of this name must be gone.
    execSql(connection, QStringLiteral("DELETE FROM Users WHERE Name = ?"), {name}); // of an earlier run
    execSql(connection, QStringLiteral("INSERT INTO Users (Name) VALUES (?)"), {name});
    const int user = execSql(connection, QStringLiteral("SELECT ID FROM Users WHERE Name = ?"), {name}).toInt();
    execSql(connection, QStringLiteral("INSERT INTO TEMY (USER_ID, TEMA_ID, CHECKED) SELECT ?, ID, 1 FROM TEMY_NAMES"),
            {user});
    // Question and error both go by g: question 1 comes at g = 0, 800 and 1600, wrong the first
    // time and right after that (800 % 7 = 2, 1600 % 7 = 4). With 2,000 rows the first lies 59.97
    // days back and the last at the present moment.
    execSql(connection,
            QStringLiteral(
                "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                "SELECT ?, g % 800 + 1, CASE WHEN g % 7 = 0 THEN 1 ELSE 0 END, "
                "to_char(localtimestamp - (? - 1 - g) * interval '60 days' / ?, 'YYYY-MM-DD\"T\"HH24:MI:SS'), 'tema' "
                "FROM generate_series(0, ? - 1) g"),
            {user, rows, rows, rows});
    // Changes the first 400 rows, provided the IDs follow on without gaps: from 5001 on, those are
    // 5001 to 5400.
    execSql(connection,
            QStringLiteral("UPDATE Istoriya SET Rezhim = 'marafon' WHERE User_ID = ? AND ID < "
                           "(SELECT min(ID) FROM Istoriya WHERE User_ID = ?) + ?"),
            {user, user, marathonAnswers});
    // The pass holds every question ID in rising order, as one text like 1,2,3.
    execSql(connection,
            QStringLiteral("INSERT INTO Trenirovka (User_ID, Marafon, Marafon_Start) "
                           "SELECT ?, string_agg(ID::text, ',' ORDER BY ID), 0 FROM AB"),
            {user});
}

// The key must be spelled as setUp spells it; at throws for an unknown one instead of adding an
// empty entry.
TdmMain *module(BenchContext *ctx, const QString &backend, int rows)
{
    return ctx->historyModules.at(QStringLiteral("%1/%2").arg(backend).arg(rows)).get();
}

void bmStatistics(benchmark::State &state, BenchContext *ctx, QString backend, int rows)
{
    benchModule = module(ctx, backend, rows);
    for (auto _ : state) {
        const auto start = Clock::now();
        TdlgStatistika window(benchModule, nullptr);
        state.SetIterationTime(secondsSince(start));
    }
}

void bmTopics(benchmark::State &state, BenchContext *ctx, QString backend, QString what, int rows)
{
    benchModule = module(ctx, backend, rows);
    // Tick and recount work on one window opened here, outside the timing; topics/open makes a new
    // one in each pass.
    std::unique_ptr<TdlgTemy> open;
    if (what != QLatin1String("topics/open")) {
        open = std::make_unique<TdlgTemy>(benchModule, nullptr);
        open->show();
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        if (what == QLatin1String("topics/open")) {
            TdlgTemy window(benchModule, nullptr);
            window.show();
            state.SetIterationTime(secondsSince(start));
        } else if (what == QLatin1String("topics/tick")) {
            const int before = benchModule->qTemyCHECKED->asInteger();
            open->aOnOffExecute();
            state.SetIterationTime(secondsSince(start));
            // Keeps a tick that did nothing from being timed as one. Any change will do, since a
            // pass may untick what the last one ticked.
            if (benchModule->qTemyCHECKED->asInteger() == before) {
                state.SkipWithError(qPrintable(QStringLiteral("the tick changed nothing (%1 topics, user %2)")
                                                   .arg(benchModule->qTemy->recordCount())
                                                   .arg(benchModule->currentUser())));
                break;
            }
        } else {
            // What the learner waits for when an exercise is over: its store, then the counts.
            QList<std::pair<int, int>> answers;
            // Questions 38, 75 and so on to 741, all different; every fifth is an error, four in
            // all.
            for (int i = 1; i <= 20; ++i)
                answers.append({(i * 37) % 800 + 1, i % 5 == 0});
            // Stored first, so that the refresh and the counts after it can take the new answers
            // in.
            benchModule->StoreAnswers(answers, ExerciseKind::Topic);
            benchModule->qTemy->refresh();
            open->UpdateModeCounts();
            state.SetIterationTime(secondsSince(start));
        }
    }
}

} // namespace

void setUp(BenchContext &ctx)
{
    const QDir work(ctx.settings.work);
    for (int rows : logSizes) {
        const QString dir = work.filePath(QStringLiteral("history-%1").arg(rows));
        QDir().mkpath(dir);
        fprintf(stderr, "generating a log of %d answers...\n", rows);
        const QString file = QDir(dir).filePath(QStringLiteral("ruvex.mdb"));
        benchdb::buildDatabase(file, ctx.settings.bankFile, 1);
        // The marathon begins at a log row, so the log has to be there first; the module is opened
        // when both are done.
        benchdb::addAnswerLog(file, rows);
        benchdb::beginMarathonAtFirstRow(file, marathonAnswers);
        auto dm = openModule(ctx, dir);
        setExamDay(*dm);
        // The memory is built from the log once, at its first reading.
        const auto start = Clock::now();
        // With this done here, no timed case has to pay for the building.
        dm->memories->read(dm->currentUser());
        ctx.memoryBuildSeconds.insert(rows, secondsSince(start));
        ctx.historyModules[QStringLiteral("file/%1").arg(rows)] = std::move(dm);
    }
    if (ctx.settings.server.isEmpty())
        return;
    for (int rows : serverLogSizes) {
        fprintf(stderr, "generating a log of %d answers on the server...\n", rows);
        addServerLearner(ctx.settings.server, rows);
        Connection::setServer(ctx.settings.server);
        auto dm = openModule(ctx, ctx.settings.work);
        Connection::setServer(QString());
        // Moves to the learner just added, since setExamDay and the memory reading below go by
        // currentUser().
        if (!dm->qUsers->locate(QStringLiteral("Name"), QStringLiteral("Журнал %1").arg(rows)))
            throw Error(QStringLiteral("the server's learner with %1 log rows is missing").arg(rows));
        setExamDay(*dm);
        dm->memories->read(dm->currentUser());
        ctx.historyModules[QStringLiteral("server/%1").arg(rows)] = std::move(dm);
    }
}

void registerCases(BenchContext &ctx)
{
    BenchContext *c = &ctx;
    const int r = ctx.settings.repetitions;
    // Four cases per log: 12 on the three file logs and 8 more on the two server logs.
    auto add = [&](const QString &backend, int rows) {
        for (const char *what : cases) {
            const QString w = QString::fromLatin1(what);
            const std::string n = name(backend, w, rows).toStdString();
            if (w == QLatin1String("statistics"))
                timed(benchmark::RegisterBenchmark(n.c_str(), bmStatistics, c, backend, rows), 3, r);
            else
                timed(benchmark::RegisterBenchmark(n.c_str(), bmTopics, c, backend, w, rows), 3, r);
        }
    };
    for (int rows : logSizes)
        add(QStringLiteral("file"), rows);
    if (!ctx.settings.server.isEmpty())
        for (int rows : serverLogSizes)
            add(QStringLiteral("server"), rows);
}

} // namespace history
