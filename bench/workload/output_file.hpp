// Buffered text output for the generated files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrine_workload {

// Collects text in a large buffer and hands it to fwrite in big blocks.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path)
      : name_(path.string()), file_(std::fopen(name_.c_str(), "wb")) {
    if (file_ == nullptr) {
      throw std::runtime_error("cannot create " + name_);
    }
    buffer_.reserve(buffer_capacity);
  }

  ~OutputFile() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view text) {
    if (buffer_.size() + text.size() > buffer_capacity) {
      flush();
    }
    buffer_.append(text);
  }

  void close() {
    flush();
    const int status = std::fclose(file_);
    file_ = nullptr;
    if (status != 0) {
      throw std::runtime_error("cannot write " + name_);
    }
  }

 private:
  static constexpr std::size_t buffer_capacity = std::size_t{1} << 22;

  void flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      throw std::runtime_error("cannot write " + name_);
    }
    buffer_.clear();
  }

  std::string name_;
  std::FILE* file_;
  std::string buffer_;
};

// Table values and limits: six significant digits.
std::string format_g6(double value);

}  // namespace tavrine_workload
