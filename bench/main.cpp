// ruvex-bench: every figure beside the floor that bounds it, measured in the
// same run, median of the repetitions, printed as one table.
//
//   ruvex-bench [--bank FILE] [--dataset DIR] [--work DIR] [--users 10,1000,10000]
//               [--repetitions N] [--no-memory] [--no-history] [--no-group] [--no-update] [--server CONNINFO] [Google
//               Benchmark options]
//
// Without --bank the cases that need the real bank are skipped; the rest run
// on a generated bank.

#include "bankupdate.h"
#include "cases.h"
#include "group.h"
#include "history.h"
#include "memory.h"
#include "report.h"

#include "data/dmmain.h"

#include "app/application.h"
#include "kit/messages.h"
#include "data/errors.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QLocale>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// What parse reads from the command line. The four flags start as true, so a plain run does
// everything it can; each --no-… option clears one. ok turns false when an option that takes a
// value stands last without one, and main then exits with 2.
struct Options {
    BenchSettings settings;
    bool memory = true;
    bool history = true; // the long logs' and the group's set-up take minutes
    bool group = true;
    bool update = true;
    // Borrowed pointers: they point into argv or at the static string in parse, so nothing here is
    // freed and argv has to outlive the call of benchmark::Initialize.
    std::vector<char *> benchmarkArgs;
    bool ok = true;
};

// Takes the bench's own options out of the command line and leaves the others to Google Benchmark.
// An unknown option is not refused here: it goes into benchmarkArgs, and main rejects what Google
// Benchmark does not recognise either.
Options parse(int argc, char **argv)
{
    Options o;
    // Google Benchmark takes element 0 for the program's name and reads options from element 1 on.
    o.benchmarkArgs.push_back(argv[0]);
    bool interleaving = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Fetches the value after the current option. It moves the loop's own i forward, so the
        // value is not read again as an option. At the end of argv it clears ok and returns an
        // empty string; the loop then finishes normally and main stops the run.
        auto value = [&]() -> QString {
            if (i + 1 >= argc) {
                fprintf(stderr, "%s needs a value\n", argv[i]);
                o.ok = false;
                return {};
            }
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (a == QLatin1String("--bank")) {
            o.settings.bankFile = value();
        } else if (a == QLatin1String("--dataset")) {
            o.settings.datasetDir = value();
        } else if (a == QLatin1String("--work")) {
            o.settings.work = value();
        } else if (a == QLatin1String("--users")) {
            // A given list replaces the default counts instead of adding to them. Empty parts are
            // dropped, so "--users ," leaves no counts, and the summary and generation rows are
            // left out of the table.
            o.settings.userCounts.clear();
            for (const QString &n : value().split(QLatin1Char(','), Qt::SkipEmptyParts))
                o.settings.userCounts.push_back(n.toInt());
            // The table takes the first count as the floor of the others, so the smallest has to
            // come first: "1000,10,10000" becomes 10, 1000, 10000.
            std::sort(o.settings.userCounts.begin(), o.settings.userCounts.end());
        } else if (a == QLatin1String("--repetitions")) {
            // Text that is not a number converts to 0, which is raised to 1 like any other value
            // below it.
            o.settings.repetitions = qMax(1, value().toInt());
        } else if (a == QLatin1String("--server")) {
            o.settings.server = value();
        } else if (a == QLatin1String("--no-memory")) {
            o.memory = false;
        } else if (a == QLatin1String("--no-history")) {
            o.history = false;
        } else if (a == QLatin1String("--no-group")) {
            o.group = false;
        } else if (a == QLatin1String("--no-update")) {
            o.update = false;
        } else {
            // Remembers that the caller chose an interleaving, whether on or off, so that the
            // default below does not override it.
            interleaving = interleaving || a.startsWith(QLatin1String("--benchmark_enable_random_interleaving"));
            o.benchmarkArgs.push_back(argv[i]);
        }
    }
    // Repetitions of figure and floor take turns, so that a machine that
    // slows down part-way does not favour either.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // The array is static because its address is used after parse has returned, and not const
    // because the argument list holds char pointers.
    if (!interleaving)
        o.benchmarkArgs.push_back(interleave);
    return o;
}

// The English locale is fixed so that 10000 reads "10,000" whatever the system's own locale.
QString thousands(int n)
{
    return QLocale(QLocale::English).toString(n);
}

// Builds a row from the medians of two benchmarks, looked up by name. An empty floor name means
// the case has no floor; a limit of 0 means the ratio is shown but not judged. With a figure of 3
// ms, a floor of 2 ms and a limit of 1.5 the row gets "1.50 ×", "≤ 1.5 ×" and "yes".
TableRow compared(const QString &name, const MedianCollector &m, const QString &figure, const QString &floor,
                  double limit)
{
    // The values follow the order of TableRow's fields. Figure and floor stay empty until the
    // medians are known; ratio and verdict keep their dash unless both medians exist.
    TableRow r{name,
               {},
               {},
               QStringLiteral("—"),
               limit > 0 ? QStringLiteral("≤ %1 ×").arg(limit) : QStringLiteral("report"),
               QStringLiteral("—")};
    const auto f = m.median(figure);
    std::optional<double> b;
    if (!floor.isEmpty())
        b = m.median(floor);
    // A cell without a median still says why: the benchmark's error text if it reported one,
    // otherwise "did not run". A name that was never registered, through a switch or a
    // misspelling, ends up as the latter.
    auto show = [&](const QString &bench, const std::optional<double> &v) {
        if (v)
            return formatSeconds(*v);
        const QString e = m.error(bench);
        return e.isEmpty() ? QStringLiteral("did not run") : QStringLiteral("error: ") + e;
    };
    r.figure = show(figure, f);
    r.floor = floor.isEmpty() ? QStringLiteral("—") : show(floor, b);
    // The floor must be above zero before it divides; otherwise ratio and verdict stay "—".
    if (f && b && *b > 0) {
        const double ratio = *f / *b;
        r.ratio = formatRatio(ratio);
        if (limit > 0)
            r.holds = ratio <= limit ? QStringLiteral("yes") : QStringLiteral("NO");
    }
    return r;
}

// Keeps a case that could not run visible in the table, with its reason in the figure column.
TableRow skipped(const QString &name, const QString &why)
{
    return {name,
            QStringLiteral("skipped: ") + why,
            QStringLiteral("—"),
            QStringLiteral("—"),
            QStringLiteral("—"),
            QStringLiteral("—")};
}

// The offscreen platform's notes on what it cannot do say nothing about the figures.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug messages are dropped whatever their text, the two notes by how they begin. Anything
    // else goes to stderr, which leaves stdout to the table.
    if (type == QtDebugMsg || message.startsWith(QLatin1String("This plugin does not support")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// Runs in a fixed order: set-up, registration, benchmarks, memory children, then the table. It
// returns 2 for bad arguments and 1 when the set-up fails; a finished run returns 0 even if some
// rows say "NO", so a script has to read the table for the verdicts.
int main(int argc, char **argv)
{
    // Installed before the application exists, so that messages from the platform's start already
    // pass through the filter.
    qInstallMessageHandler(quietMessages);
    // Qt chooses its platform while the application object is built, so this must be set before
    // that. A value already in the environment wins, which lets the windows be shown on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype");
    // peakMemory starts this same executable with this option first. The child has to branch off
    // before parse, which would hand the option to Google Benchmark, and before any bench set-up,
    // which would count towards its peak.
    if (argc > 1 && std::strcmp(argv[1], memoryChildOption) == 0)
        return runMemoryChild(argc, argv);

    Options options = parse(argc, argv);
    if (!options.ok)
        return 2;
    // Qt is shown the program's name alone, so it does not interpret the bench's options. It keeps
    // a reference to the count, which therefore has to live as long as app.
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    setApplicationTitle(QStringLiteral("Kestrov - Ruvex"));

    BenchContext ctx;
    ctx.settings = options.settings;
    if (!ctx.settings.bankFile.isEmpty()) {
        if (!QFileInfo(ctx.settings.bankFile).isFile()) {
            fprintf(stderr, "no bank file %s\n", qPrintable(ctx.settings.bankFile));
            return 2;
        }
        // An absolute path still names the same file if the current folder changes later; the data
        // set and work folders get the same treatment.
        ctx.settings.bankFile = QFileInfo(ctx.settings.bankFile).absoluteFilePath();
    }
    if (!ctx.settings.datasetDir.isEmpty())
        ctx.settings.datasetDir = QFileInfo(ctx.settings.datasetDir).absoluteFilePath();
    // Deleted with its contents when main returns, so it must stay in this scope until the last
    // measurement. A folder given with --work is created if needed and is left in place
    // afterwards.
    QTemporaryDir scratch;
    if (ctx.settings.work.isEmpty()) {
        if (!scratch.isValid()) {
            fprintf(stderr, "no temporary folder\n");
            return 1;
        }
        ctx.settings.work = scratch.path();
    } else {
        QDir().mkpath(ctx.settings.work);
        ctx.settings.work = QFileInfo(ctx.settings.work).absoluteFilePath();
    }
    // Failures inside the data module go to the application's handler: collect them.
    app.setExceptionHandler([&ctx](QObject *, const std::exception &e) {
        // Error carries its text as a QString, which is taken as it is; the what() of other
        // exceptions is decoded as local 8-bit text.
        const auto *error = dynamic_cast<const Error *>(&e);
        ctx.failures.append(error ? error->message() : QString::fromLocal8Bit(e.what()));
    });

    // All set-ups write to the same ctx, the common one first. An Error from any of them ends the
    // run before a benchmark has started.
    try {
        setUpContext(ctx);
        if (options.history)
            history::setUp(ctx);
        if (options.group)
            group::setUp(ctx);
        if (options.update)
            bankupdate::setUp(ctx);
    } catch (const Error &e) {
        fprintf(stderr, "setting up: %s\n", qPrintable(e.message()));
        return 1;
    }
    // The switches here must match those of the set-ups above: a module's cases registered without
    // its set-up would run without their data.
    registerCases(ctx);
    if (options.history)
        history::registerCases(ctx);
    if (options.group)
        group::registerCases(ctx);
    if (options.update)
        bankupdate::registerCases(ctx);

    int benchArgc = int(options.benchmarkArgs.size());
    // Initialize removes the options it knows and lowers benchArgc to match. What remains was
    // known neither to parse nor to the library, so a mistyped "--no-grup" is reported here and
    // ends the run with 2.
    benchmark::Initialize(&benchArgc, options.benchmarkArgs.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, options.benchmarkArgs.data()))
        return 2;
    // Passed as the reporter, it replaces the library's own console output: the run prints a dot
    // for each report, and the medians wait here for the table.
    MedianCollector m;
    fprintf(stderr, "running");
    benchmark::RunSpecifiedBenchmarks(&m);
    fprintf(stderr, "\n");

    // Stay empty when the memory cases are switched off, have no bank, or fail. The children run
    // after the benchmarks, so they do not compete with them for the machine.
    std::optional<double> programKb, bareKb, fewUsersKb, lastUserKb;
    QString memoryError;
    if (options.memory && ctx.hasBank()) {
        fprintf(stderr, "measuring memory...\n");
        bareKb = peakMemory(QStringLiteral("bare"), QString(), 3, &memoryError);
        // Each step depends on the one before: without the bare floor the program's peak could not
        // be judged, and if the program does not run on the ordinary folder the crowded ones are
        // not tried. memoryError keeps the reason for the table.
        if (bareKb)
            programKb = peakMemory(QStringLiteral("program"), ctx.startupDir, 3, &memoryError);
        if (programKb) {
            fewUsersKb = peakMemory(QStringLiteral("program"), ctx.crowdDirs.value(crowdSizes[0]), 3, &memoryError);
            lastUserKb = peakMemory(QStringLiteral("program"), ctx.crowdLastDir, 3, &memoryError);
        }
    }

    // Rows are printed in the order they are added. The benchmark names below have to match the
    // registered ones letter for letter, or the row says "did not run".
    QList<TableRow> rows;
    const QString noBank = QStringLiteral("no real bank (../shared/data/pdd-ab absent)");
    if (ctx.hasBank()) {
        rows << compared(QStringLiteral("start-up: data module, real bank"), m, QStringLiteral("startup/figure"),
                         QStringLiteral("startup/floor"), 1.5);
        rows << compared(QStringLiteral("start to the painted user list"), m, QStringLiteral("userlist/figure"),
                         QStringLiteral("userlist/floor"), 1.15);
        for (int users : crowdSizes) {
            const QString name = QStringLiteral("start to the painted user list, %1 users").arg(thousands(users));
            const QString figure = QStringLiteral("userlist/%1").arg(users),
                          base = QStringLiteral("userlist/%1").arg(crowdSizes[0]);
            // The smallest crowd is the floor of the larger ones, so its own row has no floor and
            // no verdict. Its default goal "report" is overwritten to tell the reader that the
            // rows below are measured against it.
            if (users == crowdSizes[0]) {
                TableRow r = compared(name, m, figure, QString(), 0);
                r.goal = QStringLiteral("the floor below");
                rows << r;
            } else {
                rows << compared(name, m, figure, base, 1.2);
            }
        }
        {
            // The last element of the array, the size that goes with the case opening on the last
            // user.
            const int users = std::end(crowdSizes)[-1];
            rows << compared(
                QStringLiteral("start to the painted user list, %1 users, opening on the last").arg(thousands(users)),
                m, QStringLiteral("userlist/last"), QStringLiteral("userlist/%1").arg(crowdSizes[0]), 1.2);
        }
        rows << compared(QStringLiteral("question display, per question"), m, QStringLiteral("display/figure"),
                         QStringLiteral("display/floor"), 2);
        // The limit of 0 shows what painting adds over the same floor without passing a verdict.
        rows << compared(QStringLiteral("question display + painting, per question"), m,
                         QStringLiteral("display/paint"), QStringLiteral("display/floor"), 0);
        rows << compared(QStringLiteral("signs: the search's first key, painted"), m, QStringLiteral("signs/figure"),
                         QStringLiteral("signs/floor"), 1.5);
    } else {
        rows << skipped(QStringLiteral("start-up"), noBank) << skipped(QStringLiteral("question display"), noBank);
    }
    const std::vector<int> &counts = ctx.settings.userCounts;
    if (!counts.empty()) {
        // The first count serves as the floor for the rest. With a single count there is one row
        // and nothing to compare.
        const QString base = QStringLiteral("summary/%1").arg(counts.front());
        for (int users : counts) {
            const QString name = QStringLiteral("summary at scale: qTemy, %1 users").arg(thousands(users));
            if (users == counts.front()) {
                TableRow r = compared(name, m, base, QString(), 0);
                r.goal = QStringLiteral("the floor below");
                rows << r;
            } else {
                rows << compared(name, m, QStringLiteral("summary/%1").arg(users), base, 1.2);
            }
        }
        for (int users : counts) {
            // Judged against a fixed time, not a floor. The label counts 800 answers a user, so
            // 10,000 users read as 8,000,000 answers.
            const double s = ctx.generationSeconds.value(users);
            rows << TableRow{
                QStringLiteral("generating %1 users (%2 answers)").arg(thousands(users), thousands(users * 800)),
                formatSeconds(s),
                QStringLiteral("—"),
                QStringLiteral("—"),
                QStringLiteral("< 60 s"),
                s < 60 ? QStringLiteral("yes") : QStringLiteral("NO")};
        }
    }
    rows << compared(QStringLiteral("statistics window, 100,000 log rows"), m, QStringLiteral("statistics/figure"),
                     QStringLiteral("statistics/floor"), 2);
    {
        // Memory that stays behind after each opening: none beyond the floor's.
        const int openings = 200;
        // Measured here, while the rows are being built, and not by Google Benchmark. The last
        // argument selects the floor. The goal is a difference, which still works when the floor
        // is close to 0 kB: 12 kB kept beside a floor of 5 kB holds, as the bound is 13 kB.
        const double kept = statisticsKeptKb(ctx, openings, false), bare = statisticsKeptKb(ctx, openings, true);
        rows << TableRow{QStringLiteral("statistics window: memory kept per opening, %1 openings").arg(openings),
                         QStringLiteral("%1 kB").arg(kept, 0, 'f', 1),
                         QStringLiteral("%1 kB").arg(bare, 0, 'f', 1),
                         QStringLiteral("—"),
                         QStringLiteral("≤ floor + 8 kB"),
                         kept <= bare + 8 ? QStringLiteral("yes") : QStringLiteral("NO")};
    }
    // The windows that read a learner's history: the shortest log is the floor.
    for (const QString &backend : {QStringLiteral("file"), QStringLiteral("server")}) {
        // One row stands for all the history cases on the server when no server was given.
        if (backend == QLatin1String("server") && ctx.settings.server.isEmpty()) {
            rows << skipped(QStringLiteral("history windows on the server"), QStringLiteral("no server (--server)"));
            continue;
        }
        const bool file = backend == QLatin1String("file");
        // Used for both backends, so serverLogSizes has to contain this size too; otherwise the
        // server's rows would have no floor row above them. Each backend is still compared with
        // its own run at that size.
        const int floorRows = history::logSizes[0];
        for (const char *what : history::cases) {
            const QString w = QString::fromLatin1(what);
            // Copied into vectors because the two arrays may differ in length and the loop below
            // needs one type.
            const auto sizes =
                file ? std::vector<int>(std::begin(history::logSizes), std::end(history::logSizes))
                     : std::vector<int>(std::begin(history::serverLogSizes), std::end(history::serverLogSizes));
            for (int n : sizes) {
                // The replacement works on a copy, since w is still needed unchanged for the
                // benchmark names. A case "a/b" at 1000 rows on the server is labelled "a: b,
                // 1,000 log rows, server".
                const QString label = QStringLiteral("%1, %2 log rows%3")
                                          .arg(QString(w).replace(u'/', QStringLiteral(": ")), thousands(n),
                                               file ? QString() : QStringLiteral(", server"));
                if (n == floorRows) {
                    TableRow r = compared(label, m, history::name(backend, w, n), QString(), 0);
                    r.goal = QStringLiteral("the floor below");
                    rows << r;
                } else {
                    rows << compared(label, m, history::name(backend, w, n), history::name(backend, w, floorRows), 1.2);
                }
            }
        }
    }
    {
        // These rows are added even with --no-group, and then say "did not run".
        TableRow w = compared(QStringLiteral("group window, %1 learners, %2 log rows")
                                  .arg(thousands(group::learners), thousands(group::logRows)),
                              m, QStringLiteral("group/window"), QStringLiteral("group/floor"), 2);
        // A second goal beside the ratio, added to the same cell. A window of 0.8 s over a floor
        // of 0.5 s reads "yes, under a second"; at 1.2 s over 0.7 s the ratio still holds and the
        // cell reads "yes, NOT under a second".
        if (const auto s = m.median(QStringLiteral("group/window")))
            w.holds += *s < 1 ? QStringLiteral(", under a second") : QStringLiteral(", NOT under a second");
        rows << w;
        rows << compared(QStringLiteral("group report (PDF), %1 learners").arg(thousands(group::learners)), m,
                         QStringLiteral("group/report"), QStringLiteral("group/floor"), 2);
        rows << TableRow{QStringLiteral("the group's memories built from the log, once"),
                         formatSeconds(ctx.groupBuildSeconds),
                         QStringLiteral("—"),
                         QStringLiteral("—"),
                         QStringLiteral("report"),
                         QStringLiteral("—")};
        if (!ctx.groupServer.isEmpty()) {
            TableRow ws = compared(QStringLiteral("group window, %1 learners, server").arg(thousands(group::learners)),
                                   m, QStringLiteral("group/window-server"), QStringLiteral("group/floor-server"), 2);
            if (const auto s = m.median(QStringLiteral("group/window-server")))
                ws.holds += *s < 1 ? QStringLiteral(", under a second") : QStringLiteral(", NOT under a second");
            rows << ws;
            rows << compared(QStringLiteral("group report (PDF), %1 learners, server").arg(thousands(group::learners)),
                             m, QStringLiteral("group/report-server"), QStringLiteral("group/floor-server"), 2);
            rows << TableRow{QStringLiteral("the group's memories built from the log, once, server"),
                             formatSeconds(ctx.groupServerBuildSeconds),
                             QStringLiteral("—"),
                             QStringLiteral("—"),
                             QStringLiteral("report"),
                             QStringLiteral("—")};
        }
        // The smallest number of exams is the floor for the larger ones; its own row is written
        // first and skipped in the loop.
        const int few = group::examCounts[0];
        TableRow floorRow = compared(QStringLiteral("learner's PDF, %1 exams").arg(few), m,
                                     QStringLiteral("pdf/%1").arg(few), QString(), 0);
        floorRow.goal = QStringLiteral("the floor below");
        rows << floorRow;
        for (int exams : group::examCounts)
            if (exams != few)
                rows << compared(QStringLiteral("learner's PDF, %1 exams").arg(thousands(exams)), m,
                                 QStringLiteral("pdf/%1").arg(exams), QStringLiteral("pdf/%1").arg(few), 1.2);
    }
    if (ctx.hasBank()) {
        // The first learner count gets no row of its own, as its time appears in the floor column
        // of the others. A dry run is compared with a dry run and a real update with a real one.
        const int none = bankupdate::learnerCounts[0];
        for (bool dryRun : {false, true})
            for (int learners : bankupdate::learnerCounts)
                if (learners != none)
                    rows << compared(QStringLiteral("`ruvex-bank update`%1 v2023.Q2 → newest, %2 learners")
                                         .arg(dryRun ? QStringLiteral(" --dry-run") : QString(), thousands(learners)),
                                     m, bankupdate::name(dryRun, learners), bankupdate::name(dryRun, none), 1.5);
    }
    for (auto it = ctx.memoryBuildSeconds.cbegin(); it != ctx.memoryBuildSeconds.cend(); ++it)
        rows << TableRow{QStringLiteral("memory rebuilt from a log of %1 rows, once").arg(thousands(it.key())),
                         formatSeconds(it.value()),
                         QStringLiteral("—"),
                         QStringLiteral("—"),
                         QStringLiteral("report"),
                         QStringLiteral("—")};
    rows << compared(QStringLiteral("user file: write (40 tickets, 800 answers)"), m, QStringLiteral("userfile/write"),
                     QString(), 0);
    {
        TableRow r = compared(QStringLiteral("user file: read back"), m, QStringLiteral("userfile/read"), QString(), 0);
        const UserFileCheck &u = ctx.userFile;
        r.goal = QStringLiteral("one transaction");
        // The verdict rests on what the database was asked to do, not on time: exactly one BEGIN,
        // one COMMIT, no rollback, and box either empty or holding the success text. Forty BEGINs
        // for forty tickets would read "NO (40 BEGIN, …)". Without a check the cell says "not
        // checked".
        const bool one = u.begins == 1 && u.commits == 1 && u.rollbacks == 0 &&
                         (u.box.isEmpty() || u.box == QStringLiteral("Файл данных успешно считан."));
        r.holds = u.checked ? QStringLiteral("%1 (%2 BEGIN, %3 COMMIT, %4 rollback, %5 statements)")
                                  .arg(one ? QStringLiteral("yes") : QStringLiteral("NO"))
                                  .arg(u.begins)
                                  .arg(u.commits)
                                  .arg(u.rollbacks)
                                  .arg(u.statements)
                            : QStringLiteral("not checked");
        rows << r;
    }
    for (const QString &backend : {QStringLiteral("file"), QStringLiteral("server")}) {
        const QString name =
            QStringLiteral("classroom: 30 learners store a ticket at once, %1")
                .arg(backend == QLatin1String("file") ? QStringLiteral("SQLite file") : QStringLiteral("PostgreSQL"));
        if (backend == QLatin1String("server") && ctx.settings.server.isEmpty()) {
            rows << skipped(name, QStringLiteral("no server (--server)"));
            continue;
        }
        TableRow r = compared(name, m, QStringLiteral("classroom/") + backend, QString(), 0);
        const auto wall = m.median(QStringLiteral("classroom/") + backend);
        const ClassroomFigures f = ctx.classroom.value(backend);
        // The last column carries figures here instead of a verdict. The median is the time for
        // all 30 stores together, so 0.5 s gives 60 stores/s.
        r.holds = wall ? QStringLiteral("%1 stores/s, slowest store %2 ms, %3 failed")
                             .arg(30.0 / *wall, 0, 'f', 0)
                             .arg(f.slowestMs)
                             .arg(f.failed)
                       : QStringLiteral("did not run");
        rows << r;
    }
    if (!ctx.settings.server.isEmpty())
        rows << compared(QStringLiteral("start-up on the server, demonstration bank"), m,
                         QStringLiteral("startup/demo-server"), QStringLiteral("startup/demo-file"), 1.15);
    // The one limit below 1 here: the import has to take at most a fifth of its floor's time. 1.5
    // s beside 10 s gives 0.15 × and holds, 3 s gives 0.30 × and does not.
    if (ctx.hasBank() && !ctx.pictureFiles.isEmpty())
        rows << compared(QStringLiteral("bank import: pdd-ab (%1 picture files, %2 cores)")
                             .arg(ctx.pictureFiles.size())
                             .arg(QThread::idealThreadCount()),
                         m, QStringLiteral("import/figure"), QStringLiteral("import/floor"), 0.2);
    else
        rows << skipped(QStringLiteral("bank import"), QStringLiteral("no data set (../shared/data/pdd-ab absent)"));
    // The reasons are tested from the caller's choice to a failure: switched off, no bank, and
    // last a child that failed, whose message was kept in memoryError.
    if (!options.memory) {
        rows << skipped(QStringLiteral("memory"), QStringLiteral("--no-memory"));
    } else if (!ctx.hasBank()) {
        rows << skipped(QStringLiteral("memory"), noBank);
    } else if (programKb && bareKb) {
        rows << TableRow{QStringLiteral("memory: peak RSS, user list + question"),
                         formatMegabytes(*programKb),
                         formatMegabytes(*bareKb),
                         formatRatio(*programKb / *bareKb),
                         QStringLiteral("≤ 1.6 ×"),
                         *programKb / *bareKb <= 1.6 ? QStringLiteral("yes") : QStringLiteral("NO")};
        // If either crowded run failed, this row is left out while the one above still stands.
        if (fewUsersKb && lastUserKb)
            rows << TableRow{QStringLiteral("memory: %1 users, opening on the last, beside %2 users")
                                 .arg(thousands(std::end(crowdSizes)[-1]))
                                 .arg(crowdSizes[0]),
                             formatMegabytes(*lastUserKb),
                             formatMegabytes(*fewUsersKb),
                             formatRatio(*lastUserKb / *fewUsersKb),
                             QStringLiteral("≤ 1.2 ×"),
                             *lastUserKb / *fewUsersKb <= 1.2 ? QStringLiteral("yes") : QStringLiteral("NO")};
    } else {
        rows << skipped(QStringLiteral("memory"), memoryError);
    }

    // The import's own count is shown because it stops at 5: with --repetitions 9 the title says 9
    // and 5.
    printf("\nRuvex benchmarks: median of %d repetitions (bank import: %d); floors measured in the same run\n\n",
           ctx.settings.repetitions, qMin(ctx.settings.repetitions, 5));
    // The title leaves stdio's buffer before printTable writes to the same stdout through a
    // QTextStream, which has a buffer of its own.
    fflush(stdout);
    printTable(rows);
    benchmark::Shutdown();
    return 0;
}
