#pragma once
// Opening, testing and writing the program's files.
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace tavrine::text {

// Whether a file of that name exists; a directory counts as existing. A name
// that holds a NUL byte names no file.
bool file_exists(const std::string& name);

// Which file a name led to: device and inode, the same for every name of it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Opens an existing file for reading. A directory cannot be opened.
// Throws ErrorReport when the open fails.
class InputFile {
 public:
  explicit InputFile(const std::string& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  FileIdentity identity() const { return identity_; }

 private:
  std::string name_;
  int fd_ = -1;
  FileIdentity identity_;
};

// A text file written line by line, each line ended by CR LF, through a
// buffer. Opening creates the file or empties an existing one. Throws
// ErrorReport when the file cannot be opened or written.
class OutputFile {
 public:
  explicit OutputFile(const std::string& name);
  ~OutputFile();  // writes out what is pending, quietly
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void line(std::string_view text);
  // Room for `size` characters of a line; commit() then ends the line.
  char* reserve(std::size_t size);
  void commit(char* end);
  // Whole lines, each already ended by CR LF.
  void lines(std::string_view text);

  // Writes out what is pending and closes the file; throws on failure.
  void close();

 private:
  void write_out();

  std::string name_;
  int fd_ = -1;
  // Not zero-filled: only the characters written into it go out.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

}  // namespace tavrine::text
