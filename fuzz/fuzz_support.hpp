#pragma once
// What the fuzz targets share: a scratch file that the phases open by name,
// and a console that goes nowhere.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/console.hpp"

namespace tavrine::fuzzing {

// A file made once per process and rewritten for every input, so that a
// phase can open it by name: in /dev/shm when there is one (rewriting a file
// on disk costs more than most runs), else in /tmp. Removed when the process
// ends normally.
class ScratchFile {
 public:
  explicit ScratchFile(const char* tag) {
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path_ = std::string(folder) + "/tavrine-fuzz-" + tag + "-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) std::abort();
    ::close(fd);
  }
  ~ScratchFile() { ::unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

  void write(std::string_view bytes) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) std::abort();
      done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  }

 private:
  std::string path_;
};

// A console on /dev/null; flush() after every input keeps its buffer small.
inline text::Console& null_console() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  static text::Console console(fd, false);
  return console;
}

// The whole of a file, or "<missing>" when it cannot be opened.
inline std::string read_file(const std::string& name) {
  std::string bytes;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Stops the process so that libFuzzer keeps the input: a broken invariant.
[[noreturn]] inline void broken(const char* what) {
  const std::string line = std::string("invariant broken: ") + what + "\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) broken(what);
}

}  // namespace tavrine::fuzzing
