/*
 * Gives tests a temporary folder of their own and runs the built programs inside it. A run puts
 * the given input into a file, forks a child whose standard streams are files in that folder,
 * waits for it, then reads the captured output back into the result. Going through files rather
 * than pipes means a large output can't block the child while the parent waits. The free functions
 * at the end build input and expected text for comparison.
 */
#include "run_helper.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrine::testing {

TempFolder::TempFolder() {
  // mkdtemp() overwrites the six X's in place, so the string must be writable and holds the real
  // folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrine-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code, a failed removal is not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
  file << content;
}

// A file that can't be opened reads as an empty string, so use exists() to tell it from an empty
// one.
std::string TempFolder::read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool TempFolder::exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

RunResult TempFolder::run(const std::vector<std::string>& arguments,
                          const std::optional<std::string>& input) const {
  return run_executable(TAVRINE_EXE, arguments, input);
}

RunResult TempFolder::run_table_maker(const std::vector<std::string>& arguments) const {
  return run_executable(TAVRINE_TABLE_EXE, arguments, std::nullopt);
}

RunResult TempFolder::run_executable(const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     const std::optional<std::string>& input) const {
  const auto stdin_path = path_ / ".stdin";
  const auto stdout_path = path_ / ".stdout";
  const auto stderr_path = path_ / ".stderr";
  // Without input the child meets end of file at once instead of reading the test's own stdin.
  write(".stdin", input.value_or(""));

  std::vector<std::string> argv_text{executable};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  // These pointers lead into argv_text, which must stay unchanged until execv(); the null ends the
  // list.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(stdin_path.c_str(), O_RDONLY);
    const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit() keeps the child from flushing stdio buffers copied from the parent or running its
    // exit handlers.
    if (in < 0 || out < 0 || err < 0 || ::chdir(path_.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);

  RunResult result;
  result.out = read(".stdout");
  result.err = read(".stderr");
  // Death by a signal is reported as in a shell: SIGABRT, 6, gives 134.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::filesystem::remove(stdin_path);
  std::filesystem::remove(stdout_path);
  std::filesystem::remove(stderr_path);
  return result;
}

std::string lines(const std::vector<std::string>& text) {
  std::string joined;
  for (const auto& line : text) joined += line + "\n";
  return joined;
}

std::string crlf_lines(const std::vector<std::string>& text) {
  std::string joined;
  for (const auto& line : text) joined += line + "\r\n";
  return joined;
}

std::string one_class_table(int variables) {
  // For two variables the lines are t, t, t, 2, 1, 2, 10, 20, 20, 30.
  std::string text = "t\nt\nt\n" + std::to_string(variables) + "\n1\n2\n";
  for (int r = 1; r <= variables; ++r) {
    text += std::to_string(10 * r) + "\n" + std::to_string(10 * r + 10) + "\n";
  }
  return text;
}

std::string output_header(int variables) {
  // Two variables give a count of 4, then Est and Var lines for 1, then for 2.
  std::vector<std::string> text{"TAVRINE back transformed values",
                                "  " + std::to_string(2 * variables)};
  for (int k = 1; k <= variables; ++k) {
    text.push_back("TAVRINE Est:   " + std::to_string(k));
    text.push_back("TAVRINE Var:   " + std::to_string(k));
  }
  return crlf_lines(text);
}

}  // namespace tavrine::testing
