#include "text/free_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/line_reader.hpp"
#include "text/number_parse.hpp"

namespace tavrine::text {
namespace {

constexpr float kUnchanged = -77.0f;

struct FloatCase {
  const char* input;
  std::size_t count;
  ReadStatus status;
  std::vector<float> expected;  // kUnchanged where the destination is untouched
  const char* next_line;        // what the following read sees, "" at the end
};

std::string rest(LineReader& reader) {
  std::string_view line;
  return reader.next(line) == LineStatus::line ? std::string(line) : std::string("<end>");
}

TEST(FreeFormatRead, FloatsTable) {
  const FloatCase cases[] = {
      {"1.5\n2.5 9\nnext\n", 2, ReadStatus::ok, {1.5f, 2.5f}, "next"},
      {"\n\n  3\nnext\n", 1, ReadStatus::ok, {3.0f}, "next"},
      {"1.0,,3.0\nnext\n", 3, ReadStatus::ok, {1.0f, kUnchanged, 3.0f}, "next"},
      {"2*4.0\nnext\n", 2, ReadStatus::ok, {4.0f, 4.0f}, "next"},
      {"3*4.0\nnext\n", 2, ReadStatus::ok, {4.0f, 4.0f}, "next"},
      {"2* 5\nnext\n", 3, ReadStatus::ok, {kUnchanged, kUnchanged, 5.0f}, "next"},
      {"1.0 / 5.0\nnext\n", 2, ReadStatus::ok, {1.0f, kUnchanged}, "next"},
      {"1.0/5.0\nnext\n", 2, ReadStatus::ok, {1.0f, kUnchanged}, "next"},
      {"1.0 ,\t2.0\nnext\n", 2, ReadStatus::ok, {1.0f, 2.0f}, "next"},
      {",5\nnext\n", 2, ReadStatus::ok, {kUnchanged, 5.0f}, "next"},
      {"1.0,\n2.0\nnext\n", 2, ReadStatus::ok, {1.0f, 2.0f}, "next"},
      {"1.0\n,2.0\nnext\n", 2, ReadStatus::ok, {1.0f, 2.0f}, "next"},
      {"1.0,\n,2.0\nnext\n", 2, ReadStatus::ok, {1.0f, kUnchanged}, "next"},
      {"\t-3 +0.5 .25 7. 1.5E-3 2d4 1q1 3D-1\n",
       8,
       ReadStatus::ok,
       {-3.0f, 0.5f, 0.25f, 7.0f, 1.5e-3f, 2e4f, 10.0f, 0.3f},
       "<end>"},
      {"1.0 abc\n", 2, ReadStatus::bad_value, {1.0f, kUnchanged}, "<end>"},
      {"1.2.3\n", 1, ReadStatus::bad_value, {kUnchanged}, "<end>"},
      {"E5\n", 1, ReadStatus::bad_value, {kUnchanged}, "<end>"},
      {"1E\n", 1, ReadStatus::bad_value, {kUnchanged}, "<end>"},
      {"1E5E2\n", 1, ReadStatus::bad_value, {kUnchanged}, "<end>"},
      {".\n", 1, ReadStatus::bad_value, {kUnchanged}, "<end>"},
      {"inf\n", 1, ReadStatus::bad_value, {kUnchanged}, "<end>"},
      {"0*5\n", 1, ReadStatus::bad_value, {kUnchanged}, "<end>"},
      {"1e39\n", 1, ReadStatus::bad_value, {kUnchanged}, "<end>"},
      {"-1e-50\n", 1, ReadStatus::ok, {-0.0f}, "<end>"},
      {"1.0\n", 2, ReadStatus::end_of_file, {1.0f, kUnchanged}, "<end>"},
      {"", 1, ReadStatus::end_of_file, {kUnchanged}, "<end>"},
      {"1.0\r\n2.0\r\n", 1, ReadStatus::ok, {1.0f}, "2.0"},
      {"4.5", 1, ReadStatus::ok, {4.5f}, "<end>"},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.input);
    LineReader reader{std::string_view(c.input)};
    std::vector<float> values(c.count, kUnchanged);
    EXPECT_EQ(read_floats(reader, values), c.status);
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(values[i]),
                std::bit_cast<std::uint32_t>(c.expected[i]))
          << "value " << i;
    }
    EXPECT_EQ(rest(reader), c.next_line);
  }
}

TEST(FreeFormatRead, IntegersTable) {
  struct Case {
    const char* input;
    ReadStatus status;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {"3 5 7\n", ReadStatus::ok, {3, 5}},
      {"2.9 -0.5\n", ReadStatus::ok, {2, 0}},
      {"3.9 -2.7\n", ReadStatus::ok, {3, -2}},
      {"1E2 +12\n", ReadStatus::ok, {100, 12}},
      {"2147483647 -2147483648\n", ReadStatus::ok, {2147483647, -2147483647 - 1}},
      {"2147483648 1\n", ReadStatus::bad_value, {0, 0}},
      {"-2147483649 1\n", ReadStatus::bad_value, {0, 0}},
      {"1 2147483647.9\n", ReadStatus::ok, {1, 2147483647}},
      {"1 3e9\n", ReadStatus::bad_value, {1, 0}},
      {"3 columns\n", ReadStatus::bad_value, {3, 0}},
      {"4, /\n", ReadStatus::ok, {4, 0}},
      {"T\n", ReadStatus::bad_value, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    LineReader reader{std::string_view(c.input)};
    std::vector<std::int32_t> values(2, 0);
    EXPECT_EQ(read_integers(reader, values), c.status);
    EXPECT_EQ(values, c.expected);
  }
}

TEST(FreeFormatRead, LineSkipConsumesExactlyOneLineEvenWhenEmpty) {
  LineReader reader{std::string_view("\n5\n")};
  EXPECT_EQ(skip_line(reader), ReadStatus::ok);
  std::int32_t value = 0;
  EXPECT_EQ(read_integers(reader, std::span(&value, 1)), ReadStatus::ok);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(skip_line(reader), ReadStatus::end_of_file);
}

TEST(TextField, WidthRules) {
  struct Case {
    const char* input;
    const char* field;
  };
  const Case cases[] = {
      {"STARTING\n", "STARTING    "},
      {"STARTING THE PARAMETERS\n", "STARTING THE"},
      {"\n", "            "},
      {"a, 'b'\tc\r\n", "a, 'b'\tc    "},
  };
  for (const Case& c : cases) {
    LineReader reader{std::string_view(c.input)};
    std::array<char, 12> field;
    ASSERT_EQ(read_text_field(reader, field), ReadStatus::ok);
    EXPECT_EQ(std::string(field.data(), 12), c.field);
    EXPECT_EQ(read_text_field(reader, field), ReadStatus::end_of_file);
  }
}

TEST(LineReaderTest, LongLinesAcrossBufferRefillsFromADescriptor) {
  std::string content = std::string(100000, 'x') + "\r\nshort\nlast";
  char path[] = "/tmp/tavrine-lines-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::lseek(fd, 0, SEEK_SET);
  LineReader reader(fd, 16);
  std::string_view line;
  ASSERT_EQ(reader.next(line), LineStatus::line);
  EXPECT_EQ(line, std::string(100000, 'x'));
  ASSERT_EQ(reader.next(line), LineStatus::line);
  EXPECT_EQ(line, "short");
  ASSERT_EQ(reader.next(line), LineStatus::line);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(reader.next(line), LineStatus::end_of_file);
  ::close(fd);
  ::unlink(path);
}

TEST(Record, OneLineSuppliesItsOwnValues) {
  struct Case {
    const char* input;
    int count;
    RecordStatus status;
  };
  const Case cases[] = {
      {"1 2 3 4 5\n", 5, RecordStatus::ok},      {"\n   \t\n1 2 3\n", 3, RecordStatus::ok},
      {"1 2\n3\n", 3, RecordStatus::short_line}, {"1 2 / 3\n", 3, RecordStatus::short_line},
      {"1 x 3\n", 3, RecordStatus::bad_value},   {"\n\n", 3, RecordStatus::end_of_file},
      {"1,,3\n", 3, RecordStatus::ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    LineReader reader{std::string_view(c.input)};
    std::array<float, 8> values{};
    std::array<bool, 8> filled{};
    EXPECT_EQ(read_record(reader, c.count, values, filled), c.status);
  }
  LineReader reader{std::string_view("1,,3\n")};
  std::array<float, 3> values{};
  std::array<bool, 3> filled{};
  ASSERT_EQ(read_record(reader, 3, values, filled), RecordStatus::ok);
  EXPECT_TRUE(filled[0]);
  EXPECT_FALSE(filled[1]);
  EXPECT_TRUE(filled[2]);
}

// The common value is read in one pass; whatever follows it decides
// whether it was an item of its own. A destination that gets no value keeps
// what it held (NaN here).
TEST(Record, ShortValuesAndWhatFollowsThem) {
  const float kept = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* input;
    RecordStatus status;
    std::array<float, 3> values;
  };
  const Case cases[] = {
      {"1.5,2.5 3\n", RecordStatus::ok, {1.5f, 2.5f, 3.0f}},
      {"2*1.5 7\n", RecordStatus::ok, {1.5f, 1.5f, 7.0f}},
      {"2* 7\n", RecordStatus::ok, {kept, kept, 7.0f}},
      {"-.5\t+2. 1d1  \n", RecordStatus::ok, {-0.5f, 2.0f, 10.0f}},
      {"123456789012 1e-12 0.000000000001\n",
       RecordStatus::ok,
       {1.23456789012e11f, 1e-12f, 1e-12f}},
      {"1.5x 2 3\n", RecordStatus::bad_value, {}},
      {"1e 2 3\n", RecordStatus::bad_value, {}},
      {"1 2 - 3\n", RecordStatus::bad_value, {}},
      {"1 2.5/\n", RecordStatus::short_line, {}},
      {"1 2 3", RecordStatus::ok, {1.0f, 2.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    LineReader reader{std::string_view(c.input)};
    std::array<float, 3> values{kept, kept, kept};
    std::array<bool, 3> filled{};
    ASSERT_EQ(read_record(reader, 3, values, filled), c.status);
    if (c.status != RecordStatus::ok) continue;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(c.values[i]))
          << "value " << i + 1;
      EXPECT_EQ(filled[i], !std::isnan(c.values[i])) << "value " << i + 1;
    }
  }
}

// Every spelling of a random decimal number must give the float that the C
// library's correctly rounded strtof gives for the plain spelling.
TEST(NumberParse, FloatsAgreeWithStrtofOnRandomDecimals) {
  std::mt19937_64 random(20261216);
  const char letters[] = {'e', 'E', 'd', 'D', 'q', 'Q'};
  for (int n = 0; n < 200000; ++n) {
    std::string digits;
    const int length = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + random() % 10);
    const std::size_t point = random() % (digits.size() + 1);
    std::string mantissa = digits.substr(0, point) + "." + digits.substr(point);
    const int exponent = static_cast<int>(random() % 90) - 45;
    const bool negative = random() % 2 == 1;
    const std::string plain = (negative ? "-" : "") + mantissa + "e" + std::to_string(exponent);
    const std::string spelled = (negative ? "-" : (random() % 2 ? "+" : "")) + mantissa +
                                letters[random() % 6] + std::to_string(exponent);
    errno = 0;
    const float expected = std::strtof(plain.c_str(), nullptr);
    float got = 0.0f;
    if (std::isinf(expected)) {
      EXPECT_FALSE(parse_float(spelled, got)) << spelled;
      continue;
    }
    ASSERT_TRUE(parse_float(spelled, got)) << spelled;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << spelled;
  }
}

}  // namespace
}  // namespace tavrine::text
