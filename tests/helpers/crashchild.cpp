// A writer that the crash tests kill in the middle of its work. It opens
// "ruvex.mdb" in DIR through the data module, as the program does, and runs
// one write through the program's own code:
//
//   ruvex-crashchild DIR import FILE [stmt|io K]
//   ruvex-crashchild DIR exercise TICKET [stmt|io K]
//
// import: reads the ".ruvex" FILE into the database, as the load action
// does after its dialog. exercise: answers the 20 questions of TICKET in the
// question window, every third one wrong; the last answer stores the rows.
//
// It prints "ready" just before the write begins. With "stmt K" it kills
// itself (SIGKILL) before the K-th SQL statement of the write; with "io K"
// before the K-th write, truncate or unlink of a file. Otherwise the write
// runs to its end and it prints "statements N io M ms T" and the texts of
// the boxes it answered.

#include "helpers/dismiss.h"

#include "app/application.h"
#include "kit/messages.h"
#include "data/dmmain.h"
#include "practice/question.h"
#include "practice/questionwidgets.h"
#include "users/userfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class Counter { None, Statement, Io };
Counter g_counter = Counter::None;
long g_killAt = 0;
long g_statements = 0;
long g_io = 0;
bool g_counting = false;

void killSelf()
{
    ::kill(::getpid(), SIGKILL);
}

int onTrace(unsigned, void *, void *, void *)
{
    if (g_counting && ++g_statements == g_killAt && g_counter == Counter::Statement)
        killSelf();
    return 0;
}

void countIo()
{
    if (g_counting && ++g_io == g_killAt && g_counter == Counter::Io)
        killSelf();
}

// The unix file layer of SQLite lets its system calls be replaced; these
// count and pass on.
using PwriteFn = ssize_t (*)(int, const void *, size_t, off_t);
using WriteFn = ssize_t (*)(int, const void *, size_t);
using UnlinkFn = int (*)(const char *);
using TruncateFn = int (*)(int, off_t);
PwriteFn realPwrite, realPwrite64;
WriteFn realWrite;
UnlinkFn realUnlink;
TruncateFn realTruncate;

ssize_t hookPwrite(int fd, const void *buf, size_t n, off_t off)
{
    countIo();
    return realPwrite(fd, buf, n, off);
}
ssize_t hookPwrite64(int fd, const void *buf, size_t n, off_t off)
{
    countIo();
    return realPwrite64(fd, buf, n, off);
}
ssize_t hookWrite(int fd, const void *buf, size_t n)
{
    countIo();
    return realWrite(fd, buf, n);
}
int hookUnlink(const char *path)
{
    countIo();
    return realUnlink(path);
}
int hookTruncate(int fd, off_t size)
{
    countIo();
    return realTruncate(fd, size);
}

template <typename Fn> void hook(sqlite3_vfs *vfs, const char *name, Fn &real, Fn replacement)
{
    real = reinterpret_cast<Fn>(vfs->xGetSystemCall(vfs, name));
    if (real)
        vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(replacement));
}

void hookFileLayer()
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs || vfs->iVersion < 3) {
        std::fprintf(stderr, "crashchild: the file layer cannot be hooked\n");
        std::exit(3);
    }
    hook(vfs, "pwrite", realPwrite, hookPwrite);
    hook(vfs, "pwrite64", realPwrite64, hookPwrite64);
    hook(vfs, "write", realWrite, hookWrite);
    hook(vfs, "unlink", realUnlink, hookUnlink);
    hook(vfs, "ftruncate", realTruncate, hookTruncate);
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.data());
}

void ready()
{
    std::printf("ready\n");
    std::fflush(stdout);
    g_counting = true;
}

int usage()
{
    std::fprintf(stderr, "usage: ruvex-crashchild DIR import FILE|exercise TICKET [stmt|io K]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 6)
        return usage();
    TApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString mode = QString::fromLatin1(argv[2]);
    const QString argument = QString::fromLocal8Bit(argv[3]);
    if (argc == 6) {
        g_counter = qstrcmp(argv[4], "stmt") == 0 ? Counter::Statement
                    : qstrcmp(argv[4], "io") == 0 ? Counter::Io
                                                  : Counter::None;
        g_killAt = std::atol(argv[5]);
        if (g_counter == Counter::None || g_killAt < 1)
            return usage();
    }
    const QString file = QFileInfo(argument).absoluteFilePath();
    if (!QDir::setCurrent(dir)) {
        std::fprintf(stderr, "crashchild: no folder %s\n", argv[1]);
        return 2;
    }
    hookFileLayer();

    bool failed = false;
    app.setExceptionHandler([&](QObject *, const std::exception &e) {
        std::fprintf(stderr, "crashchild: start-up failed: %s\n", e.what());
        failed = true;
    });
    TdmMain dm;
    app.setExceptionHandler({});
    if (failed)
        return 3;
    sqlite3 *handle = handleOf(dm.dbMain->database());
    if (!handle) {
        std::fprintf(stderr, "crashchild: no SQLite handle\n");
        return 3;
    }
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, onTrace, nullptr);
    BoxDismisser boxes;
    QElapsedTimer clock;

    try {
        if (mode == QLatin1String("import")) {
            ready();
            clock.start();
            loadUserFile(dm, file);
        } else if (mode == QLatin1String("exercise")) {
            const int ticket = argument.toInt();
            dm.qUsers->first();
            TdlgMain window(&dm, nullptr);
            window.Exercise.Count = 20;
            for (int i = 1; i <= 20; ++i)
                window.Exercise.QuestionIds[i] = (ticket - 1) * 20 + i;
            window.PrepareButtons();
            window.ShowQuestion();
            for (int i = 1; i <= 20; ++i) {
                const int right = window.QuestionField(QStringLiteral("Otvet")).toInt();
                const int choice = i % 3 == 0 ? right % 3 + 1 : right;
                if (i == 20) {
                    ready();
                    clock.start();
                }
                window.rb[choice]->click();
            }
            if (window.ErrorCount < 0) {
                std::fprintf(stderr, "crashchild: the exercise did not finish\n");
                return 4;
            }
        } else {
            return usage();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "crashchild: %s\n", e.what());
        return 4;
    }
    g_counting = false;
    std::printf("statements %ld io %ld ms %lld\n", g_statements, g_io, static_cast<long long>(clock.elapsed()));
    for (const QString &t : boxes.texts)
        std::printf("box %s\n", t.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}
