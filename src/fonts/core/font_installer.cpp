/*
 * Describes font files, or the TrueType files that fontconfig lists, and installs them into a user
 * TeX tree. PrepareFontFile and PrepareDesktopFont fill a FontToAdd from the file's info, the
 * PostScript name read with FreeType and a derived TeX name, which InstallFont then uses.
 * InstallFont checks the TeX name and copies the outline by foundry under fonts/ttf or fonts/pfb;
 * desktop fonts stay in place. It then makes the TFM in one of three ways: it copies one found
 * beside the outline, runs afm2tfm on an AFM in a temporary folder, or builds one from the
 * outline. Last, it appends a map line to the user map. Written files go through ".part"
 * temporaries that are renamed into place.
 */
#include "fonts/core/font_installer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "platform/temp_files.h"
#include "preview/core/font_files.h"

namespace fs = std::filesystem;

namespace quire::fonts {

namespace {

// This sink is used when the setup gives no console, so that messages are simply dropped.
class NullConsole : public platform::ConsoleSink {
public:
    void Write(std::string_view) override {}
    void Clear() override {}
};

std::string LowerExtension(const fs::path& p) {
    // The extension keeps its dot, so "Font.TTF" gives ".ttf".
    std::string ext = p.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// A file with the same path and another extension, tried in both cases.
std::string Beside(const fs::path& p, const std::string& ext) {
    // The first pass tries ext as given, and the second tries it in upper case: for "a.pfb" and
    // ".afm" that is "a.afm", then "a.AFM". "" is returned when neither is a regular file.
    for (std::string e : {ext, std::string()}) {
        if (e.empty()) {
            e = ext;
            for (char& c : e)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        fs::path q = p;
        q.replace_extension(e);
        std::error_code ec;
        if (fs::is_regular_file(q, ec))
            return q.string();
    }
    return {};
}

// Copies through a temporary file in the target's folder, then renames it into place.
bool CopyAtomically(const std::string& from, const std::string& to,
                    platform::ConsoleSink& console) {
    // The temporary lies in the target's folder, so the rename stays on one file system and the
    // target is never seen half written.
    const std::string tmp = to + ".part";
    std::error_code ec;
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp);
        console.Write("Warning: could not copy " + from + " to " + to + ": " + ec.message() + "\n");
        return false;
    }
    return true;
}

// Appends a line to a text file, replacing the file as a whole.
bool AppendAtomically(const std::string& path, const std::string& line) {
    // A missing file reads as empty, so the first append creates the file.
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    // A missing final newline is added so that the new line starts on its own line. The appended
    // line itself gets no newline until the next append.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += line;
    const std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec)
        fs::remove(tmp);
    return !ec;
}

// An executable in the configured directory wins, then one found on PATH. Otherwise the bare name
// is left to the process start.
std::string Program(const std::string& directory, const std::string& name) {
    if (!directory.empty()) {
        const std::string p = (fs::path(directory) / name).string();
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    const std::string folder = platform::FindOnPath(name);
    return folder.empty() ? name : (fs::path(folder) / name).string();
}

// Runs afm2tfm in folder and gives the TFM it made ("" when it made none in time).
std::string RunAfm2tfm(const std::string& folder, const std::string& afm, const std::string& tfm,
                       bool reencoded, const InstallerSetup& setup,
                       platform::ConsoleSink& console) {
    // The arguments are the AFM, optionally -T with 8r.enc for a reencoded font, and then the TFM
    // name. All of them are relative to folder, where the process runs.
    std::vector<std::string> argv{Program(setup.programDirectory, "afm2tfm"), afm};
    if (reencoded) {
        argv.push_back("-T");
        argv.push_back("8r.enc");
    }
    argv.push_back(tfm);
    platform::PipeProcess process;
    if (!process.StartArgs(argv, folder)) {
        console.Write("Could not start " + argv[0] + "\n");
        return {};
    }
    // Input is closed at once, because the program is given nothing on its standard input.
    process.CloseInput();
    // Drain passes the program's output to the console and waits at most setup.afm2tfmMs.
    if (!process.Drain(setup.afm2tfmMs, console)) {
        // Left running; its metrics are not used.
        console.Write("afm2tfm did not finish in time\n");
        process.Close();
        return {};
    }
    const std::string out = (fs::path(folder) / tfm).string();
    std::error_code ec;
    // A TFM counts only when the exit code is 0 and the file exists.
    if (process.ExitCode() != 0 || !fs::is_regular_file(out, ec))
        return {};
    return out;
}

}  // namespace

std::string UserMapPath(const std::string& userTree) {
    // A user tree "tree" gives "tree/dvips/base/user.map".
    return (fs::path(userTree) / "dvips" / "base" / "user.map").string();
}

std::string PostScriptNameOf(const std::string& path) {
    // Each call opens its own FreeType library and reads face 0. The result is "" when the file
    // cannot be opened or has no PostScript name.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return {};
    std::string name;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
        if (const char* ps = FT_Get_Postscript_Name(face))
            name = ps;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return name;
}

std::optional<FontToAdd> PrepareFontFile(const std::string& path, const InstallerSetup& setup) {
    auto info = preview::GetFontFileInfo(path);
    if (!info)
        return std::nullopt;
    FontToAdd f;
    const fs::path p(path);
    f.name = info->name;
    f.outlinePath = path;
    f.familyName = info->style;
    f.style = info->styleName;
    // TrueType is decided by the extension alone, in either case.
    f.trueType = LowerExtension(p) == ".ttf";
    f.postScriptName = PostScriptNameOf(path);
    if (f.postScriptName.empty())
        f.postScriptName = f.name;
    // A TFM beside the outline is preferred to an AFM, and only when neither exists are the
    // metrics synthesized.
    if (!Beside(p, ".tfm").empty())
        f.metricsSource = kMetricsTfm;
    else if (!Beside(p, ".afm").empty())
        f.metricsSource = kMetricsAfm;
    else
        f.metricsSource = kMetricsSynthesized;
    f.texName = BerryName(setup.berryNames, {f.name, f.postScriptName}, p.stem().string());
    // The foundry is taken from the Berry name before the reencoding rule changes it.
    f.foundry = f.trueType ? "unknown" : Supplier(f.texName);
    f.texName = ApplyReencodingRule(f.texName, !f.trueType, f.reencoded);
    return f;
}

std::optional<FontToAdd> PrepareDesktopFont(const std::string& path) {
    auto info = preview::GetFontFileInfo(path);
    if (!info)
        return std::nullopt;
    FontToAdd f;
    f.name = info->name;
    f.outlinePath = path;
    f.familyName = info->style;
    f.style = info->styleName;
    // Desktop fonts always get synthesized metrics, and desktopFont makes InstallFont leave the
    // outline where it is.
    f.metricsSource = kMetricsSynthesized;
    f.foundry = "windows";
    f.trueType = true;
    f.desktopFont = true;
    f.texName = SynthesizeTexName(info->name, info->styleName);
    f.postScriptName = PostScriptNameOf(path);
    if (f.postScriptName.empty())
        f.postScriptName = f.name;
    return f;
}

std::vector<std::string> DesktopTrueTypeFonts() {
    std::vector<std::string> out;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return out;
    // An empty pattern matches every font, and only the file name of each is asked for.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            const std::string path = reinterpret_cast<const char*>(file);
            if (LowerExtension(path) == ".ttf")
                out.push_back(path);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // One file can be listed more than once, so sorting brings duplicates together for unique to
    // drop.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

InstallResult InstallFont(const FontToAdd& font, const InstallerSetup& setup) {
    NullConsole nullConsole;
    platform::ConsoleSink& console = setup.console ? *setup.console : nullConsole;
    InstallResult r;
    // The TeX name is checked and used in lower case: "Times" becomes "times".
    const std::string texName = [&] {
        std::string s = font.texName;
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    if (!IsValidTexName(texName)) {
        r.message = "\"" + font.texName + "\" cannot be used as a TeX name.";
        return r;
    }
    if (setup.nameTaken && setup.nameTaken(texName)) {
        r.message =
            "A TeX font named \"" + texName + "\" exists already. Please choose another TeX name.";
        return r;
    }
    // The foundry names a folder below the user tree: nothing in it may lead elsewhere.
    std::string foundry;
    // Only letters, digits, '-' and '_' are kept: "../x" becomes "x", and a name with none of them
    // becomes "unknown".
    for (char c : font.foundry)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            foundry += c;
    if (foundry.empty())
        foundry = "unknown";

    const fs::path root = fs::path(setup.userTree) / "fonts";
    std::error_code ec;
    std::string outlineName = fs::path(font.outlinePath).filename().string();
    std::string outline = font.outlinePath;
    if (!font.desktopFont) {
        const fs::path outlineFolder = root / (font.trueType ? "ttf" : "pfb") / foundry;
        fs::create_directories(outlineFolder, ec);
        // The copy is renamed after the TeX name while keeping the original extension as it is.
        outlineName = OutlineBaseName(texName, font.reencoded) +
                      fs::path(font.outlinePath).extension().string();
        outline = (outlineFolder / outlineName).string();
        if (!CopyAtomically(font.outlinePath, outline, console)) {
            r.message = "The font file could not be copied to " + outline + ".";
            return r;
        }
    }
    // Desktop fonts put their TFM under tfm/user and not under a foundry folder.
    const fs::path tfmFolder = font.desktopFont ? root / "tfm" / "user" : root / "tfm" / foundry;
    fs::create_directories(tfmFolder, ec);
    const std::string tfm = (tfmFolder / (texName + ".tfm")).string();

    bool metrics = false;
    const fs::path source(font.outlinePath);
    if (font.metricsSource == kMetricsTfm) {
        metrics = CopyAtomically(Beside(source, ".tfm"), tfm, console);
    } else if (font.metricsSource == kMetricsAfm) {
        // mkdtemp fills the XXXXXX in place. When it fails, no metrics are made and the install
        // fails below.
        std::string tmpl = platform::TempFolder() + "quirefontXXXXXX";
        if (char* dir = mkdtemp(tmpl.data())) {
            const std::string folder = dir;
            const std::string afm = texName + ".afm";
            if (CopyAtomically(Beside(source, ".afm"), (fs::path(folder) / afm).string(),
                               console)) {
                const std::string made =
                    RunAfm2tfm(folder, afm, texName + ".tfm", font.reencoded, setup, console);
                metrics = !made.empty() && CopyAtomically(made, tfm, console);
            }
            // The temporary folder is removed whether afm2tfm succeeded or not.
            fs::remove_all(folder, ec);
        }
    } else {
        // The TFM is built from the installed outline, which for a desktop font is its original
        // file.
        metrics = preview::MakeTfmFromOutline(outline, tfm, font.trueType, setup.programDirectory,
                                              console);
    }
    if (!metrics) {
        // Only an outline copied here is removed, and a desktop font's file is never touched.
        if (!font.desktopFont)
            fs::remove(outline, ec);
        r.message = "The font metrics for " + texName + " could not be made.";
        return r;
    }

    const std::string mapPath = UserMapPath(setup.userTree);
    fs::create_directories(fs::path(mapPath).parent_path(), ec);
    // The map line is stored in the result even when writing the map fails.
    r.mapLine = UserMapLine(texName, font.postScriptName, font.reencoded, outlineName);
    if (!AppendAtomically(mapPath, r.mapLine)) {
        r.message = "Could not write " + mapPath + ".";
        return r;
    }
    r.ok = true;
    r.outline = outline;
    r.tfm = tfm;
    return r;
}

}  // namespace quire::fonts
