// A second process on the database file: it begins a write transaction,
// writes, reports "locked", holds the lock, then commits and reports
// "committed".
//
//   ruvex-lockholder FILE immediate|exclusive HOLD-MS|stdin SQL
//
// "stdin" holds the lock until a line arrives or standard input closes.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
sqlite3 *db = nullptr;

void exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "lockholder: %s: %s\n", sql, message ? message : "?");
        std::exit(2);
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: ruvex-lockholder FILE immediate|exclusive HOLD-MS|stdin SQL\n");
        return 2;
    }
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "lockholder: cannot open %s\n", argv[1]);
        return 2;
    }
    // Its own commit may have to wait for the other side's readers.
    sqlite3_busy_timeout(db, 30000);
    exec(std::strcmp(argv[2], "exclusive") == 0 ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE");
    exec(argv[4]);
    std::printf("locked\n");
    std::fflush(stdout);
    if (std::strcmp(argv[3], "stdin") == 0) {
        char line[64];
        (void)std::fgets(line, sizeof line, stdin);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    }
    exec("COMMIT");
    std::printf("committed\n");
    std::fflush(stdout);
    sqlite3_close(db);
    return 0;
}
