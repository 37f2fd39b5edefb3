#pragma once
// Running the installed TeX Live and Ghostscript programs from integration tests.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace quire::testing {

/// The exit status of a command run through the shell with its output dropped.
inline int RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

/// The standard output of a command run through the shell (its errors dropped).
inline std::string Shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
    std::string out;
    char buf[8192];
    while (p && fgets(buf, sizeof buf, p.get()))
        out += buf;
    return out;
}

/// The path kpsewhich gives for a TeX file name ("" when it finds none).
inline std::string Kpsewhich(const std::string& name) {
    std::string out = Shell("kpsewhich '" + name + "'");
    const size_t end = out.find_first_of("\r\n");
    return end == std::string::npos ? out : out.substr(0, end);
}

}  // namespace quire::testing
