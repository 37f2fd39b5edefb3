// The console: its lines, the line typed to the engine and the pane's keys.

#include <gtest/gtest.h>

#include "typeset_fixture.h"

using namespace quire::typeset;
using namespace quire::testing;
using quire::platform::PipeProcess;
using quire::platform::ProcessList;

// The writes split "\r\n" across calls: "a\r" and then "\n..." still end a single line. So "a",
// "b", "c", "d" and the NUL-bearing "\0x" make five lines, not six, and the bare "\r" between c
// and d ends a line of its own.
TEST(TypesetConsole, SplitsLinesAsTheTextControlDoes) {
    ProcessList processes;
    int64_t now = 5;
    // The clock lambda is read on output and on Clear, which is how LastOutputTime moves from 5 to
    // 9 below.
    TypesetConsole console(processes, [&] { return now; });
    FakeConsoleView view;
    console.SetView(&view);

    console.Write("a\r");
    console.Write("\nb\r\nc\rd");
    console.Write(std::string("\n\0x", 3));
    EXPECT_EQ(console.LineCount(), 5);
    EXPECT_EQ(console.Line(0), "a");
    EXPECT_EQ(console.Line(1), "b");
    EXPECT_EQ(console.Line(2), "c");
    EXPECT_EQ(console.Line(3), "d");
    EXPECT_EQ(console.Line(4), std::string("\0x", 2));
    EXPECT_EQ(console.LastLines(2),
              (std::vector<std::pair<int, std::string>>{{4, std::string("\0x", 2)}, {3, "d"}}));
    EXPECT_EQ(view.text, console.Text());
    // After three writes the view's showBar counter stands at 3.
    EXPECT_EQ(view.showBar, 3);
    EXPECT_EQ(view.focus, 0);  // no typesetter runs
    EXPECT_EQ(console.LastOutputTime(), 5);

    EXPECT_FALSE(console.PromptWatchArmed());
    now = 9;
    // Clear rearms the prompt watch, takes the new clock value and leaves one empty line rather
    // than none.
    console.Clear();
    EXPECT_TRUE(console.PromptWatchArmed());
    EXPECT_EQ(console.LastOutputTime(), 9);
    EXPECT_EQ(console.LineCount(), 1);
    EXPECT_EQ(view.text, "");
}

TEST(TypesetConsole, TypedLinesGoToTheRunningEngine) {
    ProcessList processes;
    TypesetConsole console(processes);
    FakeConsoleView view;
    console.SetView(&view);
    console.Write("? ");

    console.Type('x');  // no engine: nothing happens
    EXPECT_EQ(console.Text(), "? ");
    EXPECT_EQ(console.PendingLine(), "");

    auto cat = std::make_unique<PipeProcess>();
    ASSERT_TRUE(cat->Start("cat", ""));
    cat->SetTypesetter(true);
    PipeProcess& engine = processes.Add(std::move(cat));

    console.Type('\b');  // nothing typed yet: nothing to take back
    EXPECT_EQ(console.Text(), "? ");
    // The backspace takes back the typed 'a' and the control character 0x01 is dropped, so only
    // "x" is pending and echoed after the prompt.
    console.Type('a');
    console.Type('\b');
    console.Type('x');
    console.Type('\x01');
    EXPECT_EQ(console.Text(), "? x");
    EXPECT_EQ(view.text, "? x");
    EXPECT_EQ(console.PendingLine(), "x");
    // Enter sends the pending line to the engine ending in "\r", echoes a newline into the console
    // and empties the pending line.
    console.Type('\r');
    EXPECT_EQ(console.PendingLine(), "");
    EXPECT_EQ(console.Text(), "? x\n");
    std::string line;
    // cat sends its input back, so reading "x\r" shows exactly what the console wrote to the
    // engine.
    ASSERT_TRUE(engine.ReadLine(line, 5000));
    EXPECT_EQ(line, "x\r");

    console.Write("more");
    EXPECT_GT(view.focus, 0);  // output while a typesetter runs focuses the pane
    engine.Terminate();
}

TEST(TypesetConsole, PaneKeys) {
    ProcessList processes;
    TypesetConsole console(processes);
    FakeConsoleView view;
    console.SetView(&view);
    int cancels = 0;
    console.SetCancelHandler([&] { ++cancels; });
    console.Write("text");

    // Without the flag, Backspace and Delete leave the text alone; with it, Escape calls the
    // cancel handler and Delete clears both the console and its view.
    console.OnKeyDown(TypesetConsole::Key::Backspace, false);
    console.OnKeyDown(TypesetConsole::Key::Delete, false);
    EXPECT_EQ(console.Text(), "text");
    console.OnKeyDown(TypesetConsole::Key::Escape, true);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(console.Text(), "text");
    console.OnKeyDown(TypesetConsole::Key::Delete, true);
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(view.text, "");
}
