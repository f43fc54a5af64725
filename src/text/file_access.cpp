/*
 * Opens and checks input files and writes output files through a buffer; failures are thrown with
 * the file's name and the error number. A line is built in place between reserve() and commit(),
 * and write_out() empties the buffer when room runs short. Only close() reports a failure of the
 * last write, as the destructor swallows it.
 */
#include "text/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/run_failure.hpp"

namespace tavrine::text {

namespace {

constexpr std::size_t kOutputBuffer = 256 * 1024;

// c_str() would be cut at the NUL and name another file.
bool holds_nul(const std::string& name) { return name.find('\0') != std::string::npos; }

}  // namespace

bool file_exists(const std::string& name) {
  struct stat info;
  return !holds_nul(name) && ::stat(name.c_str(), &info) == 0;
}

InputFile::InputFile(const std::string& name) : name_(name) {
  if (holds_nul(name)) throw open_failure(name, "reading", EINVAL);
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw open_failure(name, "reading", errno);
  struct stat info;
  const int error = ::fstat(fd_, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  // A constructor that throws runs no destructor, so the descriptor is closed here; `error`
  // already holds errno, which close may change.
  if (error != 0) {
    ::close(fd_);
    throw open_failure(name, "reading", error);
  }
  identity_ = {info.st_dev, info.st_ino};
}

InputFile::~InputFile() { ::close(fd_); }

OutputFile::OutputFile(const std::string& name) : name_(name) {
  if (holds_nul(name)) throw open_failure(name, "writing", EINVAL);
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw open_failure(name, "writing", errno);
  buffer_.reset(new char[kOutputBuffer]);
  capacity_ = kOutputBuffer;
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  try {
    write_out();
  } catch (const ErrorReport&) {
    // The run is already ending on another failure.
  }
  ::close(fd_);
}

char* OutputFile::reserve(std::size_t size) {
  // The 2 extra characters are the CR LF that commit() adds without a check of its own.
  if (capacity_ - used_ < size + 2) {
    write_out();
    // Nothing is pending after write_out(), so the buffer can be replaced without losing text.
    if (capacity_ < size + 2) {
      buffer_.reset(new char[size + 2]);
      capacity_ = size + 2;
    }
  }
  return buffer_.get() + used_;
}

void OutputFile::commit(char* end) {
  used_ = static_cast<std::size_t>(end - buffer_.get());
  buffer_[used_++] = '\r';
  buffer_[used_++] = '\n';
}

void OutputFile::line(std::string_view text) {
  char* at = reserve(text.size());
  std::memcpy(at, text.data(), text.size());
  commit(at + text.size());
}

void OutputFile::lines(std::string_view text) {
  while (!text.empty()) {
    if (used_ == capacity_) write_out();
    const std::size_t part = std::min(capacity_ - used_, text.size());
    std::memcpy(buffer_.get() + used_, text.data(), part);
    used_ += part;
    text.remove_prefix(part);
  }
}

void OutputFile::write_out() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t wrote = ::write(fd_, buffer_.get() + done, used_ - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote == 0 || errno != EINTR) {
      const int error = wrote == 0 ? EIO : errno;
      // Dropped before the throw, so that the destructor does not write the same text again.
      used_ = 0;
      throw write_failure(name_, error);
    }
  }
  used_ = 0;
}

void OutputFile::close() {
  write_out();
  const int fd = fd_;
  // Cleared first, so that a throw below does not make the destructor close the descriptor twice.
  fd_ = -1;
  if (::close(fd) != 0) throw write_failure(name_, errno);
}

}  // namespace tavrine::text
