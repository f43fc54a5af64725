/*
 * Checks how text lines become numbers: list reads that run across lines, records held to one
 * line, two columns picked from a line, and the conversion of a single number. The first tests
 * drive a LineReader through tables of inputs with known results and often look at what the reader
 * gives next. The column tests set a one-pass reading against a slower whole-line reading, first
 * on a table that pins both, then on generated lines, with each setting of the wide reading
 * switch. The last tests hold the number conversion to the C library's strtof. Float results are
 * compared as bit patterns, so signed zeros and untouched NaN destinations count, and the
 * generators have fixed seeds.
 */
#include "text/free_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "text/line_reader.hpp"
#include "text/number_parse.hpp"
#include "text/plain_line.hpp"
#include "text/simple_number.hpp"

namespace tavrine::text {
namespace {

// Exactly representable as a float and spelled by no input in the table, so finding it after a
// read means that the element was not written.
constexpr float kUnchanged = -77.0f;

struct FloatCase {
  const char* input;
  std::size_t count;
  ReadStatus status;
  std::vector<float> expected;  // kUnchanged where the destination is untouched
  const char* next_line;        // what the following read sees, "" at the end
};

// Takes one more line from the reader, so it must come after the read under test. Whatever status
// is not a line, end of file or otherwise, comes back as "<end>".
std::string rest(LineReader& reader) {
  std::string_view line;
  return reader.next(line) == LineStatus::line ? std::string(line) : std::string("<end>");
}

// A list read goes on to further lines until every destination is served or a slash ends it early
// with status ok. A line end next to one comma is part of the same separator, so "1.0\n,2.0" gives
// 1 and 2, while "1.0,\n,2.0" has two commas and thus a null second value. In "3*4.0" for two
// destinations the third copy is dropped.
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
    // Each element starts at the marker, so nulls, values after a slash and values after a faulty
    // item can be told from stored ones.
    std::vector<float> values(c.count, kUnchanged);
    EXPECT_EQ(read_floats(reader, values), c.status);
    // Bits rather than ==, because -0.0f == 0.0f holds: "-1e-50" is too small for a float and must
    // become zero with its sign kept.
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(values[i]),
                std::bit_cast<std::uint32_t>(c.expected[i]))
          << "value " << i;
    }
    // A finished read also uses up the rest of its last line: in "1.5\n2.5 9\nnext" the 9 is
    // dropped and the reader stands at "next". The line handed back carries no carriage return, as
    // the "2.0\r\n" row shows.
    EXPECT_EQ(rest(reader), c.next_line);
  }
}

// Integers are read as real numbers and cut towards zero, so -2.7 gives -2 and 1E2 gives 100. The
// range applies to the cut value: 2147483647.9 is accepted as 2147483647, while 2147483648 is a
// bad value. Values before the faulty one stay stored, as the 1 in "1 3e9" does.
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
    // Zero is the starting value here, so a 0 in the expected column can mean either a value that
    // was read, as for -0.5, or an untouched element, as after the slash in "4, /".
    std::vector<std::int32_t> values(2, 0);
    EXPECT_EQ(read_integers(reader, values), c.status);
    EXPECT_EQ(values, c.expected);
  }
}

// A list read passes over empty lines but a skip must not: if the skip swallowed the empty line
// together with "5", the read after it would find the end of the file.
TEST(FreeFormatRead, LineSkipConsumesExactlyOneLineEvenWhenEmpty) {
  LineReader reader{std::string_view("\n5\n")};
  EXPECT_EQ(skip_line(reader), ReadStatus::ok);
  std::int32_t value = 0;
  EXPECT_EQ(read_integers(reader, std::span(&value, 1)), ReadStatus::ok);
  EXPECT_EQ(value, 5);
  // The read of 5 consumed its whole line, so there is nothing left to skip.
  EXPECT_EQ(skip_line(reader), ReadStatus::end_of_file);
}

// A field takes the first 12 characters of a line and is filled up with blanks. A tab counts as
// one character and is kept, commas and quotes mean nothing, and the carriage return is dropped:
// "a, 'b'\tc" is 8 characters and gets 4 blanks.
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
    // Left without initial values, so the comparison below relies on the read setting all 12
    // characters, blanks included.
    std::array<char, 12> field;
    ASSERT_EQ(read_text_field(reader, field), ReadStatus::ok);
    // The array has no room for a terminating zero, so the length must be given.
    EXPECT_EQ(std::string(field.data(), 12), c.field);
    // The cut-off tail " PARAMETERS" must not turn up as a second field: one read uses up the
    // whole line.
    EXPECT_EQ(read_text_field(reader, field), ReadStatus::end_of_file);
  }
}

TEST(LineReaderTest, LongLinesAcrossBufferRefillsFromADescriptor) {
  // Covers three line ends in one file: a carriage return with a newline, a bare newline, and no
  // newline at all, where "last" must still come out as a line.
  std::string content = std::string(100000, 'x') + "\r\nshort\nlast";
  // A writable array, since mkstemp replaces the X characters in place and the unlink at the end
  // needs the resulting name.
  char path[] = "/tmp/tavrine-lines-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  // Writing leaves the descriptor's offset at the end of the file, and the reader uses the same
  // descriptor, so the seek back to 0 has to come before the first read.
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

// Unlike the list read, a record does not go on to the next line for missing values: "1 2\n3"
// asked for three is a short line. Blank lines before the record are still passed over, and a null
// between commas counts as an item, so "1,,3" is complete.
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
    // Larger than any count in the table, so the count argument and not the array size decides how
    // many items a line must have.
    std::array<float, 8> values{};
    std::array<bool, 8> filled{};
    EXPECT_EQ(read_record(reader, c.count, values, filled), c.status);
  }
  // A null item leaves the status ok, so the filled flags are the only sign that the second value
  // is missing.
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
  // Serves both as the starting content and, in the table, as the mark of an item that must stay
  // without a value.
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
    // The rows that fail carry empty value lists, which say nothing about what the destinations
    // hold, so only the status is checked for them.
    if (c.status != RecordStatus::ok) continue;
    for (int i = 0; i < 3; ++i) {
      // A NaN never equals itself, so == would fail for every kept value; the bits match.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(c.values[i]))
          << "value " << i + 1;
      // No input in this table spells a NaN, so a NaN in the expected values means exactly an
      // unfilled item: "2* 7" wants the flags false, false, true.
      EXPECT_EQ(filled[i], !std::isnan(c.values[i])) << "value " << i + 1;
    }
  }
}

// ---------------------------------------------------------------------------
// Two columns of a data line against the whole-line reading that converts
// every item.

struct ColumnResult {
  RecordStatus status;
  // Counted from 1. With status ok it is the later of the two wanted columns; otherwise it names
  // the faulty item, the first missing one on a short line, or the first wanted column that is
  // null.
  int item;
  std::uint32_t estimate;  // bits
  std::uint32_t variance;
};

constexpr std::uint32_t kUntouchedBits = 0x7fc01234;  // a NaN no read gives

// parse_record_line over the first max(columns) items, then the test that
// both wanted columns were filled.
ColumnResult columns_by_whole_line(std::string_view line, int estimate_column,
                                   int variance_column) {
  // Items past the later wanted column must not be looked at: "1 2 x" with columns 1 and 2 is ok
  // although x is no number.
  const int count = std::max(estimate_column, variance_column);
  std::vector<float> values(static_cast<std::size_t>(count));
  // A std::vector<bool> packs its elements into bits and cannot back a span of bool, hence the
  // plain array; the trailing parentheses set each flag to false.
  std::unique_ptr<bool[]> filled(new bool[static_cast<std::size_t>(count)]());
  RecordFault fault;
  // Initializers in braces are evaluated left to right, so fault.item is read after
  // parse_record_line has had its chance to set it. With parentheses instead of braces that order
  // would not be guaranteed.
  ColumnResult result{parse_record_line(line, count, values,
                                        std::span(filled.get(), static_cast<std::size_t>(count)),
                                        fault),
                      fault.item, kUntouchedBits, kUntouchedBits};
  // Both values still hold the untouched pattern here, which requires the one-pass reading to
  // leave its destinations alone on failure too.
  if (result.status != RecordStatus::ok) return result;
  const std::size_t e = static_cast<std::size_t>(estimate_column - 1);
  const std::size_t v = static_cast<std::size_t>(variance_column - 1);
  if (!filled[e] || !filled[v]) {
    result.status = RecordStatus::null_value;
    const std::size_t first = std::min(e, v);
    // Reports the earlier wanted column if it is null, else the later one. For "1,,3" with columns
    // 3 and 2 the earlier index is 1 and unfilled, giving item 2; for "1 2* 3" with columns 1 and
    // 3 the first is filled, giving item 3.
    result.item = static_cast<int>((filled[first] ? std::max(e, v) : first) + 1);
    return result;
  }
  result.estimate = std::bit_cast<std::uint32_t>(values[e]);
  result.variance = std::bit_cast<std::uint32_t>(values[v]);
  return result;
}

// Brings the reading under test into the same form as the whole-line result. The destinations
// start at the untouched pattern, so a value stored before an error is noticed shows up as a
// difference.
ColumnResult columns_in_one_pass(std::string_view line, int estimate_column, int variance_column) {
  float estimate = std::bit_cast<float>(kUntouchedBits);
  float variance = std::bit_cast<float>(kUntouchedBits);
  RecordFault fault;
  const RecordStatus status =
      parse_record_columns(line, estimate_column, variance_column, estimate, variance, fault);
  return {status, fault.item, std::bit_cast<std::uint32_t>(estimate),
          std::bit_cast<std::uint32_t>(variance)};
}

bool same(const ColumnResult& a, const ColumnResult& b) {
  return a.status == b.status && a.item == b.item && a.estimate == b.estimate &&
         a.variance == b.variance;
}

// The bits are printed in decimal, so an untouched destination appears as 2143294004.
std::string describe(const ColumnResult& r) {
  return "status " + std::to_string(static_cast<int>(r.status)) + " item " +
         std::to_string(r.item) + " bits " + std::to_string(r.estimate) + " " +
         std::to_string(r.variance);
}

// Runs `body` with the plain lines read by each version of the reading:
// the AVX-512 one (where the processor has it) and the other.
template <class Body>
void with_each_plain_reading(const Body& body) {
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "AVX-512 reading" : "other reading");
    // The setting lies outside the parse calls and outlasts this function, so it is put back to
    // true after the loop; otherwise the tests that follow would run with the wide reading off. A
    // fatal assertion in the body only leaves the body, so the reset still happens.
    internal::use_wide_text(wide);
    body();
  }
  internal::use_wide_text(true);
}

// Items before the wanted columns are still checked although their values are dropped: 1e39 is
// beyond the float range and fails as item 1, while 1e38 and the tiny 1e-60 pass. A faulty item
// wins over an earlier null, so ",,3 x" with columns 1 and 4 is a bad value at 4. Repeats count as
// items: in "3*7.5 1d1 2q-1" column 5 is 0.2.
TEST(RecordColumns, TableOfLines) {
  const float kept = std::bit_cast<float>(kUntouchedBits);
  struct Case {
    const char* line;
    int estimate_column;
    int variance_column;
    RecordStatus status;
    int item;
    float estimate;
    float variance;
  };
  const Case cases[] = {
      {"   1234.5   2345.5   310.0   -0.1234567   0.4567891", 4, 5, RecordStatus::ok, 5,
       -0.1234567f, 0.4567891f},
      {"1 2 3", 3, 1, RecordStatus::ok, 3, 3.0f, 1.0f},
      {"1 2 3", 2, 2, RecordStatus::ok, 2, 2.0f, 2.0f},
      {"1,2,3,4,5", 4, 5, RecordStatus::ok, 5, 4.0f, 5.0f},
      {"1 , 2	,3 ,4, 5", 4, 5, RecordStatus::ok, 5, 4.0f, 5.0f},
      {"3*7.5 1d1 2q-1", 3, 5, RecordStatus::ok, 5, 7.5f, 0.2f},
      {"1e39 2 3", 2, 3, RecordStatus::bad_value, 1, kept, kept},
      {"1e38 2 3", 2, 3, RecordStatus::ok, 3, 2.0f, 3.0f},
      {"1e-60 2 3", 2, 3, RecordStatus::ok, 3, 2.0f, 3.0f},
      {"abc 2 3", 2, 3, RecordStatus::bad_value, 1, kept, kept},
      {"1 2 x", 1, 2, RecordStatus::ok, 2, 1.0f, 2.0f},
      {"1 2", 1, 3, RecordStatus::short_line, 3, kept, kept},
      {"1 / 2 3", 1, 3, RecordStatus::short_line, 2, kept, kept},
      {"1,,3", 2, 3, RecordStatus::null_value, 2, kept, kept},
      {"1,,3", 3, 2, RecordStatus::null_value, 2, kept, kept},
      {"1 2* 3", 1, 3, RecordStatus::null_value, 3, kept, kept},
      {",,3 x", 1, 4, RecordStatus::bad_value, 4, kept, kept},
      {"0*5 2 3", 2, 3, RecordStatus::bad_value, 1, kept, kept},
      {"1.5/ 2", 1, 1, RecordStatus::ok, 1, 1.5f, 1.5f},
  };
  with_each_plain_reading([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      const ColumnResult expected{c.status, c.item, std::bit_cast<std::uint32_t>(c.estimate),
                                  std::bit_cast<std::uint32_t>(c.variance)};
      const ColumnResult reference =
          columns_by_whole_line(c.line, c.estimate_column, c.variance_column);
      const ColumnResult fast = columns_in_one_pass(c.line, c.estimate_column, c.variance_column);
      // The whole-line reading is held to the table as well, because the generated-line tests
      // below take its answer as the expected one.
      EXPECT_TRUE(same(reference, expected)) << describe(reference);
      EXPECT_TRUE(same(fast, expected)) << describe(fast);
    }
  });
}

// Data lines are read 64 characters at a time when they are plain: lines
// whose wanted items end at, just before or just past that window's edge,
// or whose items are checked only by their spelling there.
TEST(RecordColumns, SameAsWholeLineAtTheWindowEdge) {
  // With 55 blanks in front, "1 2 3.25" ends at character 63, so each added character moves the
  // end of the third item across the edge by one.
  const std::string pad55(55, ' ');
  const std::vector<std::string> lines = {
      pad55 + "1 2 3.25",          // 63 characters: the last item ends the line
      pad55 + "1 2 3.255",         // 64: ends at the window's last character
      pad55 + "1 2 3.2555",        // 65: the item runs past the window
      pad55 + "1 2 3.25 7",        // a blank right after the window's last item
      pad55 + "1 2 3.25x",         // what follows the item in the window spoils it
      pad55 + "1 2 3.255x",        // ... or just past the window
      pad55 + "1 2 3.2\t",       // a tab after it
      "12345678901234567890123456789012345678 2 3",   // 38 digits: checked and fits
      "123456789012345678901234567890123456789 2 3",  // 39 digits: beyond 10^38
      "1234567890123456789 2 3", "12345678901234567890 2 3", "1.234567890123456789 2 3",
      "-1 +2 3", "1- 2 3", "+-1 2 3", "- 2 3", ". 2 3", "1. .5 -.5", "1..2 3 4", "1.2.3 3 4",
      "\t1\t2\t3", "1 2 3\r", "1 2 3,", "1,2 3 4", "1 2 3 /", "00001 2 3",
  };
  with_each_plain_reading([&] {
    for (const std::string& line : lines) {
      // The pairs cover both orders, one column wanted twice, a last wanted item before the end of
      // the line, and a fourth item that many of these lines lack.
      for (const auto& [estimate_column, variance_column] :
           {std::pair{1, 3}, std::pair{3, 1}, std::pair{2, 2}, std::pair{1, 2}, std::pair{2, 4}}) {
        SCOPED_TRACE(line + " columns " + std::to_string(estimate_column) + " " +
                     std::to_string(variance_column));
        const ColumnResult reference =
            columns_by_whole_line(line, estimate_column, variance_column);
        const ColumnResult fast = columns_in_one_pass(line, estimate_column, variance_column);
        EXPECT_TRUE(same(reference, fast)) << describe(reference) << " / " << describe(fast);
      }
    }
  });
}

// Random pieces of data lines: numbers of every spelling, near the float
// range's ends and beyond, repeat forms sound and faulty, and garbage.
std::string random_piece(std::mt19937_64& random) {
  // Among these, 340282356779733661637539395458142568448 lies exactly halfway between the largest
  // float and 2^128, so it rounds out of range, while the same number less one rounds down to the
  // largest float. The repeat counts 2147483647 and 2147483648 stand on either side of the 32-bit
  // signed limit.
  static const char* const fixed[] = {
      "1234.5", "-0.1234567", "0.4567891", "310.0", "+2.", ".25", "-.5", "7", "0", "-0",
      "1e38", "1e39", "9.9e38", "3.4028234e38", "3.4028235e38", "3.4028236e38", "1e-46",
      "1e-50", "-1e-99", "1e+999999999999", "1e-999999999999", "340282356779733661637539395458142568447",
      "340282356779733661637539395458142568448", "99999999999999999999999999999999999999",
      "999999999999999999999999999999999999999", "0000000000000000000000000000000000000000001",
      "0.00000000000000000000000000000000000000000000000000001", "123456789012345678901234",
      "16777217", "16777216", "33554433", "0.1e10", "1e10", "1e11", "1e-10", "1e-11",
      ".", "+", "-", "e5", "1e", "1e+", "1.2.3", "1e5e2", "+-1", "1-", "--1", "inf", "nan",
      "0x10", "1E5", "1D5", "1Q5", "1d-5", "1q+05", "2*", "3*4.5", "0*1", "2**5", "2*3*4", "*5",
      "-2*5", "+2*5", "2147483647*1", "2147483648*1", "99999999999*", "1*x", "2*e", "T", "F",
      "'a'", "(1)", "1.5x", "\r", "\x01", "\xff", "\n", "/", ",", ",,", "2*/", "1.e5", ".e5",
      "00012.3400", "1e001", "1e0001", "1E-0045", "12e36", "123e36", "0.9e39", "9e37",
  };
  // The six choices past the end of the table go to the generated number below.
  const std::size_t choice = random() % (std::size(fixed) + 6);
  if (choice < std::size(fixed)) return fixed[choice];
  // A random number: sign, digits with maybe a point, maybe an exponent.
  std::string s;
  if (random() % 3 == 0) s += random() % 2 ? '-' : '+';
  // Three times in four at most 9 digits, otherwise up to 45, more than the float range allows
  // before the point.
  const int digits = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 45 : 9));
  // Runs from -1 to digits: -1 means no point, 0 puts it first, and digits puts it after the last
  // one, which the loop cannot reach and the test after it handles. Three digits can thus give
  // "123", ".123" or "123.".
  const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;
  for (int i = 0; i < digits; ++i) {
    if (i == point) s += '.';
    s += static_cast<char>('0' + random() % 10);
  }
  if (point == digits) s += '.';
  if (random() % 3 == 0) {
    s += "eEdDqQ"[random() % 6];
    if (random() % 2) s += random() % 2 ? '-' : '+';
    // Half of the exponents stay below 50, around the ends of the float range; the others go up to
    // 999.
    s += std::to_string(random() % (random() % 2 ? 50 : 1000));
  }
  if (random() % 8 == 0) s = std::to_string(1 + random() % 4) + "*" + s;
  return s;
}

std::string random_separator(std::mt19937_64& random) {
  // The single blank is listed twice to make it likelier. The empty string runs two pieces
  // together into one, and a slash ends the line's values early.
  static const char* const separators[] = {" ", " ", "   ", "\t", ",", " , ", ",,", " ,\t", "/",
                                           "", ", ,", "\t\t", " /"};
  return separators[random() % std::size(separators)];
}

// Characters a value is made of, and the ones that end or break it.
std::string character_soup(std::mt19937_64& random) {
  static const char alphabet[] = "0123456789.+-eEdDqQ*/, \t x";
  std::string s(random() % 24, ' ');
  // The size of the array includes its terminating zero, which the -1 keeps out of the choice.
  for (char& c : s) c = alphabet[random() % (sizeof alphabet - 1)];
  return s;
}

std::string random_line(std::mt19937_64& random) {
  if (random() % 5 == 0) return character_soup(random);
  std::string line = random() % 4 == 0 ? random_separator(random) : "   ";
  // From 0 to 8 pieces, so lines without any value occur too.
  const int pieces = static_cast<int>(random() % 9);
  for (int i = 0; i < pieces; ++i) {
    if (i > 0) line += random() % 6 == 0 ? random_separator(random) : " ";
    line += random_piece(random);
  }
  if (random() % 4 == 0) line += random_separator(random);
  return line;
}

// The lines' columns read in one pass by every version of the reading, as
// the whole-line reading gives them; stops after ten differences.
void expect_same_as_whole_line(const std::vector<std::string>& lines, std::mt19937_64& random) {
  // Drawn before the readings start, so that both settings see the same column pairs for the same
  // lines.
  std::vector<std::pair<int, int>> columns;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // One line in four may be asked for columns up to 12, more than the 8 pieces a random line
    // has, so short lines come up often.
    const int limit = random() % 4 == 0 ? 12 : 6;
    columns.emplace_back(1 + static_cast<int>(random() % static_cast<unsigned>(limit)),
                         1 + static_cast<int>(random() % static_cast<unsigned>(limit)));
  }
  with_each_plain_reading([&] {
    // Counted anew for each setting, so many differences in one do not hide those in the other.
    int failures = 0;
    for (std::size_t i = 0; i < lines.size() && failures < 10; ++i) {
      const auto [estimate_column, variance_column] = columns[i];
      const ColumnResult expected =
          columns_by_whole_line(lines[i], estimate_column, variance_column);
      const ColumnResult actual = columns_in_one_pass(lines[i], estimate_column, variance_column);
      if (!same(expected, actual)) {
        ADD_FAILURE() << "|" << lines[i] << "| columns " << estimate_column << " "
                      << variance_column << ": expected " << describe(expected) << ", got "
                      << describe(actual);
        ++failures;
      }
    }
  });
}

TEST(RecordColumns, SameAsWholeLineOnRandomAndAdversarialLines) {
  // The fixed seed brings the same lines back on the next run, and the same generator goes on to
  // draw the columns.
  std::mt19937_64 random(20261216);
  std::vector<std::string> lines;
  for (int n = 0; n < 400000; ++n) lines.push_back(random_line(random));
  expect_same_as_whole_line(lines, random);
}

// A plain decimal of `digits` digits (1 to 21), its point anywhere or
// nowhere, often with leading zeros, with or without a sign.
std::string random_plain_decimal(std::mt19937_64& random) {
  const int digits = 1 + static_cast<int>(random() % 21);
  std::string text;
  if (random() % 3 == 0) text += random() % 2 ? '-' : '+';
  // At most digits - 1 leading zeros, so at least the last digit is drawn at random.
  const int zeros = random() % 3 == 0 ? static_cast<int>(random() % digits) : 0;
  const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;
  for (int i = 0; i < digits; ++i) {
    if (i == point) text += '.';
    text += i < zeros ? '0' : static_cast<char>('0' + random() % 10);
  }
  if (point == digits) text += '.';
  return text;
}

// Lines of plain decimals of every length up to past 15 digits, where the
// reading packs a number's digits and reads them at once, and the decimals
// on and right beside the points halfway between two floats: an odd number
// between 2^24 and 2^25 divided by 2^s (s = 0 .. 7) lies halfway between
// two floats and takes at most 15 digits, and such a number divided by
// 2^25 .. 2^44, written out exactly, runs long.
TEST(RecordColumns, PlainDecimalsOfEveryLengthSameAsWholeLine) {
  std::mt19937_64 random(1812);
  std::vector<std::string> lines;
  for (int n = 0; n < 300000; ++n) {
    std::string line = random() % 2 ? "" : std::string(random() % 12, ' ');
    const int items = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < items; ++i) line += (i > 0 ? " " : "") + random_plain_decimal(random);
    lines.push_back(line);
  }
  for (int n = 0; n < 20000; ++n) {
    const std::uint64_t odd =
        (std::uint64_t{1} << 24) + 2 * (random() % (std::uint64_t{1} << 23)) + 1;
    const int shift = static_cast<int>(random() % 8);
    char halfway[40];
    // Dividing by 2^s needs at most s decimals, so the text is exact: 16777217 with shift 7 prints
    // as 131072.0078125, which is 13 digits.
    std::snprintf(halfway, sizeof halfway, "%.*f", shift,
                  std::ldexp(static_cast<double>(odd), -shift));
    // These values lie below 1 and take 25 to 44 decimals, so the text is at most 46 characters
    // long and fits the buffer.
    const int long_shift = 25 + static_cast<int>(random() % 20);
    char exact[80];
    std::snprintf(exact, sizeof exact, "%.*f", long_shift,
                  std::ldexp(static_cast<double>(odd), -long_shift));
    const std::string h = halfway;
    // With a point in the text, an added 0 keeps the value and 000001 moves it just above halfway:
    // 8388608.5, 8388608.50, 8388608.5000001. With shift 0 there is no point and both make larger
    // whole numbers. The last entry drops the leading zero, giving ".5..." in place of "0.5...".
    for (const std::string& value :
         {h, h + "0", h + "000001", "-" + h, std::string(exact), std::string(exact + 1)}) {
      // The value stands in columns 2 and 4, so it is met both between other items and at the end
      // of the line.
      lines.push_back("1.5 " + value + " 2 " + value);
    }
  }
  expect_same_as_whole_line(lines, random);
}

// The conversion through a double must give the correctly rounded float
// whenever it takes a value, also for values on or right beside the point
// halfway between two floats, where rounding twice could go wrong.
TEST(NumberParse, ConversionThroughADoubleAgreesWithStrtof) {
  // Returns whether the conversion took the text. A null result means it declined, which is no
  // failure here; once it takes a text, it must use all of it and match strtof bit for bit.
  const auto check = [](const std::string& text) {
    float got = 0.0f;
    const char* const end = text.data() + text.size();
    const char* const stop = internal::scan_float_via_double(text.data(), end, got);
    if (stop == nullptr) return false;
    EXPECT_EQ(stop, end) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got),
              std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)))
        << text;
    return true;
  };
  for (const char* text : {"16777219", "1e22", "1e-22", "9007199254740992", "9007199254740993",
                           "-0", "1.5e-3", "0.1", "3.4e37"}) {
    check(text);
  }
  // 2^24 + 1 lies halfway between two floats: declined.
  EXPECT_FALSE(check("16777217"));
  // Halfway points of floats between 2^24 and 2^28, as decimals, and the
  // decimals right beside them.
  std::mt19937_64 random(7);
  for (int n = 0; n < 100000; ++n) {
    // Between 2^24 and 2^25 floats are 2 apart, so each odd whole number there is a halfway point,
    // and doubling it up to three times keeps it one.
    const std::uint64_t odd = (std::uint64_t{1} << 24) + 2 * (random() % (std::uint64_t{1} << 23)) + 1;
    const int shift = static_cast<int>(random() % 4);
    const std::uint64_t halfway = odd << shift;
    check(std::to_string(halfway));
    check(std::to_string(halfway) + ".000001");
    // Just below halfway, as the line before is just above: for 16777217 the texts are
    // 16777216.999999 and 16777217.000001, which must round to different floats.
    check(std::to_string(halfway - 1) + ".999999");
  }
  // Since declining passes the check, a conversion that declined everything would pass too; the
  // count at the end demands that more than half of the million texts are taken.
  int taken = 0;
  for (int n = 0; n < 1000000; ++n) {
    std::string digits;
    const int length = 1 + static_cast<int>(random() % 17);
    for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + random() % 10);
    const std::size_t point = random() % (digits.size() + 1);
    std::string text = (random() % 2 ? "-" : "") + digits.substr(0, point) + "." +
                       digits.substr(point);
    if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 41) - 20);
    if (check(text)) ++taken;
  }
  EXPECT_GT(taken, 500000);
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
    // The strtof function knows only e and E as decimal exponent letters, so the expected value
    // comes from this spelling, while the one under test may use d or q and a leading plus.
    const std::string plain = (negative ? "-" : "") + mantissa + "e" + std::to_string(exponent);
    const std::string spelled = (negative ? "-" : (random() % 2 ? "+" : "")) + mantissa +
                                letters[random() % 6] + std::to_string(exponent);
    errno = 0;
    const float expected = std::strtof(plain.c_str(), nullptr);
    float got = 0.0f;
    // Too large for a float: strtof answers with infinity, but parse_float must refuse. Numbers
    // too small are not refused and must match strtof's tiny value or zero, sign included.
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
