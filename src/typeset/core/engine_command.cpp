#include "typeset/core/engine_command.h"

#include "platform/paths.h"
#include "platform/process.h"

namespace quire::typeset {

using platform::FileNamePart;
using platform::FolderPart;

bool IsLatexMacroFile(std::string_view file) {
    return platform::EqualNoCase(FileNamePart(file), "latex.ltx");
}

EngineCommand BuildEngineCommand(const CommandRequest& r) {
    EngineCommand out;
    // Blanks in the program directory would split the program path.
    std::string line = platform::QuoteArgument(platform::JoinPath(r.programDirectory, r.engine));
    line += ' ';
    // Plain "tex" never receives "-8bit".
    if (r.engine != "tex" && r.eightBit)
        line += "-8bit ";
    line += r.extraOptions;
    if (!r.extraOptions.empty())
        line += ' ';
    std::string name = FileNamePart(r.file);
    bool dumpScheme = r.texScheme == "dump";
    if (r.formatRun) {
        if (dumpScheme) {
            line += "-ini -progname=latex \"&latex\" \"" + name + "\"";
        } else {
            if (r.engine != "tex" && IsLatexMacroFile(r.file))
                line += "-etex ";
            // Example: "latex.ltx" run by pdftex gives "-etex -ini latex.ltx \dump", the name
            // unquoted.
            line += "-ini " + name + " \\dump";
        }
        out.folder = r.formatsFolder;
    } else {
        if (dumpScheme)
            line += "-src-specials -progname=latex -fmt " + platform::StripExtension(name) +
                    "-pre \"" + name + "\"";
        else
            line += "-src-specials -progname=" + r.formatName + " \"&" + r.formatName + "\" \"" +
                    name + "\"";
        out.folder = FolderPart(r.file);
        // A lone "/" is kept, so a root folder stays valid.
        if (out.folder.size() > 1 && out.folder.back() == '/')
            out.folder.pop_back();
    }
    out.commandLine = std::move(line);
    return out;
}

std::string TexEditValue() {
    return "cat <<'QUIRE_EDIT_END'\n*** ERROR Line %d in %s\nQUIRE_EDIT_END";
}

}  // namespace quire::typeset
