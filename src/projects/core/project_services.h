#pragma once
// What projects need from the rest of the program: the document windows of
// the main frame, the typesetting side's current format and mode, the user,
// the console and the settings. The wx side implements ProjectWindows and
// TypesetSelection; tests use fakes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"

namespace quire::projects {

class CProject;

/// Identifies one document window for as long as it is open (0 is never a window).
using WindowHandle = std::uintptr_t;

/// A window placement as kept in project files: show state, minimised x, y, maximised x, y,
/// normal rectangle left, top, right, bottom.
using WindowPlacement = std::array<int, 9>;

/// Zoom values of a preview window that stand for a zoom mode rather than a percentage.
inline constexpr int kZoomWholePage = -1;
inline constexpr int kZoomPageWidth = -2;
inline constexpr int kZoomVisibleWidth = -3;

enum class WindowKind { Editor, Preview, Other };

/// One open document window and the state a project file records for it.
struct DocumentWindow {
    WindowHandle handle = 0;
    std::string path;
    WindowKind kind = WindowKind::Other;
    WindowPlacement placement{};
    /// Editor: start of the selection as a byte offset.
    long caret = 0;
    /// Preview: current page number.
    int page = 0;
    /// Preview: zoom in percent, or one of the kZoom mode values.
    int zoom = 0;
};

/// The document windows of the main frame as projects see them.
class ProjectWindows {
public:
    virtual ~ProjectWindows() = default;
    /// Every open document window in stacking order, the active one first.
    virtual std::vector<DocumentWindow> Windows() const = 0;
    /// Opens a document the usual way (bringing an open one forward); nullopt on failure.
    virtual std::optional<DocumentWindow> OpenDocument(const std::string& path) = 0;
    /// Gives a window this placement.
    virtual void ApplyPlacement(WindowHandle window, const WindowPlacement& placement) = 0;
    /// Puts an empty selection at the offset of an editor window and scrolls it into view.
    virtual void ApplyCaret(WindowHandle window, long offset) = 0;
    /// Moves a preview window to a page and sets its zoom (percent or a kZoom mode).
    virtual void ApplyPageAndZoom(WindowHandle window, int page, int zoom) = 0;
    /// Brings a window to the top and activates it.
    virtual void Activate(WindowHandle window) = 0;
    /// Closes a document and all its windows after its usual save prompt; false when cancelled.
    virtual bool CloseDocument(const std::string& path) = 0;
    /// A multi-select file-open dialog; the chosen paths, empty when cancelled.
    virtual std::vector<std::string> ChooseFiles(const platform::FileDialogRequest& request) = 0;
    /// A project or the project list changed: rebuild the workspace tree.
    virtual void ProjectsChanged() = 0;
    /// A document of the project became active: select its item in the workspace tree.
    virtual void SelectInTree(const CProject& project, const std::string& documentPath) = 0;
};

/// The typesetting side's current format and mode. Selecting through this interface is not
/// the user's choice: it must not call back into CProjectManager::OnFormatChanged/OnModeChanged.
class TypesetSelection {
public:
    virtual ~TypesetSelection() = default;
    /// The selected format's name, "" when none is selected.
    virtual std::string CurrentFormat() const = 0;
    /// Selects a format; false (and nothing changes) when it is not in the format list.
    virtual bool SelectFormat(const std::string& name) = 0;
    /// The current typeset mode ("DVI" or "PDF").
    virtual std::string CurrentMode() const = 0;
    /// Makes a mode current; false when the typesetting side refuses it.
    virtual bool SelectMode(const std::string& mode) = 0;
};

/// Everything a project reaches outside itself; all referenced objects outlive the projects.
struct ProjectServices {
    ProjectWindows& windows;
    TypesetSelection& typeset;
    platform::Prompter& prompter;
    platform::ConsoleSink& console;
    /// The live settings (ProjectReopen, ProjectCreateWYP, the default word list IspellHash).
    const app::Settings& settings;
};

}  // namespace quire::projects
