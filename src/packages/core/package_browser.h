#pragma once
// The GUI-free side of the package browser: what a typed package source is, the choices of
// the documentation chooser, and the file lookup with a search trace.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_sink.h"

namespace quire::packages {

/// What a path typed as a package source names.
enum class PackageSourceKind {
    /// Neither an address nor an existing folder.
    Invalid,
    /// A TeX Live repository: an http(s) address, or a folder holding "tlpkg/texlive.tlpdb"
    /// (or its ".xz" form).
    TexLiveRepository,
    /// Any other existing folder: ".tpm" descriptions and ZIP packages are read from it.
    TpmFolder,
};
PackageSourceKind ClassifyPackageSource(const std::string& path);

/// The package a package file holds: its file name without the markers of repeated
/// downloads and with the extension removed twice (foo.zip.tpm and foo(2).zip give foo).
std::string PackageNameOfFile(const std::string& path);

/// The chooser entry that opens the documentation folder itself.
inline constexpr std::string_view kShowDocumentationDirectory = "<show documentation directory>";

/// The entries of the documentation chooser for a documentation list (the folder, then the
/// documents): the folder entry when the folder exists, then the file name of each
/// document. Empty when the list holds no document (the folder is opened directly).
std::vector<std::string> DocumentationChoices(const std::vector<std::string>& documentation,
                                              bool folderExists);
/// The list entry a chooser text stands for: the folder for the folder entry, else the last
/// document whose file name equals the text ("" when none does).
std::string ChosenDocumentation(const std::vector<std::string>& documentation,
                                const std::string& choice);

/// Looks a file up with the lookup program tracing its search into a new temporary file,
/// and writes the result to the console: "kpsearch for", "Found at" or "NOT found", and
/// "See also" with the trace file. find looks a name up (no installing, "" when not found);
/// stopLookup ends the lookup program, so that the next lookup starts it with the trace
/// switched on. Afterwards the trace variables are emptied. Returns the trace file.
std::string LocateFileWithTrace(const std::string& name,
                                const std::function<std::string(const std::string&)>& find,
                                const std::function<void()>& stopLookup,
                                platform::ConsoleSink& console);

}  // namespace quire::packages
