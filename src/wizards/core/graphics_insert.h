#pragma once
// Putting a picture into a TeX document: the file-name check, the EPS and PDF
// copies in "converted_graphics" with their ".src" records, the sizes of the
// "Graphic Properties" dialog, the preamble edits (graphicx, \graphicspath)
// and the \includegraphics text. Numbers written into TeX or read from a
// bounding box never depend on the locale.

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/core/linked_commands.h"
#include "editor/core/text_buffer.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"
#include "typeset/core/typeset_services.h"

namespace quire::wizards {

/// The pictures the Insert Graphic file dialog offers.
inline constexpr const char* kGraphicsPatterns =
    "*.eps;*.ps;*.pdf;*.jpg;*.png;*.gif;*.bmp;*.wmf;*.tif;*.tiff";
/// The filter of the Insert Graphic file dialog.
std::string GraphicsFileFilter();

/// True when the text holds a character that confuses TeX in a file name.
bool HasTeXTroubleChars(std::string_view text);
/// A name TeX can read: space and '_' become '-', TeX specials become "-XXX-" tags.
std::string SuggestedFileName(std::string_view fileName);
/// The caption's text for a file name with TeX specials escaped.
std::string EscapeCaptionText(std::string_view name);

/// Units per inch of "in", "cm", "pc", "pt", "bp" (1 for anything else).
double UnitFactor(std::string_view unit);
/// A number as printf's "%.<digits>g" writes it in the C locale.
std::string FormatG(double value, int digits = 3);

struct BoundingBox {
    int llx = 0, lly = 0, urx = 0, ury = 0;
    int Width() const { return urx - llx; }
    int Height() const { return ury - lly; }
};
/// The first "%%BoundingBox:" with four numbers among the first 300 lines, each
/// truncated to an integer; nullopt when there is none.
std::optional<BoundingBox> ReadBoundingBox(std::istream& eps);

/// The sizes of the dialog, in inches, kept within their limits and, with the aspect
/// kept, in the picture's proportion.
struct GraphicSizes {
    double smallest = 0.01;
    double largestWidth = 1, largestHeight = 1;
    double imageWidth = 1, imageHeight = 1;
    double width = 0, height = 0;
    bool keepAspect = false;

    /// The limits for a page and a picture (sizes of 0 or less count as 1).
    void SetLimits(double pageWidth, double pageHeight, double picWidth, double picHeight);
    void SetWidth(double inches);
    void SetHeight(double inches);
    /// A slider position 0..100 for a size.
    int WidthSlider() const;
    int HeightSlider() const;
    /// The size of a slider position.
    double WidthAt(int position) const;
    double HeightAt(int position) const;
};

enum class Placement { kInline = 0, kLeft, kCenter, kRight, kFloating };

/// The data of the "Graphic Properties" dialog.
struct GraphicState {
    bool keepAspect = false;
    int resolution = 100;
    std::string unit = "in";
    GraphicSizes sizes;
    Placement placement = Placement::kFloating;
    bool here = false, top = true, bottom = true, otherPage = true;
    bool useFullPath = false;
    bool editing = false;  ///< an existing command is edited: inline only
    std::string pathLabel;
    std::string label, caption;
    std::string info;
    std::string picture;  ///< the picture's path (for the preview)
    bool bitmap = false;
};

/// The \includegraphics command (bbOption is "" or "bb=... ,").
std::string IncludeCommand(const std::string& bbOption, const GraphicState& state,
                           const std::string& file);
/// The command wrapped as the placement asks; picturePath goes into the figure's comment.
std::string WrapCommand(const std::string& command, const GraphicState& state,
                        const std::string& picturePath);

// Preamble lines of a TeX text.

/// The first line (0-based, among the first maxLines when > 0) that holds text with no
/// '%' before it; "\begin" lines count only as "\begin{document}"; -1 when none.
int FindPreambleLine(const editor::TextBuffer& text, std::string_view what, int maxLines = 0);
/// The \usepackage line naming the package among the first 100 lines: its start position
/// and its options.
std::optional<std::pair<int, std::string>> FindPackage(const editor::TextBuffer& text,
                                                       std::string_view package);
/// True when the text has an uncommented \documentclass and \begin{document}.
bool HasPreamble(const editor::TextBuffer& text);
/// Inserts line + "\n" at the start of the \begin{document} line unless a line holds it;
/// the selection moves with the text. False when there is no \begin{document}.
bool InsertPreambleLine(editor::TextBuffer& text, const std::string& line);

enum class GraphicsPathEdit { kAdded, kPresent, kUnreadable };
inline constexpr const char* kGraphicsPathUnreadable =
    "Unable to edit \\graphicspath in preamble.\nCheck this and try again.";
/// Adds a folder to \graphicspath (writing the block when it changes).
GraphicsPathEdit AddGraphicsPath(editor::TextBuffer& text, const std::string& folder);

// Files.

/// True when path lies inside folder (compared exactly, as the file system does).
bool IsBelowFolder(const std::string& path, const std::string& folder);
/// The picture's path relative to the main folder when below it, else absolute, with '/'.
std::string RecordedPath(const std::string& picture, const std::string& mainFolder);
/// The name of the copies of a picture in the converted folder: its file name without
/// extension, or with "-1", "-2", ... when a record of that name belongs to another picture.
std::string ConvertedName(const std::string& convertedFolder, const std::string& picture,
                          const std::string& mainFolder);

/// What the conversion left for the insertion.
struct ConvertedGraphic {
    std::string name;      ///< the copies' name in the converted folder
    std::string eps;       ///< the EPS whose bounding box gives the size
    bool renamed = false;  ///< the copies are not named as the picture
};
/// Makes the copies and the record of a picture for a main folder; nullopt (with console
/// lines) when a copy cannot be made.
std::optional<ConvertedGraphic> ConvertGraphic(const std::string& picture,
                                               const std::string& mainFolder,
                                               typeset::GraphicsConverter& converter,
                                               platform::ConsoleSink& console);

/// The outside world of the wizard.
struct GraphicsWizardEnv {
    platform::Prompter& prompter;
    platform::ConsoleSink& console;
    typeset::GraphicsConverter& converter;
    std::string mainFile;  ///< the project's main file, or the document itself
    bool cmUnits = false;
    double pageWidth = 8.5, pageHeight = 11;  ///< in inches, or cm with cmUnits
    /// Shows the dialog; false when cancelled.
    std::function<bool(GraphicState&)> showDialog;
    /// The main file's text (opened when needed); nullptr when it cannot be opened.
    std::function<editor::TextBuffer*()> mainText;
    /// Brings the view the wizard started from back to the front.
    std::function<void()> restoreView;
};

/// The path the file-name check accepts (after a copy when the user chose one), or "".
std::string CheckGraphicFileName(const std::string& picture, const std::string& mainFolder,
                                 platform::Prompter& prompter);

/// The whole wizard on the text of the view it started from; prefill marks the edit of the
/// selected \includegraphics. True when text was inserted.
bool InsertGraphic(editor::TextBuffer& target, const std::string& picture,
                   const std::optional<editor::GraphicInclusion>& prefill, GraphicsWizardEnv& env);

/// The picture an existing \includegraphics names: the one its ".src" record holds, else the
/// file itself beside the main file (with the usual extensions tried); "" when none.
std::string PictureOfInclusion(const std::string& file, const std::string& mainFile);

}  // namespace quire::wizards
