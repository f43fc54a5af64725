#pragma once
// Runs the real tavrine executable in a temporary folder of its own.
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

 private:
  std::filesystem::path path_;
};

// Lines joined with "\n" after each one (console text).
std::string lines(const std::vector<std::string>& text);
// Lines joined with "\r\n" after each one (file text).
std::string crlf_lines(const std::vector<std::string>& text);

}  // namespace tavrine::testing
