// libFuzzer target for the TFM and VF readers (built with -DQUIRE_FUZZ=ON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/font_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!quire::preview::fuzz::RunFontReaders(data, size))
        std::abort();
    return 0;
}
