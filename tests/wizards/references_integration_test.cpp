// The .aux files TeX Live's latex writes for a document split into chapters
// with \include: every chapter's labels and bibliography keys are found from
// the main file's .aux.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "recording_console.h"
#include "shell_tools.h"
#include "temp_dir.h"
#include "wizards/core/references.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders so that nested paths such as parts/results.tex can be written.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the first entry with exactly this label, or nullptr. The pointer stays valid only while
// the vector is unchanged.
const LabelEntry* Find(const std::vector<LabelEntry>& entries, const std::string& label) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const LabelEntry& e) { return e.label == label; });
    return it == entries.end() ? nullptr : &*it;
}

// latex gives each \include its own .aux file, including parts/results.aux, and lists them from
// book.aux. The test therefore checks that reading book.aux alone reaches every chapter.
TEST(ReferencesLive, IncludedChaptersOfARealDocument) {
    testing::TempDir dir;
    const fs::path folder = dir.path();
    Write(folder / "book.tex",
          "\\documentclass{report}\n"
          "\\begin{document}\n"
          "\\include{intro}\n"
          "\\include{parts/results}\n"
          "\\end{document}\n");
    Write(folder / "intro.tex",
          "\\chapter{Introduction}\\label{ch:intro}\n"
          "\\section{Aims}\\label{sec:aims}\n"
          "See~\\ref{fig:plot} and \\cite{knuth84}.\n");
    Write(folder / "parts" / "results.tex",
          "\\chapter{Results}\\label{ch:results}\n"
          "\\begin{figure}\\caption{A plot}\\label{fig:plot}\\end{figure}\n"
          "\\begin{thebibliography}{9}\n"
          "\\bibitem{knuth84} D. Knuth, The TeXbook.\n"
          "\\bibitem[Lam94]{lamport} L. Lamport, LaTeX.\n"
          "\\end{thebibliography}\n");
    // latex runs inside the folder because it writes the .aux files relative to its working
    // folder. The \@input paths in book.aux are relative to that folder too.
    const std::string run =
        "cd '" + folder.string() + "' && latex -interaction=nonstopmode -halt-on-error book.tex";
    ASSERT_EQ(testing::RunQuietly(run), 0) << "latex failed in " << folder;
    ASSERT_TRUE(fs::exists(folder / "parts" / "results.aux"));

    testing::RecordingConsole console;
    const std::string aux = (folder / "book.aux").string();
    const auto refs = ReadAuxEntries(aux, LabelMode::Reference, console);
    ASSERT_TRUE(refs);
    for (const char* label : {"ch:intro", "sec:aims", "ch:results", "fig:plot"})
        EXPECT_TRUE(Find(*refs, label)) << label;
    ASSERT_TRUE(Find(*refs, "sec:aims"));
    // The description is the label's number as typeset: section 1.1 and figure 2.1.
    EXPECT_EQ(Find(*refs, "sec:aims")->description, "1.1");
    EXPECT_EQ(Find(*refs, "fig:plot")->description, "2.1");
    // Every \include starts a new page.
    EXPECT_EQ(Find(*refs, "ch:intro")->page, "     1");
    EXPECT_EQ(Find(*refs, "ch:results")->page, "     2");
    // Bibliography keys are only read in Citation mode.
    EXPECT_FALSE(Find(*refs, "knuth84"));

    const auto cites = ReadAuxEntries(aux, LabelMode::Citation, console);
    ASSERT_TRUE(cites);
    ASSERT_EQ(cites->size(), 2u);
    ASSERT_TRUE(Find(*cites, "knuth84"));
    // A numbered \bibitem shows its number, and one with an optional argument shows that text.
    EXPECT_EQ(Find(*cites, "knuth84")->description, "Ref# 1");
    ASSERT_TRUE(Find(*cites, "lamport"));
    EXPECT_EQ(Find(*cites, "lamport")->description, "Ref# Lam94");
    EXPECT_EQ(console.Text(), "");

    // Editing a chapter: its project's main file lists the whole document.
    EXPECT_EQ(LabelSourceFor((folder / "intro.tex").string(), (folder / "book.tex").string()), aux);
}

}  // namespace
}  // namespace quire::wizards
