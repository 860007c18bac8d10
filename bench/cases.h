#pragma once

// The benchmark cases and what they share: the folders of the generated
// databases, the data modules over them, the picture bytes of the floors.

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class TdmMain;
// The data module the case at hand runs on; its windows are handed it.
extern TdmMain *benchModule;

class TdmMain;

// The user lists of the start-up at scale: the first is the floor of the rest.
inline constexpr int crowdSizes[] = {10, 100000};

struct BenchSettings {
    QString work;       // scratch folder of this run
    QString bankFile;   // the real bank, built by ruvex-bank import; empty when absent
    QString datasetDir; // the public data set the bank came from; empty when absent
    std::vector<int> userCounts{10, 1000, 10000};
    int repetitions = 9;
    QString server; // a PostgreSQL server for the classroom case; empty when none
};

// What the classroom case saw: the slowest single store of each backend.
struct ClassroomFigures {
    qint64 slowestMs = 0;
    int failed = 0;
};

struct UserFileCheck {
    bool checked = false;
    int begins = 0;
    int commits = 0; // by the commit hook: an autocommitted statement counts too
    int rollbacks = 0;
    int statements = 0;
    QString box; // the text of the box the load ended with
};

struct BenchContext {
    BenchSettings settings;
    QString startupDir;           // the real bank and one user with full statistics; only read
    QString userFileDir;          // the same, for the user file's writes
    QString statisticsDir;        // one user with a long answer log
    QMap<int, QString> crowdDirs; // the real bank, one full user and the rest names only
    QString crowdLastDir;         // the largest of them, the list opening on its last user
    std::unique_ptr<TdmMain> statisticsModule;
    QMap<int, QString> scaleDirs;
    QMap<int, double> generationSeconds;
    QMap<int, TdmMain *> scaleModules;
    QString classroomDir;                      // the demonstration bank, for thirty learners on the file
    QMap<QString, ClassroomFigures> classroom; // "file", "server"
    std::unique_ptr<TdmMain> bankModule;       // over startupDir
    std::unique_ptr<TdmMain> userFileModule;   // over userFileDir
    std::map<QString, std::unique_ptr<TdmMain>> historyModules; // "file/200000", "server/2000"
    QMap<int, double> memoryBuildSeconds;                       // the first reading of each file's log
    std::unique_ptr<TdmMain> groupModule;                       // a thousand learners
    double groupBuildSeconds = 0;                               // their memories taken in from the log, once
    QString groupServer;                                        // the same group in a database of its own on the server
    std::unique_ptr<TdmMain> groupServerModule;
    double groupServerBuildSeconds = 0;
    std::map<int, std::unique_ptr<TdmMain>> pdfModules; // by the learner's number of exams
    QList<QByteArray> pictures;                         // kartinka of questions 1..800 (empty for none)
    QStringList pictureFiles;                           // every picture file the data set's tickets name
    UserFileCheck userFile;
    QStringList failures; // what the application's exception handler received

    ~BenchContext();
    bool hasBank() const { return !settings.bankFile.isEmpty(); }
};

// Builds the databases and data modules; throws Error.
void setUpContext(BenchContext &ctx);
void registerCases(BenchContext &ctx);

// The memory the statistics window keeps after each opening and closing, in
// kB (resident, over `openings` after a warm-up); the floor a bare window
// with two chart views given their charts the same way.
double statisticsKeptKb(BenchContext &ctx, int openings, bool floor);

// A data module over the ruvex.mdb in dir (or the server set); throws when
// any part failed to open.
std::unique_ptr<TdmMain> openModule(BenchContext &ctx, const QString &dir);
// A case timed by hand, so many iterations per repetition.
benchmark::internal::Benchmark *timed(benchmark::internal::Benchmark *b, int iterations, int repetitions,
                                      benchmark::TimeUnit unit = benchmark::kMillisecond);
