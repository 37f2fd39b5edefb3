#pragma once
// Recovery copies of modified editor documents. While a document differs from its file,
// its text is copied now and then into a private folder below the local data path, never
// over the user's file, so that a crash or a killed session loses at most the last minute
// of typing. A normal save or close removes the copy; the next start offers what is left.
//
// Each copy is two files in the folder: "<key>.<n>.text" with the exact bytes of the
// text, and "<key>.record" naming that text file with its length, checksum, the original
// path, the title and the time. A new text file is written before the record that names
// it and the old one is removed afterwards, so a crash at any moment leaves a record whose
// text is complete.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quire::editor {

/// One document's copy found in the recovery folder.
struct RecoveryCopy {
    std::string key;           ///< names the copy's files
    std::string originalPath;  ///< "" for an untitled document
    std::string title;
    int64_t time = 0;  ///< when the copy was written, seconds since the epoch
};

/// A copy that cannot be read back, and why.
struct DamagedRecoveryCopy {
    std::string key;
    std::string reason;
    std::string originalPath;  ///< when the record could be read
};

struct RecoveryListing {
    std::vector<RecoveryCopy> copies;  ///< oldest first
    std::vector<DamagedRecoveryCopy> damaged;
};

enum class RecoveryWrite { Written, Unchanged, Failed };

/// The recovery folder of one settings folder: localData + "Recovery/" + a name derived from
/// the settings folder, ending in "/". Two settings folders sharing one data path (each with
/// its own running program) so never see each other's copies.
std::string RecoveryFolder(const std::string& localDataPath, const std::string& settingsFolder);

/// The copies in one recovery folder.
class RecoveryStore {
public:
    /// folder ends in "/"; it is made (mode 0700) by the first Store.
    explicit RecoveryStore(std::string folder);

    const std::string& Folder() const { return m_folder; }
    /// Where damaged copies are moved: Folder() + "Damaged/".
    std::string DamagedFolder() const { return m_folder + "Damaged/"; }

    /// A key used by no copy in the folder.
    std::string NewKey();
    /// Writes the copy of key unless this store already wrote (or adopted) the same text.
    /// On Failed the previous copy is intact and error says why.
    RecoveryWrite Store(const std::string& key, const std::string& originalPath,
                        const std::string& title, const std::string& text, int64_t time,
                        std::string& error);
    /// Removes every file of key's copy.
    void Remove(const std::string& key);
    /// Removes the copies this store wrote or adopted.
    void RemoveOwn();
    /// True when this store wrote or adopted a copy of key that is still there.
    bool Owns(const std::string& key) const { return m_written.count(key) != 0; }

    /// The readable copies and the damaged ones (those set aside before are not listed).
    RecoveryListing List() const;
    /// The text of a listed copy, checked against its record; nullopt with error set when
    /// the copy is missing or damaged.
    std::optional<std::string> ReadText(const std::string& key, std::string& error) const;
    /// Takes over a copy found in the folder as this store's own, holding text.
    void Adopt(const std::string& key, const std::string& text);
    /// Moves a damaged copy's files into DamagedFolder(); false when nothing could be moved.
    bool SetAside(const std::string& key);
    /// Removes the temporary files of writes that a crash interrupted; returns how many.
    int RemoveUnfinishedWrites();

private:
    struct Written {
        std::string textFile;
        uint64_t sum = 0;
        size_t length = 0;
    };
    std::string m_folder;
    std::map<std::string, Written> m_written;
    unsigned m_counter = 0;
};

}  // namespace quire::editor
