// Printing to a print service the test starts itself (a private cupsd with a PostScript
// queue whose output goes to a file): what arrives is checked by its page count, the order
// of its pages and the job's title.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "output/core/make_postscript.h"
#include "output/core/print_list.h"
#include "output/core/print_routes.h"
#include "recording_console.h"
#include "scripted_prompter.h"
#include "shell_tools.h"
#include "temp_dir.h"

using namespace quire::output;
using namespace quire::preview;
using namespace quire::testing;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The numbers of the "This is page number N" lines of a PostScript file, in order.
std::vector<int> PageNumbersIn(const std::string& postScript) {
    // Ghostscript turns the file into a PDF next to it and pdftotext reads that back; if either
    // step fails the list is empty.
    const std::string pdf = postScript + ".pdf";
    RunQuietly("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile='" + pdf + "' '" +
               postScript + "'");
    const std::string text = Shell("pdftotext '" + pdf + "' -");
    std::vector<int> numbers;
    const std::regex line(R"(This is page number (\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    return numbers;
}

// The suite starts one print service for all its tests and stops it after them; the start script's
// standard output is the port.
class PrintService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        const std::string script = std::string(QUIRE_TEST_DATA) + "/../support/print_server.sh";
        port = Shell("'" + script + "' start '" + dir->str() + "/server'");
        // Trailing line ends are removed from the port before it goes into CUPS_SERVER.
        while (!port.empty() && (port.back() == '\n' || port.back() == '\r'))
            port.pop_back();
        // Overwriting CUPS_SERVER sends every later CUPS call of this process to the private
        // service.
        setenv("CUPS_SERVER", ("127.0.0.1:" + port).c_str(), 1);
        std::ofstream tex(Path("five.tex"));
        tex << "\\documentclass{article}\n\\begin{document}\n";
        for (int i = 1; i <= 5; ++i)
            tex << "This is page number " << i << " of the paper.\\newpage\n";
        tex << "\\end{document}\n";
        tex.close();
        RunQuietly("cd '" + dir->str() + "' && latex -interaction=batchmode five.tex");
    }
    static void TearDownTestSuite() {
        RunQuietly("'" + std::string(QUIRE_TEST_DATA) + "/../support/print_server.sh' stop '" +
                   dir->str() + "/server'");
        delete dir;
    }
    static std::string Path(const std::string& name) { return dir->str() + "/" + name; }
    // The file where the queue puts what a job prints, read once the job has ended.
    static std::string Output() { return Path("server/out/Quirelaser.out"); }

    // Every test stops at once when the service gave no port.
    void SetUp() override { ASSERT_FALSE(port.empty()) << "the print service did not start"; }

    // Fonts through kpsewhich and dvips from the staged directory, with messages on the fixture's
    // console.
    std::unique_ptr<CDVIDoc> OpenDvi() {
        DviEnvironment env;
        env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
        env.fonts.console = &console;
        PostScriptEnvironment& ps = env.postScript;
        ps.programDirectory = QUIRE_STAGE_DIR;
        ps.console = &console;
        ps.prompter = &prompter;
        ps.makePostScript = MakePostScriptWith(QUIRE_STAGE_DIR, false, "", &console);
        auto doc = std::make_unique<CDVIDoc>(env);
        EXPECT_TRUE(doc->Open(Path("five.dvi"))) << console.Text();
        return doc;
    }

    // The job the service ended last, once it has ended.
    static std::optional<cups_job_t> LastEndedJob(int after) {
        // Polls up to 1200 times, 100 ms apart (about two minutes), for a job newer than after
        // whose state is stopped or beyond; the last such job in the list wins.
        for (int i = 0; i < 1200; ++i) {
            cups_job_t* jobs = nullptr;
            const int n =
                cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "Quirelaser", 0, CUPS_WHICHJOBS_ALL);
            std::optional<cups_job_t> found;
            for (int j = 0; j < n; ++j)
                if (jobs[j].id > after && jobs[j].state >= IPP_JSTATE_STOPPED)
                    found = jobs[j];
            // The title is copied before cupsFreeJobs frees the list's strings.
            std::string title = found && found->title ? found->title : "";
            cupsFreeJobs(n, jobs);
            if (found) {
                // The string fields are cleared so the returned copy holds no pointers into the
                // freed list; the title reaches callers only through lastTitle.
                found->title = nullptr;
                found->dest = nullptr;
                found->user = nullptr;
                found->format = nullptr;
                lastTitle = title;
                return found;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }
    // The highest job id on the queue, or 0 when it has none; taken before a print, it lets
    // LastEndedJob wait for the new job only.
    static int LastJobId() {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "Quirelaser", 0, CUPS_WHICHJOBS_ALL);
        int id = 0;
        for (int j = 0; j < n; ++j)
            id = std::max(id, jobs[j].id);
        cupsFreeJobs(n, jobs);
        return id;
    }

    RecordingConsole console;
    ScriptedPrompter prompter;
    static inline TempDir* dir = nullptr;
    static inline std::string port;
    static inline std::string lastTitle;
};

// The values checked are those of the one queue the start script sets up.
TEST_F(PrintService, ListsTheQueueWithItsLanguageLevelAndResolution) {
    const std::vector<PrinterInfo> printers = ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    const PrinterInfo& p = printers[0];
    EXPECT_EQ(p.name, "Quirelaser");
    EXPECT_TRUE(p.isDefault);
    EXPECT_TRUE(p.acceptsPostScript);
    EXPECT_EQ(p.languageLevel, 3);
    EXPECT_EQ(p.xDpi, 600);
    EXPECT_EQ(p.info, "Quire test laser");
}

TEST_F(PrintService, PostScriptOfPagesTwoToFourArrivesInOrderUnderTheDocumentsName) {
    auto doc = OpenDvi();
    ASSERT_EQ(doc->PageCount(), 5);
    PrintJob job;
    job.options.range = PrintRange::kPages;
    job.options.from = 2;
    job.options.to = 4;
    // From 2 to To 4 selects the document's pages 2, 3 and 4.
    job.pages = BuildPrintList(job.options, doc->PageCount(), 0);
    job.printer = ListPrinters().at(0);
    job.jobName = JobName("five.dvi");
    const int before = LastJobId();
    std::string error;
    // No progress callback is given, so nothing can cancel.
    ASSERT_EQ(PrintDocument(*doc, job, nullptr, &error), PrintStatus::kPrinted) << error;
    const auto ended = LastEndedJob(before);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(lastTitle, "five.dvi");
    // The pages arrive in order and no others are printed.
    EXPECT_EQ(PageNumbersIn(Output()), (std::vector<int>{2, 3, 4}));

    // The same to a file: the PostScript itself, with the same pages.
    job.toFile = Path("printed.ps");
    ASSERT_EQ(PrintDocument(*doc, job, nullptr, &error), PrintStatus::kPrinted) << error;
    EXPECT_EQ(Read(job.toFile).rfind("%!PS", 0), 0u);
    // The file has the permissions any new file of the user gets, not a temporary's.
    std::ofstream(Path("plain.txt")) << "x";
    EXPECT_EQ(std::filesystem::status(job.toFile).permissions(),
              std::filesystem::status(Path("plain.txt")).permissions());
    EXPECT_EQ(PageNumbersIn(job.toFile), (std::vector<int>{2, 3, 4}));

    // The document's temporary PostScript removed behind its back (another instance's start
    // clears the temporary folder) is made again.
    ASSERT_TRUE(std::filesystem::remove(doc->TemporaryPostScriptPath()));
    std::filesystem::remove(job.toFile);
    ASSERT_EQ(PrintDocument(*doc, job, nullptr, &error), PrintStatus::kPrinted) << error;
    EXPECT_EQ(PageNumbersIn(job.toFile), (std::vector<int>{2, 3, 4}));
}

// Odd pages of 1 to 5 are 1, 3 and 5; reversed they are 5, 3, 1, and two collated copies give that
// run twice.
TEST_F(PrintService, CopiesReverseOrderAndSubsetsAreMadeByTheProgram) {
    auto doc = OpenDvi();
    PrintJob job;
    job.options.range = PrintRange::kPages;
    job.options.from = 1;
    job.options.to = 5;
    job.options.subset = PageSubset::kOddOnly;
    job.options.reverse = true;
    job.options.copies = 2;
    job.options.collate = true;
    job.pages = BuildPrintList(job.options, doc->PageCount(), 0);
    job.printer = ListPrinters().at(0);
    job.jobName = JobName("five.dvi");
    const int before = LastJobId();
    std::string error;
    ASSERT_EQ(PrintDocument(*doc, job, nullptr, &error), PrintStatus::kPrinted) << error;
    ASSERT_TRUE(LastEndedJob(before));
    EXPECT_EQ(PageNumbersIn(Output()), (std::vector<int>{5, 3, 1, 5, 3, 1}));
    // Portrait pages get no rotation in their page setup.
    EXPECT_EQ(Read(Output()).find(" translate 90 rotate\n%%EndPageSetup"), std::string::npos);

    // A landscape job has its pages turned on the paper by the service.
    job.landscape = true;
    // The portrait job is the baseline, so the wait below is for the landscape job only.
    const int portraitJob = LastJobId();
    ASSERT_EQ(PrintDocument(*doc, job, nullptr, &error), PrintStatus::kPrinted) << error;
    ASSERT_TRUE(LastEndedJob(portraitJob));
    EXPECT_NE(Read(Output()).find(" translate 90 rotate\n%%EndPageSetup"), std::string::npos);
}

TEST_F(PrintService, PageBitmapsAtThePrintersResolution) {
    auto doc = OpenDvi();
    PrintJob job;
    job.options.range = PrintRange::kPages;
    job.options.from = 1;
    job.options.to = 2;
    job.options.bitmap = true;
    job.pages = BuildPrintList(job.options, doc->PageCount(), 0);
    job.printer = ListPrinters().at(0);
    job.jobName = "bitmaps";
    const int before = LastJobId();
    std::string error;
    ASSERT_EQ(PrintDocument(*doc, job, nullptr, &error), PrintStatus::kPrinted) << error;
    const auto ended = LastEndedJob(before);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->state, IPP_JSTATE_COMPLETED);
    // The document the service received: two 600-dpi one-bit page images.
    char name[64];
    // The service keeps each job's document under the job id padded to five digits, followed by
    // the document's number.
    std::snprintf(name, sizeof name, "server/requests/d%05d-001", ended->id);
    const std::string sent = Read(Path(name));
    ASSERT_FALSE(sent.empty());
    // The document is either PWG raster, beginning with RaS2, with one "PwgRaster" mark counted
    // per page, or PostScript whose image is 5100 by 6600, which is 8.5 by 11 inches at 600 dpi.
    const bool pwg = sent.rfind("RaS2", 0) == 0;
    if (pwg) {
        size_t pages = 0;
        for (size_t at = 0; (at = sent.find("PwgRaster", at)) != std::string::npos; ++at)
            ++pages;
        EXPECT_EQ(pages, 2u);
    } else {
        EXPECT_NE(sent.find("%%Pages: 2"), std::string::npos);
        EXPECT_NE(sent.find("5100 6600 1 [5100 0 0 -6600 0 6600]"), std::string::npos);
    }
    // What reached the printer has the two pages.
    const std::string out = Read(Output());
    size_t printed = 0;
    // One "%%Page: " comment per printed page.
    for (size_t at = 0; (at = out.find("\n%%Page: ", at)) != std::string::npos; ++at)
        ++printed;
    EXPECT_EQ(printed, 2u);

    // To a file the bitmaps go as PostScript images, each a page of the paper's size.
    job.toFile = Path("bitmaps.ps");
    ASSERT_EQ(PrintDocument(*doc, job, nullptr, &error), PrintStatus::kPrinted) << error;
    RunQuietly("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile='" +
               Path("bitmaps.pdf") + "' '" + job.toFile + "'");
    const std::string info = Shell("pdfinfo '" + Path("bitmaps.pdf") + "'");
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+2\n)"))) << info;
    // 612 by 792 points is 8.5 by 11 inches.
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    // The text is ink on the page images.
    const std::string ink =
        Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=inkcov -o - '" + Path("bitmaps.pdf") + "'");
    EXPECT_EQ(std::count(ink.begin(), ink.end(), '\n'), 2) << ink;
    EXPECT_EQ(ink.find(" 0.00000  0.00000  0.00000  0.00000"), std::string::npos) << ink;
}

TEST_F(PrintService, ACancelledJobIsDroppedAndAnUnknownQueueDoesNotStart) {
    auto doc = OpenDvi();
    PrintJob job;
    job.pages = BuildPrintList(job.options, doc->PageCount(), 0);
    job.printer = ListPrinters().at(0);
    job.jobName = "cancelled";
    const int before = LastJobId();
    std::string error;
    EXPECT_EQ(PrintDocument(
                  *doc, job, [](int done, int) { return done < 2; }, &error),
              PrintStatus::kCancelled);
    const auto ended = LastEndedJob(before);
    ASSERT_TRUE(ended);
    // The job had reached the service, and the service shows it as cancelled.
    EXPECT_EQ(ended->state, IPP_JSTATE_CANCELED);

    // A queue name the service does not know: nothing starts, and an error text is set.
    job.printer->name = "NoSuchQueue";
    EXPECT_EQ(PrintDocument(*doc, job, nullptr, &error), PrintStatus::kNotStarted);
    EXPECT_FALSE(error.empty());
}

}  // namespace
