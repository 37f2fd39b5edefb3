// libFuzzer target for the package database reader (built with -DQUIRE_FUZZ=ON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/tlpdb_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!quire::packages::fuzz::RunTlpdb(data, size))
        std::abort();
    return 0;
}
