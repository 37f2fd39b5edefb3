/*
 * Builds and reads the missing-file database and the class and package lists in the tpm folder.
 * WriteMissingFileDatabase turns each eligible repository package into a record of address, name,
 * revision, description and blank-separated run file names, and also writes the class and package
 * lists. WriteInstalledIndexes builds the same lists from .cls and .sty files under tex/latex of
 * given trees. The database's first line holds an identifier of revision, edition and location.
 * SetUpMissingFileDatabase compares that identifier to decide on a rewrite, then stores it in the
 * profile. LookupMissingFiles maps file names to their providing package in one pass.
 */
#include "packages/core/jitdb.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/paths.h"

namespace quire::packages {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps, so a prefix longer than the text never matches.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text up to the first blank.
std::string FirstWord(std::string_view text) {
    // Without a blank the whole text is returned.
    return std::string(text.substr(0, text.find(' ')));
}

// A list field must not hold the field separator; a stray "|" would shift the fields after it.
std::string ListField(std::string_view text) {
    // For example, " a|b " becomes "a/b"; text of only blanks and tabs becomes "".
    std::string field(text);
    std::replace(field.begin(), field.end(), '|', '/');
    const size_t first = field.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = field.find_last_not_of(" \t");
    return field.substr(first, last - first + 1);
}

struct ListEntry {
    std::string title;
    std::string category;
};
using List = std::map<std::string, ListEntry>;

std::string ListText(const List& list) {
    std::string text;
    for (const auto& [name, entry] : list)
        text += name + "||" + entry.title + "||" + entry.category + "\n";
    return text;
}

std::string PopularListText(const List& all, const std::vector<std::string_view>& names) {
    List popular;
    // Only names present in all are kept. The output is in name order, not in the order of names.
    for (std::string_view name : names)
        if (auto it = all.find(std::string(name)); it != all.end())
            popular.insert(*it);
    return ListText(popular);
}

// Drops the line end of a line read with getline (a database written elsewhere may use CR LF).
void DropCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

constexpr size_t kMaxIdLength = 255 - 4;  // the first line less "ID: "

std::string EditionAndLocation(const std::string& location) {
    // Gives " w" + edition + " " + location, the part of an identifier after the revision.
    return " w" + std::to_string(kMissingFileDatabaseEdition) + " " + location;
}

}  // namespace

bool HasMissingFileRecord(const TlpdbPackage& package) {
    // Rejects dotted names, the "00texlive." entries, packages with binary platforms and packages
    // with no run files.
    return package.relocated && !package.runFiles.empty() && !package.name.empty() &&
           !StartsWith(package.name, "00texlive.") && package.name.find('.') == std::string::npos &&
           package.binaryPlatforms.empty();
}

// The revision is the highest package revision, raised by any numeric "revision/N" entry in the
// depends of 00texlive.config.
std::string MissingFileDatabaseId(const Tlpdb& db, const std::string& location) {
    int64_t revision = 0;
    for (const TlpdbPackage& package : db.Packages()) {
        revision = std::max(revision, package.revision);
        if (package.name != "00texlive.config")
            continue;
        for (const std::string& depend : package.depends) {
            if (!StartsWith(depend, "revision/"))
                continue;
            int64_t value = 0;
            // Accepts 1 to 17 digits after "revision/", which keeps the value within int64.
            // "revision/12345" gives 12345, and an entry with a non-digit is ignored.
            bool digits = depend.size() > 9 && depend.size() < 9 + 18;
            for (size_t i = 9; digits && i < depend.size(); ++i) {
                digits = depend[i] >= '0' && depend[i] <= '9';
                value = value * 10 + (depend[i] - '0');
            }
            if (digits)
                revision = std::max(revision, value);
        }
    }
    // The first line is read back with at most 255 characters: a longer identifier would never
    // equal what is read back, and the database would be written at every start.
    return ("r" + std::to_string(revision) + EditionAndLocation(location)).substr(0, kMaxIdLength);
}

bool MissingFileDatabaseIsCurrent(const std::string& jitdbPath, const std::string& location) {
    const std::string id = PeekMissingFileDatabaseId(jitdbPath);
    // For "r123 w...", digits is 4 and the prefix is "r123". A value of 1 means no digit follows
    // 'r', and npos means nothing follows the digits.
    const size_t digits = id.find_first_not_of("0123456789", 1);
    if (id.empty() || id[0] != 'r' || digits == 1 || digits == std::string::npos)
        return false;
    // The stored revision is reused in the expected value, so only the edition or location part
    // can make this false.
    return id == (id.substr(0, digits) + EditionAndLocation(location)).substr(0, kMaxIdLength);
}

const std::vector<std::string_view>& PopularClasses() {
    static const std::vector<std::string_view> kClasses = {
        "article",   "report",        "book",       "letter",   "memoir",     "scrartcl",
        "scrreprt",  "scrbook",       "scrlttr2",   "beamer",   "amsart",     "amsbook",
        "amsproc",   "slides",        "proc",       "minimal",  "standalone", "extarticle",
        "extreport", "extbook",       "elsarticle", "IEEEtran", "llncs",      "revtex4-1",
        "moderncv",  "tufte-handout", "tufte-book", "exam",     "jsarticle"};
    // Function-local statics are built once, on first call.
    return kClasses;
}

const std::vector<std::string_view>& PopularPackages() {
    static const std::vector<std::string_view> kPackages = {
        "geometry",    "hyperref",    "graphicx",  "graphics",   "babel",     "inputenc",
        "fontenc",     "amsmath",     "amssymb",   "amsthm",     "mathtools", "xcolor",
        "color",       "natbib",      "biblatex",  "listings",   "caption",   "subcaption",
        "booktabs",    "tabularx",    "longtable", "multirow",   "array",     "enumitem",
        "fancyhdr",    "setspace",    "tikz",      "pgfplots",   "siunitx",   "microtype",
        "lmodern",     "mathptmx",    "times",     "url",        "float",     "wrapfig",
        "verbatim",    "xspace",      "makeidx",   "fontspec",   "cleveref",  "csquotes",
        "parskip",     "titlesec",    "tocloft",   "appendix",   "rotating",  "pdfpages",
        "algorithm2e", "algorithmic", "multicol",  "ifthen",     "calc",      "xparse",
        "etoolbox",    "textcomp",    "bm",        "glossaries", "nomencl",   "todonotes",
        "lipsum",      "blindtext",   "fancyvrb",  "hyphenat",   "epstopdf",  "psfrag"};
    return kPackages;
}

bool WriteMissingFileDatabase(const Tlpdb& db,
                              const std::function<std::string(const TlpdbPackage&)>& addressOf,
                              const std::string& id, const std::string& tpmFolder,
                              std::string& error) {
    if (!platform::CreateFolders(tpmFolder)) {
        error = "cannot create the folder " + tpmFolder;
        return false;
    }
    std::string jitdb = "ID: " + id + "\n";
    List classes, packages;
    for (const TlpdbPackage& package : db.Packages()) {
        if (!HasMissingFileRecord(package))
            continue;
        // Leading and trailing blanks put a blank on each side of every name, which the " name "
        // search in LookupMissingFiles depends on.
        std::string files = " ";
        std::set<std::string_view> seen;
        for (const std::string& path : package.runFiles) {
            const std::string_view name = BaseName(path);
            // A name with a blank cannot be told from two names in the blank-separated list.
            if (name.empty() || name.find_first_of(" \t") != std::string_view::npos ||
                !seen.insert(name).second)
                continue;
            files.append(name).append(" ");
            const bool isClass = EndsWith(name, ".cls");
            if (isClass || EndsWith(name, ".sty")) {
                // Strips the four-character extension, so "foo.sty" lists as "foo".
                const std::string entry(name.substr(0, name.size() - 4));
                if (!entry.empty() && entry.find('|') == std::string::npos)
                    (isClass ? classes : packages)
                        .emplace(entry,
                                 ListEntry{ListField(package.shortDescription), package.name});
            }
        }
        // Each record opens with "-", and the url and Name lines precede Files, the order
        // LookupMissingFiles reads them in.
        jitdb += "-\n";
        jitdb += "url: " + addressOf(package) + "\n";
        jitdb += "Name: " + package.name + "\n";
        jitdb += "Date: \n";
        jitdb += "Version: " + std::to_string(package.revision) + "\n";
        jitdb += "Description: " + package.shortDescription + "\n";
        jitdb += "Files: " + files + "\n";
    }

    const std::pair<std::string_view, std::string> outputs[] = {
        {kClassListFileName, ListText(classes)},
        {kPackageListFileName, ListText(packages)},
        {kPopularClassListFileName, PopularListText(classes, PopularClasses())},
        {kPopularPackageListFileName, PopularListText(packages, PopularPackages())},
        {kJitDbFileName, jitdb}};
    // Files are written in array order, and the first failure stops the loop. The database comes
    // last, so after a failed list it keeps its old identifier and is written again on the next
    // set-up.
    for (const auto& [name, text] : outputs) {
        const std::string path = platform::JoinPath(tpmFolder, name);
        if (!platform::ReplaceFileContents(path, text)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

namespace {

// The title of "\ProvidesPackage{name}[2022/01/01 v1.2 Title words]": the bracket's text
// without its date and version; "" when the file has no such line at its start.
std::string ProvidedTitle(const std::string& head) {
    size_t at = std::string::npos;
    for (std::string_view macro : {"\\ProvidesClass{", "\\ProvidesPackage{", "\\ProvidesFile{"})
        at = std::min(at, head.find(macro));
    if (at == std::string::npos)
        return {};
    const size_t close = head.find('}', at);
    if (close == std::string::npos)
        return {};
    size_t open = close + 1;
    // Blanks, line ends and comments may stand between the name and the bracket.
    while (open < head.size()) {
        if (head[open] == '%') {
            // A '%' skips to the line end, and the ++ below steps past it.
            open = head.find('\n', open);
            if (open == std::string::npos)
                return {};
        } else if (head[open] != ' ' && head[open] != '\t' && head[open] != '\n' &&
                   head[open] != '\r') {
            break;
        }
        ++open;
    }
    if (open >= head.size() || head[open] != '[')
        return {};
    const size_t end = head.find(']', open);
    // A bracket longer than 512 characters yields no title.
    if (end == std::string::npos || end - open > 512)
        return {};
    std::string text = head.substr(open + 1, end - open - 1);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // Drop the date and the version words.
    for (int word = 0; word < 2; ++word) {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
            return {};
        const size_t space = text.find_first_of(" \t", first);
        const std::string token =
            text.substr(first, space == std::string::npos ? std::string::npos : space - first);
        const bool date = token.size() >= 8 && std::isdigit(static_cast<unsigned char>(token[0])) &&
                          token.find('/') != std::string::npos;
        const bool version = token.size() >= 2 && token[0] == 'v' &&
                             std::isdigit(static_cast<unsigned char>(token[1]));
        if (!date && !version)
            break;
        // The kept text starts with a blank, which ListField trims.
        text = space == std::string::npos ? std::string() : text.substr(space);
    }
    return ListField(text);
}

}  // namespace

bool WriteInstalledIndexes(const std::vector<std::string>& trees, const std::string& tpmFolder,
                           std::string& error) {
    namespace fs = std::filesystem;
    // Trees are read in order, and the count test below keeps the first file found for a name.
    List classes, packages;
    for (const std::string& tree : trees) {
        std::error_code ec;
        const fs::path root = fs::path(tree) / "tex" / "latex";
        // A missing tex/latex folder sets ec, and the loop for that tree is skipped; an iteration
        // error ends that tree's walk.
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path& path = it->path();
            const std::string ext = path.extension().string();
            const bool isClass = ext == ".cls";
            if ((!isClass && ext != ".sty") || !it->is_regular_file(ec))
                continue;
            const std::string name = path.stem().string();
            List& list = isClass ? classes : packages;
            if (name.empty() || name.find_first_of("| \t") != std::string::npos || list.count(name))
                continue;
            std::ifstream in(path, std::ios::binary);
            // Only the first 8192 bytes are searched for the title, and an unreadable file gives
            // an empty head and an empty title.
            std::string head(8192, '\0');
            in.read(head.data(), std::streamsize(head.size()));
            head.resize(size_t(in.gcount()));
            list.emplace(name, ListEntry{ProvidedTitle(head),
                                         ListField(path.parent_path().filename().string())});
        }
    }
    // The folder is created only after the scan; this writes the four lists but not the database.
    if (!platform::CreateFolders(tpmFolder)) {
        error = "cannot create the folder " + tpmFolder;
        return false;
    }
    const std::pair<std::string_view, std::string> outputs[] = {
        {kClassListFileName, ListText(classes)},
        {kPackageListFileName, ListText(packages)},
        {kPopularClassListFileName, PopularListText(classes, PopularClasses())},
        {kPopularPackageListFileName, PopularListText(packages, PopularPackages())}};
    for (const auto& [name, text] : outputs) {
        const std::string path = platform::JoinPath(tpmFolder, name);
        if (!platform::ReplaceFileContents(path, text)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

std::map<std::string, MissingFileMatch> LookupMissingFiles(const std::string& jitdbPath,
                                                           const std::vector<std::string>& names,
                                                           platform::ConsoleSink& console) {
    std::map<std::string, MissingFileMatch> found;
    std::ifstream in(jitdbPath, std::ios::binary);
    if (!in) {
        console.Write("Can't open jit db: " + jitdbPath + "\n");
        return found;
    }
    // The names still looked for, each with the blank before and after it.
    std::vector<std::pair<std::string, std::string>> wanted;
    for (const std::string& name : names)
        if (!name.empty() && !found.count(name) &&
            std::none_of(wanted.begin(), wanted.end(),
                         [&](const auto& w) { return w.first == name; }))
            wanted.emplace_back(name, " " + name + " ");
    std::string line, address, package;
    // The scan stops once every name is matched.
    while (!wanted.empty() && std::getline(in, line)) {
        DropCarriageReturn(line);
        if (StartsWith(line, "url: ")) {
            // The address and package name carry over until the next record's lines replace them.
            address = FirstWord(std::string_view(line).substr(5));
        } else if (StartsWith(line, "Name: ")) {
            package = FirstWord(std::string_view(line).substr(6));
        } else if (StartsWith(line, "Files: ")) {
            for (auto it = wanted.begin(); it != wanted.end();) {
                // The first record whose list holds a name wins, and the name is erased so later
                // records are not searched for it.
                if (line.find(it->second) == std::string::npos) {
                    ++it;
                    continue;
                }
                // A list seen before any "Name: " names no package: the name stays unknown.
                if (!package.empty())
                    found[it->first] = {package, address};
                it = wanted.erase(it);
            }
        }
    }
    // Names that were never matched are absent from the result.
    return found;
}

MissingFileMatch LookupMissingFile(const std::string& jitdbPath, const std::string& fileName,
                                   platform::ConsoleSink& console) {
    auto found = LookupMissingFiles(jitdbPath, {fileName}, console);
    auto it = found.find(fileName);
    // A name not found yields a default MissingFileMatch.
    return it == found.end() ? MissingFileMatch{} : it->second;
}

namespace {

enum class IdState { kMissing, kNoId, kOk };

// Reads the first line only, up to 255 characters. kMissing means the file could not be opened.
// kNoId means the line lacks "ID: " or has nothing after it.
IdState ReadId(const std::string& jitdbPath, std::string& id) {
    id.clear();
    std::ifstream in(jitdbPath, std::ios::binary);
    if (!in)
        return IdState::kMissing;
    std::string line;
    char c;
    // kMaxIdLength + 4 is 255, the whole "ID: " line; a longer first line is cut there.
    while (line.size() < kMaxIdLength + 4 && in.get(c) && c != '\n')
        line += c;
    DropCarriageReturn(line);
    if (!StartsWith(line, "ID: ") || line.size() == 4)
        return IdState::kNoId;
    id = line.substr(4);
    return IdState::kOk;
}

}  // namespace

std::string PeekMissingFileDatabaseId(const std::string& jitdbPath) {
    std::string id;
    // The state is discarded, so a missing file and a missing identifier both give "".
    ReadId(jitdbPath, id);
    return id;
}

std::string ReadMissingFileDatabaseId(const std::string& jitdbPath, app::Profile& profile,
                                      platform::ConsoleSink& console) {
    std::string id;
    switch (ReadId(jitdbPath, id)) {
        case IdState::kMissing:
            console.Write("Can't open jitdb: " + jitdbPath + "\n");
            return {};
        case IdState::kNoId:
            console.Write("No jitdb ID\n");
            return {};
        case IdState::kOk:
            break;
    }
    const std::string stored = profile.GetString("Settings", "JitDbId", "");
    // The profile is written only when the identifier changed, and the switch message is printed
    // only when an old identifier existed.
    if (stored != id) {
        if (!stored.empty())
            console.Write("Switching archives from: " + stored + " to: " + id + "\n");
        profile.PutString("Settings", "JitDbId", id);
    }
    return id;
}

std::string SetUpMissingFileDatabase(
    const Tlpdb* db, const std::string& location,
    const std::function<std::string(const TlpdbPackage&)>& addressOf, const std::string& tpmFolder,
    app::Profile& profile, platform::ConsoleSink& console) {
    const std::string path = platform::JoinPath(tpmFolder, kJitDbFileName);
    // Without a database nothing is written, and the existing file is only read back.
    if (db) {
        const std::string id = MissingFileDatabaseId(*db, location);
        // Rewrites only when the identifier on disk differs from the one built now.
        if (PeekMissingFileDatabaseId(path) != id) {
            std::string error;
            if (!platform::CreateFolders(tpmFolder))
                console.Write("Cannot create jit directory " + tpmFolder + "\n");
            else if (!WriteMissingFileDatabase(*db, addressOf, id, tpmFolder, error))
                console.Write("Cannot write the missing-file database: " + error + "\n");
        }
    }
    // Read back even after a write failure, so an older database on disk still yields its
    // identifier.
    return ReadMissingFileDatabaseId(path, profile, console);
}

}  // namespace quire::packages
