/*
 * Adds the graphics wizard to the application through a subsystem. Once templates are registered,
 * the subsystem builds the graphics converter, wraps the editor's linked-command wizards so that a
 * click on an existing inclusion reopens the wizard, and takes over Paste Special of clipboard
 * pictures. Once the frame exists, it adds the Insert-menu items. Every entry point ends in
 * RunWizard, which gathers the main file, settings and callbacks into a GraphicsWizardEnv and
 * calls InsertGraphic inside one undo action. The Graphic Properties dialog edits the caller's
 * GraphicState in place. A global pointer to the live subsystem lets the wrapped wizards reach
 * RunWizard.
 */
#include "wizards/ui/graphics_ui.h"

#include <wx/aui/tabmdi.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <charconv>
#include <filesystem>

#include "app/core/command_ids.h"
#include "app/ui/main_frame.h"
#include "editor/ui/editor_hooks.h"
#include "editor/ui/quire_win_doc.h"
#include "editor/ui/quire_win_view.h"
#include "output/core/graphics_converter.h"
#include "platform/paths.h"
#include "wizards/core/graphics_migration.h"

namespace quire::wizards::ui {

namespace ids = app::ids;
using editor::ui::CQuireWinView;

namespace {

// The Units list offers these choices in this order. If state.unit is not among them, the dialog
// shows the first one.
constexpr const char* kUnits[] = {"in", "cm", "pc", "pt", "bp"};

app::QuireApp& App() {
    return wxGetApp();
}

// A wx file filter from one written with a closing "||".
std::string WxFilter(std::string filter) {
    // Trailing bars are cut one at a time until the string no longer ends in "||", and then one
    // last '|' is dropped. For example, "Bitmap file (*.bmp)|*.bmp||" becomes "Bitmap file
    // (*.bmp)|*.bmp|" and then "Bitmap file (*.bmp)|*.bmp". A filter with no trailing bar comes
    // back unchanged.
    while (filter.size() >= 2 && filter.compare(filter.size() - 2, 2, "||") == 0)
        filter.resize(filter.size() - 1);
    if (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    return filter;
}

// Modal editor for a GraphicState held by reference. Every slider move, unit change, aspect toggle
// and committed size field writes into that state at once. OnInsert copies the remaining controls
// in before ending with wxID_OK. Sizes are stored in a base unit and shown multiplied by the
// UnitFactor of the chosen unit.
class GraphicPropertiesDialog final : public wxDialog {
public:
    GraphicPropertiesDialog(wxWindow* parent, GraphicState& state)
        : wxDialog(parent, wxID_ANY, "Graphic Properties"), m_state(state) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(state.info)), 0, wxALL, 8);

        // The grid has three columns: caption, text field and slider. Only the slider column grows
        // with the dialog.
        auto* sizes = new wxFlexGridSizer(3, 4, 6);
        m_width = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(90, -1),
                                 wxTE_PROCESS_ENTER);
        // The sliders run from 0 to 100. The sizes object maps positions to sizes through
        // WidthAt/HeightAt, and back through WidthSlider/HeightSlider.
        m_widthSlider = new wxSlider(this, wxID_ANY, 0, 0, 100);
        m_height = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(90, -1),
                                  wxTE_PROCESS_ENTER);
        m_heightSlider = new wxSlider(this, wxID_ANY, 0, 0, 100);
        m_width->SetName("width");
        m_height->SetName("height");
        sizes->Add(new wxStaticText(this, wxID_ANY, "Width:"), 0, wxALIGN_CENTER_VERTICAL);
        sizes->Add(m_width);
        sizes->Add(m_widthSlider, 1, wxEXPAND);
        sizes->Add(new wxStaticText(this, wxID_ANY, "Height"), 0, wxALIGN_CENTER_VERTICAL);
        sizes->Add(m_height);
        sizes->Add(m_heightSlider, 1, wxEXPAND);
        sizes->AddGrowableCol(2);
        top->Add(sizes, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

        auto* unitRow = new wxBoxSizer(wxHORIZONTAL);
        m_unit = new wxChoice(this, wxID_ANY);
        for (const char* u : kUnits)
            m_unit->Append(u);
        m_unit->SetStringSelection(state.unit);
        if (m_unit->GetSelection() == wxNOT_FOUND)
            m_unit->SetSelection(0);
        m_aspect = new wxCheckBox(this, wxID_ANY, "Preserve Aspect Ratio");
        m_aspect->SetValue(state.keepAspect);
        unitRow->Add(new wxStaticText(this, wxID_ANY, "Units"), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        unitRow->Add(m_unit, 0, wxRIGHT, 16);
        unitRow->Add(m_aspect, 0, wxALIGN_CENTER_VERTICAL);
        top->Add(unitRow, 0, wxALL, 8);

        const wxString placements[] = {"Inline", "Left Align", "Center", "Right Align",
                                       "Floating Figure"};
        // The five items sit in one column, in the order of the Placement values, because the
        // selection index is cast straight to and from Placement.
        m_placement = new wxRadioBox(this, wxID_ANY, "Placement", wxDefaultPosition, wxDefaultSize,
                                     5, placements, 1);
        m_placement->SetSelection(int(state.placement));
        auto* floats = new wxStaticBoxSizer(wxVERTICAL, this, "Float placement");
        m_here = new wxCheckBox(floats->GetStaticBox(), wxID_ANY, "Here");
        m_top = new wxCheckBox(floats->GetStaticBox(), wxID_ANY, "Page top");
        m_bottom = new wxCheckBox(floats->GetStaticBox(), wxID_ANY, "Page Bottom");
        m_other = new wxCheckBox(floats->GetStaticBox(), wxID_ANY, "Other page");
        m_here->SetValue(state.here);
        m_top->SetValue(state.top);
        m_bottom->SetValue(state.bottom);
        m_other->SetValue(state.otherPage);
        for (wxCheckBox* c : {m_here, m_top, m_bottom, m_other})
            floats->Add(c, 0, wxALL, 2);
        auto* placeRow = new wxBoxSizer(wxHORIZONTAL);
        placeRow->Add(m_placement, 0, wxRIGHT, 8);
        placeRow->Add(floats, 1, wxEXPAND);
        top->Add(placeRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

        m_fullPath = new wxCheckBox(this, wxID_ANY, "Use full path");
        m_fullPath->SetValue(state.useFullPath);
        top->Add(m_fullPath, 0, wxLEFT | wxTOP, 8);
        top->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(state.pathLabel)), 0,
                 wxLEFT | wxRIGHT, 24);

        auto* texts = new wxFlexGridSizer(2, 4, 6);
        m_label = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(state.label));
        m_caption = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(state.caption));
        m_labelText = new wxStaticText(this, wxID_ANY, "Reference");
        m_captionText = new wxStaticText(this, wxID_ANY, "Caption");
        texts->Add(m_labelText, 0, wxALIGN_CENTER_VERTICAL);
        texts->Add(m_label, 1, wxEXPAND);
        texts->Add(m_captionText, 0, wxALIGN_CENTER_VERTICAL);
        texts->Add(m_caption, 1, wxEXPAND);
        texts->AddGrowableCol(1);
        top->Add(texts, 0, wxEXPAND | wxALL, 8);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->AddStretchSpacer();
        auto* insert = new wxButton(this, wxID_OK, "Insert");
        insert->SetDefault();
        buttons->Add(insert, 0, wxRIGHT, 8);
        buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
        top->Add(buttons, 0, wxEXPAND | wxALL, 8);
        // SetSizerAndFit sizes the dialog to its content. The minimum width is then raised to 460,
        // and Fit runs again so that width takes effect.
        SetSizerAndFit(top);
        SetMinSize(wxSize(460, -1));
        Fit();

        // When an existing command is being edited, placement is forced to Inline and the float
        // choices and reference are disabled, while the caption stays enabled. EnableFloatControls
        // returns early in this mode, so nothing turns them back on.
        if (state.editing) {
            m_placement->SetSelection(int(Placement::kInline));
            for (wxWindow* w : std::initializer_list<wxWindow*>{
                     m_placement, m_here, m_top, m_bottom, m_other, m_label, m_labelText})
                w->Enable(false);
        }
        ShowSizes();
        EnableFloatControls();

        // Size text is committed when the field loses focus or when Enter is pressed. Skip lets
        // the default focus handling run as well.
        m_width->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            ReadField(m_width, true);
            e.Skip();
        });
        m_height->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            ReadField(m_height, false);
            e.Skip();
        });
        m_width->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ReadField(m_width, true); });
        m_height->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ReadField(m_height, false); });
        // A slider move turns the position into a size through the sizes object, stores it, and
        // then rewrites both fields and both sliders from the state.
        m_widthSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
            m_state.sizes.SetWidth(m_state.sizes.WidthAt(m_widthSlider->GetValue()));
            ShowSizes();
        });
        m_heightSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
            m_state.sizes.SetHeight(m_state.sizes.HeightAt(m_heightSlider->GetValue()));
            ShowSizes();
        });
        // Changing the unit only changes how the stored sizes are shown. The sizes themselves stay
        // as they are.
        m_unit->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            m_state.unit = m_unit->GetStringSelection().ToStdString();
            ShowSizes();
        });
        // The toggle sets both the dialog's keepAspect flag and the one in the sizes object.
        // Switching it on re-applies the current width through SetWidth and redisplays the sizes.
        // Switching it off leaves the sizes untouched.
        m_aspect->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            m_state.keepAspect = m_state.sizes.keepAspect = m_aspect->GetValue();
            if (m_state.keepAspect) {
                m_state.sizes.SetWidth(m_state.sizes.width);
                ShowSizes();
            }
        });
        m_placement->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { EnableFloatControls(); });
        // This handler does not Skip, so it replaces the dialog's default OK processing and
        // OnInsert ends the modal loop itself.
        Bind(wxEVT_BUTTON, &GraphicPropertiesDialog::OnInsert, this, wxID_OK);
    }

private:
    // The shown value is the stored size times UnitFactor(unit), printed by FormatG with 6 digits.
    // ChangeValue, unlike SetValue, sends no text event, so redisplaying does not feed back into
    // the handlers.
    void ShowSizes() {
        const double f = UnitFactor(m_state.unit);
        m_width->ChangeValue(FormatG(m_state.sizes.width * f, 6));
        m_height->ChangeValue(FormatG(m_state.sizes.height * f, 6));
        m_widthSlider->SetValue(m_state.sizes.WidthSlider());
        m_heightSlider->SetValue(m_state.sizes.HeightSlider());
    }

    // The field's value in the unit shown (a point or a comma as the decimal mark).
    void ReadField(wxTextCtrl* field, bool width) {
        // Commas become points, so "2,5" parses as 2.5. Leading spaces are skipped because
        // from_chars accepts none. Text after the number is ignored, so "3cm" reads as 3. If
        // parsing fails, the state is left as it was, and ShowSizes then overwrites the field,
        // discarding what was typed.
        std::string text = field->GetValue().ToStdString();
        for (char& c : text)
            if (c == ',')
                c = '.';
        double value = 0;
        const char* begin = text.data();
        while (*begin == ' ')
            ++begin;
        auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
        (void)end;
        if (ec == std::errc()) {
            // Dividing by the unit's factor is the inverse of ShowSizes: 2.5 typed in cm is stored
            // as 2.5 / UnitFactor("cm").
            const double inches = value / UnitFactor(m_state.unit);
            width ? m_state.sizes.SetWidth(inches) : m_state.sizes.SetHeight(inches);
        }
        ShowSizes();
    }

    // Here, top, bottom, other page, the reference and the caption apply only to a floating
    // figure. They are enabled only when that placement is chosen.
    void EnableFloatControls() {
        if (m_state.editing)
            return;
        const bool floating = m_placement->GetSelection() == int(Placement::kFloating);
        for (wxWindow* w : std::initializer_list<wxWindow*>{
                 m_here, m_top, m_bottom, m_other, m_label, m_labelText, m_caption, m_captionText})
            w->Enable(floating);
    }

    // Both size fields are read first, so text in a field that has neither lost focus nor seen
    // Enter still counts.
    void OnInsert(wxCommandEvent&) {
        ReadField(m_width, true);
        ReadField(m_height, false);
        m_state.placement = Placement(m_placement->GetSelection());
        m_state.here = m_here->GetValue();
        m_state.top = m_top->GetValue();
        m_state.bottom = m_bottom->GetValue();
        m_state.otherPage = m_other->GetValue();
        m_state.useFullPath = m_fullPath->GetValue();
        m_state.label = m_label->GetValue().utf8_string();
        m_state.caption = m_caption->GetValue().utf8_string();
        m_state.keepAspect = m_aspect->GetValue();
        EndModal(wxID_OK);
    }

    // The state belongs to the caller. Edits made here stay in it whether the dialog ends with
    // Insert or Cancel.
    GraphicState& m_state;
    wxTextCtrl *m_width, *m_height, *m_label, *m_caption;
    wxSlider *m_widthSlider, *m_heightSlider;
    wxChoice* m_unit;
    wxCheckBox *m_aspect, *m_here, *m_top, *m_bottom, *m_other, *m_fullPath;
    wxRadioBox* m_placement;
    wxStaticText *m_labelText, *m_captionText;
};

// Returns the document manager's current view when it is a TeX editor view, otherwise null. Both
// menu items are enabled only while this is non-null.
CQuireWinView* ActiveTeXView() {
    wxDocManager* docs = App().DocManager();
    return docs ? dynamic_cast<CQuireWinView*>(docs->GetCurrentView()) : nullptr;
}

// Returns the first TeX view of the open TeX document that is the same file as path. Files are
// compared with std::filesystem::equivalent, so differently spelled paths to one file still match.
// Documents without a filename are skipped, and an equivalence error, such as a path that does not
// exist, counts as no match.
CQuireWinView* ViewOf(const std::string& path) {
    wxDocManager* docs = App().DocManager();
    if (!docs)
        return nullptr;
    std::error_code ec;
    for (wxDocument* doc : docs->GetDocumentsVector()) {
        auto* tex = dynamic_cast<editor::ui::CQuireWinDoc*>(doc);
        if (!tex)
            continue;
        const std::string docPath = doc->GetFilename().utf8_string();
        if (docPath.empty() || !std::filesystem::equivalent(docPath, path, ec))
            continue;
        for (wxView* view : doc->GetViewsVector())
            if (auto* texView = dynamic_cast<CQuireWinView*>(view))
                return texView;
    }
    return nullptr;
}

// Brings the view forward. It activates the view in the document framework, raises its tab when
// its frame is an AUI MDI child, and puts keyboard focus in its editor control.
void Activate(CQuireWinView* view) {
    view->Activate(true);
    if (wxWindow* frame = view->GetFrame())
        if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(frame))
            child->Activate();
    if (view->Ctrl())
        view->Ctrl()->SetFocus();
}

class GraphicsSubsystem;
// Set by the GraphicsSubsystem constructor and cleared by its destructor. GraphicWizards, which
// the editor holds on its own, uses it to reach RunWizard and does nothing once the subsystem is
// gone.
GraphicsSubsystem* g_subsystem = nullptr;

class GraphicsSubsystem final : public app::Subsystem {
public:
    GraphicsSubsystem() { g_subsystem = this; }
    ~GraphicsSubsystem() override { g_subsystem = nullptr; }

    void OnTemplatesRegistered(app::QuireApp& app) override {
        // The lambda captures the app and builds the PostScript environment from the settings each
        // time it is called, not once here.
        m_converter = std::make_unique<output::ExportGraphicsConverter>([&app] {
            preview::PostScriptEnvironment env;
            env.psRender = app.GetSettings().psRender;
            env.psRenderCmd = app.GetSettings().psRenderCmd;
            env.programDirectory = app.ProgramDirectory();
            env.console = &app.Console();
            env.prompter = &app.GetPrompter();
            return env;
        });
        // The current linked-command wizards are taken out and wrapped. Graphic clicks are handled
        // here, and all other requests pass through to the wrapped wizards.
        editor::ui::SetLinkedCommandWizards(
            std::make_unique<GraphicWizards>(editor::ui::TakeLinkedCommandWizards()));
        editor::ui::Hooks().pasteSpecial = [this](CQuireWinView& view) {
            return PasteBitmap(view);
        };
        // Pictures arrive on the clipboard as PNG.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
    }

    // Menu items are added only if the menu bar has an Insert menu. The command and update
    // handlers are bound on the frame either way.
    void OnFrameCreated(app::QuireApp&, app::MainFrame& frame) override {
        wxMenuBar* bar = frame.GetMenuBar();
        const int insertIndex = bar ? bar->FindMenu("Insert") : wxNOT_FOUND;
        if (insertIndex != wxNOT_FOUND) {
            wxMenu* insert = bar->GetMenu(size_t(insertIndex));
            insert->Append(ids::kInsertGraphic, "&Graphic...",
                           "Insert a picture with the graphics wizard");
            insert->AppendSeparator();
            insert->Append(ids::kGraphicsMigration, "Graphics Migration Wizard",
                           kMigrationStatusText);
        }
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { InsertGraphicCommand(); }, ids::kInsertGraphic);
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { MigrationCommand(); }, ids::kGraphicsMigration);
        for (int id : {ids::kInsertGraphic, ids::kGraphicsMigration})
            frame.Bind(
                wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(ActiveTeXView() != nullptr); },
                id);
    }

    /// The wizard on a view for a picture; prefill for an existing command.
    void RunWizard(CQuireWinView& view, const std::string& picture,
                   const std::optional<editor::GraphicInclusion>& prefill) {
        // The main file comes from the currentMainFile seam when it is set and returns a non-empty
        // path, otherwise from the view's own document. With neither, the wizard has no folder to
        // keep pictures in, so it only warns.
        app::QuireApp& app = App();
        std::string mainFile =
            app.Seams().currentMainFile ? app.Seams().currentMainFile() : std::string();
        if (mainFile.empty())
            mainFile = view.DocumentPath();
        if (mainFile.empty()) {
            app.GetPrompter().MessageBox(
                "Save the document first: its pictures are kept in a folder next to it.", "Quire",
                platform::Buttons::Ok, platform::Icon::Warning);
            return;
        }
        const app::Settings& settings = app.GetSettings();
        // The three empty slots are filled below with callbacks: the properties dialog (parented
        // on the view's frame, or on the main frame), the main file's text buffer, and a way back
        // to this view.
        GraphicsWizardEnv env{
            app.GetPrompter(),  app.Console(),       *m_converter, mainFile, settings.cmUnits != 0,
            settings.pageWidth, settings.pageHeight, {},           {},       {}};
        wxWindow* parent = view.GetFrame() ? view.GetFrame() : app.Frame();
        env.showDialog = [parent](GraphicState& state) {
            return ShowGraphicProperties(parent, state);
        };
        // Looks up the main file's view, opening the document once if it is not open. Returns that
        // view's buffer, or null if the view still cannot be found.
        env.mainText = [&view, mainFile]() -> editor::TextBuffer* {
            CQuireWinView* main = ViewOf(mainFile);
            if (!main && App().Frame() && App().Frame()->OpenDocument(mainFile))
                main = ViewOf(mainFile);
            return main ? &main->Buffer() : nullptr;
        };
        env.restoreView = [&view] { Activate(&view); };
        // The whole insertion forms one undo step.
        view.Buffer().BeginUndoAction();
        InsertGraphic(view.Buffer(), picture, prefill, env);
        view.Buffer().EndUndoAction();
    }

private:
    // Wraps the previous linked-command wizards. Only EditGraphic is handled here; the other three
    // requests are forwarded unchanged to m_others.
    class GraphicWizards final : public editor::LinkedCommandWizards {
    public:
        explicit GraphicWizards(std::unique_ptr<editor::LinkedCommandWizards> others)
            : m_others(std::move(others)) {}
        void EditGraphic(const editor::GraphicInclusion& graphic) override {
            CQuireWinView* view = ActiveTeXView();
            if (!view || !g_subsystem)
                return;
            std::string mainFile =
                App().Seams().currentMainFile ? App().Seams().currentMainFile() : std::string();
            if (mainFile.empty())
                mainFile = view->DocumentPath();
            // The file named in the command is resolved against the main file. An empty result
            // means no picture was found, and the user is told so instead.
            const std::string picture = PictureOfInclusion(graphic.file, mainFile);
            if (picture.empty()) {
                App().GetPrompter().MessageBox("Cannot find the graphics file " + graphic.file,
                                               "Quire", platform::Buttons::Ok,
                                               platform::Icon::Warning);
                return;
            }
            g_subsystem->RunWizard(*view, picture, graphic);
        }
        std::optional<std::string> ConfigureClassOrPackage(bool isClass, const std::string& name,
                                                           const std::string& options) override {
            return m_others->ConfigureClassOrPackage(isClass, name, options);
        }
        std::optional<std::string> ChooseReference(const std::string& label,
                                                   const std::string& auxPath) override {
            return m_others->ChooseReference(label, auxPath);
        }
        std::optional<std::string> ChooseCitation(const std::string& keys,
                                                  const std::string& auxPath) override {
            return m_others->ChooseCitation(keys, auxPath);
        }

    private:
        std::unique_ptr<editor::LinkedCommandWizards> m_others;
    };

    // Asks for a graphics file, starting in the document's folder when the document has a path,
    // and runs the wizard on it. A cancelled dialog, an empty answer or a path that does not exist
    // ends the command.
    void InsertGraphicCommand() {
        CQuireWinView* view = ActiveTeXView();
        if (!view)
            return;
        platform::FileDialogRequest request;
        request.title = "Choose a graphics file to insert";
        request.filter = WxFilter(GraphicsFileFilter());
        const std::string doc = view->DocumentPath();
        if (!doc.empty())
            request.folder = platform::FolderPart(doc);
        auto chosen = App().GetPrompter().OpenFileDialog(request);
        if (!chosen || chosen->empty() || !platform::PathExists(*chosen))
            return;
        RunWizard(*view, *chosen, std::nullopt);
    }

    // Returns false, leaving the paste alone, when the clipboard cannot be opened, offers text, or
    // has no usable bitmap. Text wins even when a bitmap is present too. Once a bitmap has been
    // taken, it returns true whatever the user does next.
    bool PasteBitmap(CQuireWinView& view) {
        // The clipboard is closed again before any dialog runs.
        wxBitmapDataObject data;
        {
            wxClipboardLocker lock;
            if (!lock || wxTheClipboard->IsSupported(wxDF_TEXT) ||
                wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
                !wxTheClipboard->IsSupported(wxDF_BITMAP))
                return false;
            if (!wxTheClipboard->GetData(data) || !data.GetBitmap().IsOk())
                return false;
        }
        platform::Prompter& prompter = App().GetPrompter();
        if (prompter.MessageBox(
                "You are trying to paste a graphics object directly into your TeX File.\nThis "
                "cannot be done without some additional information\nWould you like to use the "
                "Graphics Wizard to assist you?",
                "Quire", platform::Buttons::YesNo, platform::Icon::Question) != platform::kYes)
            return true;
        platform::FileDialogRequest request;
        request.title = "First, pick a filename for your graphics object";
        request.filter = WxFilter("Bitmap file (*.bmp)|*.bmp||");
        const std::string doc = view.DocumentPath();
        if (!doc.empty())
            request.folder = platform::FolderPart(doc);
        auto chosen = prompter.SaveFileDialog(request);
        if (!chosen || chosen->empty())
            return true;
        std::string path = *chosen;
        // A name without an extension gets ".bmp". The image is written in BMP format whatever
        // extension the name has.
        if (platform::Extension(path).empty())
            path += ".bmp";
        if (!data.GetBitmap().ConvertToImage().SaveFile(wxString::FromUTF8(path),
                                                        wxBITMAP_TYPE_BMP)) {
            prompter.MessageBox("Couldn't write to that location", "Quire", platform::Buttons::Ok,
                                platform::Icon::Error);
            return true;
        }
        RunWizard(view, path, std::nullopt);
        return true;
    }

    // Runs the migration over the active document's whole text, from position 0 to its length,
    // together with the document's path.
    void MigrationCommand() {
        CQuireWinView* view = ActiveTeXView();
        if (!view)
            return;
        const editor::TextBuffer& text = view->Buffer();
        MigrateGraphics(view->DocumentPath(), text.GetTextRange(0, text.Length()),
                        App().GetPrompter(), App().Console());
    }

    std::unique_ptr<output::ExportGraphicsConverter> m_converter;
};

}  // namespace

// Runs the dialog modally. Returns true only when the dialog ended through Insert.
bool ShowGraphicProperties(wxWindow* parent, GraphicState& state) {
    GraphicPropertiesDialog dialog(parent, state);
    return dialog.ShowModal() == wxID_OK;
}

std::unique_ptr<app::Subsystem> MakeGraphicsSubsystem() {
    return std::make_unique<GraphicsSubsystem>();
}

}  // namespace quire::wizards::ui
