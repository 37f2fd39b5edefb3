// The page choice, the PDF document information and the file tests of the exports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "output/core/export.h"
#include "temp_dir.h"

using namespace quire::output;
using quire::testing::TempDir;

namespace {

// Each case holds the page choice, the current page, From and To as the dialog's one-based
// numbers, and the page count, and expects zero-based pages in ascending order: From 4 to To 6 of
// 10 pages gives 3, 4, 5, and To 99 stops at page index 9.
TEST(ExportPages, ChoicesGiveZeroBasedPagesInOrder) {
    struct Case {
        PageChoice choice;
        int current, from, to, count;
        std::vector<int> pages;
    } cases[] = {
        {PageChoice::kAll, 0, 0, 0, 3, {0, 1, 2}},
        {PageChoice::kCurrent, 4, 0, 0, 10, {4}},
        {PageChoice::kRange, 0, 4, 6, 10, {3, 4, 5}},
        {PageChoice::kRange, 0, 4, 99, 10, {3, 4, 5, 6, 7, 8, 9}},  // clamped to the last page
        {PageChoice::kRange, 0, 6, 4, 10, {3, 4, 5}},               // From after To: ordered
        {PageChoice::kRange, 0, 0, 1, 10, {0}},
        {PageChoice::kAll, 0, 0, 0, 0, {}},
    };
    // The failure message names the choice and the range, so a failing case can be told apart from
    // the others.
    for (const Case& c : cases)
        EXPECT_EQ(SelectedPages(c.choice, c.current, c.from, c.to, c.count), c.pages)
            << int(c.choice) << " " << c.from << "-" << c.to;
}

// EscapePdfText puts a backslash before each parenthesis and each backslash. PdfDateText adds one
// to tm_mon (2 shows as 3), gives no leading zero to month, day or hour, keeps two digits for
// minutes and seconds, and writes hour 0 as 12 AM and hour 23 as 11 PM.
TEST(ExportPdfInfo, MarkEscapesTextAndDatesHaveNoLeadingZeros) {
    EXPECT_EQ(EscapePdfText(R"(a (b) \c)"), R"(a \(b\) \\c)");
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    EXPECT_EQ(PdfDateText(t), "3/5/2026 9:07:03 AM");
    t.tm_hour = 0;
    EXPECT_EQ(PdfDateText(t), "3/5/2026 12:07:03 AM");
    t.tm_hour = 23;
    t.tm_mon = 11;
    t.tm_mday = 31;
    EXPECT_EQ(PdfDateText(t), "12/31/2026 11:07:03 PM");

    // The mark lists Title, Subject, Keywords, Author and Creator in that fixed order, with an
    // empty field written as (), then the date text as given and "Quire " followed by the third
    // argument as Producer.
    PdfInfo info;
    info.title = "On (x) \\ y";
    info.creator = "me";
    EXPECT_EQ(DocInfoMark(info, "1/2/2026 3:04:05 PM", "6"),
              " [  /Title (On \\(x\\) \\\\ y)  /Subject ()  /Keywords ()  /Author ()  /Creator "
              "(me)  /CreationDate (1/2/2026 3:04:05 PM)  /Producer (Quire 6)  /DOCINFO pdfmark");
}

// The first stream has both header comments near the top. In the second, the %!PS line and 30
// filler lines come before the Title, which is the 32nd line and so lies beyond the first thirty;
// the title comes back empty.
TEST(ExportPdfInfo, CreatorAndTitleComeFromTheFirstThirtyLines) {
    std::string ps = "%!PS-Adobe-2.0\n%%Creator: dvips(k) 2022.1\n%%Title: paper.dvi\n";
    std::istringstream in(ps);
    EXPECT_EQ(CreatorAndTitle(in),
              (std::pair<std::string, std::string>{"dvips(k) 2022.1", "paper.dvi"}));
    std::string late = "%!PS\n";
    for (int i = 0; i < 30; ++i)
        late += "%%line\n";
    late += "%%Title: too late\n";
    std::istringstream in2(late);
    EXPECT_EQ(CreatorAndTitle(in2).second, "");
}

// WaitUntilWritable must only test: an existing file keeps its bytes, and a path that did not
// exist is not created. A read-only file or a path in a missing folder gives false.
TEST(ExportFiles, LockTestChangesNothingAndOutputNamesKeepTheirPercent) {
    TempDir dir;
    const std::string pdf = dir.str() + "/paper.pdf";
    std::ofstream(pdf) << "%PDF-1.4 content";
    EXPECT_TRUE(WaitUntilWritable(pdf, 1, 0));
    std::ifstream in(pdf);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "%PDF-1.4 content");  // not truncated
    const std::string fresh = dir.str() + "/new.pdf";
    EXPECT_TRUE(WaitUntilWritable(fresh, 1, 0));
    EXPECT_FALSE(std::filesystem::exists(fresh));  // the test leaves nothing behind
    chmod(pdf.c_str(), 0444);
    if (geteuid() != 0) {  // root writes whatever the mode
        EXPECT_FALSE(WaitUntilWritable(pdf, 2, 1));
    }
    EXPECT_FALSE(WaitUntilWritable(dir.str() + "/no/such/folder/x.pdf", 2, 1));

    // Every percent sign is doubled so that Ghostscript writes the name literally instead of
    // reading it as a format; backslashes pass unchanged.
    EXPECT_EQ(GhostscriptFileName("/tmp/100%/a%d.pdf"), "/tmp/100%%/a%%d.pdf");
    EXPECT_EQ(GhostscriptFileName("/tmp/back\\slash.pdf"), "/tmp/back\\slash.pdf");
    // The extension is replaced by "_page", the number and the new extension, and the folder is
    // kept.
    EXPECT_EQ(PageFileName("/d/paper.dvi", 3, "eps"), "/d/paper_page3.eps");
}

}  // namespace
