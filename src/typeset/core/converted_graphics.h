#pragma once
// Converted graphics: the graphics insertion keeps EPS and PDF copies of the
// user's pictures in "converted_graphics" below the main file's folder, with
// a one-line "<name>.src" record naming the picture each came from. Before a
// run, copies older than their picture are made again; after a run, the files
// the engine read from that folder are reported as the user's pictures.

#include <optional>
#include <string>
#include <vector>

#include "platform/console_sink.h"
#include "typeset/core/typeset_services.h"

namespace quire::typeset {

/// The folder of the converted copies of a main file's pictures, without trailing "/".
std::string ConvertedGraphicsFolder(const std::string& mainFile);

struct GraphicRecord {
    std::string record;   ///< the ".src" file
    std::string stored;   ///< the picture's path as the record holds it
    std::string picture;  ///< the picture's full path
};

/// The ".src" records of the main file's converted-graphics folder, in name order.
std::vector<GraphicRecord> ReadGraphicRecords(const std::string& mainFile);

/// Makes the EPS and PDF copies of every recorded picture that are missing or older than
/// their source, writing a console line for each conversion.
void RefreshConvertedGraphics(const std::string& mainFile, GraphicsConverter& converter,
                              platform::ConsoleSink& console);

/// For a file inside the main file's converted-graphics folder: the picture its record
/// names, "./" + the stored path when that is relative. nullopt for other files and for
/// copies without a record.
std::optional<std::string> MapConvertedGraphic(const std::string& mainFile,
                                               const std::string& path);

}  // namespace quire::typeset
