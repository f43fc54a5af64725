/*
 * Pins console output byte for byte, first as a line is assembled and then as it reaches a
 * descriptor. The Console cases go through written(), which hands them a temporary file and a
 * terminal flag, so both output styles are tested without a real terminal.
 */
#include "text/console.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tavrine::text {
namespace {

TEST(FreeFormatLine, Layouts) {
  struct Case {
    // Owns its text, because the temporary builder behind view() is gone once the initializer
    // ends.
    std::string line;
    const char* expected;
  };
  const Case cases[] = {
      {std::string(FreeFormatLine().text(" number of variables = ").integer(3).view()),
       "  number of variables =            3"},
      {std::string(FreeFormatLine().text(" you need some data ").view()), "  you need some data "},
      {std::string(FreeFormatLine().view()), " "},
      {std::string(FreeFormatLine().integer(1).real(1.5f).view()), "           1        1.500000"},
      {std::string(FreeFormatLine().integer(-7).real(0.5f).view()), "          -7    5.000000E-01"},
      {std::string(FreeFormatLine().real(0.0f).real(12345678.0f).view()),
       "    0.000000E+00    1.234568E+07"},
      {std::string(FreeFormatLine().real(-2.25f).text("x").view()), "       -2.250000x"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
  // 36 is 1 for the leading blank, 23 for the text and 12 for the right-aligned integer.
  EXPECT_EQ(std::string(FreeFormatLine().text(" number of variables = ").integer(3).view()).size(),
            36u);
}

std::string written(bool terminal, void (*write)(Console&)) {
  std::FILE* file = std::tmpfile();
  Console console(::fileno(file), terminal);
  write(console);
  EXPECT_TRUE(console.flush());
  // Writing moved the descriptor's offset to the end, so it goes back to 0 before the read, which
  // takes at most 4096 bytes.
  std::string bytes(4096, '\0');
  ::lseek(::fileno(file), 0, SEEK_SET);
  bytes.resize(static_cast<std::size_t>(::read(::fileno(file), bytes.data(), bytes.size())));
  std::fclose(file);
  return bytes;
}

// On a terminal the carriage-control character is not shown; in a file or a
// pipe every line is written whole. The stop line is written as it stands.
TEST(Console, CarriageControl) {
  auto write = [](Console& console) {
    console.line("");
    console.line("  you need some data ");
    console.line(" ");
    console.plain_line("Stop - Program terminated.");
  };
  EXPECT_EQ(written(false, write), "\n  you need some data \n \nStop - Program terminated.\n");
  EXPECT_EQ(written(true, write), "\n you need some data \n\nStop - Program terminated.\n");
}

TEST(Console, WriteFailureIsReported) {
  // Descriptor -1 makes the write itself fail, and flush() is where the caller learns of it.
  Console console(-1, false);
  console.line(" x");
  EXPECT_FALSE(console.flush());
}

}  // namespace
}  // namespace tavrine::text
