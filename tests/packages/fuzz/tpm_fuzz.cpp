/*
 * Checks the package description scanner on any bytes. A refused text must lack tpm.dtd and leave
 * the elements, requirements and map files empty. For a parsed text, element values hold no '<',
 * requirement and map values are single non-empty tokens, essential files come before optional
 * ones, and the documentation list agrees with DocFiles. The package is then written back with
 * ToTpmText and parsed again. It must give the same elements and lists, and writing it a second
 * time must give the identical text.
 */
#include "fuzz/tpm_fuzz.h"

#include <string>
#include <string_view>

#include "packages/core/tpm_package.h"

namespace quire::packages::fuzz {

namespace {

// Lower-cases only ASCII letters after the last dot, so FOO.PDF counts. A path without a dot has
// no extension.
bool HasDocumentExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension == "pdf" || extension == "dvi" || extension == "htm" || extension == "html";
}

}  // namespace

bool RunTpm(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TpmPackage package;
    if (!package.ParseText(text))
        return text.find("tpm.dtd") == std::string_view::npos && package.Elements().empty() &&
               package.Requires().empty() && package.MapFiles().empty();

    for (const auto& [name, value] : package.Elements())
        if (name.empty() || value.find('<') != std::string::npos)
            return false;
    for (const auto* list : {&package.Requires(), &package.MapFiles()})
        for (const std::string& value : *list)
            if (value.empty() || value.find_first_of(" \t\r\n\">") != std::string::npos)
                return false;

    // Run files come first, each file is one non-empty line.
    bool optional = false;
    for (const TpmFile& file : package.Files()) {
        if (file.path.empty() || file.path.find('\n') != std::string::npos)
            return false;
        if (file.essential && optional)
            return false;
        // Once an optional file has been seen, any later essential one breaks the order.
        optional = optional || !file.essential;
    }
    const std::vector<std::string> documentation = package.Documentation();
    // The documentation list is empty exactly when DocFiles is empty or made only of newlines.
    if (documentation.empty() !=
        (package.Element("DocFiles").find_first_not_of('\n') == std::string::npos))
        return false;
    // Starts at 1: the first entry may have any extension, while the rest must be pdf, dvi, htm or
    // html.
    for (size_t i = 1; i < documentation.size(); ++i)
        if (!HasDocumentExtension(documentation[i]))
            return false;
    // rfind with position 0 is a prefix test, so the list label must begin with the package name.
    if (package.ListLabel().rfind(package.Name(), 0) != 0 || package.IsWebPackage())
        return false;

    // What is written is read back the same, and writing it again gives the same text.
    const std::string written = package.ToTpmText();
    TpmPackage again;
    if (!again.ParseText(written))
        return false;
    if (again.Elements() != package.Elements() || again.Requires() != package.Requires() ||
        again.MapFiles() != package.MapFiles())
        return false;
    return again.ToTpmText() == written;
}

}  // namespace quire::packages::fuzz
