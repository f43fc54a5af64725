#include "text/run_failure.hpp"

#include <cstring>

namespace tavrine::text {

std::string quoted_name(std::string_view name) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string quoted = "'";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) {
      quoted += "\\x";
      quoted += hex[c >> 4];
      quoted += hex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  quoted += '\'';
  return quoted;
}

ErrorReport open_failure(std::string_view name, std::string_view purpose, int error_number) {
  return {"cannot open " + quoted_name(name) + " for " + std::string(purpose) + ": " +
          std::strerror(error_number)};
}

ErrorReport read_failure(std::string_view name, int error_number) {
  return {"cannot read " + quoted_name(name) + ": " + std::strerror(error_number)};
}

ErrorReport write_failure(std::string_view name, int error_number) {
  return {"cannot write " + quoted_name(name) + ": " + std::strerror(error_number)};
}

}  // namespace tavrine::text
