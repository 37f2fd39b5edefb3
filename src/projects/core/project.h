#pragma once
// One open project: a main file that is typeset, the project's other files,
// its TeX format, typeset mode and spelling word list, saved as a small line
// file (".wyp") beside the main file together with the state of the windows
// open on its files.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "projects/core/project_services.h"

namespace quire::projects {

/// The header line written to project files.
inline constexpr std::string_view kProjectHeader = "# Quire Project File, Version 1.1";
/// Lines of a project file are read in pieces of at most this many bytes.
inline constexpr size_t kProjectLineLimit = 1023;

class CProject {
public:
    /// Builds the project of a document (or project file) path: reads the project file beside
    /// it when there is one, else seeds the file list from the folder; takes the current format
    /// and mode when the project names none.
    CProject(const std::string& documentPath, ProjectServices services);
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;

    /// Full path of the project file.
    const std::string& ProjectFilePath() const { return m_projectFile; }
    /// The folder of the project file (relative file lines are resolved against it).
    std::string ProjectDirectory() const;
    /// The display name.
    const std::string& Name() const { return m_name; }
    /// The TeX format used to typeset the project.
    const std::string& TexFormat() const { return m_texFormat; }
    /// Sets the TeX format (the typesetting side is not told).
    void SetTexFormat(std::string format) { m_texFormat = std::move(format); }
    /// "DVI" or "PDF".
    const std::string& TypesetMode() const { return m_typesetMode; }
    /// Sets the typeset mode (the typesetting side is not told).
    void SetTypesetMode(std::string mode) { m_typesetMode = std::move(mode); }
    /// The project's spelling word list ("" when it has none of its own).
    const std::string& SpellWordList() const { return m_spellWordList; }
    /// Sets the spelling word list.
    void SetSpellWordList(std::string list) { m_spellWordList = std::move(list); }
    /// Full paths of the project's files; the first is the main file.
    const std::vector<std::string>& Files() const { return m_files; }

    /// Reads a project file: false (and nothing changes) when its first line is no project
    /// header. Header lines set the typesetting side's format and mode; window lines open
    /// and place documents; the recorded stacking order is restored at the end.
    bool Read(std::istream& in);
    /// Writes the project file text (CR LF lines) with the state of the project's open windows.
    void Write(std::ostream& out) const;
    /// Writes the project file through a temporary file renamed over it; false when it cannot be
    /// written (nothing is reported, the old file stays).
    bool Save();
    /// Saves by the ProjectCreateWYP rule, then closes the project's documents from the active
    /// one down; false when the user cancelled a save prompt (the rest stay open).
    bool Close();
    /// Asks for a new name; false when cancelled.
    bool Rename();
    /// Lets the user choose files to add; opens the first chosen one. False when none was chosen.
    bool AddFiles();
    /// Adds a file unless it is listed (without regard to case); true when added.
    bool AddFile(const std::string& path);
    /// Closes the file's windows and removes it; refuses the main file with a message. True when
    /// removed.
    bool RemoveFile(const std::string& path);
    /// Moves a listed file to the front; the project file becomes its ".wyp". True when listed.
    bool SetMainFile(const std::string& path);
    /// The first file, or "".
    std::string MainFile() const;
    /// True when the path is a file of the project or its project file.
    bool Contains(const std::string& path) const;
    /// The document of the project's topmost window, else the main file.
    std::string DocumentToShow() const;
    /// After a run of the main file: the list becomes the main file, its ".log" and the files the
    /// run read from the main file's folder (entries beginning with "."). Other runs change
    /// nothing.
    void RebuildFromRun(const std::string& typesetFile, const std::vector<std::string>& runFiles);

private:
    void Seed(const std::string& documentPath);
    /// The project's windows in stacking order (only those whose document the project contains).
    std::vector<DocumentWindow> OwnWindows() const;

    ProjectServices m_services;
    std::string m_projectFile;
    std::string m_name;
    std::vector<std::string> m_files;
    std::string m_texFormat;
    std::string m_typesetMode;
    std::string m_spellWordList;
    /// The project file existed but its first line was refused: closing must not overwrite it.
    bool m_keepForeignFile = false;
};

}  // namespace quire::projects
