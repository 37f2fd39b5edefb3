// libFuzzer target for the DVI loader, page decoder and page drawing (built with -DQUIRE_FUZZ=ON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/dvi_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!quire::preview::fuzz::RunDviDocument(data, size))
        std::abort();
    return 0;
}
