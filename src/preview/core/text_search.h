#pragma once
// Text search over the decoded pages of a DVI document. A page's text is its
// character items in order; ligature codes 11-15 read as "ff", "fi", "fl",
// "ffi" and "ffl". Spaces between words are not characters of a page.

#include <functional>
#include <optional>
#include <string>

#include "preview/core/dvi_document.h"

namespace quire::preview {

/// A match: its page and the character items it covers, [first, last].
struct TextMatch {
    int page = 0;
    int first = 0;
    int last = 0;
    /// Where the match starts in the page's text (a match may start inside a ligature).
    int offset = -1;
    bool operator==(const TextMatch& o) const {
        return page == o.page && first == o.first && last == o.last;
    }
};

enum class SearchWrap { None, PastEnd, PastBeginning };

struct SearchOutcome {
    std::optional<TextMatch> match;
    /// Set when the search went on from the other end of the document.
    SearchWrap wrap = SearchWrap::None;
};

/// What a character item reads as.
std::string ItemText(uint32_t code);

/// Searches from the current page, after (down) or before (up) the previous match when it lies
/// on that page, through all pages with wrap-around.
SearchOutcome SearchText(const std::function<const PageContent&(int page)>& pageContent,
                         int pageCount, int currentPage, const std::string& text, bool down,
                         bool matchCase, const std::optional<TextMatch>& previous);

/// The union of the matched characters' boxes in DVI units, grown by growBy.
struct DviRect {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};
DviRect MatchBox(const PageContent& content, const TextMatch& match, int64_t growBy);

}  // namespace quire::preview
