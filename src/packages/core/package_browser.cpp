/*
 * Classifies a typed package source, builds and resolves the entries of the documentation chooser,
 * and runs a file lookup with a search trace. ClassifyPackageSource tests for an address before it
 * touches the file system. DocumentationChoices and ChosenDocumentation read the same list layout:
 * entry 0 is the folder and later entries are documents. LocateFileWithTrace sets the trace
 * variables around calls to the caller's lookup and empties them afterwards.
 */
#include "packages/core/package_browser.h"

#include <cstdlib>
#include <filesystem>

#include "packages/core/package_installer.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace fs = std::filesystem;

namespace quire::packages {

PackageSourceKind ClassifyPackageSource(const std::string& path) {
    if (platform::StartsWithNoCase(path, "http://") || platform::StartsWithNoCase(path, "https://"))
        return PackageSourceKind::TexLiveRepository;
    std::error_code ec;
    // Passing ec keeps a file system error from throwing, so an unreadable path is reported as
    // Invalid instead.
    if (path.empty() || !fs::is_directory(path, ec))
        return PackageSourceKind::Invalid;
    // Either database form marks a repository folder. A folder holding neither, even an empty one,
    // falls through to TpmFolder.
    for (const char* database : {"tlpkg/texlive.tlpdb", "tlpkg/texlive.tlpdb.xz"}) {
        if (fs::is_regular_file(fs::path(path) / database, ec))
            return PackageSourceKind::TexLiveRepository;
    }
    return PackageSourceKind::TpmFolder;
}

std::string PackageNameOfFile(const std::string& path) {
    // PackageFileName first removes the repeated-download markers, so foo(2).zip.tpm yields
    // foo.zip.tpm, and the two strips then give foo.
    return platform::StripExtension(platform::StripExtension(PackageFileName(path)));
}

std::vector<std::string> DocumentationChoices(const std::vector<std::string>& documentation,
                                              bool folderExists) {
    std::vector<std::string> choices;
    // A list holding only the folder (size 1), or nothing at all, gives no choices, so the caller
    // opens the folder without a chooser.
    if (documentation.size() < 2)
        return choices;
    if (folderExists)
        choices.emplace_back(kShowDocumentationDirectory);
    // Index 0 is the folder itself, so documents start at 1.
    for (size_t i = 1; i < documentation.size(); ++i)
        choices.push_back(platform::FileNamePart(documentation[i]));
    return choices;
}

std::string ChosenDocumentation(const std::vector<std::string>& documentation,
                                const std::string& choice) {
    if (documentation.empty())
        return {};
    if (choice == kShowDocumentationDirectory)
        return documentation.front();
    std::string chosen;
    // There is no break, so when two documents share a file name the later one wins.
    for (size_t i = 1; i < documentation.size(); ++i) {
        if (platform::FileNamePart(documentation[i]) == choice)
            chosen = documentation[i];
    }
    return chosen;
}

std::string LocateFileWithTrace(const std::string& name,
                                const std::function<std::string(const std::string&)>& find,
                                const std::function<void()>& stopLookup,
                                platform::ConsoleSink& console) {
    // setenv with overwrite 1 replaces any trace settings already in the environment. The settings
    // reach only a lookup program started after them, which is why stopLookup runs before find.
    const std::string trace = platform::MakeTempFile();
    ::setenv("KPATHSEA_DEBUG", "32", 1);
    ::setenv("KPATHSEA_DEBUG_OUTPUT", trace.c_str(), 1);
    console.Write("\nkpsearch for " + name + "\n");
    if (stopLookup)
        stopLookup();
    const std::string found = find(name);
    if (found.empty())
        console.Write("NOT found\n");
    else
        console.Write("Found at " + found + "\n");
    console.Write("See also " + trace + "\n");
    // One more lookup with the trace on, as a reference for the trace of the file asked for.
    find("cmr10.tfm");
    ::setenv("KPATHSEA_DEBUG", "", 1);
    ::setenv("KPATHSEA_DEBUG_OUTPUT", "", 1);
    return trace;
}

}  // namespace quire::packages
