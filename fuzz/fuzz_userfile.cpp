// The ".ruvex" import into a database, in its transaction, with the real
// data module and its boxes. See fuzzcheck::ImportHarness.
#include "fuzz/checks.h"
#include "fuzz/main.h"

#include "app/application.h"

namespace {
QString run(const QByteArray &bytes)
{
    static fuzzcheck::ImportHarness harness;
    return harness.run(bytes);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_userfile";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    Connection::setBusyTimeout(100);
    new TApplication(argc, argv);
    return 0;
}

RUVEX_FUZZ_TARGET(run)
