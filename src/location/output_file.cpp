/*
 * Writes the results as text: a header that names the columns, then one line of fixed-width fields
 * per location. OPENOUT creates the file and fixes the column order, which the data lines have to
 * follow. WRITLOC formats a line straight into the space reserved in the output, while
 * location_line_values and join_fields serve callers that gather the numbers first and format them
 * separately.
 */
#include "location/output_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "text/number_format.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

// Compares device and inode, so an input reached by another path or through a link is recognised
// too. A name that cannot be looked up, such as a file not yet created, counts as no input.
bool is_input(const std::string& name, std::span<const text::FileIdentity> inputs) {
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return false;
  const text::FileIdentity output{info.st_dev, info.st_ino};
  return std::find(inputs.begin(), inputs.end(), output) != inputs.end();
}

void numbered_line(text::OutputFile& output, std::string_view label, std::int32_t number) {
  char* at = output.reserve(label.size() + 3);
  at = std::copy(label.begin(), label.end(), at);
  output.commit(text::format_integer(number, 3, at));
}

}  // namespace

std::unique_ptr<text::OutputFile> OPENOUT(const std::string& name, std::int32_t variable_count,
                                          std::span<const text::FileIdentity> inputs,
                                          std::span<const std::string> kept_names,
                                          std::span<const std::string> further_columns) {
  // This must precede the construction of OutputFile, which empties an existing file. A name with
  // an embedded NUL skips the lookup, since c_str() would pass only the part before it.
  if (name.find('\0') == std::string::npos && is_input(name, inputs)) {
    throw text::ErrorReport{"cannot open " + text::quoted_name(name) +
                            " for writing: it is an input file of this run"};
  }
  auto output = std::make_unique<text::OutputFile>(name);
  output->line("TAVRINE back transformed values");
  char* at = output->reserve(3);
  const auto kept = static_cast<std::int32_t>(kept_names.size());
  const auto further = static_cast<std::int32_t>(further_columns.size());
  // Must equal the number of name lines that follow: 2 kept columns, 3 variables and 1 further
  // column give 2 + 6 + 1 = 9.
  output->commit(text::format_integer(kept + 2 * variable_count + further, 3, at));
  for (const std::string& kept_name : kept_names) output->line(kept_name);
  for (std::int32_t k = 1; k <= variable_count; ++k) {
    numbered_line(*output, "TAVRINE Est: ", k);
    numbered_line(*output, "TAVRINE Var: ", k);
  }
  for (const std::string& column : further_columns) output->line(column);
  return output;
}

char* format_location_line(std::int32_t variable_count, const Location& location, char* at,
                           std::span<const float> further) {
  for (std::int32_t k = 0; k < variable_count; ++k) {
    if (k != 0) *at++ = ' ';
    at = text::format_g14_8(location.mean[k], at);
    *at++ = ' ';
    at = text::format_g14_8(location.result_variance[k], at);
  }
  for (float value : further) {
    *at++ = ' ';
    at = text::format_g14_8(value, at);
  }
  return at;
}

// Keep the order in step with format_location_line.
float* location_line_values(std::int32_t variable_count, const Location& location, float* values,
                            std::span<const float> further) {
  for (std::int32_t k = 0; k < variable_count; ++k) {
    *values++ = location.mean[k];
    *values++ = location.result_variance[k];
  }
  return std::copy(further.begin(), further.end(), values);
}

char* join_fields(const char* fields, std::size_t count, char* at) {
  constexpr std::size_t kField = 14;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) *at++ = ' ';
    // The fields lie end to end in the source; three of them become 3 * 14 + 2 = 44 characters.
    std::memcpy(at, fields + i * kField, kField);
    at += kField;
  }
  return at;
}

void WRITLOC(text::OutputFile& output, std::int32_t variable_count, const Location& location) {
  const std::size_t fields = 2 * static_cast<std::size_t>(variable_count > 0 ? variable_count : 0);
  // Fifteen characters per field cover its 14 and a blank; two variables reserve 60 and fill 59.
  output.commit(format_location_line(variable_count, location, output.reserve(fields * 15)));
}

}  // namespace tavrine
