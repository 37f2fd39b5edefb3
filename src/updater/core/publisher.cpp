/*
 * Builds an update folder from a program directory. It walks the directory, then copies or zips
 * each kept file to the same relative path in the output folder. It writes a listing holding a
 * serial, the moves, the removals and each file's stamp. The listing is signed with the Ed25519
 * key, and when the program directory holds the updater, that file's stamp is written and signed
 * separately. Any failure stops the run with a message in error, and files already written stay in
 * the output folder.
 */
#include "updater/core/publisher.h"

#include <algorithm>
#include <ctime>
#include <fstream>

#include "updater/core/crypto.h"
#include "updater/core/listing.h"
#include "updater/core/system.h"
#include "updater/core/transfer.h"
#include "updater/core/update_run.h"

namespace quire::updater {

namespace fs = std::filesystem;

namespace {

bool WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // close flushes the stream, so its state also reports a failed final write.
    return bool(out);
}

// A path the listing can carry: one line, not taken for an attribute line, relative.
bool Listable(const std::string& path) {
    // A path may have at most 1015 characters so that "\tRENAME " plus the path stays within
    // kMaxListingLine (8 + 1015 = 1023). A leading tab would read as an attribute line, and a
    // newline would split the record.
    return !path.empty() && path.size() <= kMaxListingLine - 8 && path[0] != '\t' &&
           path[0] != '/' && path.find_first_of("\n\r") == std::string::npos;
}

bool Skipped(const fs::path& rel) {
    // Only the first part of the relative path is compared with the tree names; ls-R, the lock,
    // the serial file and staging files are matched by file name at any depth.
    const std::string top = rel.begin()->string();
    const std::string name = rel.filename().string();
    // The variable tree, the tree that packages and languages are installed into and the
    // file-name databases ("ls-R") are written by each installation.
    return top == "texmf-var" || top == "texmf" || name == "ls-R" || name == kLockFileName ||
           name == kSerialFileName || name.rfind(kStagingPrefix, 0) == 0;
}

}  // namespace

bool PublishUpdate(const PublishOptions& o, std::string& error) {
    std::error_code ec;
    const fs::path root = fs::canonical(o.programDir, ec);
    if (ec) {
        error = "no program directory at " + o.programDir.string();
        return false;
    }
    const fs::path out = fs::weakly_canonical(o.outDir, ec);
    // mismatch reaching root.end() means root's parts all begin out, so out lies inside root; out
    // need not exist yet, hence weakly_canonical.
    if (ec || out == root ||
        std::mismatch(root.begin(), root.end(), out.begin(), out.end()).first == root.end()) {
        error = "the update folder must lie outside the program directory";
        return false;
    }
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(root);
        // Links belong to the system the program directory was staged on.
        if (it->is_symlink() || Skipped(rel)) {
            // Pruning a skipped folder keeps its contents out of the walk; a link is skipped
            // without being descended into.
            if (it->is_directory() && !it->is_symlink())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files.push_back(rel.generic_string());
    }
    if (ec) {
        error = "cannot read " + root.string() + ": " + ec.message();
        return false;
    }
    // Sorting makes the listing's order independent of the order in which the folder is read.
    std::sort(files.begin(), files.end());

    const uint64_t serial = o.serial ? o.serial : uint64_t(std::time(nullptr));
    std::string listing = "LISTING\n\tSERIAL " + std::to_string(serial) + "\n";
    // Moves and deletions first, so that a file moved to a listed path is then checked there.
    for (const auto& [from, to] : o.renames) {
        if (!Listable(from) || !Listable(to)) {
            error = "cannot list the move of " + from;
            return false;
        }
        listing += from + "\n\tRENAME " + to + "\n";
    }
    for (const std::string& path : o.removes) {
        if (!Listable(path)) {
            error = "cannot list the removal of " + path;
            return false;
        }
        listing += path + "\n\tREMOVE\n";
    }
    // This result is not checked; a folder that cannot be made shows up as a failed write below.
    fs::create_directories(out, ec);
    for (const std::string& path : files) {
        if (!Listable(path)) {
            error = "cannot list the file " + path;
            return false;
        }
        const fs::path source = root / path;
        const fs::path dest = out / path;
        fs::create_directories(dest.parent_path(), ec);
        const bool zip = o.zipPaths.count(path) > 0;
        const bool written =
            zip ? WriteZipEntry(dest, path, source)
                : fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec);
        // The stamp is taken from the source, so for a ZIP entry it is the stamp of the unpacked
        // file, not of the archive.
        const std::string stamp = StampOfFile(source);
        if (!written || stamp.empty()) {
            error = "cannot write " + dest.string();
            return false;
        }
        listing += path + "\n\tSHA256:" + stamp + "\n" + (zip ? "\tZIP\n" : "");
    }
    const auto signature = Sign(listing, o.privateKeyPem);
    if (!signature) {
        error = "the signing key is not an Ed25519 private key";
        return false;
    }
    bool ok =
        WriteBytes(out / "LISTING.TXT", listing) && WriteBytes(out / "LISTING.TXT.sig", *signature);
    // Empty when the program directory has no updater file; then no updater.sha256 is written and
    // ok stands.
    const std::string updaterStamp = StampOfFile(root / kUpdaterName);
    if (ok && !updaterStamp.empty()) {
        const std::string line = updaterStamp + "\n";
        ok = WriteBytes(out / "updater.sha256", line) &&
             WriteBytes(out / "updater.sha256.sig", *Sign(line, o.privateKeyPem));
    }
    if (!ok)
        error = "cannot write the listing in " + out.string();
    return ok;
}

}  // namespace quire::updater
