#pragma once
// What identifies this build of the program: its version, the GNU build id of the
// executable, and the operating system it runs on.

#include <string>

namespace quire::crash {

/// The program version ("6.0.0").
std::string ProgramVersion();
/// The GNU build id of the running executable in lower-case hexadecimal ("" without one).
std::string ExecutableBuildId();
/// The program's build identifier: the version, and the build id when there is one
/// ("6.0.0-1a2b...").
std::string ProgramBuildIdentifier();

/// The operating system as the feedback mail names it.
struct OsDescription {
    std::string name;     ///< PRETTY_NAME of os-release, else the kernel's name
    int build = 0;        ///< kernel major * 100 + minor
    std::string details;  ///< kernel release and machine
};
/// Reads os-release (the given file, else /etc/os-release then /usr/lib/os-release) and uname.
OsDescription DescribeOs(const std::string& osReleaseFile = {});
/// PRETTY_NAME (else NAME) of an os-release text, unquoted; "" when it names none.
std::string OsReleaseName(const std::string& text);
/// major * 100 + minor of a kernel release such as "6.1.0-18-amd64" (0 when unreadable).
int KernelBuildNumber(const std::string& release);

}  // namespace quire::crash
