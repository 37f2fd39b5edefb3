/*
 * Counts words on DVI pages by walking each page's characters in order and ending a word whenever
 * the step from where the previous character ended is larger than a horizontal or vertical gap
 * taken from the current font's size. CountPageWords does one page and, given a WordArea, keeps
 * only the words whose end lies inside it. CountWords runs it over every page, or over the area's
 * one page, adds up the totals and writes a log beside the DVI file. WordCountMessage turns that
 * result into the text of the message box.
 */
#include "output/core/word_count.h"

#include <cctype>
#include <fstream>

#include "platform/paths.h"
#include "preview/core/text_search.h"

namespace quire::output {

namespace {

// The gaps that end a word before the first font is chosen: about a sixth of an em and a
// line of a 10-point font.
constexpr int32_t kStartHorizontalGap = 93622;
constexpr int32_t kStartVerticalGap = 655360;
constexpr uint32_t kHyphen = 45;

// Only the low byte of the code is tested. An ASCII letter or digit, or a code from 11 to 15,
// opens a word; other characters are only appended to a word that is already open.
bool OpensWord(uint32_t code) {
    const uint32_t c = code & 0xFF;
    return (c < 128 && std::isalnum(static_cast<unsigned char>(c))) || (c >= 11 && c <= 15);
}

}  // namespace

int CountPageWords(const preview::PageContent& content, const WordArea* area, std::string* log) {
    int64_t horizontalGap = kStartHorizontalGap, verticalGap = kStartVerticalGap;
    const preview::FontRecord* font = nullptr;
    bool open = false;
    std::string word;
    int count = 0;
    // Where the previous character ended (h after its advance) and its code.
    int64_t lastH = 0, lastV = 0;
    uint32_t lastCode = 0;
    auto finish = [&] {
        if (!area || area->Contains(lastH, lastV)) {
            ++count;
            if (log)
                *log += " " + word + " ";
        }
        open = false;
        word.clear();
    };
    for (const preview::CharItem& c : content.characters) {
        // A new font sets both gaps from its scaled size: 655360 gives a vertical gap of 655360
        // and a horizontal one of 93622. A null font keeps the previous gaps.
        if (c.font != font) {
            font = c.font;
            if (font) {
                verticalGap = font->scaledSize;
                horizontalGap = font->scaledSize / 7;
            }
        }
        if (open) {
            const int64_t dh = int64_t(c.h) - lastH, dv = int64_t(c.v) - lastV;
            // Only a forward jump or a drop of more than the gap ends a word, and a drop after a
            // hyphen does not, so a word hyphenated across two lines stays one word.
            const bool down = dv > verticalGap && (lastCode & 0xFF) != kHyphen;
            if (dh > horizontalGap || down)
                finish();
        }
        const std::string text = preview::ItemText(c.code);
        if (open) {
            word += text;
        } else if (OpensWord(c.code)) {
            open = true;
            word = text;
        }
        // The position after the advance is what the next gap is measured from and where finish
        // tests the area, so a word is counted when its last character ends inside the area.
        lastH = int64_t(c.h) + (c.font ? c.font->metrics[c.code & 0xFF].width : 0);
        lastV = c.v;
        lastCode = c.code;
    }
    if (open)
        finish();
    return count;
}

WordCountResult CountWords(preview::CDVIDoc& doc, const std::optional<WordArea>& area,
                           const std::tm& now,
                           const std::function<void(int done, int total)>& progress) {
    WordCountResult result;
    result.selection = area.has_value();
    result.logPath = platform::StripExtension(doc.PathName()) + ".wcl";
    std::ofstream log(result.logPath, std::ios::trunc);
    result.logWritten = bool(log);
    char date[128] = "";
    std::strftime(date, sizeof date, "%c", &now);
    if (log)
        log << "\nWord count for " << doc.PathName() << "  " << date << "\n\n";
    const std::string what = area ? " selected area of" : "";
    const int first = area ? area->page : 0;
    const int last = area ? area->page : doc.PageCount() - 1;
    for (int page = first; page <= last && page >= 0 && page < doc.PageCount(); ++page) {
        if (progress)
            progress(page - first, last - first + 1);
        const std::string numbers = " page " + std::to_string(page + 1) + " (TeX page " +
                                    std::to_string(doc.GetTeXPageNumber(page)) + ")";
        std::string words;
        const int count =
            CountPageWords(doc.GetPageContent(page, false), area ? &*area : nullptr, &words);
        result.total += count;
        if (log)
            log << "\nCounting words for" << what << numbers << "\n"
                << words << "\nWord count for" << what << numbers << " = " << count << "\n";
    }
    if (log) {
        log << "\n\nTotal word count" << (area ? "\nfor selected text" : "") << " = "
            << result.total << "\n";
        log.close();
        result.logWritten = bool(log);
    }
    return result;
}

std::string WordCountMessage(const WordCountResult& result) {
    std::string text = "Total word count" +
                       std::string(result.selection ? "\nfor selected text" : "") + " = " +
                       std::to_string(result.total) + "\n";
    if (result.logWritten)
        text += "\nSee the log " + result.logPath + " for details.";
    return text;
}

}  // namespace quire::output
