/*
 * Times what a user waits for (start, user list, questions, signs, statistics, user files, import,
 * thirty learners at once) and, for many of these, a floor: the bare work that cannot be avoided.
 * setUpContext builds the databases and opens the data modules; registerCases reads the folders
 * and pictures it left in the context, so it comes second. Each case takes its own time and hands
 * it over as manual time, which keeps preparation and checks out of the figure. A case that finds
 * its result incomplete reports an error instead of a time. statisticsKeptKb stands apart and
 * measures memory.
 */
#include "cases.h"

#include "generate.h"

#include "data/connection.h"
#include "data/dmmain.h"
#include "data/errors.h"
#include "kit/pictures.h"
#include "practice/question.h"
#include "practice/znaki.h"
#include "tools/bank.h"
#include "users/ruvexformat.h"
#include "users/login.h"
#include "users/statistika.h"
#include "users/userfile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

// The module that the user file helpers and most windows here work on. It owns nothing, and
// bmUserList points it at a module that lasts one iteration, so whoever uses it must set it first.
TdmMain *benchModule = nullptr;

namespace {

using Clock = std::chrono::steady_clock;
// Written by setUpContext and expected again by the statistics floor, which fails on any other
// count.
constexpr int statisticsLogRows = 100000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Enters a folder for as long as it lives and then goes back. The data modules and the floor find
// ruvex.mdb in the current folder. That folder belongs to the whole process, so no two threads may
// use this at once.
class InFolder {
public:
    explicit InFolder(const QString &dir) : m_old(QDir::currentPath())
    {
        // When this throws, the destructor does not run, and the process is still in the old
        // folder.
        if (!QDir::setCurrent(dir))
            throw Error(QStringLiteral("cannot enter %1").arg(dir));
    }
    ~InFolder() { QDir::setCurrent(m_old); }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    QString m_old;
};

// ---------------------------------------------------------------- start-up floor

struct Cell {
    // Tells which of the fields below is filled; a NULL leaves them all at their defaults.
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string bytes;
};
using Rows = std::vector<std::vector<Cell>>;

// The rows of one statement copied out of SQLite, every column, blobs included.
void readAll(sqlite3 *db, const char *sql, const sqlite3_int64 *id, Rows &rows)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
    // Without an id the parameter is bound to NULL. In SQL a comparison with NULL is not true, so
    // the statement still runs but finds no row, as for a bank without users.
    if (id)
        sqlite3_bind_int64(stmt, 1, *id);
    else if (sqlite3_bind_parameter_count(stmt) > 0)
        sqlite3_bind_null(stmt, 1);
    const int columns = sqlite3_column_count(stmt);
    // Outlives the loop, since the last code tells a finished read from a broken one.
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<Cell> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            Cell &cell = row[size_t(c)];
            cell.type = sqlite3_column_type(stmt, c);
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_column_int64(stmt, c);
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_column_double(stmt, c);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                // The pointer is fetched first and the length asked afterwards, the order SQLite
                // wants: fetching the text may convert it and so change its length.
                const void *data = cell.type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(stmt, c))
                                                            : sqlite3_column_blob(stmt, c);
                // A copy, because SQLite's buffer lasts only until the next step.
                cell.bytes.assign(static_cast<const char *>(data), size_t(sqlite3_column_bytes(stmt, c)));
                break;
            }
            default:
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    // Finalized before the check, so that the exception leaves no open statement behind to keep
    // the connection from closing.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
}

// The seven start-up statements of the data module, in its order; the
// per-user ones for the first user, as the data module reads them.
size_t readStartupRows(std::vector<Rows> &all)
{
    sqlite3 *db = nullptr;
    // mode=rw without create: a missing ruvex.mdb is an error here, not a new empty bank.
    if (sqlite3_open_v2("file:ruvex.mdb?mode=rw", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // The text belongs to the handle and has to be copied before the close. A handle is closed
        // even when opening failed.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw Error(message);
    }
    // The same patience with a locked file as the program's own connection.
    sqlite3_busy_timeout(db, Connection::busyTimeout());
    all.assign(7, Rows());
    try {
        readAll(db, "select * from AB", nullptr, all[0]);
        readAll(db, "select rowid, * from INI", nullptr, all[1]);
        // The users are read ahead of slot 2, because the statements for one user need the first
        // user's ID, which is the first column of this table.
        readAll(db, "select * from Users", nullptr, all[3]);
        const bool anyUser = !all[3].empty();
        const sqlite3_int64 id = anyUser ? all[3][0][0].integer : 0;
        // Without a user this stays null and readAll binds NULL.
        const sqlite3_int64 *param = anyUser ? &id : nullptr;
        readAll(db, "select * from Bilety where User_ID=?", param, all[2]);
        readAll(db, "select * from Otvety where User_ID=?", param, all[4]);
        readAll(db, "select * from ANSWERS where USER=?", param, all[5]);
        readAll(db, "select ID from AB where TEMA in (select TEMA_ID from TEMY where CHECKED=1 and USER_ID=?)", param,
                all[6]);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    // The number of questions, by which the callers see that the whole bank was read.
    return all[0].size();
}

void bmStartupFigure(benchmark::State &state, BenchContext *ctx)
{
    InFolder in(ctx->startupDir);
    for (auto _ : state) {
        // The failures gather in the context, so an earlier case's must not be counted against
        // this start.
        ctx->failures.clear();
        const auto start = Clock::now();
        auto dm = std::make_unique<TdmMain>();
        const double elapsed = secondsSince(start);
        // Checked after the clock is read. A module that opened only part of the bank would look
        // fast, so it gives an error and no time.
        if (!ctx->failures.isEmpty() || dm->qData->recordCount() != 800) {
            state.SkipWithError("the data module did not open the whole bank");
            break;
        }
        state.SetIterationTime(elapsed);
        // Closed after the time is taken: the figure is the start alone.
        dm.reset();
    }
}

// The same start on the demonstration bank, in a file and on the server.
void bmStartupOn(benchmark::State &state, BenchContext *ctx, QString backend)
{
    // Both ways run in the classroom folder, which holds the file bank; for the server the setting
    // below decides.
    const bool server = backend == QLatin1String("server");
    InFolder in(ctx->classroomDir);
    for (auto _ : state) {
        ctx->failures.clear();
        Connection::setServer(server ? ctx->settings.server : QString());
        const auto start = Clock::now();
        auto dm = std::make_unique<TdmMain>();
        const double elapsed = secondsSince(start);
        // The server setting holds for the whole program, so it is cleared at once, or later cases
        // would open the server in place of their file.
        Connection::setServer(QString());
        if (!ctx->failures.isEmpty() || dm->qData->recordCount() != 800) {
            state.SkipWithError("the data module did not open the whole bank");
            break;
        }
        state.SetIterationTime(elapsed);
        dm.reset();
    }
}

void bmStartupFloor(benchmark::State &state, BenchContext *ctx)
{
    InFolder in(ctx->startupDir);
    for (auto _ : state) {
        std::vector<Rows> all;
        const auto start = Clock::now();
        // The rows are kept in all until the iteration ends, so freeing them is not part of the
        // time.
        const size_t questions = readStartupRows(all);
        const double elapsed = secondsSince(start);
        if (questions != 800) {
            state.SkipWithError("the floor did not read the whole bank");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

// From nothing to the user list painted: the data module, the window, a
// synchronous paint of it, and the paint again once the rows it asked for are read.
void bmUserList(benchmark::State &state, BenchContext *ctx, QString dir)
{
    InFolder in(dir);
    for (auto _ : state) {
        ctx->failures.clear();
        // Runs from before the module is made, since the user waits for that too.
        const auto start = Clock::now();
        auto dm = std::make_unique<TdmMain>();
        benchModule = dm.get();
        {
            // The inner block makes the window go before the module whose data it shows.
            TdlgLogin login(benchModule);
            login.show();
            // repaint() draws at once and does not wait for the event loop, so the clock sees the
            // painting itself.
            login.repaint();
            // The rows the paint found unread (above a user far down) read, then shown.
            QCoreApplication::processEvents();
            login.repaint();
            const double elapsed = secondsSince(start);
            if (!ctx->failures.isEmpty() || dm->qUsers->isEmpty()) {
                state.SkipWithError("the user list did not open");
                break;
            }
            state.SetIterationTime(elapsed);
        }
    }
}

// Its floor: a bare window shown and painted, plus the plain read of every
// table the start reads.
void bmUserListFloor(benchmark::State &state, BenchContext *ctx)
{
    // Reads the one-user bank of the start-up cases, so the floor stays the same for every length
    // of the list.
    InFolder in(ctx->startupDir);
    for (auto _ : state) {
        std::vector<Rows> all;
        const auto start = Clock::now();
        QWidget bare;
        bare.resize(347, 154);
        bare.show();
        bare.repaint();
        const size_t questions = readStartupRows(all);
        const double elapsed = secondsSince(start);
        if (questions != 800) {
            state.SkipWithError("the floor did not read the whole bank");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

// ---------------------------------------------------------------- question display

// Every ticket in turn, positions 1..20, as the ticket window hands them over.
// The figure is the time per question.
void bmDisplay(benchmark::State &state, BenchContext *ctx, bool paint)
{
    benchModule = ctx->bankModule.get();
    // One window for the whole run: building and first showing it are not in the figure.
    TdlgMain window(benchModule, nullptr);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        double total = 0;
        int shown = 0;
        for (int ticket = 1; ticket <= 40; ++ticket) {
            // A fresh exercise, so that nothing of the ticket before carries over.
            window.Exercise = TExercise();
            window.Exercise.Count = 20;
            // Positions count from 1, and ticket 2 takes the ids 21 to 40.
            for (int p = 1; p <= 20; ++p)
                window.Exercise.QuestionIds[p] = (ticket - 1) * 20 + p;
            // Done once a ticket and outside the clock, which covers showing the question and, if
            // asked, painting it.
            window.PrepareButtons();
            for (int p = 1; p <= 20; ++p) {
                window.CurrentPosition = p;
                const auto start = Clock::now();
                window.ShowQuestion();
                if (paint)
                    window.repaint();
                total += secondsSince(start);
                // Adds one for each question that was found; the sum must reach 800 below.
                shown += window.questionFound();
                // What the window paints later is not part of the figure.
                QCoreApplication::processEvents();
            }
        }
        if (shown != 800) {
            state.SkipWithError("not every question was found");
            break;
        }
        // One iteration goes through the whole bank and gives the mean for one question.
        state.SetIterationTime(total / 800);
    }
}

// The least that showing a question costs: decoding its picture. The bytes are already in memory,
// so no reading is timed.
void bmDisplayFloor(benchmark::State &state, BenchContext *ctx)
{
    for (auto _ : state) {
        double total = 0;
        int decoded = 0;
        for (const QByteArray &bytes : ctx->pictures) {
            // A question without a picture costs nothing here but still counts in the 800 below,
            // which keeps the result comparable with bmDisplay. 400 pictures of 2 ms each would
            // give 1 ms a question.
            if (bytes.isEmpty())
                continue;
            const auto start = Clock::now();
            QImage image;
            decoded += image.loadFromData(bytes, "JPG");
            total += secondsSince(start);
        }
        // Keeps the compiler from dropping work whose result nobody reads.
        benchmark::DoNotOptimize(decoded);
        state.SetIterationTime(total / 800);
    }
}

// ---------------------------------------------------------------- the signs' search

// The key the search's first figure types: every sign whose number starts with it.
const QString signsKey = QStringLiteral("1");

// The reference just opened, the first key typed into its search and the
// list painted.
void bmSignsFirstKey(benchmark::State &state, BenchContext *ctx)
{
    for (auto _ : state) {
        // A new window each time, because the second search in the same window would no longer be
        // the first key.
        TdlgZnaki window(ctx->bankModule.get(), nullptr);
        window.show();
        // Lets the opening finish before the clock starts, so that its painting is not charged to
        // the search.
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        window.edPoisk->setText(signsKey);
        window.lvZnaki->repaint();
        const double elapsed = secondsSince(start);
        // With one sign or none the list would have next to nothing to paint, and the time would
        // say little.
        if (window.lvZnaki->count() < 2) {
            state.SkipWithError("the search found no signs");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

// Its floor: a list of the same size holding the found signs' numbers,
// given the pictures of those in view, drawn, and painted.
void bmSignsFirstKeyFloor(benchmark::State &state, BenchContext *ctx)
{
    TdmMain *dm = ctx->bankModule.get();
    // Serves as the pattern: the real window is searched once, outside the clock, for its hits,
    // its sizes and the rows in view.
    TdlgZnaki window(dm, nullptr);
    window.show();
    window.edPoisk->setText(signsKey);
    QList<SignStore::Sign> found = window.shownSigns();
    QListWidget *shape = window.lvZnaki;
    const QRect view = shape->viewport()->rect();
    QList<QByteArray> inView;
    // The picture bytes are collected ahead of the timing. The freshly filled list stands at its
    // top, so the rows in view are the first ones, and the loop below matches pictures to rows by
    // number.
    for (int row = 0; row < shape->count(); ++row)
        if (shape->visualItemRect(shape->item(row)).intersects(view))
            inView << dm->signs->picture(found.at(row).id);
    for (auto _ : state) {
        QListWidget list;
        list.setViewMode(shape->viewMode());
        list.setGridSize(shape->gridSize());
        list.setIconSize(shape->iconSize());
        list.setUniformItemSizes(true);
        list.resize(shape->size());
        list.show();
        // The list is on the screen, still empty, before the clock starts.
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        // Every hit gets an item, but only those in view get a picture. Drawing the SVG is timed;
        // reading it was not.
        for (qsizetype row = 0; row < found.size(); ++row) {
            auto *item = new QListWidgetItem(found.at(row).number, &list);
            if (row < inView.size())
                item->setIcon(QIcon(svgPixmap(inView.at(row), QSize(48, 48))));
        }
        list.repaint();
        state.SetIterationTime(secondsSince(start));
    }
}

// ---------------------------------------------------------------- summary at scale

void bmSummary(benchmark::State &state, BenchContext *ctx, int users)
{
    // setUpContext left this module on its last user, and refresh() fetches the topic summary
    // again in every iteration.
    Dataset *q = ctx->scaleModules.value(users)->qTemy;
    for (auto _ : state) {
        const auto start = Clock::now();
        q->refresh();
        const double elapsed = secondsSince(start);
        if (q->recordCount() == 0) {
            state.SkipWithError("the user has no topic rows");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

// ---------------------------------------------------------------- statistics

// The statistics window of a user with a long answer log, built whole.
void bmStatistics(benchmark::State &state, BenchContext *ctx)
{
    benchModule = ctx->statisticsModule.get();
    for (auto _ : state) {
        const auto start = Clock::now();
        TdlgStatistika window(benchModule, nullptr);
        const double elapsed = secondsSince(start);
        // A window without a single day has not worked through the log, so its time is worth
        // nothing.
        if (window.progress().days.isEmpty()) {
            state.SkipWithError("no figures");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

// The floor: the user's log rows read with one plain query.
void bmStatisticsFloor(benchmark::State &state, BenchContext *ctx)
{
    // The module's own connection, so that the floor reads the same database under the same
    // settings and opening it costs nothing.
    sqlite3 *db = benchdb::handleOf(ctx->statisticsModule->dbMain->connectionName());
    for (auto _ : state) {
        const auto start = Clock::now();
        sqlite3_stmt *q = nullptr;
        // Preparing is part of the time. If it fails, the null statement gives no rows, and the
        // count below catches it.
        sqlite3_prepare_v2(db, "SELECT Vopros_ID, Data, Error FROM Istoriya WHERE User_ID = 1 ORDER BY ID", -1, &q,
                           nullptr);
        long rows = 0, sum = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            // Touches each column, so that SQLite has to fetch the values and not just step over
            // the rows.
            sum += sqlite3_column_int(q, 0) + sqlite3_column_bytes(q, 1) + sqlite3_column_int(q, 2);
            ++rows;
        }
        sqlite3_finalize(q);
        const double elapsed = secondsSince(start);
        benchmark::DoNotOptimize(sum);
        if (rows != statisticsLogRows) {
            state.SkipWithError("the floor did not read the whole log");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

// ---------------------------------------------------------------- user file

const QString fullUser = QStringLiteral("Ученик 1");

// The function that writes the user file is given no name, so the user list must stand on the
// right user first.
void toFullUser()
{
    if (!benchModule->qUsers->locate(QStringLiteral("Name"), fullUser))
        throw Error(QStringLiteral("no user %1").arg(fullUser));
}

// A short write is an error too: half a file would otherwise be timed as a load.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write %1").arg(path));
}

// box holds the text of the first message box, or the title if another kind of dialog came up. It
// stays empty when none did.
struct LoadOutcome {
    double seconds = 0;
    QString box;
};

// Reads the file back as the load action does after its dialog. The load
// ends with a message box: the time stops when it appears, and it is closed.
LoadOutcome timedLoad(const QString &path)
{
    // These stand before the timer because its function refers to them: the timer goes first when
    // the function is left.
    LoadOutcome outcome;
    bool boxSeen = false;
    Clock::time_point boxAt;
    // Owned here, so that it cannot fire after a load that threw. It keeps
    // closing whatever box comes next, so that an unexpected question
    // cannot leave the run waiting; the first box is the one reported.
    QTimer closer;
    // An open dialog runs an event loop of its own, and that loop fires the timer while
    // loadUserFile is still waiting for an answer.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog)
            return;
        // Only the first dialog is timed and reported; later ones are just closed.
        if (!boxSeen) {
            boxAt = Clock::now();
            boxSeen = true;
            auto *box = qobject_cast<QMessageBox *>(dialog);
            outcome.box = box ? box->text() : dialog->windowTitle();
        }
        // Turns the dialog down, so a question that comes up unexpectedly is not answered with
        // consent.
        dialog->reject();
    });
    // An interval of 0 fires as soon as the event loop has nothing else to do, so the time read
    // lies close to the moment the box appears.
    closer.start(0);
    const auto start = Clock::now();
    loadUserFile(*benchModule, path);
    const auto end = Clock::now();
    // Up to the box if there was one, otherwise the whole call.
    outcome.seconds = std::chrono::duration<double>((boxSeen ? boxAt : end) - start).count();
    return outcome;
}

// A user who is not there is no error, since a refused load may have left none.
void removeUser(const QString &name)
{
    if (benchModule->qUsers->locate(QStringLiteral("Name"), name))
        benchModule->qUsers->remove();
}

const QString loadedText = QStringLiteral("Файл данных успешно считан.");

// Filled by SQLite's hooks, which know it only as a plain pointer.
struct Counters {
    int begins = 0;
    int commits = 0;
    int rollbacks = 0;
    int statements = 0;
};

// One load with hooks on the connection: how many commits it makes.
void checkUserFileLoad(BenchContext &ctx)
{
    // Writes the full user to a file, gives the data another name and loads it as a new user, with
    // hooks counting what the load does to the database. It runs once during the set-up and is not
    // timed.
    benchModule = ctx.userFileModule.get();
    InFolder in(ctx.userFileDir);
    toFullUser();
    writeUserFile(*benchModule, QStringLiteral("full.ruvex"));
    QFile f(QStringLiteral("full.ruvex"));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read full.ruvex"));
    RuvexFile::UserFileData data = RuvexFile::parseUserFile(f.readAll()).data;
    // Another name than the one already in the list, so that the load adds a user instead of
    // meeting the one just written.
    data.user = QStringLiteral("Проверка");
    writeBytes(QStringLiteral("check.ruvex"), RuvexFile::formatUserFile(data));

    sqlite3 *h = benchdb::handleOf(benchModule->dbMain->connectionName());
    // Without the handle there is nothing to hang the hooks on.
    if (!h)
        throw Error(QStringLiteral("no SQLite handle behind the data module's connection"));
    Counters c;
    // The commit hook has to return 0; any other value would turn the commit into a rollback.
    sqlite3_commit_hook(
        h,
        [](void *p) {
            ++static_cast<Counters *>(p)->commits;
            return 0;
        },
        &c);
    sqlite3_rollback_hook(
        h, [](void *p) { ++static_cast<Counters *>(p)->rollbacks; }, &c);
    // Called as each statement starts. Those beginning with BEGIN, in capitals or not, are also
    // counted as begun transactions.
    sqlite3_trace_v2(
        h, SQLITE_TRACE_STMT,
        [](unsigned, void *p, void *stmt, void *) {
            auto *counted = static_cast<Counters *>(p);
            ++counted->statements;
            counted->begins += sqlite3_strnicmp(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)), "BEGIN", 5) == 0;
            return 0;
        },
        &c);
    LoadOutcome outcome;
    // The hooks point at c, which lives in this function. They have to come off on the way out
    // through an exception as well, or the next commit would write into dead memory.
    try {
        outcome = timedLoad(QStringLiteral("check.ruvex"));
    } catch (...) {
        sqlite3_commit_hook(h, nullptr, nullptr);
        sqlite3_rollback_hook(h, nullptr, nullptr);
        sqlite3_trace_v2(h, 0, nullptr, nullptr);
        throw;
    }
    sqlite3_commit_hook(h, nullptr, nullptr);
    sqlite3_rollback_hook(h, nullptr, nullptr);
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    // After the hooks are off, so that deleting the user is not counted as part of the load.
    removeUser(data.user);
    ctx.userFile = {true, c.begins, c.commits, c.rollbacks, c.statements, outcome.box};
}

void bmUserFileWrite(benchmark::State &state, BenchContext *ctx)
{
    benchModule = ctx->userFileModule.get();
    InFolder in(ctx->userFileDir);
    // Once is enough: writing leaves the list on the same user, and each iteration writes over the
    // same file.
    toFullUser();
    for (auto _ : state) {
        const auto start = Clock::now();
        writeUserFile(*benchModule, QStringLiteral("write.ruvex"));
        state.SetIterationTime(secondsSince(start));
    }
}

void bmUserFileRead(benchmark::State &state, BenchContext *ctx)
{
    benchModule = ctx->userFileModule.get();
    InFolder in(ctx->userFileDir);
    toFullUser();
    writeUserFile(*benchModule, QStringLiteral("full.ruvex"));
    QFile f(QStringLiteral("full.ruvex"));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read full.ruvex");
        return;
    }
    RuvexFile::UserFileData data = RuvexFile::parseUserFile(f.readAll()).data;
    // Static, because the function is entered again for every repetition and the names must go on
    // being new.
    static int serial = 0;
    for (auto _ : state) {
        // A name that is new, so that the load asks nothing.
        data.user = QStringLiteral("Копия %1").arg(++serial);
        // Made outside the clock; only the load itself is timed.
        writeBytes(QStringLiteral("read.ruvex"), RuvexFile::formatUserFile(data));
        const LoadOutcome outcome = timedLoad(QStringLiteral("read.ruvex"));
        // Taken out again at once, so that each load meets a database with the same users.
        removeUser(data.user);
        // No box at all is accepted too. Any other text means the load ended differently, and the
        // text is passed on as the error.
        if (!outcome.box.isEmpty() && outcome.box != loadedText) {
            state.SkipWithError(("the load ended with: " + outcome.box).toStdString().c_str());
            break;
        }
        state.SetIterationTime(outcome.seconds);
    }
}

// ---------------------------------------------------------------- bank import

void bmImport(benchmark::State &state, BenchContext *ctx)
{
    const QString target = QDir(ctx->settings.work).filePath(QStringLiteral("import/ruvex.mdb"));
    for (auto _ : state) {
        const auto start = Clock::now();
        // The same target file in every iteration.
        const bank::ImportSummary s = bank::importBank(ctx->settings.datasetDir, target, QStringLiteral("A_B"), true);
        const double elapsed = secondsSince(start);
        if (s.questions != 800) {
            state.SkipWithError("the import did not give 800 questions");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

// The floor: every picture read, decoded and brought into the bank's form
// (the import's own conversion), one after another on one core.
void bmImportFloor(benchmark::State &state, BenchContext *ctx)
{
    for (auto _ : state) {
        int decoded = 0;
        const auto start = Clock::now();
        for (const QString &path : ctx->pictureFiles) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // A picture that cannot be converted is left uncounted and does not end the run here;
            // the comparison after the loop then fails the case.
            try {
                decoded += !bank::pictureAsJpeg(f.readAll()).isEmpty();
            } catch (const Error &) {
            }
        }
        const double elapsed = secondsSince(start);
        // Every file must have come through, since one left out would make the floor too low.
        if (decoded != ctx->pictureFiles.size()) {
            state.SkipWithError("not every picture decoded");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}

// Every distinct picture file that the tickets name, as the import reads them.
QStringList referencedPictures(const QString &datasetDir)
{
    // The set weeds out pictures named more than once, and the list keeps them in the order of the
    // tickets.
    QSet<QString> names;
    QStringList files;
    const QDir images(QDir(datasetDir).filePath(QStringLiteral("images/A_B")));
    for (int t = 1; t <= 40; ++t) {
        QFile f(QDir(datasetDir).filePath(QStringLiteral("questions/A_B/tickets/Билет %1.json").arg(t)));
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("cannot read %1").arg(f.fileName()));
        const QJsonArray questions = QJsonDocument::fromJson(f.readAll()).array();
        for (const QJsonValue &q : questions) {
            const QString ref = q.toObject().value(QStringLiteral("image")).toString();
            // A question without a picture has either no name or the common placeholder, and
            // neither is decoded.
            if (ref.isEmpty() || ref == QLatin1String("./images/no_image.jpg"))
                continue;
            // Only the last part of the path counts: ./images/A_B/x.jpg gives x.jpg, looked up in
            // the data set's own folder.
            const QString name = ref.section(QLatin1Char('/'), -1);
            if (!names.contains(name)) {
                names.insert(name);
                files.append(images.filePath(name));
            }
        }
    }
    return files;
}

} // namespace

// A data module over the ruvex.mdb in dir; throws when any part failed to open.
std::unique_ptr<TdmMain> openModule(BenchContext &ctx, const QString &dir)
{
    // Needed just while the module opens its file; the old folder is back when the function
    // returns.
    InFolder in(dir);
    // Old messages would otherwise make a good module look broken.
    ctx.failures.clear();
    auto dm = std::make_unique<TdmMain>();
    if (!ctx.failures.isEmpty())
        throw Error(QStringLiteral("data module over %1: %2").arg(dir, ctx.failures.join(QStringLiteral("; "))));
    return dm;
}

benchmark::internal::Benchmark *timed(benchmark::internal::Benchmark *b, int iterations, int repetitions,
                                      benchmark::TimeUnit unit)
{
    // Manual time makes the library use what the case reports by SetIterationTime. The fixed
    // number of iterations keeps it from choosing one by itself, which for the long cases could
    // take very long.
    return b->UseManualTime()->Iterations(iterations)->Repetitions(repetitions)->Unit(unit);
}

// The scale modules are plain pointers given up by their owner in setUpContext, so they are
// deleted here.
BenchContext::~BenchContext()
{
    for (TdmMain *dm : scaleModules)
        delete dm;
}

// The order matters: a database is complete before a module opens over it, and the folders,
// modules and pictures must be there before registerCases and the cases use them.
void setUpContext(BenchContext &ctx)
{
    const QDir work(ctx.settings.work);
    // Makes the folder if it is missing and returns its path.
    auto folder = [&](const QString &name) {
        work.mkpath(name);
        return work.filePath(name);
    };
    const QString bank = ctx.settings.bankFile;

    ctx.startupDir = folder(QStringLiteral("startup"));
    benchdb::buildDatabase(QDir(ctx.startupDir).filePath(QStringLiteral("ruvex.mdb")), bank, 1);
    ctx.userFileDir = folder(QStringLiteral("userfile"));
    benchdb::buildDatabase(QDir(ctx.userFileDir).filePath(QStringLiteral("ruvex.mdb")), bank, 1);
    folder(QStringLiteral("import"));
    ctx.statisticsDir = folder(QStringLiteral("statistics"));
    benchdb::buildDatabase(QDir(ctx.statisticsDir).filePath(QStringLiteral("ruvex.mdb")), bank, 1);
    // Added before the module below opens the file.
    benchdb::addAnswerLog(QDir(ctx.statisticsDir).filePath(QStringLiteral("ruvex.mdb")), statisticsLogRows);
    ctx.statisticsModule = openModule(ctx, ctx.statisticsDir);
    if (ctx.hasBank())
        for (int users : crowdSizes) {
            const QString dir = folder(QStringLiteral("crowd-%1").arg(users));
            fprintf(stderr, "generating a list of %d users...\n", users);
            const QString file = QDir(dir).filePath(QStringLiteral("ruvex.mdb"));
            // buildDatabase makes the first user and the next line adds the rest: for 100 users, 1
            // and 99.
            benchdb::buildDatabase(file, bank, 1);
            benchdb::addNamedUsers(file, users - 1);
            ctx.crowdDirs.insert(users, dir);
        }
    if (ctx.hasBank()) {
        // The last entry of crowdSizes, whatever their number.
        const int users = std::end(crowdSizes)[-1];
        ctx.crowdLastDir = folder(QStringLiteral("crowd-last"));
        const QString file = QDir(ctx.crowdLastDir).filePath(QStringLiteral("ruvex.mdb"));
        // A copy saves generating the list again. QFile::copy does not write over an existing
        // file, so a leftover at the target ends in the exception.
        if (!QFile::copy(QDir(ctx.crowdDirs.value(users)).filePath(QStringLiteral("ruvex.mdb")), file))
            throw Error(QStringLiteral("cannot copy the list of %1 users").arg(users));
        benchdb::setLastUser(file, QStringLiteral("Слушатель %1").arg(users - 1));
    }

    for (int users : ctx.settings.userCounts) {
        const QString dir = folder(QStringLiteral("scale-%1").arg(users));
        fprintf(stderr, "generating %d users...\n", users);
        // The time that generating took is kept for each size.
        ctx.generationSeconds.insert(
            users, benchdb::buildDatabase(QDir(dir).filePath(QStringLiteral("ruvex.mdb")), bank, users));
        ctx.scaleDirs.insert(users, dir);
        // The map takes over the module, and the context's destructor deletes it.
        TdmMain *dm = openModule(ctx, dir).release();
        ctx.scaleModules.insert(users, dm);
        // The user with the highest ID; its rows are as spread as anyone's.
        dm->qUsers->last();
    }

    ctx.classroomDir = folder(QStringLiteral("classroom"));
    bank::createDemoBank(QDir(ctx.classroomDir).filePath(QStringLiteral("ruvex.mdb")), true);
    // The same demonstration bank on the server, so that the file and server cases can be
    // compared.
    if (!ctx.settings.server.isEmpty())
        bank::createDemoBank(ctx.settings.server, true);

    ctx.userFileModule = openModule(ctx, ctx.userFileDir);
    benchModule = ctx.userFileModule.get();
    // Run before any case is timed; it removes the user it loads, so the timed loads start from
    // the full user's database.
    checkUserFileLoad(ctx);

    if (ctx.hasBank()) {
        // Stays open over the same file that the start-up cases open again and again.
        ctx.bankModule = openModule(ctx, ctx.startupDir);
        Dataset *q = ctx.bankModule->qData;
        ctx.pictures.clear();
        for (int id = 1; id <= 800; ++id) {
            // A missing question stops the set-up here, so the display cases can rely on all 800.
            if (!q->locate(QStringLiteral("ID"), id))
                throw Error(QStringLiteral("question %1 missing from the bank").arg(id));
            // Appended for every id, empty ones too, so that question id lies at id - 1.
            ctx.pictures.append(ctx.bankModule->QuestionPicture(id));
        }
    }
    // Without a data set the list stays empty and the import cases are not registered.
    if (!ctx.settings.datasetDir.isEmpty())
        ctx.pictureFiles = referencedPictures(ctx.settings.datasetDir);
}

// Thirty learners storing a finished ticket at once, each a process of its
// own (the tests' ruvex-storechild): the time until the last one is done.
void bmClassroom(benchmark::State &state, BenchContext *ctx, QString backend)
{
    const QString where = backend == QLatin1String("server") ? ctx->settings.server : ctx->classroomDir;
    // Static and shared by both backends, so that no number comes twice: round 1 hands out 101 to
    // 130, round 2 gives 201 to 230.
    static int round = 0;
    // Kept in the context by backend; failures and the slowest store gather there over all
    // repetitions.
    ClassroomFigures &figures = ctx->classroom[backend];
    for (auto _ : state) {
        ++round;
        std::vector<std::unique_ptr<QProcess>> children;
        const auto start = Clock::now();
        for (int n = 1; n <= 30; ++n) {
            children.push_back(std::make_unique<QProcess>());
            // start() does not wait, so all thirty run side by side. Starting the processes is
            // part of the time.
            children.back()->start(QStringLiteral(RUVEX_STORECHILD), {where, QString::number(round * 100 + n)});
        }
        // Waiting for them one by one costs nothing extra, since the end is the last one's in any
        // case. Each wait gives up after two minutes.
        for (auto &child : children) {
            child->waitForFinished(120000);
            const QString out = QString::fromUtf8(child->readAllStandardOutput());
            if (child->exitCode() != 0 || !out.startsWith(QLatin1String("stored ")))
                ++figures.failed;
            // Takes the number behind the first space, so "stored 85" gives 85. Output without a
            // number counts as 0 and leaves the slowest as it was.
            figures.slowestMs = std::max(figures.slowestMs, out.section(u' ', 1).trimmed().toLongLong());
        }
        state.SetIterationTime(secondsSince(start));
    }
}

void registerCases(BenchContext &ctx)
{
    const int r = ctx.settings.repetitions;
    // The cases keep this pointer, so the context must live until the last of them has run.
    BenchContext *c = &ctx;
    if (ctx.hasBank()) {
        timed(benchmark::RegisterBenchmark("startup/figure", bmStartupFigure, c), 5, r);
        timed(benchmark::RegisterBenchmark("startup/floor", bmStartupFloor, c), 5, r);
        // The folder is copied into the case now, which is one reason why setUpContext has to come
        // first.
        timed(benchmark::RegisterBenchmark("userlist/figure", bmUserList, c, ctx.startupDir), 3, r);
        for (int users : crowdSizes)
            timed(benchmark::RegisterBenchmark(QStringLiteral("userlist/%1").arg(users).toStdString().c_str(),
                                               bmUserList, c, ctx.crowdDirs.value(users)),
                  3, r);
        timed(benchmark::RegisterBenchmark("userlist/last", bmUserList, c, ctx.crowdLastDir), 3, r);
        timed(benchmark::RegisterBenchmark("userlist/floor", bmUserListFloor, c), 3, r);
        // One iteration is enough, as it already shows all 800 questions.
        timed(benchmark::RegisterBenchmark("display/figure", bmDisplay, c, false), 1, r, benchmark::kMicrosecond);
        timed(benchmark::RegisterBenchmark("display/paint", bmDisplay, c, true), 1, r, benchmark::kMicrosecond);
        timed(benchmark::RegisterBenchmark("display/floor", bmDisplayFloor, c), 1, r, benchmark::kMicrosecond);
        timed(benchmark::RegisterBenchmark("signs/figure", bmSignsFirstKey, c), 5, r);
        timed(benchmark::RegisterBenchmark("signs/floor", bmSignsFirstKeyFloor, c), 5, r);
    }
    for (int users : ctx.settings.userCounts)
        timed(benchmark::RegisterBenchmark(QStringLiteral("summary/%1").arg(users).toStdString().c_str(), bmSummary, c,
                                           users),
              100, r, benchmark::kMicrosecond);
    timed(benchmark::RegisterBenchmark("statistics/figure", bmStatistics, c), 3, r);
    timed(benchmark::RegisterBenchmark("statistics/floor", bmStatisticsFloor, c), 3, r);
    timed(benchmark::RegisterBenchmark("userfile/write", bmUserFileWrite, c), 20, r);
    timed(benchmark::RegisterBenchmark("userfile/read", bmUserFileRead, c), 5, r);
    // Thirty processes a round are costly, so there are five repetitions at most.
    timed(benchmark::RegisterBenchmark("classroom/file", bmClassroom, c, QStringLiteral("file")), 1, qMin(r, 5));
    if (!ctx.settings.server.isEmpty()) {
        timed(benchmark::RegisterBenchmark("classroom/server", bmClassroom, c, QStringLiteral("server")), 1,
              qMin(r, 5));
        // Registered only when there is a server, as the two starts are meant to be read side by
        // side.
        timed(benchmark::RegisterBenchmark("startup/demo-file", bmStartupOn, c, QStringLiteral("file")), 5, r);
        timed(benchmark::RegisterBenchmark("startup/demo-server", bmStartupOn, c, QStringLiteral("server")), 5, r);
    }
    if (ctx.hasBank() && !ctx.pictureFiles.isEmpty()) {
        timed(benchmark::RegisterBenchmark("import/figure", bmImport, c), 1, qMin(r, 5));
        timed(benchmark::RegisterBenchmark("import/floor", bmImportFloor, c), 1, qMin(r, 5));
    }
}

namespace {

// The memory the process holds, from a line such as "VmRSS:  123456 kB", which gives 123456. Where
// /proc does not exist the answer is 0.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The floor for the statistics window: a plain dialog with two empty charts, opened and closed.
void openBareCharts()
{
    QDialog window;
    auto *one = new QChartView(&window), *two = new QChartView(&window);
    for (QChartView *view : {one, two}) {
        // setChart does not delete the chart the view had, so it is held here and freed at the end
        // of the pass, after the new one has taken its place.
        const std::unique_ptr<QChart> previous(view->chart());
        view->setChart(new QChart);
    }
    window.show();
    QCoreApplication::processEvents();
}
} // namespace

// How many kilobytes stay behind for each opening of the statistics window, or of the bare charts
// if floor is set. openings must be above zero.
double statisticsKeptKb(BenchContext &ctx, int openings, bool floor)
{
    benchModule = ctx.statisticsModule.get();
    const auto open = [floor] {
        if (floor) {
            openBareCharts();
        } else {
            TdlgStatistika window(benchModule, nullptr);
            window.show();
            QCoreApplication::processEvents();
        }
        // processEvents() does not carry out deleteLater() here, as no event loop is running.
        // Without this, objects merely waiting to be deleted would count as kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Openings that are not measured: the first ones fill caches and make the heap grow once,
    // which would look like memory lost each time.
    for (int i = 0; i < 20; ++i)
        open();
    const long before = residentKb();
    for (int i = 0; i < openings; ++i)
        open();
    // From 100000 to 100500 kB over 50 openings is 10 kB each. The result can be negative when the
    // process gave memory back.
    return double(residentKb() - before) / openings;
}
