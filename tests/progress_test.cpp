// The progress display, driven with a clock of our own and a string sink.
#include "run/progress.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavrine {
namespace {

// Tests the progress texts and the rules for when ProgressDisplay draws them. FakeTerminal
// supplies both ends of a display: a clock that moves only when a test adds to now, and a text
// that gathers what is written until the test clears it. The display's callbacks hold a pointer to
// the terminal, so the terminal must outlive the display and stay where it is.
struct FakeTerminal {
  double now = 100.0;
  std::string text;
  ProgressDisplay display() {
    return ProgressDisplay([this] { return now; }, [this](std::string_view t) { text += t; });
  }
};

// With both byte counts left at 0 there is no share read to show, and the progress line ends after
// the rate.
LoopProgress counts(std::uint64_t written, std::uint64_t rejected, std::uint64_t read = 0,
                    std::uint64_t total = 0) {
  LoopProgress p;
  p.written = written;
  p.rejected = rejected;
  p.bytes_read = read;
  p.bytes_total = total;
  return p;
}

TEST(Progress, Durations) {
  struct Case {
    double seconds;
    const char* text;
  };
  // The unit follows the rounded value: 9.96 would show as 10.0 with one decimal and so turns to
  // whole seconds, and 59.6 rounds to 60 and carries into the minute. A negative time counts as 0.
  const Case cases[] = {{0.0, "0.0 s"},          {0.44, "0.4 s"},        {9.94, "9.9 s"},
                        {9.96, "10 s"},          {10.0, "10 s"},         {59.4, "59 s"},
                        {59.6, "1 min 00 s"},    {60.0, "1 min 00 s"},   {185.0, "3 min 05 s"},
                        {3599.0, "59 min 59 s"}, {3600.0, "1 h 00 min"}, {7380.0, "2 h 03 min"},
                        {-1.0, "0.0 s"}};
  for (const Case& c : cases) EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

TEST(Progress, Lines) {
  EXPECT_EQ(progress_line(counts(150000, 3), 8.0), "tavrine: 150000 locations, 18750 a second");
  // 450 of 1000 bytes in 8 s leave 550 * 8 / 450 = 9.8 s.
  EXPECT_EQ(progress_line(counts(150000, 3, 450, 1000), 8.0),
            "tavrine: 150000 locations, 18750 a second, 45 % done, 9.8 s left");
  // Nothing read yet gives no speed to extrapolate, so the share and the time left are both left
  // out.
  EXPECT_EQ(progress_line(counts(10, 0, 0, 1000), 2.0), "tavrine: 10 locations, 5 a second");
  EXPECT_EQ(summary_line(counts(200000, 312), 8.12),
            "tavrine: 200000 locations written (312 rejected as -999.0) in 8.1 s");
  EXPECT_EQ(summary_line(counts(0, 0), 0.01),
            "tavrine: 0 locations written (0 rejected as -999.0) in 0.0 s");
}

TEST(Progress, NothingInTheFirstSecondThenAtMostFourLinesASecond) {
  FakeTerminal terminal;
  ProgressDisplay display = terminal.display();
  terminal.now += 0.5;
  display.update(counts(100, 0));
  EXPECT_EQ(terminal.text, "");
  terminal.now += 0.5;  // one second in
  display.update(counts(200, 0));
  EXPECT_EQ(terminal.text, "\rtavrine: 200 locations, 200 a second");
  terminal.text.clear();
  terminal.now += 0.2;  // too soon to redraw
  display.update(counts(240, 0));
  EXPECT_EQ(terminal.text, "");
  // A new drawing is due 0.25 s after the last one: 250 locations in 1.25 s are 200 a second.
  terminal.now += 0.05;
  display.update(counts(250, 0));
  EXPECT_EQ(terminal.text, "\rtavrine: 250 locations, 200 a second");
  terminal.text.clear();
  // The rate of 9 / 2 = 4.5 shows as 4. The new line has 32 characters against 36, hence four
  // spaces.
  terminal.now += 0.75;  // 2 s: a shorter line is padded over the longer one
  display.update(counts(9, 0));
  EXPECT_EQ(terminal.text, "\rtavrine: 9 locations, 4 a second    ");
}

TEST(Progress, FinishClearsTheLineAndWritesTheSummary) {
  FakeTerminal terminal;
  ProgressDisplay display = terminal.display();
  terminal.now += 1.5;
  display.update(counts(300, 7, 50, 100));
  const std::string line = "tavrine: 300 locations, 200 a second, 50 % done, 1.5 s left";
  EXPECT_EQ(terminal.text, "\r" + line);
  terminal.text.clear();
  terminal.now += 0.125;
  display.update(counts(600, 9, 100, 100));  // the final counts, too soon to draw
  display.finish();
  // finish() blanks the drawn line, then reports the counts of the last update although they were
  // never drawn; 1.625 s shows as 1.6.
  EXPECT_EQ(terminal.text, "\r" + std::string(line.size(), ' ') + "\r" +
                               "tavrine: 600 locations written (9 rejected as -999.0) in 1.6 s\n");
}

TEST(Progress, AShortRunShowsOnlyTheSummary) {
  FakeTerminal terminal;
  ProgressDisplay display = terminal.display();
  terminal.now += 0.3;
  display.update(counts(5, 1));
  display.finish();
  // No line was drawn, so there is nothing to blank and no carriage return.
  EXPECT_EQ(terminal.text, "tavrine: 5 locations written (1 rejected as -999.0) in 0.3 s\n");
}

TEST(Progress, WithoutReportsThereIsNoSummary) {
  FakeTerminal terminal;
  ProgressDisplay display = terminal.display();
  terminal.now += 5.0;
  display.finish();
  EXPECT_EQ(terminal.text, "");
}

TEST(Progress, ClearAfterAFaultLeavesNoSummary) {
  FakeTerminal terminal;
  ProgressDisplay display = terminal.display();
  terminal.now += 2.0;
  display.update(counts(10, 0));
  terminal.text.clear();
  display.clear();
  EXPECT_EQ(
      terminal.text,
      "\r" + std::string(std::string("tavrine: 10 locations, 5 a second").size(), ' ') + "\r");
  terminal.text.clear();
  // The line is already gone, so a second clear() writes nothing.
  display.clear();
  EXPECT_EQ(terminal.text, "");
}

}  // namespace
}  // namespace tavrine
