#include "text/one_value_line.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "text/free_format.hpp"
#include "text/line_reader.hpp"

namespace tavrine::text {
namespace {

constexpr float kUnchanged = -77.0f;

// Where a reader stands after a read, and what the read gave.
struct ReadState {
  ReadStatus status;
  std::uint32_t bits;
  std::int64_t line_number;
  std::string last_line;
  std::size_t unread;
};

ReadState state_after(ReadStatus status, float value, const LineReader& reader) {
  return {status, std::bit_cast<std::uint32_t>(value), reader.line_number(),
          std::string(reader.last_line()), reader.unread().size()};
}

void expect_same(const ReadState& got, const ReadState& expected, std::size_t read) {
  ASSERT_EQ(got.status, expected.status) << "read " << read << ", line " << expected.line_number;
  ASSERT_EQ(got.bits, expected.bits) << "read " << read << ": '" << expected.last_line << "'";
  ASSERT_EQ(got.line_number, expected.line_number) << "read " << read;
  ASSERT_EQ(got.last_line, expected.last_line) << "read " << read;
  ASSERT_EQ(got.unread, expected.unread) << "read " << read;
}

// Reads `text` one value at a time with the general read, then with the
// one-pass read, then with runs of common lines between reads of one value:
// every read must give the same status, the same bits and leave the reader
// at the same place.
void expect_same_reads(std::string_view text) {
  std::vector<ReadState> general;
  {
    LineReader reader{text};
    do {
      float value = kUnchanged;
      const ReadStatus status = read_floats(reader, std::span(&value, 1));
      general.push_back(state_after(status, value, reader));
    } while (general.back().status != ReadStatus::end_of_file);
  }
  LineReader one_by_one{text};
  for (std::size_t read = 0; read < general.size(); ++read) {
    float value = kUnchanged;
    const ReadStatus status = read_one_float(one_by_one, value);
    expect_same(state_after(status, value, one_by_one), general[read], read + 1);
  }
  LineReader in_runs{text};
  std::vector<float> run(general.size(), kUnchanged);
  for (std::size_t read = 0; read < general.size();) {
    const std::size_t taken = read_value_lines(in_runs, std::span(run).subspan(read));
    for (std::size_t k = 0; k < taken; ++k, ++read) {
      const ReadState expected = general[read];
      ASSERT_EQ(expected.status, ReadStatus::ok) << "read " << read + 1;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(run[read]), expected.bits) << "read " << read + 1;
    }
    if (taken > 0) {
      const ReadState& expected = general[read - 1];
      expect_same(state_after(ReadStatus::ok, run[read - 1], in_runs), expected, read);
    }
    if (read == general.size()) break;
    float value = kUnchanged;
    const ReadStatus status = read_one_float(in_runs, value);
    expect_same(state_after(status, value, in_runs), general[read], read + 1);
    ++read;
  }
}

// Each line as the whole of a text (with and without its line feed), and
// all of them in one text with either line end, so that every line is read
// both with bytes after it and at the very end.
void expect_same_reads_every_way(const std::vector<std::string>& lines) {
  std::string unix_text;
  std::string dos_text;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    expect_same_reads(line);
    expect_same_reads(line + "\n");
    unix_text += line + "\n";
    dos_text += line + "\r\n";
  }
  expect_same_reads(unix_text);
  expect_same_reads(dos_text);
}

TEST(OneValueLine, SameAsTheGeneralReadOnEdgeLines) {
  expect_same_reads_every_way({
      // Common values, and the limits of the eight-byte reading.
      "0",
      "-0",
      "0.09494545",
      "-1.6448536",
      "121.33",
      "38.228287",
      "1234567",
      "12345678",
      "1234567.5",
      "-9999999.99999999",
      "0.12345678901234",
      "0.123456789012345",
      "0.1234567890123456789",
      "1234567.123456789012",
      "5.",
      ".5",
      "-.5",
      "-5.",
      "007.250",
      "0.00000000000000000001",
      "0.000000000000000000000000000000000000000000001",
      // Rounding: halfway between floats, and right beside it.
      "16777217",
      "16777217.000001",
      "16777216.999999",
      "1.00000005960464477539062500",
      "1.0000000596046448",
      "9007199254740993",
      "0.1",
      "3.4e37",
      // Range: the smallest and largest floats, underflow, overflow.
      "1e-45",
      "1.4e-45",
      "7e-46",
      "1e-46",
      "-1e-50",
      "1.17549435e-38",
      "-1.2e-40",
      "3.4028235e38",
      "3.40282356e38",
      "3.5e38",
      "1e39",
      "-1e39",
      "1e400",
      "1e-400",
      "1.7976931348623157e308",
      "123456789012345678901234567890",
      // Other spellings of a number.
      "+1.5",
      "+0.09494545",
      "1.5d3",
      "1.5D-3",
      "1q2",
      "2Q1",
      "1E5",
      "1e+05",
      "1.e5",
      "1e05",
      // Not numbers, or not plain ones.
      "inf",
      "-inf",
      "nan",
      "infinity",
      "NaN",
      "0x10",
      "0x1p3",
      "1..5",
      "1.5.",
      "-",
      "+",
      ".",
      "e5",
      "1e",
      "1e+",
      "1e5e2",
      "--1",
      "1-2",
      "1.2.3",
      "abc",
      "1a",
      "12345678a",
      "0.5x",
      "0.123456789012345x",
      // What else a line may hold.
      "",
      "   ",
      "\t",
      "  2.5  ",
      "\t7",
      "1.5 junk",
      "1.5,2",
      "1.5/",
      "1.5\t/",
      ",5",
      ", 5",
      "/",
      "/5",
      "2*3.5",
      "3*",
      "*",
      "0*5",
      "1.5*2",
      "1.5 2*3",
      "1e39 5",
      "1,,",
      "1\x01",
      "1\r",
  });
}

// A random decimal spelled in any of the ways a table may hold it.
std::string random_line(std::mt19937_64& random) {
  std::string digits;
  const int length = 1 + static_cast<int>(random() % 24);
  for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + random() % 10);
  std::string line;
  switch (random() % 8) {
    case 0:
      line += "-";
      break;
    case 1:
      line += "+";
      break;
    default:
      break;
  }
  const std::size_t point = random() % (digits.size() + 2);
  line += point > digits.size() ? digits : digits.substr(0, point) + "." + digits.substr(point);
  static const char* const kExponents[] = {"e", "E", "d", "e+", "E-"};
  if (random() % 4 == 0) {
    line += kExponents[random() % 5] + std::to_string(static_cast<int>(random() % 100) - 50);
  }
  static const char* const kTails[] = {"", "", "", "", " 3", ",", "/", "\t x", "*2", "x", "."};
  line += kTails[random() % 11];
  if (random() % 16 == 0) line.insert(0, random() % 2 ? "  " : "\t");
  return line;
}

// Short lines of the characters a number is made of, and of separators.
std::string random_junk(std::mt19937_64& random) {
  static const char kAlphabet[] = "0123456789.-+eEdD*,/ \t";
  std::string line;
  const int length = 1 + static_cast<int>(random() % 12);
  for (int i = 0; i < length; ++i) line += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return line;
}

TEST(OneValueLine, SameAsTheGeneralReadOnRandomLines) {
  std::mt19937_64 random(20261218);
  std::vector<std::string> lines;
  for (int n = 0; n < 200000; ++n) {
    lines.push_back(n % 5 == 4 ? random_junk(random) : random_line(random));
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  expect_same_reads(text);
}

// The eight-byte reading must give what the general read gives for every
// short plain decimal it takes, whatever follows it on its line and after.
TEST(OneValueLine, EightByteReadingAgreesWithTheGeneralRead) {
  std::mt19937_64 random(42);
  int taken = 0;
  for (int n = 0; n < 300000; ++n) {
    const int whole = static_cast<int>(random() % 9);
    const int fraction = static_cast<int>(random() % 17);
    std::string line = random() % 2 ? "-" : "";
    for (int i = 0; i < whole; ++i) line += static_cast<char>('0' + random() % 10);
    if (fraction > 0 || random() % 2) line += ".";
    for (int i = 0; i < fraction; ++i) line += static_cast<char>('0' + random() % 10);
    static const char* const kTails[] = {"", "", " 5", ",", "/", "\t", "e5", "x", ".5"};
    line += kTails[random() % 9];
    static const char* const kAfter[] = {"\n9", "\r\n", "\n.5", "\n"};
    std::string bytes = line + kAfter[random() % 4];
    bytes.resize(64, '7');
    float got = kUnchanged;
    if (!internal::short_value_line(bytes.data(), bytes.data() + line.size(), got)) continue;
    ++taken;
    LineReader reader{std::string_view(line)};
    float expected = kUnchanged;
    ASSERT_EQ(read_floats(reader, std::span(&expected, 1)), ReadStatus::ok) << line;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << line;
  }
  EXPECT_GT(taken, 100000);
}

// The lines a long table is made of take the one-pass reading, not the
// general read: what makes it fast.
TEST(OneValueLine, CommonLinesTakeTheEightByteReading) {
  const std::string text =
      "0.09494545\n-1.6448536\n121.33\n38.228287\n0\n-0.67448974\n" + std::string(64, '\n');
  std::size_t at = 0;
  while (text[at] != '\n') {
    const std::size_t end = text.find('\n', at);
    float value = kUnchanged;
    EXPECT_TRUE(internal::short_value_line(text.data() + at, text.data() + end, value))
        << text.substr(at, end - at);
    at = end + 1;
  }
}

// A long list of common lines is read in runs, as far as the bytes read
// ahead go, and stops at the first other line.
TEST(OneValueLine, RunsOfCommonLinesStopAtTheFirstOtherLine) {
  std::string text;
  for (int k = 0; k < 100; ++k) text += std::to_string(k) + ".25\n";
  text += "1e3\n" + std::string(40, '\n');
  LineReader reader{std::string_view(text)};
  std::vector<float> values(200, kUnchanged);
  ASSERT_EQ(read_value_lines(reader, values), 100u);
  EXPECT_EQ(values[99], 99.25f);
  EXPECT_EQ(reader.line_number(), 100);
  EXPECT_EQ(reader.last_line(), "99.25");
  EXPECT_EQ(read_value_lines(reader, values), 0u);
}

}  // namespace
}  // namespace tavrine::text
