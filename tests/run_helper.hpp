#pragma once
// Runs the real tavrine and tavrine-table executables in a temporary folder
// of its own.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::testing {

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status
};

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

  // Runs tavrine in this folder. Standard input holds `input`, or is at its
  // end when there is none.
  RunResult run(const std::vector<std::string>& arguments,
                const std::optional<std::string>& input = std::nullopt) const;

  // Runs tavrine-table in this folder, standard input at its end.
  RunResult run_table_maker(const std::vector<std::string>& arguments) const;

  // Runs `executable` in this folder.
  RunResult run_executable(const std::string& executable, const std::vector<std::string>& arguments,
                           const std::optional<std::string>& input) const;

 private:
  std::filesystem::path path_;
};

// Lines joined with "\n" after each one (console text).
std::string lines(const std::vector<std::string>& text);
// Lines joined with "\r\n" after each one (file text).
std::string crlf_lines(const std::vector<std::string>& text);

// A table of one class and two values per row for `variables` variables:
// row r holds 10 r and 10 r + 10, so an estimate far below the middle gives
// 10 r and one far above gives 10 r + 10.
std::string one_class_table(int variables);

// The header lines of an output file for `variables` variables.
std::string output_header(int variables);

}  // namespace tavrine::testing
