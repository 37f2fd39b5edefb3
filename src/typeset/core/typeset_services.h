#pragma once
// What the typesetting side needs from the rest of the program: the editor's
// documents, the open projects, the frame's windows, the missing-file
// installer and the graphics converters. The application object implements
// these and hands them to the typeset controller; tests use fakes. Every one
// of them is optional: a controller without it skips what it would do.

#include <optional>
#include <string>
#include <vector>

namespace quire::typeset {

/// The open TeX documents of the editor.
class EditorDocuments {
public:
    virtual ~EditorDocuments() = default;
    /// The text of the document open in an editor for path, nullopt when none is open.
    virtual std::optional<std::string> OpenText(const std::string& path) const = 0;
    /// True when path is open in an editor and has unsaved changes.
    virtual bool HasUnsavedChanges(const std::string& path) const = 0;
    /// Saves every modified document before a run: without asking when autoSave is set
    /// (an untitled document first asks for a name), else with the usual Yes/No/Cancel
    /// question per document. False when the user cancelled.
    virtual bool SaveModifiedDocuments(bool autoSave) = 0;
    /// Opens path through the document table and, when it opened as a TeX document, moves
    /// its editor to the 1-based line and gives it the focus. False when it did not open.
    virtual bool GoToTeXLine(const std::string& path, int line) = 0;
};

/// The open projects.
class ProjectLookup {
public:
    virtual ~ProjectLookup() = default;
    /// The main file of the first project that contains path; nullopt when none does.
    virtual std::optional<std::string> FindProjectMainFile(const std::string& path) const = 0;
    /// The main file of the current project, "" without one.
    virtual std::string CurrentMainFile() const = 0;
    /// After a run: the project that contains typesetFile (if any) rebuilds its file list
    /// from the files the run used.
    virtual void RebuildFromRun(const std::string& typesetFile,
                                const std::vector<std::string>& runFiles) = 0;
    /// Adds a file to the current project.
    virtual void AddFile(const std::string& path) = 0;
    /// The user chose another format (its name as FormatList::CurrentName gives it).
    virtual void OnFormatChanged(const std::string& format) = 0;
    /// The user chose another typeset mode ("DVI" or "PDF").
    virtual void OnModeChanged(const std::string& mode) = 0;
};

/// The frame and the document windows that show a run's output.
class RunWindows {
public:
    virtual ~RunWindows() = default;
    /// True when a preview window shows path.
    virtual bool IsPreviewOpen(const std::string& path) const = 0;
    /// Opens path through the document table (a DVI file opens its preview or brings it forward).
    virtual void OpenDocument(const std::string& path) = 0;
    /// Reloads the preview of path and shows the page it showed before.
    virtual void ReloadPreview(const std::string& path) = 0;
    /// Brings the main window to the front.
    virtual void BringToFront() = 0;
    /// Hides the Output bar and gives the main window the focus.
    virtual void HideOutputBar() = 0;
};

/// The missing-file installer, asked by the prompt watch. Its answers reach the controller
/// through RequestRerun, MarkInstallFailed, CancelTypesetting and the console's DisarmPromptWatch.
class MissingFileHandler {
public:
    virtual ~MissingFileHandler() = default;
    /// The engine waits at "Enter file name: " or "Please type another input file name: ";
    /// recentLines are the last console lines, the last one first.
    virtual void OnMissingInput(const std::vector<std::string>& recentLines) = 0;
    /// The engine waits at "? "; true when a missing font was found and handled (the error
    /// prompt is then not offered unless the last line is still "? ").
    virtual bool OnMissingFont(const std::vector<std::string>& recentLines) = 0;
};

/// The conversions of the export side used to refresh converted graphics.
class GraphicsConverter {
public:
    virtual ~GraphicsConverter() = default;
    /// PDF to EPS.
    virtual bool ConvertToEps(const std::string& source, const std::string& eps) = 0;
    /// Any bitmap to EPS.
    virtual bool ConvertBitmap(const std::string& source, const std::string& eps) = 0;
    /// EPS to PDF.
    virtual bool ConvertToPdf(const std::string& eps, const std::string& pdf) = 0;
};

}  // namespace quire::typeset
