// libFuzzer target for the EPS section reader (built with -DQUIRE_FUZZ=ON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/eps_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!quire::specials::fuzz::RunEpsReader(data, size))
        std::abort();
    return 0;
}
