// The known word closest to a mistyped one.
#include "text/closest_word.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavrine::text {
namespace {

TEST(ClosestWord, SlipsAndAbbreviations) {
  const std::string_view known[] = {"--threads", "--weights", "--weight", "--help", "--version"};
  struct Case {
    std::string_view word;
    std::string_view closest;
  };
  const Case cases[] = {
      {"--threads", "--threads"},
      {"--thread", "--threads"},     // a letter missing
      {"--treads", "--threads"},     // a letter missing inside
      {"--thraeds", "--threads"},    // two letters swapped
      {"--weigths", "--weights"},    // two letters swapped, not "--weight" (two edits)
      {"--weigth", "--weight"},
      {"--threadz", "--threads"},    // a letter changed
      {"--thr", "--threads"},        // the only option that begins so
      {"--w", ""},                   // two begin so
      {"--", ""},
      {"--colour", ""},
      {"--xy", ""},                  // 2 edits from nothing, but half its length
      {"", ""},
      {std::string_view("--threads-------------------------------------------------------------"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(closest_word(c.word, known), c.closest);
  }
}

}  // namespace
}  // namespace tavrine::text
