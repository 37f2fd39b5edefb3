#include "preview/core/text_search.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "preview/core/view_texts.h"

namespace quire::preview {

namespace {

// A page as one string and, for each of its bytes, the item it comes from.
struct PageText {
    std::string text;
    std::vector<int> itemOf;
    std::vector<size_t> startOf;  // byte offset of each item
};

PageText MakePageText(const PageContent& content, bool matchCase) {
    PageText out;
    for (size_t i = 0; i < content.characters.size(); ++i) {
        out.startOf.push_back(out.text.size());
        for (char c : ItemText(content.characters[i].code)) {
            out.text.push_back(matchCase ? c : char(std::tolower(static_cast<unsigned char>(c))));
            out.itemOf.push_back(int(i));
        }
    }
    return out;
}

// The match on a page whose first byte lies in [from, to), the first (down) or last (up) one.
std::optional<TextMatch> FindOnPage(const PageText& page, int pageIndex, const std::string& needle,
                                    bool down, size_t from, size_t to) {
    if (needle.empty() || page.text.size() < needle.size())
        return std::nullopt;
    to = std::min(to, page.text.size() - needle.size() + 1);
    if (from >= to)
        return std::nullopt;
    size_t at = std::string::npos;
    if (down) {
        at = page.text.find(needle, from);
        if (at != std::string::npos && at >= to)
            at = std::string::npos;
    } else {
        at = page.text.rfind(needle, to - 1);
        if (at != std::string::npos && at < from)
            at = std::string::npos;
    }
    if (at == std::string::npos)
        return std::nullopt;
    return TextMatch{pageIndex, page.itemOf[at], page.itemOf[at + needle.size() - 1], int(at)};
}

}  // namespace

std::string ItemText(uint32_t code) {
    static const char* const kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl"};
    const uint32_t c = code & 0xFF;
    if (c >= 11 && c <= 15)
        return kLigatures[c - 11];
    return std::string(1, char(c));
}

SearchOutcome SearchText(const std::function<const PageContent&(int page)>& pageContent,
                         int pageCount, int currentPage, const std::string& text, bool down,
                         bool matchCase, const std::optional<TextMatch>& previous) {
    SearchOutcome outcome;
    if (pageCount <= 0 || text.empty())
        return outcome;
    std::string needle = text;
    if (!matchCase)
        for (char& c : needle)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    const int start = std::clamp(currentPage, 0, pageCount - 1);
    // The start page is looked at twice: from the previous match on, and at the very end of
    // the round for what lies on the other side of it.
    for (int step = 0; step <= pageCount; ++step) {
        int page = down ? start + step : start - step;
        if (page >= pageCount || page < 0) {
            page = (page % pageCount + pageCount) % pageCount;
            if (outcome.wrap == SearchWrap::None)
                outcome.wrap = down ? SearchWrap::PastEnd : SearchWrap::PastBeginning;
        }
        const PageText pageText = MakePageText(pageContent(page), matchCase);
        size_t from = 0, to = pageText.text.size() + 1;
        const bool onPrevious = previous && previous->page == page && previous->first >= 0 &&
                                previous->first < int(pageText.startOf.size());
        // The previous match's start; a match given by its items starts at its first item.
        const size_t prevStart =
            !onPrevious ? 0
            : previous->offset >= 0 && size_t(previous->offset) < pageText.text.size()
                ? size_t(previous->offset)
                : pageText.startOf[size_t(previous->first)];
        if (step == 0 && onPrevious) {
            if (down)
                from = prevStart + 1;
            else
                to = prevStart;
        } else if (step == pageCount && onPrevious) {
            // Back where the search started: only what the first look left out.
            if (down)
                to = prevStart + 1;
            else
                from = prevStart;
        }
        if (auto m = FindOnPage(pageText, page, needle, down, from, to)) {
            outcome.match = m;
            return outcome;
        }
        if (step == pageCount - 1 && !(previous && previous->page == start))
            break;  // every page was searched whole
    }
    outcome.match.reset();
    return outcome;
}

DviRect MatchBox(const PageContent& content, const TextMatch& match, int64_t growBy) {
    DviRect r;
    bool any = false;
    for (int i = std::max(0, match.first); i <= match.last && i < int(content.characters.size());
         ++i) {
        const DviBox b = CharacterBox(content.characters[size_t(i)]);
        if (!any) {
            r = {b.left, b.top, b.right, b.bottom};
            any = true;
        } else {
            r.left = std::min(r.left, b.left);
            r.top = std::min(r.top, b.top);
            r.right = std::max(r.right, b.right);
            r.bottom = std::max(r.bottom, b.bottom);
        }
    }
    if (any) {
        r.left -= growBy;
        r.top -= growBy;
        r.right += growBy;
        r.bottom += growBy;
    }
    return r;
}

}  // namespace quire::preview
