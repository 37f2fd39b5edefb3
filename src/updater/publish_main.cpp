// publish-update: makes an update folder from a staged program directory.
//
//   publish-update [--key PRIVATE.pem] [--serial N] [--zip PATH]... [--remove PATH]...
//                  [--rename OLD=NEW]... PROGRAMDIR OUTDIR

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "updater/core/publisher.h"

using namespace quire::updater;

namespace {

// Exit code 2 means bad arguments; a failed publish returns 1.
int Usage() {
    std::fprintf(
        stderr,
        "usage: publish-update [--key PRIVATE.pem] [--serial N] [--zip PATH]...\n"
        "                      [--remove PATH]... [--rename OLD=NEW]... PROGRAMDIR OUTDIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PublishOptions o;
    // The default key file comes from a build-time macro; --key replaces it.
    std::string keyFile = QUIRE_UPDATE_DEV_PRIVATE_KEY;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given as the last argument, with no value after it, matches no branch and
        // reaches the unknown-option branch, so usage is printed.
        const bool hasValue = i + 1 < argc;
        if (arg == "--key" && hasValue) {
            keyFile = argv[++i];
        } else if (arg == "--zip" && hasValue) {
            o.zipPaths.insert(argv[++i]);
        } else if (arg == "--serial" && hasValue) {
            const std::string value = argv[++i];
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), o.serial);
            // The serial must be one whole decimal number other than zero, so "", "12x" and "0"
            // print the usage.
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                o.serial == 0)
                return Usage();
        } else if (arg == "--remove" && hasValue) {
            o.removes.push_back(argv[++i]);
        } else if (arg == "--rename" && hasValue) {
            const std::string pair = argv[++i];
            const size_t eq = pair.find('=');
            // Both sides must be non-empty, so "a=", "=b" and "ab" are refused. The split is at
            // the first '=', so NEW may itself contain '='.
            if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size())
                return Usage();
            o.renames.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
        return Usage();
    o.programDir = positional[0];
    o.outDir = positional[1];
    std::ifstream key(keyFile, std::ios::binary);
    // An empty key name, or a file that cannot be opened, stops the program before anything is
    // published.
    if (keyFile.empty() || !key) {
        std::fprintf(stderr, "publish-update: cannot read the signing key %s\n", keyFile.c_str());
        return 1;
    }
    std::stringstream pem;
    pem << key.rdbuf();
    o.privateKeyPem = pem.str();
    std::string error;
    if (!PublishUpdate(o, error)) {
        std::fprintf(stderr, "publish-update: %s\n", error.c_str());
        return 1;
    }
    std::printf("Update folder written to %s\n", o.outDir.c_str());
    return 0;
}
