// libFuzzer target for the package description scanner (built with -DQUIRE_FUZZ=ON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/tpm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!quire::packages::fuzz::RunTpm(data, size))
        std::abort();
    return 0;
}
