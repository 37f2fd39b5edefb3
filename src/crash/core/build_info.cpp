/*
 * Identifies this build and its host for reports. The version comes from the QUIRE_VERSION macro,
 * and the build id is read from the GNU build-id note in the running executable's loaded program
 * headers. The OS description combines os-release text with uname. OsReleaseName and
 * KernelBuildNumber take plain text, so DescribeOs can feed them either file contents or uname
 * output.
 */
#include "crash/core/build_info.h"

#include <elf.h>
#include <link.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef QUIRE_VERSION
#define QUIRE_VERSION "6"
#endif

namespace quire::crash {

namespace {

// The build id note of the executable (the first object dl_iterate_phdr reports).
int FindBuildId(struct dl_phdr_info* info, size_t, void* data) {
    // Reads each PT_NOTE segment at its load address. A note's name and descriptor are each padded
    // to 4 bytes: a namesz of 4 stays 4, a descsz of 20 stays 20, and 5 would become 8.
    auto* out = static_cast<std::string*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE)
            continue;
        const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        const char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const char* name = p + sizeof(ElfW(Nhdr));
            const char* desc = name + ((note->n_namesz + 3) & ~3u);
            const char* next = desc + ((note->n_descsz + 3) & ~3u);
            // Stops on a note that would run past the end of the segment.
            if (next > end)
                break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
                static const char kHex[] = "0123456789abcdef";
                // Each byte becomes two lower-case hex digits, high nibble first, so 0x1a gives
                // "1a" and a 20-byte id gives 40 characters.
                for (unsigned k = 0; k < note->n_descsz; ++k) {
                    const auto b = static_cast<unsigned char>(desc[k]);
                    *out += kHex[b >> 4];
                    *out += kHex[b & 15];
                }
                return 1;
            }
            p = next;
        }
    }
    return 1;  // only the executable itself counts
}

}  // namespace

std::string ProgramVersion() {
    return QUIRE_VERSION;
}

std::string ExecutableBuildId() {
    std::string id;
    dl_iterate_phdr(&FindBuildId, &id);
    return id;
}

std::string ProgramBuildIdentifier() {
    std::string id = ExecutableBuildId();
    // For example, version "6" with id "ab12" gives "6-ab12"; with no id the version stands alone.
    return id.empty() ? ProgramVersion() : ProgramVersion() + "-" + id;
}

std::string OsReleaseName(const std::string& text) {
    std::istringstream in(text);
    std::string line, pretty, name;
    auto unquote = [](std::string v) {
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    };
    // Keys are matched as prefixes at column 0, and a later line with the same key overrides an
    // earlier one. The unquote helper strips one matching pair of single or double quotes and
    // leaves a mismatched pair such as "a' untouched.
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0)
            pretty = unquote(line.substr(12));
        else if (line.rfind("NAME=", 0) == 0)
            name = unquote(line.substr(5));
    }
    return pretty.empty() ? name : pretty;
}

int KernelBuildNumber(const std::string& release) {
    int major = 0, minor = 0;
    // "6.1.0-18-amd64" reads 6 and 1 and gives 601. A bare "6", or a minor above 99 such as
    // "5.100", gives 0.
    if (std::sscanf(release.c_str(), "%d.%d", &major, &minor) != 2 || major < 0 || minor < 0 ||
        minor > 99)
        return 0;
    return major * 100 + minor;
}

OsDescription DescribeOs(const std::string& osReleaseFile) {
    OsDescription os;
    const std::vector<std::string> files =
        osReleaseFile.empty() ? std::vector<std::string>{"/etc/os-release", "/usr/lib/os-release"}
                              : std::vector<std::string>{osReleaseFile};
    // Stops at the first file that yields a name. A readable file with no NAME or PRETTY_NAME
    // falls through to the next file.
    for (const std::string& file : files) {
        std::ifstream in(file);
        if (!in)
            continue;
        std::ostringstream text;
        text << in.rdbuf();
        os.name = OsReleaseName(text.str());
        if (!os.name.empty())
            break;
    }
    struct utsname u {};
    // If uname fails, build stays 0 and details stays empty.
    if (uname(&u) == 0) {
        if (os.name.empty())
            os.name = u.sysname;
        os.build = KernelBuildNumber(u.release);
        os.details = std::string(u.release) + " " + u.machine;
    }
    if (os.name.empty())
        os.name = "Linux";
    return os;
}

}  // namespace quire::crash
