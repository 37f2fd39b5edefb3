// DVI files made by the TeX Live of this machine, decoded and compared with what dvitype lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "font_fixtures.h"
#include "preview/core/dvi_document.h"
#include "shell_tools.h"

using namespace quire::preview;
using namespace quire::testing;

namespace {

// One character as dvitype lists it: its code, the current font's name and the h, v position in
// force before its command. The defaulted == lets a whole page's list be checked with one
// ASSERT_EQ.
struct ListedChar {
    uint32_t code;
    std::string font;
    int32_t h, v;
    bool operator==(const ListedChar&) const = default;
};

// count0 is the number printed on dvitype's "beginning of page" line, which GetTeXPageNumber is
// compared with.
struct ListedPage {
    int32_t count0 = 0;
    std::vector<ListedChar> chars;
};

// dvitype's verbose listing: the characters of each page with the position before the command.
std::vector<ListedPage> DvitypePages(const std::string& dvi) {
    // The state line "level n:(h=..,v=..)" sets both positions. The "h:=a+b=c" and "v:=..." lines
    // give the new value after a command. They are checked after kChar in each loop pass, so a
    // character is recorded at the position before its own move.
    std::istringstream in(Shell("dvitype -output-level=4 '" + dvi + "'"));
    static const std::regex kBop(R"(^\d+: beginning of page (-?\d+))"),
        kLevel(R"(level \d+:\(h=(-?\d+),v=(-?\d+))"), kFont(R"(current font is (\S+))"),
        kChar(R"(^\d+: (setchar|set1 |put1 )(\d+))"), kH(R"(h:=-?\d+[-+]\d+=(-?\d+))"),
        kV(R"(v:=-?\d+[-+]\d+=(-?\d+))");
    std::vector<ListedPage> pages;
    std::string line, font;
    int32_t h = 0, v = 0;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, kBop)) {
            pages.push_back({std::stoi(m[1]), {}});
            // A beginning of page starts at h = v = 0, so positions from the last page must not
            // carry over.
            h = v = 0;
            continue;
        }
        if (std::regex_search(line, m, kLevel)) {
            h = std::stoi(m[1]);
            v = std::stoi(m[2]);
        }
        if (std::regex_search(line, m, kFont))
            font = m[1];
        // Characters seen before the first beginning of page have no page to go to and are
        // dropped.
        if (std::regex_search(line, m, kChar) && !pages.empty())
            pages.back().chars.push_back({uint32_t(std::stoul(m[2])), font, h, v});
        if (std::regex_search(line, m, kH))
            h = std::stoi(m[1]);
        if (std::regex_search(line, m, kV))
            v = std::stoi(m[1]);
    }
    return pages;
}

// Built once for the suite: long.tex loops to 110 pages of maths, colour.tex carries a \color
// across a \newpage, and plain TeX's story gives a third DVI file.
class TexLiveDvi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        std::ofstream(Path("long.tex")) << R"(\documentclass{article}
\usepackage{amsmath}
\begin{document}
\count1=0
\loop
\section{Part \the\count1}
Text with $\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt\pi}{2}$ and
\[ \sum_{k=1}^n k^2 = \frac{n(n+1)(2n+1)}{6}, \qquad
   \begin{pmatrix} a & b\\ c & d\end{pmatrix} \]
\newpage
\advance\count1 by 1
\ifnum\count1<110 \repeat
\end{document}
)";
        std::ofstream(Path("colour.tex")) << R"(\documentclass{article}
\usepackage{xcolor}
\begin{document}
Black \textcolor{red}{red} \colorbox{yellow}{box} \color{blue} blue $x^2$
\textcolor[cmyk]{0,1,0,0}{magenta}\newpage Still blue \textcolor{Red}{red}.
\end{document}
)";
        std::string cd = "cd '" + dir->str() + "' && ";
        Shell(cd + "latex -interaction=batchmode long.tex");
        Shell(cd + "latex -interaction=batchmode colour.tex");
        // The '\\bye' argument is read after story and ends the plain TeX run in batch mode.
        Shell(cd + "tex -interaction=batchmode story '\\bye'");
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string Path(const std::string& name) { return dir->str() + "/" + name; }
    static inline TempDir* dir = nullptr;
};

TEST_F(TexLiveDvi, PagesAndCharactersEqualDvitype) {
    for (const char* name : {"long.dvi", "colour.dvi", "story.dvi"}) {
        const std::string dvi = Path(name);
        ASSERT_TRUE(std::filesystem::exists(dvi)) << name;
        RecordingConsole console;
        DviEnvironment env;
        env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
        env.fonts.console = &console;
        // The environment is moved into the document, so its lookup and console must be set before
        // this line.
        CDVIDoc doc(std::move(env));
        ASSERT_TRUE(doc.Open(dvi)) << console.Text();
        auto listed = DvitypePages(dvi);
        ASSERT_EQ(doc.PageCount(), int(listed.size())) << name;
        if (std::string(name) == "long.dvi") {
            EXPECT_GE(doc.PageCount(), 100);
        }
        // Our character positions include the one-inch DVI origin, while dvitype's start at zero.
        // For example, a character dvitype lists at h = 0 has c.h equal to inch.
        const int32_t inch = doc.OneInch();
        for (int page = 0; page < doc.PageCount(); ++page) {
            EXPECT_EQ(doc.GetTeXPageNumber(page), listed[size_t(page)].count0);
            const PageContent& content = doc.GetPageContent(page, false);
            std::vector<ListedChar> ours;
            for (const CharItem& c : content.characters)
                ours.push_back({c.code, c.font->name, c.h - inch, c.v - inch});
            ASSERT_EQ(ours, listed[size_t(page)].chars) << name << " page " << page;
        }
        // The blue set before the \newpage and the colour stacks on both pages must balance, or a
        // "color pop" message would reach the console.
        EXPECT_EQ(console.Text().find("color pop"), std::string::npos) << console.Text();
    }
}

}  // namespace
