/*
 * Runs the whole updater against a real directory tree. The fixture builds an installed tree,
 * copies and changes it into a next version, and publishes that with PublishUpdate into a folder
 * served over HTTP. RunUpdater then works through fake UI and system objects that record messages,
 * program starts and close requests. Snapshot compares trees by content, so a test can require
 * either an exact match with the published version or no change at all. The tests cover a full
 * update and a repeat run, every refusal, the updater replacing itself, the one-run lock and an
 * updater started outside the program directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "http_server.h"
#include "temp_dir.h"
#include "updater/core/crypto.h"
#include "updater/core/publisher.h"
#include "updater/core/system.h"
#include "updater/core/transfer.h"
#include "updater/core/update_run.h"
#include "updater/update_public_key.h"

using namespace quire::updater;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates parent folders and truncates, so a test can overwrite installed or served files in
// place.
void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every regular file below folder with its bytes (links as their targets), the updater's lock
// and serial record left out.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        // A link is recorded by its target text and not descended into, so texmf-dist compares as
        // a link rather than as the system files behind it.
        if (it->is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else if (it->is_regular_file() && rel != ".updater.lock" && rel != ".updater.serial") {
            out[rel] = Read(it->path());
        }
    }
    return out;
}

// Message records each text and answers from the queue in order, saying yes once the queue is
// empty. CancelPressed returns cancel on every poll.
class FakeUi : public UpdaterUi {
public:
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetProgress(uint64_t, uint64_t) override {}
    bool CancelPressed() override { return cancel; }
    bool Message(const std::string& text, Buttons) override {
        messages.push_back(text);
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void CloseWindow() override {}

    std::vector<std::string> statuses, messages;
    std::deque<bool> answers;
    bool cancel = false;
};

// Starts are recorded but nothing runs. CloseMainProgram counts its calls and returns
// programCloses, and Wait returns at once so runs never pause.
class FakeSystem : public UpdaterSystem {
public:
    bool Start(const fs::path& program, const std::vector<std::string>& args) override {
        starts.push_back({program, args});
        return true;
    }
    bool CloseMainProgram() override {
        ++closes;
        return programCloses;
    }
    void Wait(int) override {}

    std::vector<std::pair<fs::path, std::vector<std::string>>> starts;
    int closes = 0;
    bool programCloses = true;
};

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        prog = tmp.path() / "prog";
        // The installed program directory, with a link into the system like the staged one.
        Write(prog / "quirev6",
              "\x7f"
              "ELF old program");
        Write(prog / "updater",
              "\x7f"
              "ELF updater 1");
        Write(prog / "bin" / "tool", "#!/bin/sh\necho old\n");
        fs::permissions(prog / "bin" / "tool", fs::perms(0755));
        Write(prog / "data" / "same.txt", "unchanged");
        Write(prog / "old.txt", "to be removed");
        Write(prog / "ren-old.txt", "moved content");
        Write(prog / "zipped.dat", "old packed data");
        Write(prog / "readonly.txt", "old read-only");
        // Installed read-only, so the update has to replace a file it cannot write in place.
        fs::permissions(prog / "readonly.txt", fs::perms(0444));
        fs::create_directories(tmp.path() / "system");
        Write(tmp.path() / "system" / "tree.sty", "system file");
        // texmf-dist links into the system, while texmf-var and texmf hold files each installation
        // writes for itself; the first test checks that none of the three is published.
        fs::create_directory_symlink(tmp.path() / "system", prog / "texmf-dist");
        // What each installation writes for itself.
        Write(prog / "texmf-var" / "web2c" / "latex.fmt", "format");
        Write(prog / "texmf" / "ls-R", "% ls-R");
        Write(prog / "texmf" / "tex" / "mine.sty", "% installed package");

        // The maker's newer copy.
        next = tmp.path() / "next";
        // copy_symlinks keeps texmf-dist a link in next, matching prog.
        fs::copy(prog, next, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        Write(next / "quirev6",
              "\x7f"
              "ELF new program");
        Write(next / "bin" / "tool", "#!/bin/sh\necho new\n");
        Write(next / "data" / "added" / "new.txt", "added file");
        fs::remove(next / "old.txt");
        fs::rename(next / "ren-old.txt", next / "ren-new.txt");
        // Unpacks to 5015 bytes, more than the 1000-byte limit one refusal case sets.
        Write(next / "zipped.dat", std::string(5000, 'z') + "new packed data");
        // Made writable first, because the copy kept 0444 and the next write would fail.
        fs::permissions(next / "readonly.txt", fs::perms(0644));
        Write(next / "readonly.txt", "new read-only");

        out = tmp.path() / "out";
        PublishOptions o;
        o.programDir = next;
        o.outDir = out;
        o.privateKeyPem = Read(QUIRE_UPDATE_DEV_PRIVATE_KEY);
        // These become ZIP, REMOVE and RENAME entries in the listing. serial is what the
        // installation records once it has been updated.
        o.zipPaths = {"zipped.dat"};
        o.removes = {"old.txt"};
        o.renames = {{"ren-old.txt", "ren-new.txt"}};
        o.serial = kPublished;
        std::string error;
        ASSERT_TRUE(PublishUpdate(o, error)) << error;
        server = std::make_unique<quire::testing::HttpServer>(out);
        ASSERT_FALSE(server->Url().empty());

        setup.ownPath = prog / "updater";
        setup.programDir = prog;
        setup.publicKeyPem = kUpdatePublicKey;
        setup.logFolder = tmp.path() / "logs";
        fs::create_directories(setup.logFolder);
        setup.configFolder = tmp.path() / "config";
    }

    // The default "--skipupdatercheck" stops the run from checking for a newer updater; only the
    // self-replacement test passes an empty list.
    int Run(std::vector<std::string> extra = {"--skipupdatercheck"}) {
        std::vector<std::string> args{"-URL", server->Url() + "/"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunUpdater(ParseUpdaterOptions(args), setup, ui, system);
    }

    std::string Log() {
        std::string all;
        for (const auto& e : fs::directory_iterator(setup.logFolder))
            all += Read(e.path());
        return all;
    }

    // Serves a replacement listing with a valid dev-key signature, so a case can test checks that
    // come after the signature check.
    void Sign(const std::string& listing) {
        Write(out / "LISTING.TXT", listing);
        Write(out / "LISTING.TXT.sig",
              *quire::updater::Sign(listing, Read(QUIRE_UPDATE_DEV_PRIVATE_KEY)));
    }

    static constexpr uint64_t kPublished = 1765000000;
    quire::testing::TempDir tmp;
    fs::path prog, next, out;
    std::unique_ptr<quire::testing::HttpServer> server;
    UpdateSetup setup;
    FakeUi ui;
    FakeSystem system;
};

}  // namespace

TEST_F(UpdateRunTest, BringsTheInstallationUpToDateThenFindsNothingToDo) {
    // The system's links and each installation's own files are not published.
    for (const char* own : {"texmf-dist", "texmf-var", "texmf"})
        EXPECT_FALSE(fs::exists(out / own)) << own;
    // The running program keeps unsaved work open: the user is asked to close it.
    system.programCloses = false;
    // programCloses is false, so the one close request fails and the user sees the second message,
    // which the empty answer queue accepts. The tree must then equal next exactly, including
    // removed, renamed, unpacked and read-only files, and the main program is started once with
    // "/updated".
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Snapshot(prog), Snapshot(next));
    EXPECT_EQ(
        ui.messages,
        (std::vector<std::string>{
            "There are updates available.\nWould you like to update now?\n",
            "Quire needs to close to continue with this update.\nIt cannot close automatically "
            "due to unsaved work or pending tasks.\nPlease go close Quire, then return to this "
            "dialog and press OK",
            "Updated succesfully."}));
    EXPECT_EQ(system.closes, 1);
    ASSERT_EQ(system.starts.size(), 1u);
    EXPECT_EQ(system.starts[0].first, prog / "quirev6");
    EXPECT_EQ(system.starts[0].second, std::vector<std::string>{"/updated"});
    // Programs stay programs; nothing of the run is left behind.
    EXPECT_TRUE(fs::status(prog / "bin" / "tool").permissions() == fs::perms(0755));
    EXPECT_TRUE(fs::status(prog / "data" / "added" / "new.txt").permissions() == fs::perms(0644));
    // No file or folder whose name starts with ".update-" may remain in the program directory.
    for (const auto& e : fs::directory_iterator(prog))
        EXPECT_NE(e.path().filename().string().rfind(".update-", 0), 0u) << e.path();
    const std::string log = Log();
    for (const char* event :
         {"beginning update\n", "proceeding with update\n", "have a listing file\n",
          "checking file:\nbin/tool\n", "file needs updating\n", "getfile\n", "unzipped\n",
          "replaced file\n", "cleaning up\n", "Finished update OK\n"})
        EXPECT_NE(log.find(event), std::string::npos) << event;

    // The installation remembers what it was brought up to.
    EXPECT_EQ(ReadInstalledSerial(prog), kPublished);

    // With fresh fakes, the repeat run finds nothing to do. It only tells the user so, without
    // closing or starting anything.
    ui = FakeUi();
    system = FakeSystem();
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"No updates needed"});
    EXPECT_TRUE(system.starts.empty());
    EXPECT_EQ(system.closes, 0);
}

// Each case breaks one thing and expects the run to exit 1 with FailureText(error) as the last
// message and "Fail" plus the error in the log. In every case prog is left unchanged, nothing is
// written outside it, and the main program is never closed or started. Every check must therefore
// finish before the close request.
TEST_F(UpdateRunTest, RefusedUpdatesLeaveEveryFileAsItWas) {
    const std::string listing = Read(out / "LISTING.TXT");
    std::string noEntry = (tmp.path() / "other.zip").string();
    // An archive holding only other.dat, served as zipped.dat so the expected entry is missing.
    ASSERT_TRUE(WriteZipEntry(noEntry, "other.dat", next / "zipped.dat"));
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string error;  // empty: no failure message
        bool answer = true;
        bool cancel = false;
        uint64_t limit = uint64_t(1) << 30;
    };
    const Case cases[] = {
        {"tampered file", [&] { Write(out / "bin" / "tool", "#!/bin/sh\nrm -rf ~\n"); },
         "Retrieved file doesn't match stamp"},
        {"listing changed after signing",
         [&] {
             Write(out / "LISTING.TXT", listing + "evil\n\tSHA256:" + StampOfBytes("x") + "\n");
         },
         "The listing's signature is not valid"},
        {"listing without signature", [&] { fs::remove(out / "LISTING.TXT.sig"); },
         "The listing is not signed"},
        {"path outside",
         [&] {
             Sign("LISTING\nquirev6\n\tSHA256:" + StampOfBytes("x") +
                  "\n../outside\n\tSHA256:" + StampOfBytes("x") + "\n");
         },
         "Unsafe path in listing: ../outside"},
        {"rename out through a link",
         [&] { Sign("LISTING\nold.txt\n\tRENAME texmf-dist/stolen.txt\n"); },
         "Unsafe path in listing: texmf-dist/stolen.txt"},
        {"archive without the entry",
         [&] { fs::copy_file(noEntry, out / "zipped.dat", fs::copy_options::overwrite_existing); },
         "Bad compressed file"},
        {"corrupt listing", [&] { Sign("LISTING \n"); }, "Listing file is corrupt"},
        {"missing file on the server", [&] { fs::remove(out / "data" / "added" / "new.txt"); },
         "Couldn't retrieve file"},
        {"archive unpacking beyond the size limit", [] {}, "Bad compressed file", true, false,
         1000},
        {"cancelled download", [] {}, "Cancelled by User", true, true},
        {"older publication than the installed one",
         [&] { ASSERT_TRUE(WriteInstalledSerial(prog, kPublished + 1)); },
         "The update offered is older than the installed one"},
        {"user says no", [] {}, "", false},
    };
    const auto before = Snapshot(prog);
    const auto served = Snapshot(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ui = FakeUi();
        system = FakeSystem();
        // The single answer is the reply to "There are updates available"; false makes the user
        // decline, which exits 0 after that one message.
        ui.answers = {c.answer};
        ui.cancel = c.cancel;
        // 1000 is smaller than zipped.dat's unpacked size, which makes the size-limit case fail;
        // every other case uses 1 GiB.
        setup.maxFileBytes = c.limit;
        EXPECT_EQ(Run(), c.error.empty() ? 0 : 1);
        EXPECT_EQ(Snapshot(prog), before);
        EXPECT_FALSE(fs::exists(tmp.path() / "outside"));
        EXPECT_FALSE(fs::exists(tmp.path() / "system" / "stolen.txt"));
        EXPECT_TRUE(system.starts.empty());
        EXPECT_EQ(system.closes, 0);
        if (!c.error.empty()) {
            ASSERT_FALSE(ui.messages.empty());
            EXPECT_EQ(ui.messages.back(), FailureText(c.error));
            EXPECT_NE(Log().find("Fail\n" + c.error + "\n"), std::string::npos);
        } else {
            EXPECT_EQ(ui.messages.size(), 1u);
        }
        // Back to the published folder and the unrecorded installation for the next case.
        fs::remove(prog / ".updater.serial");
        // Removes any serial record a case wrote, and rebuilds out from served because some cases
        // delete or overwrite served files.
        fs::remove_all(out);
        for (const auto& [rel, bytes] : served)
            Write(out / rel, bytes);
    }
}

// The served updater differs from the installed one, and its stamp file, ending in a line feed, is
// signed with the dev key. Run({}) leaves the updater check on.
TEST_F(UpdateRunTest, ANewerUpdaterReplacesItselfInThreeSteps) {
    Write(out / "updater",
          "\x7f"
          "ELF updater 2");
    const std::string stamp = StampOfBytes(
                                  "\x7f"
                                  "ELF updater 2") +
                              "\n";
    Write(out / "updater.sha256", stamp);
    Write(out / "updater.sha256.sig",
          *quire::updater::Sign(stamp, Read(QUIRE_UPDATE_DEV_PRIVATE_KEY)));

    // The old updater fetches the new one and hands over.
    ASSERT_EQ(Run({}), 0);
    ASSERT_EQ(system.starts.size(), 1u);
    const fs::path fresh = system.starts[0].first;
    // The new updater is placed in prog beside the old one and started with --newupdater naming
    // the old path. The main program file is still the old one.
    EXPECT_EQ(fresh.parent_path(), prog);
    EXPECT_EQ(Read(fresh),
              "\x7f"
              "ELF updater 2");
    EXPECT_EQ(system.starts[0].second,
              (std::vector<std::string>{"--url", server->Url() + "/", "--newupdater",
                                        (prog / "updater").string()}));
    EXPECT_EQ(Read(prog / "quirev6"),
              "\x7f"
              "ELF old program");

    // The new one takes the old one's place and starts it to finish.
    const UpdaterOptions replacing = ParseUpdaterOptions(system.starts[0].second);
    // Given the arguments the first run passed on, the new updater overwrites prog/updater and
    // starts it with --finalizeupdater naming itself.
    UpdateSetup second = setup;
    second.ownPath = fresh;
    system = FakeSystem();
    ASSERT_EQ(RunUpdater(replacing, second, ui, system), 0);
    EXPECT_EQ(Read(prog / "updater"),
              "\x7f"
              "ELF updater 2");
    ASSERT_EQ(system.starts.size(), 1u);
    EXPECT_EQ(system.starts[0].first, prog / "updater");
    EXPECT_EQ(system.starts[0].second,
              (std::vector<std::string>{"--url", server->Url() + "/", "--finalizeupdater",
                                        fresh.string()}));

    // A served updater that is not the signed one is refused.
    Write(out / "updater",
          "\x7f"
          "ELF forged");
    // prog/updater is reset to version 1, so a newer updater is offered again.
    Write(prog / "updater",
          "\x7f"
          "ELF updater 1");
    system = FakeSystem();
    ui = FakeUi();
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(ui.messages.back(), FailureText("Retrieved updater doesn't match stamp"));
    EXPECT_TRUE(system.starts.empty());
    // And a stamp that is not signed is not believed.
    Write(out / "updater.sha256", StampOfBytes("\x7f"
                                               "ELF forged") +
                                      "\n");
    // The stamp now matches the forged bytes, but the old signature does not cover it, so the
    // refusal concerns the signature.
    ui = FakeUi();
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(ui.messages.back(), FailureText("The updater's stamp is not signed by the maker"));
}

TEST_F(UpdateRunTest, OneUpdaterAtATimeAndOnlyInTheProgramDirectory) {
    {
        // While another UpdateLock holds the installation, a run fails at once; the lock is
        // released when other goes out of scope.
        UpdateLock other;
        ASSERT_TRUE(other.Acquire(prog, 0));
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(ui.messages.back(),
                  FailureText("Another update of this installation is running"));
    }
    // Started from elsewhere: it moves into the folder the program recorded, with its arguments.
    const fs::path elsewhere = tmp.path() / "downloads";
    Write(elsewhere / "updater",
          "\x7f"
          "ELF updater 1");
    // programDir is the download folder, so the run has to read the install folder from the config
    // store. It copies itself into prog, starts that copy with the original arguments and updates
    // nothing, so bin/tool keeps its old text.
    setup.ownPath = elsewhere / "updater";
    setup.programDir = elsewhere;
    setup.arguments = {"--url", "http://h/"};
    Write(setup.configFolder / "HKCU.conf",
          "QUIRE-CONFIG 1\n[\"Software/Marlowe Inc/Quire6/Directories\"]\n"
          "\"Install\"=\"" +
              prog.string() + "\"\n");
    fs::remove(prog / "updater");
    ui = FakeUi();
    system = FakeSystem();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Read(prog / "updater"),
              "\x7f"
              "ELF updater 1");
    ASSERT_EQ(system.starts.size(), 1u);
    EXPECT_EQ(system.starts[0].first, prog / "updater");
    EXPECT_EQ(system.starts[0].second, setup.arguments);
    EXPECT_EQ(Snapshot(prog).count("bin/tool"), 1u);
    EXPECT_EQ(Read(prog / "bin" / "tool"), "#!/bin/sh\necho old\n");  // nothing updated from here

    // With no program recorded it says where it belongs.
    fs::remove(setup.configFolder / "HKCU.conf");
    // Without the config file no install folder is known, and the run refuses with this single
    // message.
    ui = FakeUi();
    system = FakeSystem();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "You must place this updater in the same directory as quirev6"});
    EXPECT_TRUE(system.starts.empty());
}
