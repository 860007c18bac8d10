// The bank importer's ticket files: the input is the data set's
// "Билет 1.json", the other 39 are sound. See fuzzcheck::TicketHarness.
#include "fuzz/checks.h"
#include "fuzz/main.h"

#include <QGuiApplication>

namespace {
QString run(const QByteArray &bytes)
{
    static fuzzcheck::TicketHarness harness;
    return harness.run(bytes);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_ticketfile";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
    return 0;
}

RUVEX_FUZZ_TARGET(run)
