/*
 * Carries out one run of the updater against a program directory. Go opens a dated log, then
 * either finishes putting a downloaded updater in place of the old one or runs Update. Update
 * checks where it runs and takes the directory lock, then clears leftover downloads and may
 * replace the updater itself and end. Otherwise it fetches the listing and its signature, verifies
 * them and rejects a publication older than the installed serial. Plan then turns the records into
 * steps against the files as they stand, Download fetches and stamp-checks each new file into a
 * private staging folder, and Apply closes the main program and carries out the steps. The private
 * steps return -1 to go on and any other value as the exit code, and all dialogs and process
 * control go through UpdaterUi and UpdaterSystem.
 */
#include "updater/core/update_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>

#include "updater/core/crypto.h"
#include "updater/core/listing.h"
#include "updater/core/system.h"
#include "updater/core/transfer.h"

namespace quire::updater {

namespace fs = std::filesystem;

namespace {

// 16 MiB for the listing; 64 KiB for the small stamp and signature files.
constexpr uint64_t kMaxListingBytes = 16u << 20;
constexpr uint64_t kMaxLineBytes = 64u << 10;
// Shown whenever the user cancels any download.
constexpr const char* kCancelled = "Cancelled by User";

// Fills the "%s" places of a message in turn.
std::string Format(const char* pattern, const std::string& a, const std::string& b = "") {
    // At most two arguments are used; any later "%s" is copied as it stands, so Format("%s-%s-%s",
    // "a", "b") gives "a-b-%s".
    const std::string* args[2] = {&a, &b};
    int next = 0;
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next < 2) {
            out += *args[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The text before the first newline, without a trailing carriage return, so "abc\r\ndef" gives
// "abc". Text with no newline is returned whole, since find gives npos.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Executables keep working after an update: a new file is executable when it is a program
// or a script; a replaced file keeps the mode of the one it replaces.
mode_t ModeFor(const fs::path& staged, const fs::path& target) {
    // lstat keeps a symbolic link at the target from being followed. An existing regular file
    // lends its permission bits without setuid and setgid, plus owner read and write: 0555 becomes
    // 0755.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return (st.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID)) | S_IWUSR | S_IRUSR;
    // A new file is judged by its first bytes: the ELF magic number or a "#!" line makes it 0755.
    std::ifstream in(staged, std::ios::binary);
    char head[4] = {};
    in.read(head, 4);
    const bool program = (in.gcount() == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' &&
                          head[3] == 'F') ||
                         (in.gcount() >= 2 && head[0] == '#' && head[1] == '!');
    return program ? 0755 : 0644;
}

// A private folder for the downloads inside the program directory, so that putting a file
// in place is a rename on the same file system.
class Staging {
public:
    // mkdtemp creates the folder with a unique name; m_folder stays empty until it succeeds, so
    // the destructor then deletes nothing.
    bool Make(const fs::path& programDir) {
        std::string tmpl = (programDir / (std::string(kStagingPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(tmpl.data()))
            return false;
        m_folder = tmpl;
        return true;
    }
    // Removes the folder and everything still in it when Update returns, on success and on failure
    // alike; files already renamed into place are no longer inside it.
    ~Staging() {
        std::error_code ec;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ec);
    }
    // Staged files are named by a running index: 0, 1, 2, and so on.
    fs::path File(size_t n) const { return m_folder / std::to_string(n); }

private:
    fs::path m_folder;
};

enum class Action { Remove, Rename, Update };

// path and renamePath are the listing's names, and target and renameTarget the files they resolve
// to. record points into the records vector, which must outlive the steps. staged is set by
// Download, and only for Update steps.
struct Step {
    Action action;
    std::string path;
    fs::path target;
    std::string renamePath;
    fs::path renameTarget;
    const ListingRecord* record = nullptr;
    fs::path staged;
};

class Run {
public:
    // A URL given on the command line overrides the default. A slash is added so file names can be
    // appended: a base ending in /u becomes /u/ followed by the file name.
    Run(const UpdaterOptions& o, const UpdateSetup& s, UpdaterUi& ui, UpdaterSystem& sys)
        : m_opt(o), m_setup(s), m_ui(ui), m_sys(sys) {
        m_base = o.hasUrl ? o.url : s.defaultUrl;
        if (!m_base.empty() && m_base.back() != '/')
            m_base += '/';
    }

    int Go() {
        OpenLog();
        Log("beginning update");
        // The running updater's own stamp is taken up front so SelfUpdate can compare it with the
        // published one.
        m_ownStamp = StampOfFile(m_setup.ownPath);
        return m_opt.replacementMode ? ReplaceOldUpdater() : Update();
    }

private:
    // Named after the local time to the second. The file is opened in append mode, so runs within
    // the same second share one file. If it cannot be opened, logging silently stops, because Log
    // checks the stream.
    void OpenLog() {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        ::localtime_r(&now, &t);
        char name[80];
        std::snprintf(name, sizeof name, "quire_update_log_%04d%02d%02d_%02d%02d%02d.txt",
                      t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        m_log.open(m_setup.logFolder / name, std::ios::app);
    }
    void Log(const std::string& line) {
        if (m_log)
            m_log << line << std::endl;
    }
    // Always returns 1, the exit code for a failed run, after the message is shown and the window
    // closed.
    int Fail(const std::string& text) {
        Log("Fail");
        Log(text);
        m_ui.Message(FailureText(text), UpdaterUi::Buttons::Ok);
        m_ui.CloseWindow();
        return 1;
    }
    void Status(const std::string& text) { m_ui.SetStatus(text); }

    FetchProgress Progress() {
        return [this](uint64_t received, uint64_t total) {
            // A total below 100 is raised to 100, so an unknown total of 0 never becomes the
            // divisor of a progress bar. Returning false when Cancel was pressed ends the fetch as
            // Cancelled.
            m_ui.SetProgress(received, total < 100 ? 100 : total);
            return !m_ui.CancelPressed();
        };
    }
    FetchResult GetFile(const std::string& name, const fs::path& dest, std::string& error) {
        Log("in getfile for:");
        Log(name);
        return FetchToFile(m_base + name, dest, m_setup.maxFileBytes, Progress(), error);
    }
    FetchResult GetString(const std::string& name, std::string& body, uint64_t limit,
                          std::string& error, const char* event = "in getfilestring for:") {
        Log(event);
        Log(name);
        return FetchToString(m_base + name, body, limit, Progress(), error);
    }
    // A cancel is reported only as kCancelled, and detail is not logged; any other failure logs
    // detail and shows text.
    int FailFetch(FetchResult r, const std::string& text, const std::string& detail) {
        if (r == FetchResult::Cancelled)
            return Fail(kCancelled);
        Log(detail);
        return Fail(text);
    }

    // Puts source in place of target by a rename; asks to try again while that fails.
    bool ReplaceFile(const fs::path& target, const fs::path& source) {
        // The mode is set before the rename, so the file appears with its final mode. Because
        // staging is inside the program directory, the rename stays on one file system. The loop
        // ends only on success or when the user picks Cancel.
        for (;;) {
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            ::chmod(source.c_str(), ModeFor(source, target));
            if (::rename(source.c_str(), target.c_str()) == 0)
                return true;
            const std::string text = Format(
                "I was unable to replace the file:\n\n  %s\n\nbecause you lack permissions or it "
                "is in "
                "use by a running application\n\nPlease close all other applications and click "
                "'Ok' "
                "to try again\nOr Cancel to give up",
                target.string());
            if (!m_ui.Message(text, UpdaterUi::Buttons::OkCancel))
                return false;
        }
    }

    // This process is the new updater, running from its download; it takes the old one's place.
    int ReplaceOldUpdater() {
        // Pauses a second before taking the old updater's place.
        Status("Replacing the updater...");
        m_sys.Wait(1000);
        const fs::path old = m_opt.newUpdaterTarget;
        const fs::path own = m_setup.ownPath;
        std::error_code ec;
        // A missing old updater is only reported; the rename below creates the file anyway.
        if (!fs::exists(old, ec))
            m_ui.Message(
                Format("Confusion: While about to do an in-place swap of the updater\n '%s' -> "
                       "'%s'\n The original updater doesn't exist!\n I'll try to recover",
                       own.string(), old.string()),
                UpdaterUi::Buttons::Ok);
        // After this rename, the file this process was started from no longer exists under its own
        // name.
        if (!ReplaceFile(old, own))
            return Fail("Could not replace updater");
        std::vector<std::string> args = UrlArguments(m_opt);
        // The program now at the old path is started with --finalizeupdater, and Update's lock
        // wait below depends on finalizeFile being set.
        args.insert(args.end(), {"--finalizeupdater", own.string()});
        if (!m_sys.Start(old, args))
            return Fail("Could not finalize replacement updater");
        return 0;
    }

    // Returns true to go on. It returns false with moved set when a copy was started from the
    // recorded program directory, and Update then exits with 0; otherwise it exits with 1.
    bool DirectoryCheck(bool& moved) {
        moved = false;
        std::error_code ec;
        if (m_opt.skipDirectoryCheck || fs::exists(m_setup.programDir / kMainProgramName, ec))
            return true;
        const std::string install = ReadInstallDirectory(m_setup.configFolder);
        if (!install.empty() && fs::exists(fs::path(install) / kMainProgramName, ec)) {
            // Move into the program directory and go on from there.
            const fs::path dest = fs::path(install) / kUpdaterName;
            // Copied under a staging-prefixed name and then renamed, so the updater in the program
            // directory is never half-written, and a copy left behind is removed by a later
            // RemoveLeftovers.
            const fs::path temp = fs::path(install) / (std::string(kStagingPrefix) + "copy");
            fs::copy_file(m_setup.ownPath, temp, fs::copy_options::overwrite_existing, ec);
            if (ec || ::chmod(temp.c_str(), 0755) != 0 ||
                ::rename(temp.c_str(), dest.c_str()) != 0) {
                fs::remove(temp, ec);
                m_ui.Message("Unable to replace updater. Aborting.", UpdaterUi::Buttons::Ok);
                return false;
            }
            moved = true;
            // Whether the copy started is not checked; moved stays true either way.
            m_sys.Start(dest, m_setup.arguments);
            return false;
        }
        m_ui.Message(
            std::string("You must place this updater in the same directory as ") + kMainProgramName,
            UpdaterUi::Buttons::Ok);
        return false;
    }

    // Downloads left by a run that did not finish, and the copy a self-update left behind.
    void RemoveLeftovers() {
        std::error_code ec;
        // Runs only after the lock is taken, so it cannot remove another updater's staging folder.
        // An updater running from a prefixed download is spared because it is ownPath.
        for (const auto& entry : fs::directory_iterator(m_setup.programDir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kStagingPrefix, 0) == 0 && entry.path() != m_setup.ownPath)
                fs::remove_all(entry.path(), ec);
        }
    }

    // Returns -1 to go on, else the exit code.
    int SelfUpdate() {
        Status("Checking for newer updater...");
        std::string stampText, signature, error;
        // The stamp is accepted only with a valid signature over its exact text; only its first
        // line is then compared.
        FetchResult r = GetString("updater.sha256", stampText, kMaxLineBytes, error);
        if (r == FetchResult::Ok)
            r = GetString("updater.sha256.sig", signature, kMaxLineBytes, error);
        if (r != FetchResult::Ok)
            return FailFetch(
                r, "\nCould not connect to servers.\nNo Internet connection present.\n", error);
        if (!VerifySignature(stampText, signature, m_setup.publicKeyPem))
            return Fail("The updater's stamp is not signed by the maker");
        const std::string stamp = FirstLine(stampText);
        // With testAll, a matching stamp still leads to a download, which is checked and then
        // thrown away.
        if (!m_opt.testAll && StampsMatch(stamp, m_ownStamp))
            return -1;
        Status("Updating the updater");
        std::string tmpl =
            (m_setup.programDir / (std::string(kStagingPrefix) + "updater-XXXXXX")).string();
        // mkstemp reserves a unique file name in the program directory; the descriptor is closed
        // because FetchToFile reopens and truncates the file.
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0)
            return Fail("retrieving revised updater");
        ::close(fd);
        const fs::path fresh = tmpl;
        r = GetFile(kUpdaterName, fresh, error);
        std::error_code ec;
        if (r != FetchResult::Ok) {
            fs::remove(fresh, ec);
            return FailFetch(r, "retrieving revised updater", error);
        }
        // The download must match the signed stamp, or it is deleted unused.
        if (!StampsMatch(StampOfFile(fresh), stamp)) {
            fs::remove(fresh, ec);
            return Fail("Retrieved updater doesn't match stamp");
        }
        if (m_opt.testAll) {
            fs::remove(fresh, ec);
            return -1;
        }
        ::chmod(fresh.c_str(), 0755);
        std::vector<std::string> args = UrlArguments(m_opt);
        args.insert(args.end(), {"--newupdater", m_setup.ownPath.string()});
        // On success this run ends with 0 and the started updater goes on.
        if (!m_sys.Start(fresh, args)) {
            fs::remove(fresh, ec);
            return Fail("Could not launch replacement updater");
        }
        return 0;
    }

    int Update() {
        bool moved = false;
        if (!DirectoryCheck(moved))
            return moved ? 0 : 1;
        // Held until Update returns, when its destructor runs, so every step below runs under the
        // lock.
        UpdateLock lock;
        // A finishing self-update waits for the updater that started it to end.
        if (!lock.Acquire(m_setup.programDir, m_opt.finalizeFile.empty() ? 0 : 5000))
            return Fail(lock.Writable() ? "Another update of this installation is running"
                                        : "The program directory cannot be written: " +
                                              m_setup.programDir.string());
        RemoveLeftovers();
        if (!m_opt.skipUpdaterCheck)
            if (int rc = SelfUpdate(); rc >= 0)
                return rc;

        Log("proceeding with update");
        Status("Retrieving listings");
        std::string listing, signature, error;
        // The event argument changes only the log line.
        FetchResult r =
            GetString("LISTING.TXT", listing, kMaxListingBytes, error, "in getfile for:");
        if (r != FetchResult::Ok)
            return FailFetch(r, "Couldn't retrieve listing", error);
        r = GetString("LISTING.TXT.sig", signature, kMaxLineBytes, error);
        if (r != FetchResult::Ok)
            return FailFetch(r, "The listing is not signed", error);
        // The signature is checked over the exact bytes fetched, before any parsing.
        if (!VerifySignature(listing, signature, m_setup.publicKeyPem))
            return Fail("The listing's signature is not valid");
        std::vector<ListingRecord> records;
        uint64_t serial = 0;
        if (!ParseListing(listing, records, &serial))
            return Fail("Listing file is corrupt");
        Log("have a listing file");
        // An older publication, though signed, would bring back files it since replaced.
        const uint64_t installed = ReadInstalledSerial(m_setup.programDir);
        // An equal serial is allowed, so a rerun of the same publication goes ahead and the files
        // are then judged by their stamps.
        if (serial < installed)
            return Fail("The update offered is older than the installed one");

        std::vector<Step> steps;
        if (int rc = Plan(records, steps); rc >= 0)
            return rc;
        // With no steps, no question is asked, no staging folder is made, Download and Apply do
        // nothing, and "No updates needed" is shown.
        if (!steps.empty()) {
            if (!m_ui.Message("There are updates available.\nWould you like to update now?\n",
                              UpdaterUi::Buttons::YesNo)) {
                m_ui.CloseWindow();
                return 0;
            }
        }
        // Declared here so its destructor runs after Apply, whichever return is taken.
        Staging staging;
        if (!steps.empty() && !staging.Make(m_setup.programDir))
            return Fail("Couldn't retrieve file");
        // Every file is fetched and checked before any file is touched, so a failed or cancelled
        // download leaves the installation as it was.
        if (int rc = Download(steps, staging); rc >= 0)
            return rc;
        int changed = 0;
        if (int rc = Apply(steps, changed); rc >= 0)
            return rc;

        Log("cleaning up");
        // Written only when newer, so an equal serial is not rewritten; a failed write is only
        // logged.
        if (serial > installed && !WriteInstalledSerial(m_setup.programDir, serial))
            Log("could not record the serial of this update");
        m_ui.CloseWindow();
        m_ui.Message(changed > 0 ? "Updated succesfully." : "No updates needed",
                     UpdaterUi::Buttons::Ok);
        // The main program is restarted with "/updated" only when some step took effect.
        if (changed > 0)
            m_sys.Start(m_setup.programDir / kMainProgramName, {"/updated"});
        Log("Finished update OK");
        return 0;
    }

    // Decides what to do for each record, against the files as the earlier records leave them.
    int Plan(const std::vector<ListingRecord>& records, std::vector<Step>& steps) {
        // Where the content of a path will come from once earlier steps ran (empty: none).
        std::map<fs::path, fs::path> after;
        // A path planned by an earlier record answers from the map. Otherwise the file on disk
        // counts, and symlink_status makes a dangling link count as present.
        auto source = [&](const fs::path& p) {
            auto it = after.find(p);
            if (it != after.end())
                return it->second;
            std::error_code ec;
            return fs::exists(fs::symlink_status(p, ec)) ? p : fs::path();
        };
        // Records are applied in order. If record 1 renames a to b and record 2 lists b, b's stamp
        // is compared against a's current file, which is what b will hold by then.
        for (const ListingRecord& rec : records) {
            Log("checking file:");
            Log(rec.path);
            std::string error;
            const auto target = SafeTarget(m_setup.programDir, rec.path, error);
            if (!target)
                return Fail(error);
            // Every step starts as an Update pointing at its record; the branches below change the
            // action where needed.
            Step step{Action::Update, rec.path, *target, "", {}, &rec, {}};
            if (rec.remove) {
                // A removal of something that will not exist is skipped.
                if (source(*target).empty())
                    continue;
                step.action = Action::Remove;
                after[*target] = fs::path();
            } else if (!rec.renameTo.empty()) {
                const auto to = SafeTarget(m_setup.programDir, rec.renameTo, error);
                if (!to)
                    return Fail(error);
                const fs::path from = source(*target);
                if (from.empty())
                    continue;
                step.action = Action::Rename;
                step.renamePath = rec.renameTo;
                step.renameTarget = *to;
                // from may itself come from an earlier rename, so chains of renames follow the
                // content.
                after[*to] = from;
                after[*target] = fs::path();
            } else {
                Status(Format("Checking for updates to file %s", rec.path));
                const fs::path from = source(*target);
                // An update is skipped when the content the path will hold already has the listed
                // stamp, unless testAll forces every file.
                if (!m_opt.testAll && !from.empty() && StampsMatch(StampOfFile(from), rec.stamp))
                    continue;
                Log("file needs updating");
                // Afterwards the path holds the download, which will carry the listed stamp.
                after[*target] = *target;
            }
            steps.push_back(step);
        }
        return -1;
    }

    int Download(std::vector<Step>& steps, const Staging& staging) {
        size_t n = 0;
        for (Step& step : steps) {
            if (step.action != Action::Update)
                continue;
            Status(Format("Updating file %s", step.path));
            // Each Update step takes the next index, and a compressed one takes a second for its
            // unpacked copy.
            step.staged = staging.File(n++);
            std::string error;
            const FetchResult r = GetFile(step.path, step.staged, error);
            if (r != FetchResult::Ok)
                return FailFetch(r, "Couldn't retrieve file", error);
            Log("getfile");
            if (step.record->zip) {
                Status(Format("Uncompressing file %s", step.path));
                const fs::path unzipped = staging.File(n++);
                // The archive must hold an entry named exactly like the listing path; the same
                // byte limit applies to the unpacked size.
                if (!ExtractZipEntry(step.staged, step.path, unzipped, m_setup.maxFileBytes))
                    return Fail("Bad compressed file");
                Log("unzipped");
                std::error_code ec;
                // The unpacked file takes the download's name, so Apply always finds the content
                // to install at staged.
                fs::rename(unzipped, step.staged, ec);
                if (ec)
                    return Fail("Bad compressed file");
            }
            // The stamp is checked on the final content, after any unpacking.
            if (!StampsMatch(StampOfFile(step.staged), step.record->stamp))
                return Fail("Retrieved file doesn't match stamp");
        }
        return -1;
    }

    // changed counts the steps that took effect; it decides the closing message and the restart.
    int Apply(const std::vector<Step>& steps, int& changed) {
        bool closed = false;
        for (const Step& step : steps) {
            // The main program is asked to close once, before the first step. If it cannot, the
            // user is asked to close it, and the run goes on after OK without checking again.
            if (!closed) {
                closed = true;
                if (!m_sys.CloseMainProgram())
                    m_ui.Message(
                        "Quire needs to close to continue with this update.\nIt cannot close "
                        "automatically due to unsaved work or pending tasks.\nPlease go close "
                        "Quire, then return to this dialog and press OK",
                        UpdaterUi::Buttons::Ok);
            }
            std::error_code ec;
            if (step.action == Action::Remove) {
                // A removal that fails or finds nothing is neither counted nor reported.
                if (fs::remove(step.target, ec)) {
                    Log("removed file");
                    ++changed;
                }
            } else if (step.action == Action::Rename) {
                fs::create_directories(step.renameTarget.parent_path(), ec);
                if (::rename(step.target.c_str(), step.renameTarget.c_str()) == 0) {
                    Log("renamed file");
                    ++changed;
                } else {
                    // A failed rename is reported and the run continues with the next step.
                    m_ui.Message(Format("Unable to rename '%s' to '%s', continuing...",
                                        step.target.string(), step.renamePath),
                                 UpdaterUi::Buttons::Ok);
                }
            } else {
                Status(Format("Replacing file %s", step.path));
                // A failed replacement ends the run; the steps already carried out stay in effect.
                if (!ReplaceFile(step.target, step.staged))
                    return Fail("Couldn't replace file");
                Log("replaced file");
                ++changed;
            }
        }
        return -1;
    }

    const UpdaterOptions& m_opt;
    const UpdateSetup& m_setup;
    UpdaterUi& m_ui;
    UpdaterSystem& m_sys;
    std::ofstream m_log;
    std::string m_base;
    std::string m_ownStamp;
};

}  // namespace

std::string FailureText(const std::string& error) {
    return "The following error occurred during updating:\n    " + error +
           "\nPlease try again later.\n" + "If this problem persists, email " + kSupportAddress;
}

// Builds a Run for this one call; it holds references, so options, setup, ui and system only need
// to live until Go returns.
int RunUpdater(const UpdaterOptions& options, const UpdateSetup& setup, UpdaterUi& ui,
               UpdaterSystem& system) {
    return Run(options, setup, ui, system).Go();
}

}  // namespace quire::updater
