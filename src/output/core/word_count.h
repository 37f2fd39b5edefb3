#pragma once
// An approximate count of the words of a DVI file, or of the selected area of
// one page, from the positions of its characters, with a log of every word.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "preview/core/dvi_document.h"

namespace quire::output {

/// A rectangle of one page in DVI units.
struct WordArea {
    int page = 0;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int64_t h, int64_t v) const {
        return h >= left && h <= right && v >= top && v <= bottom;
    }
};

/// Counts the words of one page (characters as the file sets them, virtual fonts not
/// expanded); with an area only the words that end inside it. Each counted word is appended
/// to log as " word " when log is given.
int CountPageWords(const preview::PageContent& content, const WordArea* area, std::string* log);

/// The outcome of a word count.
struct WordCountResult {
    int total = 0;
    /// The log's path (the DVI file's with the extension "wcl") and whether it was written.
    std::string logPath;
    bool logWritten = false;
    bool selection = false;
};

/// Counts the words of every page, or of the area's page, and writes the log beside the DVI
/// file; a log that cannot be created leaves the count going. progress is told the pages done
/// of all.
WordCountResult CountWords(preview::CDVIDoc& doc, const std::optional<WordArea>& area,
                           const std::tm& now,
                           const std::function<void(int done, int total)>& progress = nullptr);

/// The text of the message box that shows the total.
std::string WordCountMessage(const WordCountResult& result);

}  // namespace quire::output
