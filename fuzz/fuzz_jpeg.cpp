// The picture of a question: bytes that claim to be JPEG (FF D8 FF is put in
// front when missing), decoded as the question window does. See fuzzcheck::jpeg.
#include "fuzz/checks.h"
#include "fuzz/main.h"

RUVEX_FUZZ_TARGET(fuzzcheck::jpeg)
