#pragma once
// The file side of a TeX document: loading and saving its bytes, the title,
// the check for changes made by other programs, and saving before typesetting.
// The text itself lives in the editor's TextBuffer.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include "editor/core/text_buffer.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"

namespace quire::editor {

/// Bytes moved between the text and a file at a time.
inline constexpr int kFileBlockSize = 4096;
/// Longest abbreviated path (the print job name).
inline constexpr size_t kAbbreviatedPathLength = 31;

/// Modification time of a file in seconds, or nullopt when it cannot be examined.
std::optional<int64_t> FileModificationTime(const std::string& path);
/// The path shortened to at most maxLength bytes: "/.../" and as many trailing parts as fit,
/// or the file name alone when no folder fits.
std::string AbbreviatePath(const std::string& path, size_t maxLength = kAbbreviatedPathLength);
/// File name of the path, with " *" while modified.
std::string DocumentTitle(const std::string& path, bool modified);
/// Writes the text to path through a temporary file in the same folder that is renamed
/// over the target (a symbolic link's target); keeps the file's permissions; appends one
/// line feed when the text does not end in one. On failure the file is untouched and
/// error says why.
bool WriteTextFile(const TextBuffer& buffer, const std::string& path, std::string& error);

/// What the view does after CheckExternalModification.
enum class ExternalCheck { Skipped, Unchanged, Declined, Reloaded, ReloadFailed };
/// What the view does when asked to save a modified document before closing or typesetting.
enum class SaveModifiedAction { GoOn, AskUser, SaveNow };

/// The file behind one editor window.
class TexDocument {
public:
    TexDocument(TextBuffer& buffer, platform::Prompter& prompter);

    /// Replaces the text with the file's bytes and records its time; false when unreadable.
    bool Open(const std::string& path);
    /// Loads bytes from a stream as if read from path.
    void Load(std::istream& in, const std::string& path);
    /// Saves to path; on success records the time, sets the save point and takes the path.
    bool Save(const std::string& path);
    /// Empties the text and its undo history and sets the save point.
    void DeleteContents();

    /// The document's path ("" while untitled).
    const std::string& Path() const { return m_path; }
    /// The reason of the last failed Open or Save.
    const std::string& LastError() const { return m_error; }
    /// The modified flag.
    bool IsModified() const { return m_modified; }
    /// Sets the modified flag (from the component's save-point notifications).
    void SetModifiedFlag(bool modified) { m_modified = modified; }
    /// Time recorded by the last successful Open or Save.
    std::optional<int64_t> RecordedTime() const { return m_recordedTime; }

    /// The window title.
    const std::string& Title() const { return m_title; }
    /// Empty text: refreshes the " *" of a titled document when out of date; otherwise sets text.
    /// Returns whether the title changed.
    bool SetTitle(const std::string& text);
    /// The abbreviated path, used as the print job name.
    std::string AbbreviatedPath() const { return AbbreviatePath(m_path); }

    /// True when Save can write to the current path (it exists and is readable and writable);
    /// otherwise the Save command runs Save As.
    bool CanSaveInPlace() const;
    /// Asks whether to reload a file changed by another program (re-entry is refused).
    ExternalCheck CheckExternalModification(bool autoCheckEnabled, bool diagnostics,
                                            platform::ConsoleSink& console);
    /// Decides how to save before closing or typesetting; shows the untitled-document message.
    SaveModifiedAction SaveModified(bool autoEditorSave, bool saveAllPhase);

private:
    TextBuffer& m_buffer;
    platform::Prompter& m_prompter;
    std::string m_path;
    std::string m_title;
    std::string m_error;
    bool m_modified = false;
    std::optional<int64_t> m_recordedTime;
};

}  // namespace quire::editor
