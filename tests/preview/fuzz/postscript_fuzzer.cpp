// libFuzzer target for the PostScript page index and page filter (built with -DQUIRE_FUZZ=ON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/postscript_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!quire::preview::fuzz::RunPostScript(data, size))
        std::abort();
    return 0;
}
