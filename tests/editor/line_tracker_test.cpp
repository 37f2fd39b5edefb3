#include "editor/core/line_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include "recording_console.h"

using quire::testing::RecordingConsole;

using quire::editor::LineTracker;

namespace {

// The flags as a string of '1' (checked) and '0'.
std::string Flags(const LineTracker& t) {
    std::string s;
    for (int i = 0; i < t.Size(); ++i)
        s += t.IsChecked(i) ? '1' : '0';
    return s;
}

LineTracker AllChecked(int lines) {
    LineTracker t;
    t.Resize(lines);
    for (int i = 0; i < lines; ++i)
        t.SetChecked(i);
    return t;
}

}  // namespace

TEST(LineTracker, FollowsInsertedAndRemovedLines) {
    struct Case {
        int line, linesAdded;
        const char* flags;
        bool diagnostic;
    } cases[] = {
        {1, 0, "10111", false},    // an edit inside a line clears only that line
        {1, 2, "1000111", false},  // new lines come after the edited one, cleared
        {1, -2, "101", false},     // lines 2 and 3 went away
        {3, -1, "1110", false},    // the last line went away
        {4, -1, "11110", true},    // more lines removed than tracked: left alone
        {5, 1, "11111", false},    // beyond the tracker: nothing
    };
    for (const Case& c : cases) {
        LineTracker t = AllChecked(5);
        RecordingConsole console;
        t.OnModified(c.line, c.linesAdded, console);
        EXPECT_EQ(Flags(t), c.flags) << c.line << " " << c.linesAdded;
        EXPECT_EQ(console.Text(), c.diagnostic ? "bad linetracker notify, recovering...\n" : "");
    }
}

TEST(LineTracker, EmptyTrackerIgnoresEditsAndResizeKeepsFlags) {
    LineTracker t;
    RecordingConsole console;
    t.OnModified(0, -3, console);
    EXPECT_EQ(t.Size(), 0);
    EXPECT_EQ(console.Text(), "");

    t = AllChecked(3);
    t.Resize(5);
    EXPECT_EQ(Flags(t), "11100");
    t.Resize(2);
    EXPECT_EQ(Flags(t), "11");
    t.Reset();
    EXPECT_EQ(Flags(t), "00");
}
