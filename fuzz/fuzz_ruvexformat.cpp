// The ".ruvex" reader: any bytes. See fuzzcheck::ruvexFormat.
#include "fuzz/checks.h"
#include "fuzz/main.h"

RUVEX_FUZZ_TARGET(fuzzcheck::ruvexFormat)
