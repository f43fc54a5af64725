// Runs at several thread counts give the same console, standard error, exit
// status and output file, byte for byte, clean or faulty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "run_helper.hpp"

namespace tavrine::testing {
namespace {

constexpr int kThreadCounts[] = {1, 2, 3, 7};

// A conditional table of three classes and eleven values per row, rows
// increasing, for `variables` variables.
std::string table_text(int variables) {
  // The header is three title lines, then the numbers of variables, classes and values per row.
  // Three classes need two limits, so the loop below writes one pair for each variable.
  std::string text = "table\nfor\nthreads\n" + std::to_string(variables) + "\n3\n11\n";
  for (int list = 0; list < variables; ++list) {
    text += "-0.43\n0.43\n";
  }
  // One row for the first variable, then three times as many for each further one: 1, 4, 13 and 40
  // rows for one to four variables.
  int rows = 1;
  for (int k = 1, power = 3; k < variables; ++k, power *= 3) rows += power;
  for (int r = 0; r < rows; ++r) {
    // Row r runs from r to 2r + 10, for example 0 to 10 in row 0 and 12 to 34 in row 12, so
    // reading from a wrong row changes the output.
    for (int q = 0; q < 11; ++q) text += std::to_string(r + q * (1.0 + 0.1 * r)) + "\n";
  }
  return text;
}

// `count` data lines with estimates and variances of which a few fall
// outside the accepted ranges.
std::vector<std::string> data_lines(int count, unsigned seed) {
  // A fixed seed makes repeated calls return the same lines, which lets separate runs be compared
  // byte for byte.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> estimate(-10.0, 10.0);
  std::uniform_real_distribution<double> variance(-0.1, 2.1);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(std::to_string(i) + " 5 7 " + std::to_string(estimate(random) / 3.0) + " " +
                    std::to_string(variance(random)));
  }
  return lines;
}

// Five column names are written whatever header_count says, so a larger count makes the reader
// take data lines as names. With the correct count the header fills 7 lines, and the data line at
// index i is line i + 8 of the file; the line numbers in the expected messages follow from this.
std::string estimation_file(const std::vector<std::string>& lines, int header_count = 5) {
  std::string text = "Kriged values\n" + std::to_string(header_count) + "\n";
  for (int k = 0; k < 5; ++k) text += "column " + std::to_string(k + 1) + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string parameter_text(int variables, int discretization, const std::string& output) {
  std::string text = "Threads\nSTAR\n" + std::to_string(variables) + "\n";
  // Columns 4 and 5 hold the estimate and the variance that data_lines writes after three leading
  // columns.
  for (int k = 1; k <= variables; ++k) text += "est" + std::to_string(k) + ".dat\n4 5\n";
  return text + "table.trn\n" + std::to_string(discretization) + "\n" + output + "\n";
}

// One program run and the exit status it must give. The header count applies to the first
// estimation file; the others keep 5.
struct Case {
  const char* title;
  int variables;
  std::vector<std::vector<std::string>> data;  // per file
  std::string output = "out.dat";
  int status = 0;
  int header_count = 5;
};

struct Outcome {
  RunResult result;
  std::string output;
};

// Builds a fresh folder with the parameter, table and estimation files, then runs the program
// there. The thread count goes through the process environment, so it must be set before the run,
// and it is cleared afterwards so that it cannot leak into later tests.
Outcome run_with_threads(const Case& c, int threads,
                         const std::vector<std::string>& options = {}) {
  TempFolder folder;
  folder.write("run.par", parameter_text(c.variables, 4, c.output));
  folder.write("table.trn", table_text(c.variables));
  for (std::size_t k = 0; k < c.data.size(); ++k) {
    folder.write("est" + std::to_string(k + 1) + ".dat",
                 estimation_file(c.data[k], k == 0 ? c.header_count : 5));
  }
  ::setenv("TAVRINE_THREADS", std::to_string(threads).c_str(), 1);
  std::vector<std::string> arguments = options;
  arguments.push_back("run.par");
  // Braced initialisers are evaluated from left to right, so the program has run before its output
  // is read. The file read is out.dat even when the case sends its output elsewhere.
  Outcome outcome{folder.run(arguments), folder.read("out.dat")};
  ::unsetenv("TAVRINE_THREADS");
  return outcome;
}

std::vector<std::vector<std::string>> files_of(int variables, int count) {
  std::vector<std::vector<std::string>> data;
  // Each file gets its own seed, so mixing up two files would change the result.
  for (int k = 0; k < variables; ++k) data.push_back(data_lines(count, 11 + k));
  return data;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"one variable, several blocks", 1, files_of(1, 3000)});
  all.push_back({"three variables, several blocks", 3, files_of(3, 2100)});
  {
    Case c{"a bad value in file 2 past the second block", 3, files_of(3, 2500), "out.dat", 1};
    c.data[1][2049] = "1 2 3 x4 0.5";
    // Both faults are at the same location. File 2 is read before file 3, so its bad value must be
    // the one reported at every thread count.
    c.data[2][2049] = "1 2 3 4";  // the later fault is never reached
    all.push_back(c);
  }
  {
    Case c{"a short first line", 2, files_of(2, 10), "out.dat", 1};
    // The fault is in the very first data line, so no record comes before it.
    c.data[0][0] = "1 2 3";
    all.push_back(c);
  }
  {
    Case c{"a null estimate", 1, files_of(1, 1500), "out.dat", 1};
    c.data[0][1030] = "1, 2, 3,, 0.5";
    all.push_back(c);
  }
  {
    Case c{"file 2 ends early", 2, files_of(2, 1500)};
    // Running out of lines in one file is not an error: the status stays 0 and the run ends with a
    // warning.
    c.data[1].resize(1100);
    all.push_back(c);
  }
  {
    Case c{"file 1 ends early", 3, files_of(3, 1500)};
    // The cut falls exactly on a block edge, so the next block of file 1 is empty while the other
    // files still have lines.
    c.data[0].resize(1024);
    all.push_back(c);
  }
  {
    Case c{"file 2 ends where file 1's line is bad", 2, files_of(2, 1500), "out.dat", 1};
    c.data[0][700] = "1 2 3 4 ;";
    // File 2 keeps indices 0 to 699, so at index 700 it has ended while file 1 has a bad line.
    // Status 1 shows that file 1 is looked at first and its fault wins over the early end.
    c.data[1].resize(700);
    all.push_back(c);
  }
  {
    // Four variables stop at the first accepted location, here in the
    // second block; the locations before it are rejected.
    Case c{"four variables", 4, files_of(4, 1500), "out.dat", 1};
    for (auto& file : c.data) {
      for (int i = 0; i < 1100; ++i) file[i] = "1 2 3 12.0 0.5";
    }
    all.push_back(c);
  }
  // On Linux /dev/full opens normally but refuses writes as if the disk had no space, so the
  // failure appears while output is written. It gives status 2, where faulty data gives 1.
  all.push_back({"a full disk", 2, files_of(2, 3000), "/dev/full", 2});
  {
    Case c{"a header count that swallows data lines", 1, files_of(1, 1200)};
    // Two data lines are read as column names, so 1198 locations remain and the status is still 0.
    c.header_count = 7;
    all.push_back(c);
  }
  return all;
}

TEST(Threads, EveryCountGivesTheSameBytes) {
  const std::vector<std::string> integrations[] = {
      {}, {"--integration", "exact"}, {"--cutoffs", "5,20", "--percentiles", "10,90"}};
  for (const std::vector<std::string>& options : integrations) {
    SCOPED_TRACE(options.empty() ? "grid" : options.front());
    for (const Case& c : cases()) {
      SCOPED_TRACE(c.title);
      // The reference run uses one thread. The loop then repeats that count as well, which also
      // shows that two equal runs agree.
      const Outcome one = run_with_threads(c, 1, options);
      EXPECT_EQ(one.result.status, c.status) << one.result.out << one.result.err;
      for (int threads : kThreadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const Outcome many = run_with_threads(c, threads, options);
        EXPECT_EQ(many.result.out, one.result.out);
        EXPECT_EQ(many.result.err, one.result.err);
        EXPECT_EQ(many.result.status, one.result.status);
        EXPECT_EQ(many.output, one.output);
      }
    }
  }
}

// A faulty line leaves every location before it written and none after it:
// the output is the clean run's, cut before the faulty record.
TEST(Threads, AFaultKeepsExactlyTheRecordsBeforeIt) {
  Case clean{"clean", 3, files_of(3, 2500)};
  const std::string full = run_with_threads(clean, 1).output;
  Case faulty = clean;
  faulty.data[2][1777] = "1 2 3 4 abc";
  const std::size_t header = output_header(3).size();
  for (int threads : kThreadCounts) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const Outcome run = run_with_threads(faulty, threads);
    EXPECT_EQ(run.result.status, 1);
    // A record for three variables takes 3 * 30 + 1 = 91 bytes. The fault is at index 1777, so
    // exactly 1777 records must follow the header.
    EXPECT_EQ(run.output, full.substr(0, header + 1777 * 91));
    EXPECT_EQ(run.result.err, "tavrine: est3.dat:1785: value 5 is not a number: 'abc'\n");
  }
}

// Blank lines (blanks, tabs, a carriage return) anywhere in any file, also
// at the blocks' edges and where the files end, pair up the same data
// lines as the files without them; a faulty line after them is still named
// by its own line number.
TEST(Threads, BlankLinesChangeNoPairing) {
  const auto with_blank_lines = [](std::vector<std::string> lines, int step) {
    const char* blanks[] = {"", " \t", "\r", "   "};
    std::vector<std::string> spaced;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Besides the regular step, blank lines go directly before indices 1023, 1024 and 2048,
      // around the edges of blocks of 1024 lines. The kind of blank cycles with the index.
      if (i % step == 0 || i == 1023 || i == 1024 || i == 2048) spaced.push_back(blanks[i % 4]);
      spaced.push_back(lines[i]);
    }
    spaced.push_back("");
    return spaced;
  };
  for (int variables : {1, 3}) {
    SCOPED_TRACE(std::to_string(variables) + " variables");
    const Case clean{"clean", variables, files_of(variables, 2500)};
    const std::string expected = run_with_threads(clean, 1).output;
    Case faulty = clean;
    // The fault is placed before blank lines are inserted, so index 1800 still means the data line
    // that has 1800 locations before it.
    faulty.data[0][1800] = "1 2 3 4 abc";
    Case spaced = clean;
    for (int k = 0; k < variables; ++k) {
      // The steps are 97, 497 and 897, so the blank lines fall at different places in each file
      // and equal physical line numbers no longer mean equal locations.
      spaced.data[k] = with_blank_lines(clean.data[k], 97 + 400 * k);
      faulty.data[k] = with_blank_lines(faulty.data[k], 97 + 400 * k);
    }
    // In file 1, 21 blank lines come before data line 1801, after a header
    // of 7 lines.
    for (int threads : kThreadCounts) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      EXPECT_EQ(run_with_threads(spaced, threads).output, expected);
      const Outcome run = run_with_threads(faulty, threads);
      // Blank lines stand before indices 0, 97 and so on up to 1746, which is 19, and before 1023
      // and 1024, which makes 21. The line number is 7 + 21 + 1801 = 1829.
      EXPECT_EQ(run.result.err, "tavrine: est1.dat:1829: value 5 is not a number: 'abc'\n");
      EXPECT_EQ(run.output, expected.substr(0, output_header(variables).size() +
                                                   1800 * (30 * variables + 1)));
    }
  }
}

TEST(Threads, DataLineDetailsSayWhereAndWhat) {
  struct Detail {
    const char* line;
    std::string err;
  };
  const Detail details[] = {
      {"1 2 3 4", "tavrine: est1.dat:10: column 5 wanted, the line has 4 values\n"},
      {"1 2 3 4 / 5", "tavrine: est1.dat:10: column 5 wanted, a slash ends the line after 4 values\n"},
      {"1;2;3;4;5", "tavrine: est1.dat:10: value 1 is not a number: '1;2;3;4;5' (values are "
                    "separated by blanks, tabs or commas, not semicolons)\n"},
      {"# a remark", "tavrine: est1.dat:10: value 1 is not a number: '#' (a comment line among "
                     "the data lines?)\n"},
      {"1,2,3,,5", "tavrine: est1.dat:10: column 4 is a null value (nothing between commas; write a missing value as -999)\n"},
  };
  for (const Detail& d : details) {
    SCOPED_TRACE(d.line);
    Case c{"detail", 1, files_of(1, 5), "out.dat", 1};
    c.data[0][2] = d.line;
    const Outcome run = run_with_threads(c, 2);
    EXPECT_EQ(run.result.err, d.err);
    EXPECT_EQ(run.result.status, 1);
  }
}

TEST(Threads, FourVariablesSayWhere) {
  Case c{"four variables", 4, files_of(4, 40), "out.dat", 1};
  for (auto& file : c.data) {
    for (int i = 0; i < 30; ++i) file[i] = "1 2 3 12.0 0.5";
  }
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--integration", "exact"}}) {
    const Outcome run = run_with_threads(c, 3, options);
    EXPECT_EQ(run.result.err,
              "tavrine: est1.dat:38: the first location in range; 4 variables are read, but "
              "only 1 to 3 can be back-transformed\n");
    EXPECT_NE(run.result.out.find(" more than three not implemented "), std::string::npos);
    const std::string records = run.output.substr(output_header(4).size());
    // Rejected locations still get a record each, so 30 lines follow the header although no
    // location was back-transformed.
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 30);
  }
}

TEST(Threads, WarningsForFilesOfDifferentLengthsAndAWrongHeaderCount) {
  Case shorter{"file 2 ends early", 2, files_of(2, 30)};
  shorter.data[1].resize(20);
  EXPECT_EQ(run_with_threads(shorter, 2).result.err,
            "tavrine: warning: est2.dat: its data lines end after 20 locations, but est1.dat "
            "has more; 20 locations written\n");
  Case swallowed{"header count", 1, files_of(1, 30)};
  swallowed.header_count = 7;
  EXPECT_EQ(run_with_threads(swallowed, 2).result.err,
            "tavrine: warning: est1.dat:10: the first data line has 5 values, but the header "
            "announces 7 column names: is the header's count right?\n");
}

TEST(Threads, AThreadCountThatIsNotAWholeNumberIsRefused) {
  for (const char* value : {"0", "-1", "two", "2x", ""}) {
    SCOPED_TRACE(value);
    TempFolder folder;
    ::setenv("TAVRINE_THREADS", value, 1);
    // The folder has no run.par, yet the message must be about the variable, so the thread count
    // has to be checked before the missing file is reported.
    const RunResult result = folder.run({"run.par"});
    ::unsetenv("TAVRINE_THREADS");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // that leaves the rest of the message free.
    EXPECT_EQ(result.err.rfind("tavrine: TAVRINE_THREADS", 0), 0u) << result.err;
  }
}

}  // namespace
}  // namespace tavrine::testing
