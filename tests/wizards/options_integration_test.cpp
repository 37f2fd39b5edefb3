// Every option the shipped descriptions offer is one TeX Live's class or package accepts:
// a document loading it typesets with latex without an unknown or unused option.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell_tools.h"
#include "temp_dir.h"
#include "wizards/core/options_wizard.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kProgramDirectory = QUIRE_TEST_DATA "/../../data";

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Typesets a document and returns its log; empty when it typeset cleanly.
std::string Problem(const fs::path& folder, const std::string& document) {
    for (const char* ext : {".aux", ".log", ".dvi"})
        fs::remove(folder / (std::string("t") + ext));
    std::ofstream(folder / "t.tex", std::ios::binary) << document;
    int status = testing::RunQuietly("cd '" + folder.string() +
                                     "' && latex -interaction=nonstopmode -halt-on-error t.tex");
    std::string log = Read(folder / "t.log");
    if (status == 0 && !Contains(log, "Unused global option") && !Contains(log, "Unknown option") &&
        !Contains(log, "Unknown key"))
        return "";
    return log.empty() ? "latex did not run" : log;
}

// Options that name an output driver conflict with the engine that checks them.
bool IsDriver(const std::string& value) {
    return value == "dvips" || value == "pdftex" || value == "xetex" || value == "dvipdfmx";
}

void CheckFolder(bool classes) {
    TempDir work;
    fs::path folder = classes
                          ? fs::path(ClassDescriptionFolder(kProgramDirectory))
                          : fs::path(PackageDescriptionPath(kProgramDirectory, "x")).parent_path();
    int checked = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".tpx")
            continue;
        std::optional<OptionDescription> d = LoadOptionDescription(e.path().string());
        ASSERT_TRUE(d) << e.path();
        for (const OptionGroup& g : d->groups) {
            for (const OptionChoice& c : g.choices) {
                if (c.value.empty() || c.IsHeader() || IsDriver(c.value))
                    continue;
                std::string body = "x";
                if (d->name == "beamer")
                    body = "\\begin{frame}x\\end{frame}";
                else if (d->name == "letter")
                    body = "\\begin{letter}{A}\\opening{B}x\\end{letter}";
                std::string document = classes
                                           ? "\\documentclass[" + c.value + "]{" + d->name + "}\n"
                                           : "\\documentclass{article}\n\\usepackage[" + c.value +
                                                 "]{" + d->name + "}\n";
                document += "\\begin{document}" + body + "\\end{document}\n";
                std::string log = Problem(work.path(), document);
                if (log.empty()) {
                    ++checked;
                    continue;
                }
                // Files of collections this TeX Live does not have installed (a babel
                // language, a font encoding, a package a class loads) are not our fault.
                bool missing =
                    Contains(log, "not found") ||
                    (d->name == "babel" && testing::Kpsewhich(OptionKey(c.value) + ".ldf").empty());
                EXPECT_TRUE(missing) << d->name << " [" << c.value << "]\n"
                                     << log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
            }
        }
    }
    EXPECT_GT(checked, 20);
}

TEST(OptionsDataTypesets, ClassOptions) {
    CheckFolder(true);
}

TEST(OptionsDataTypesets, PackageOptions) {
    CheckFolder(false);
}

}  // namespace
}  // namespace quire::wizards
