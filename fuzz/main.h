/*
 * Turns a check that reports its findings as text into a libFuzzer target: an empty text passes
 * the input, any other is printed to stderr and the process aborted, which libFuzzer records as a
 * crash together with the input.
 */
#pragma once

// The libFuzzer entry point of one target: run names the check of
// fuzz/checks.h, setup makes the application object it needs.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Use it once per fuzz binary, as the entry point has C linkage and a fixed name. The bytes are
// copied into the QByteArray, so run may keep or change them.
#define RUVEX_FUZZ_TARGET(run)                                                                                         \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                                            \
    {                                                                                                                  \
        const QString problem = run(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));                \
        if (!problem.isEmpty()) {                                                                                      \
            std::fprintf(stderr, "ruvex fuzz check failed: %s\n", problem.toLocal8Bit().constData());                  \
            std::abort();                                                                                              \
        }                                                                                                              \
        return 0;                                                                                                      \
    }
