#pragma once
// Document types, their registrations in the class root of the store, and
// small helpers the shell needs (abbreviated paths for menus, paper sizes).

#include <string>
#include <string_view>
#include <vector>

namespace quire::app {

class ConfigPaths;

/// One entry of the document-type table: the seven fields of its type string.
struct DocumentType {
    int resourceId;
    std::string windowTitle, newName, filterName, filterPattern, extension, typeId, typeName;
};

/// The document types in registration order (TeX, DVI, PS, PDF, EPS, WYP, TPM).
const std::vector<DocumentType>& DocumentTypes();
/// Splits a type string of seven newline-separated fields.
DocumentType ParseDocumentTypeString(int resourceId, std::string_view text);

/// Start-up housekeeping of the class and user roots (search filter for
/// ".tex", "Console"/"FullScreen" 0).
void RegisterHousekeeping(ConfigPaths& paths);
/// Registers every document type with its open command, drops the old
/// "shell/open/ddeexec/Application" keys, and sets the two document icons
/// when they differ from what is stored.
void RegisterFileTypes(ConfigPaths& paths, const std::string& executable);

/// A path shortened for a menu: the file name is always kept whole, and as
/// many leading folders as fit in maxLength, the rest replaced by "...".
std::string AbbreviatePath(std::string_view path, size_t maxLength);

/// A standard paper size of the Page Size sheet.
struct PaperSize {
    const char* name;
    double width, height;
    bool centimetres;
};
const std::vector<PaperSize>& StandardPaperSizes();
/// Index of the paper whose unit and both sizes match (within 0.005), or -1 for "(Custom)".
int MatchPaperSize(double width, double height, bool centimetres);

}  // namespace quire::app
