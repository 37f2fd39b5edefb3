/*
 * Keeps EPS and PDF copies of the user's pictures up to date in a "converted_graphics" folder
 * beside the main file, and maps copies the engine read back to those pictures. Each copy shares
 * its stem with a one-line ".src" record whose text is the picture's path, taken from the main
 * file's folder when relative. ReadRecord parses one record, ReadGraphicRecords collects them,
 * RefreshConvertedGraphics remakes stale copies through the converter, and MapConvertedGraphic
 * goes from a copy through its record back to the stored path. Freshness is judged only by
 * modification times.
 */
#include "typeset/core/converted_graphics.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"

namespace quire::typeset {

namespace fs = std::filesystem;
using platform::JoinPath;

namespace {

// Yields nullopt whenever the time cannot be read, a missing file included, so callers need no
// separate existence test.
std::optional<fs::file_time_type> ModTime(const std::string& path) {
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    return t;
}

// True when target is missing or older than source.
bool Stale(const std::string& target, const std::string& source) {
    auto t = ModTime(target);
    if (!t)
        return true;
    // A missing source beside an existing target counts as fresh, since there is nothing to
    // convert from.
    auto s = ModTime(source);
    return s && *t < *s;
}

// Only the first line counts; an unreadable file or an empty first line yields nullopt, so such
// records are skipped. stored keeps the text as written for MapConvertedGraphic, while picture is
// the slash-converted path, joined to mainFolder when relative.
std::optional<GraphicRecord> ReadRecord(const std::string& record, const std::string& mainFolder) {
    std::ifstream in(record);
    std::string stored;
    if (!in || !std::getline(in, stored))
        return std::nullopt;
    while (!stored.empty() && (stored.back() == '\r' || stored.back() == '\n'))
        stored.pop_back();
    if (stored.empty())
        return std::nullopt;
    std::string forward = platform::ForwardSlashes(stored);
    std::string picture =
        platform::IsAbsolutePath(forward) ? forward : JoinPath(mainFolder, forward);
    return GraphicRecord{record, stored, picture};
}

// A main file without a folder part maps to ".", so its copies are looked for relative to the
// working folder.
std::string MainFolder(const std::string& mainFile) {
    std::string folder = platform::FolderPart(mainFile);
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

std::string ConvertedGraphicsFolder(const std::string& mainFile) {
    return JoinPath(MainFolder(mainFile), "converted_graphics");
}

std::vector<GraphicRecord> ReadGraphicRecords(const std::string& mainFile) {
    std::vector<GraphicRecord> out;
    std::error_code ec;
    // A missing or unreadable folder simply means no records and nothing to refresh.
    fs::directory_iterator it(ConvertedGraphicsFolder(mainFile), ec);
    if (ec)
        return out;
    std::vector<std::string> records;
    for (const auto& entry : it)
        if (entry.path().extension() == ".src")
            records.push_back(entry.path().string());
    // Directory order is unspecified; sorting the full paths, all in one folder, gives file-name
    // order.
    std::sort(records.begin(), records.end());
    for (const auto& record : records)
        if (auto r = ReadRecord(record, MainFolder(mainFile)))
            out.push_back(*r);
    return out;
}

void RefreshConvertedGraphics(const std::string& mainFile, GraphicsConverter& converter,
                              platform::ConsoleSink& console) {
    std::string folder = ConvertedGraphicsFolder(mainFile);
    for (const auto& r : ReadGraphicRecords(mainFile)) {
        std::string name = platform::FileNamePart(r.picture);
        // The copies carry the record's name, which differs from the picture's when two
        // pictures of one name from different folders are in use.
        std::string stem = fs::path(r.record).stem().string();
        // Example: record "photo-2.src" for picture "a/photo.png" gives stem "photo-2" against
        // "photo", so renamed is true.
        const bool renamed = stem != platform::StripExtension(name);
        std::string eps = JoinPath(folder, stem + ".eps");
        std::string pdf = JoinPath(folder, stem + ".pdf");
        std::string ext = platform::ToLowerAscii(platform::Extension(r.picture));
        std::string epsSource = r.picture;
        // For pictures that are neither EPS nor PS, the EPS copy becomes the source of the PDF;
        // PDF pictures go through ConvertToEps and every other type is handed to ConvertBitmap.
        if (ext != "eps" && ext != "ps") {
            epsSource = eps;
            if (Stale(eps, r.picture)) {
                if (ext == "pdf")
                    converter.ConvertToEps(r.picture, eps);
                else
                    converter.ConvertBitmap(r.picture, eps);
                console.Write("Converted " + name + " to EPS for DVI/PDF compatibility\n");
            }
        } else if (renamed && Stale(eps, r.picture)) {
            std::error_code ec;
            fs::copy_file(r.picture, eps, fs::copy_options::overwrite_existing, ec);
        }
        // pdfTeX reads JPEG and PNG pictures itself, under their own name.
        if ((renamed || (ext != "jpg" && ext != "png")) && Stale(pdf, epsSource)) {
            converter.ConvertToPdf(epsSource, pdf);
            console.Write("Converted EPS to PDF for DVI/PDF compatibility\n");
        }
    }
}

std::optional<std::string> MapConvertedGraphic(const std::string& mainFile,
                                               const std::string& path) {
    // Both paths are normalised so "./a/../converted_graphics/x.pdf" still compares; equivalent
    // fails, giving nullopt, when either folder is missing.
    fs::path p = fs::path(path).lexically_normal();
    fs::path folder = fs::path(ConvertedGraphicsFolder(mainFile)).lexically_normal();
    std::error_code ec;
    if (!fs::equivalent(p.parent_path(), folder, ec))
        return std::nullopt;
    // Both "x.eps" and "x.pdf" lead to the same record "x.src".
    fs::path record = folder / p.stem();
    record += ".src";
    auto r = ReadRecord(record.string(), MainFolder(mainFile));
    if (!r)
        return std::nullopt;
    std::string stored = platform::ForwardSlashes(r->stored);
    return platform::IsAbsolutePath(stored) ? stored : "./" + stored;
}

}  // namespace quire::typeset
