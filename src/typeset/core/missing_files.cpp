/*
 * Turns the engine's last lines at a prompt into a missing file name, finds the package that
 * provides it and installs it so the run can be repeated. MissingInputName and MissingFontName
 * extract the name; Offer asks the user and hands it to InstallForRun. InstallForRun also scans
 * the document with DocumentScanner for other class and package files the TeX system lacks, so
 * several packages can be installed before one re-run. Install tries local zip copies first, then
 * batches the rest into one repository install through MissingFileServices, whose
 * InstallerMissingFileServices builds a fresh PackageInstaller per call.
 */
#include "typeset/core/missing_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "packages/core/jitdb.h"
#include "packages/core/repository.h"
#include "platform/paths.h"

namespace quire::typeset {

namespace fs = std::filesystem;

namespace {

// Both prompt checks look at no more than this many of the recent lines.
constexpr size_t kRecentLines = 10;

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Puts text in place of the first "%s" (or "%d") of format.
std::string Fill(std::string_view format, std::string_view placeholder, const std::string& text) {
    // Only the first occurrence is replaced, so a format with both "%d" and "%s" needs one call
    // per placeholder.
    std::string out(format);
    if (size_t at = out.find(placeholder); at != std::string::npos)
        out.replace(at, placeholder.size(), text);
    return out;
}

std::string Join(const std::vector<std::string>& names, std::string_view separator) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty())
            out += separator;
        out += name;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading a document for the classes and packages it loads

// The text without comments: a "%" that is not escaped by a backslash ends its line's text.
std::string WithoutComments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool comment = false;
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            comment = false;
            backslashes = 0;
            out += '\n';
            continue;
        }
        if (comment)
            continue;
        // An even run of backslashes before '%' means the '%' is not escaped: "50\% done % note"
        // keeps "50\% done " while "a\\% note" keeps "a\\".
        if (c == '%' && backslashes % 2 == 0) {
            comment = true;
            continue;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
        out += c;
    }
    return out;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void SkipBlanks(const std::string& text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
        ++at;
}

// The text of a group that opens at text[at] (open) and ends at the matching close; at moves
// past it. Brackets inside braces do not count ("[a={b]c}]" is one group). False when the
// group is not closed.
bool ReadGroup(const std::string& text, size_t& at, char open, char close, std::string& group) {
    int depth = 0;
    int braces = 0;
    // Braces are counted only when reading a bracket group; for a brace group, nesting is tracked
    // by depth alone.
    const bool brackets = open != '{';
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;  // an escaped character never opens or closes
            continue;
        }
        if (brackets && c == '{') {
            ++braces;
        } else if (brackets && c == '}') {
            braces = std::max(0, braces - 1);
        } else if (braces > 0) {
            continue;
        } else if (c == open) {
            // text[at] must be the opening character; it sets depth to 1 on the first step, and
            // the returned group excludes the outer pair.
            ++depth;
        } else if (c == close && --depth == 0) {
            group = text.substr(at + 1, i - at - 1);
            at = i + 1;
            return true;
        }
    }
    return false;
}

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\n");
    return std::string(text.substr(first, last - first + 1));
}

// A name that can be a file of the TeX system: no blank, no macro, no parameter.
bool PlainName(const std::string& name) {
    return !name.empty() && name.find_first_of(" \t\n\\#{}[]$") == std::string::npos;
}

class DocumentScanner {
public:
    // m_read and m_found persist across calls; DocumentPackageFiles builds a new scanner for each
    // document.
    std::vector<std::string> Scan(const std::string& mainFile) {
        m_folder = platform::FolderPart(mainFile);
        Read(mainFile, 0);
        return m_found;
    }

private:
    static constexpr int kMaxDepth = 20;
    static constexpr size_t kMaxFiles = 500;

    void Add(const std::string& name) {
        if (std::find(m_found.begin(), m_found.end(), name) == m_found.end())
            m_found.push_back(name);
    }

    void Read(const std::string& path, int depth) {
        std::error_code ec;
        // Canonical paths make one file reached by different spellings count once, which also
        // stops \input cycles; the path is recorded before the regular-file check, so a missing
        // path is not tried twice and counts toward kMaxFiles.
        const fs::path canonical = fs::weakly_canonical(path, ec);
        if (ec || depth > kMaxDepth || m_read.size() >= kMaxFiles ||
            !m_read.insert(canonical.string()).second || !fs::is_regular_file(canonical, ec))
            return;
        std::ifstream in(canonical, std::ios::binary);
        if (!in)
            return;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = WithoutComments(bytes.str());

        size_t at = 0;
        // Every backslash starts a command scan, including those inside macro definitions; Names
        // and Include advance at past the arguments they consume.
        while ((at = text.find('\\', at)) != std::string::npos) {
            size_t end = at + 1;
            while (end < text.size() && IsLetter(text[end]))
                ++end;
            const std::string command = text.substr(at + 1, end - at - 1);
            // With no letters after the backslash, the character after it is skipped, so the
            // second backslash of "\\" cannot start a command.
            at = end == at + 1 ? at + 2 : end;  // "\\" and "\%" are no commands
            if (command == "documentclass" || command == "usepackage" ||
                command == "RequirePackage") {
                Names(text, at, command == "documentclass" ? ".cls" : ".sty");
            } else if (command == "input" || command == "include") {
                Include(text, at, command == "input", depth);
            }
        }
    }

    // The optional argument in brackets, then the list in braces.
    void Names(const std::string& text, size_t& at, const char* extension) {
        std::string group;
        SkipBlanks(text, at);
        // The optional argument is read only to get past it; an unclosed one abandons the command.
        // For \documentclass the option list is skipped the same way.
        if (at < text.size() && text[at] == '[' && !ReadGroup(text, at, '[', ']', group))
            return;
        SkipBlanks(text, at);
        if (at >= text.size() || text[at] != '{' || !ReadGroup(text, at, '{', '}', group))
            return;
        size_t start = 0;
        // Splitting uses start <= size so the piece after the last comma is handled; empty pieces
        // and names with macros or blanks are dropped, e.g. "{inputenc, \mypkg,}" gives only
        // inputenc.sty.
        while (start <= group.size()) {
            size_t comma = group.find(',', start);
            if (comma == std::string::npos)
                comma = group.size();
            const std::string name = Trimmed(std::string_view(group).substr(start, comma - start));
            if (PlainName(name))
                Add(name + extension);
            start = comma + 1;
        }
    }

    // "\input{name}", "\input name" and "\include{name}".
    void Include(const std::string& text, size_t& at, bool input, int depth) {
        std::string name;
        SkipBlanks(text, at);
        if (at < text.size() && text[at] == '{') {
            if (!ReadGroup(text, at, '{', '}', name))
                return;
            name = Trimmed(name);
        } else if (input) {
            // Without braces, the name after \input runs to the next blank, backslash or brace;
            // \include requires braces.
            const size_t end = text.find_first_of(" \t\n\\{}", at);
            name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        } else {
            return;
        }
        if (!PlainName(name))
            return;
        // Relative names are joined to the main file's folder, not to the folder of the file
        // containing the \input.
        const std::string path =
            platform::IsAbsolutePath(name) ? name : platform::JoinPath(m_folder, name);
        std::error_code ec;
        const bool hasTex = platform::EqualNoCase(platform::Extension(name), "tex");
        // "\input chapter1" reads chapter1.tex beside the main file when it exists and chapter1
        // otherwise; a name already ending in .tex, compared without regard to case, is read as
        // given.
        if (!hasTex && fs::is_regular_file(path + ".tex", ec))
            Read(path + ".tex", depth + 1);
        else
            Read(path, depth + 1);
    }

    std::string m_folder;
    std::set<std::string> m_read;
    std::vector<std::string> m_found;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The checks of the prompt watch

std::string MissingInputName(const std::vector<std::string>& recentLines) {
    const size_t count = std::min(recentLines.size(), kRecentLines);
    for (size_t i = 0; i < count; ++i) {
        const std::string& line = recentLines[i];
        const bool latex = Contains(line, "File `") && Contains(line, "' not found");
        const bool tex = Contains(line, "I can't find file `") && Contains(line, "'.");
        if (!latex && !tex)
            continue;
        // Uses the first backquote and the last apostrophe: "! LaTeX Error: File `foo.sty' not
        // found." gives "foo.sty". A matching line without a usable pair ends the search with "".
        const size_t open = line.find('`');
        const size_t close = line.rfind('\'');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return {};
        return line.substr(open + 1, close - open - 1);
    }
    return {};
}

std::string MissingFontName(const std::vector<std::string>& recentLines) {
    // Static, so the pattern is compiled once. "! Font \T1/cmr/m/n/10=ecrm1000 at 10.0pt not
    // loadable: ..." captures ecrm1000 and yields "ecrm1000.tfm".
    static const std::regex kFontError("! Font [^ ]+=([^ ]+) .* not loadable");
    const size_t count = std::min(recentLines.size(), kRecentLines);
    for (size_t i = 0; i < count; ++i) {
        std::smatch match;
        if (std::regex_search(recentLines[i], match, kFontError))
            return match[1].str() + ".tfm";
    }
    return {};
}

std::vector<std::string> DocumentPackageFiles(const std::string& mainFile) {
    return DocumentScanner().Scan(mainFile);
}

// ---------------------------------------------------------------------------------------------
// The program's services

bool InstallerMissingFileServices::InstallPackageFile(const std::string& path, bool ask) {
    // Without an installer set-up nothing can be installed, so the file counts as not installed.
    if (!m_config.installerSetup)
        return false;
    packages::PackageInstaller installer(m_config.installerSetup());
    return installer.InstallPackageFile(path, ask);
}

std::vector<std::string> InstallerMissingFileServices::InstallPackages(
    const std::vector<std::string>& names) {
    // Without a set-up every requested name is returned as failed.
    if (!m_config.installerSetup)
        return names;
    packages::PackageInstaller installer(m_config.installerSetup());
    installer.Gather();
    // A failure of one name does not stop the others, and FinishChanges below runs even if all of
    // them failed.
    std::vector<std::string> failed;
    for (const std::string& name : names)
        if (!installer.InstallByName(name, false))
            failed.push_back(name);
    // One regeneration of the file databases for the whole batch.
    installer.FinishChanges();
    return failed;
}

// ---------------------------------------------------------------------------------------------
// The installer

MissingFileInstaller::MissingFileInstaller(TypesetController& controller, TypesetConsole& console,
                                           app::Profile& profile, platform::Prompter& prompter,
                                           MissingFileServices& services)
    : m_controller(controller),
      m_console(console),
      m_profile(profile),
      m_prompter(prompter),
      m_services(services) {}

void MissingFileInstaller::OnMissingInput(const std::vector<std::string>& recentLines) {
    const std::string name = MissingInputName(recentLines);
    if (!name.empty())
        Offer(name);
}

bool MissingFileInstaller::OnMissingFont(const std::vector<std::string>& recentLines) {
    const std::string name = MissingFontName(recentLines);
    return !name.empty() && Offer(name);
}

bool MissingFileInstaller::Offer(const std::string& name) {
    // JIT-default is the answer used without asking when Prompts/JIT is 0; it defaults to Yes.
    int answer = m_profile.GetInt("Prompts", "JIT-default", platform::kYes);
    if (m_profile.GetInt("Prompts", "JIT", 1) != 0) {
        bool dontAsk = false;
        answer = m_prompter.AskWithDontAsk(Fill(kMissingFileQuestion, "%s", name),
                                           std::string(kMissingFileTitle), platform::Buttons::YesNo,
                                           dontAsk);
        // Ticking don't-ask turns the question off and stores this answer as the default, so later
        // offers repeat it, Yes or No.
        if (dontAsk) {
            m_profile.PutInt("Prompts", "JIT", 0);
            m_profile.PutInt("Prompts", "JIT-default", answer);
        }
    }
    // The prompt watch is disarmed after the answer, whichever it is, before anything is
    // installed.
    m_console.DisarmPromptWatch();
    if (answer != platform::kYes)
        return false;
    if (InstallForRun(name))
        m_controller.RequestRerun();
    else
        m_controller.MarkInstallFailed();
    // After a Yes the run is cancelled whether or not the install worked; the re-run request or
    // the failure mark tells the controller what comes next.
    m_controller.CancelTypesetting();
    return true;
}

bool MissingFileInstaller::InstallForRun(const std::string& name) {
    // The other classes and packages of the document that the TeX system lacks.
    std::vector<std::string> wanted{name};
    const std::string& main = m_controller.Run().source;
    // Without a source document only the named file is looked up.
    if (!main.empty()) {
        // Besides files next to the document, files the TeX system already finds and the named
        // file itself are left out, so wanted holds the name first and then the lacking files in
        // document order.
        const std::string folder = platform::FolderPart(main);
        // A file beside the document is the engine's first choice; it needs no package.
        for (const std::string& file : DocumentPackageFiles(main))
            if (file != name && !platform::PathExists(platform::JoinPath(folder, file)) &&
                m_services.FindFile(file).empty())
                wanted.push_back(file);
    }
    if (wanted.size() == 1)
        return !LookupAndInstall(name, true, true).empty();

    // One batch lookup covers all wanted files; files the database does not know are left out of
    // the install without a message.
    const auto found = packages::LookupMissingFiles(m_services.JitDbPath(), wanted, m_console);
    const auto missing = found.find(name);
    std::vector<std::string> packages, addresses;
    // If the named file itself is unknown, packages stays empty and the single-file path below
    // reports that no package provides it.
    if (missing != found.end()) {
        for (const std::string& file : wanted) {
            auto it = found.find(file);
            // Packages are collected in wanted order without repeats, so the named file's package
            // comes first and addresses[i] stays paired with packages[i].
            if (it == found.end() ||
                std::find(packages.begin(), packages.end(), it->second.package) != packages.end())
                continue;
            packages.push_back(it->second.package);
            addresses.push_back(it->second.address);
        }
    }
    // An unknown file, or one package for everything: the question for that one file.
    if (packages.size() < 2)
        return !LookupAndInstall(name, true, true).empty();

    // With two packages A and B the question reads "The document needs 2 packages: A, B."; when
    // Prompts/JITinstall is 0, they are installed without asking.
    if (m_profile.GetInt("Prompts", "JITinstall", 1) != 0 &&
        m_prompter.MessageBox(
            Fill(Fill(kSeveralPackagesQuestion, "%d", std::to_string(packages.size())), "%s",
                 Join(packages, ", ")),
            std::string(kMissingFileTitle), platform::Buttons::YesNo,
            platform::Icon::Question) != platform::kYes)
        return false;
    const std::vector<std::string> failed = Install(packages, addresses, true, true);
    if (!failed.empty())
        ReportFailure(failed);
    return failed.empty();
}

std::string MissingFileInstaller::LookupAndInstall(const std::string& name, bool searchLocal,
                                                   bool interactive) {
    const packages::MissingFileMatch match =
        packages::LookupMissingFile(m_services.JitDbPath(), name, m_console);
    // interactive decides both whether the user is asked and whether failures are reported;
    // non-interactive calls only return "".
    if (!match.Found()) {
        if (interactive)
            m_prompter.MessageBox(Fill(kNoPackageText, "%s", name), "Quire", platform::Buttons::Ok,
                                  platform::Icon::Information);
        return {};
    }
    if (interactive && m_profile.GetInt("Prompts", "JITinstall", 1) != 0) {
        bool dontAsk = false;
        const int answer = m_prompter.AskWithDontAsk(
            Fill(kFoundPackageQuestion, "%s", match.package), std::string(kInstallPackageTitle),
            platform::Buttons::YesNo, dontAsk);
        if (answer != platform::kYes)
            return {};
        // Not asking any more means installing without asking: only a Yes can mean that.
        if (dontAsk)
            m_profile.PutInt("Prompts", "JITinstall", 0);
    }
    // The single package goes through Install, so a local copy is still preferred when searchLocal
    // is set.
    if (!Install({match.package}, {match.address}, searchLocal, interactive).empty()) {
        if (interactive)
            ReportFailure({match.package});
        return {};
    }
    return match.package;
}

bool MissingFileInstaller::InstallFromLocalCopy(const std::string& package, bool interactive) {
    // The program directory is searched before the TeX tree root; an empty root is skipped.
    for (const std::string& root : {m_services.ProgramDirectory(), m_services.TdsPath()}) {
        if (root.empty())
            continue;
        const std::string zip = platform::JoinPath(root, "tpm/" + package + ".zip");
        for (const std::string& candidate : {zip, zip + ".tpm"}) {
            // The first existing candidate decides: its install result is returned and no later
            // candidate or root is tried, even when it fails.
            if (platform::PathExists(candidate))
                return m_services.InstallPackageFile(candidate, interactive);
        }
    }
    return false;
}

std::vector<std::string> MissingFileInstaller::Install(const std::vector<std::string>& packages,
                                                       const std::vector<std::string>& addresses,
                                                       bool searchLocal, bool interactive) {
    std::vector<std::string> failed, fromRepository;
    // packages and addresses must have the same length and matching order; addresses is read only
    // for packages without a local copy.
    for (size_t i = 0; i < packages.size(); ++i) {
        if (searchLocal && InstallFromLocalCopy(packages[i], interactive))
            continue;
        // Without network access only a repository in a local folder can be used.
        if (m_services.NetAccess() || packages::IsLocalRepository(addresses[i]))
            fromRepository.push_back(packages[i]);
        else
            failed.push_back(packages[i]);
    }
    // Everything that needs the repository is installed in one call, so the file databases are
    // regenerated once.
    if (!fromRepository.empty())
        for (const std::string& name : m_services.InstallPackages(fromRepository))
            failed.push_back(name);
    // Reported in the order they were asked for.
    std::vector<std::string> ordered;
    for (const std::string& name : packages)
        if (std::find(failed.begin(), failed.end(), name) != failed.end())
            ordered.push_back(name);
    return ordered;
}

void MissingFileInstaller::ReportFailure(const std::vector<std::string>& packages) {
    m_prompter.MessageBox(std::string(kCouldNotInstallText) + Join(packages, ", "), "Quire",
                          platform::Buttons::Ok, platform::Icon::Error);
}

}  // namespace quire::typeset
