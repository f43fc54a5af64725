/*
 * Opens one data file per variable, gets past each file's header and then reads the files in step,
 * one line from each per location. OPENEST must run before READLOC, since it leaves each reader
 * just before the first data line, and READLOC only moves the readers forward. The header is first
 * tried as a CSV header row and, failing that, read as a title, a count and that many names.
 * Faults are thrown as FaultMessage, while the end of the data is an ordinary false from READLOC.
 */
#include "location/estimation_files.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "text/free_format.hpp"
#include "text/item_count.hpp"
#include "text/read_fault.hpp"
#include "text/run_failure.hpp"
#include "text/value_hint.hpp"

namespace tavrine {

namespace {

const text::FaultMessage kDataFileError{" error in data file "};
// The highest column READLOC has room for; it is also the limit passed when counting the numbers
// on the header's count line.
constexpr std::int32_t kValueBufferSize = 512;

// A header read: the end of the file, a count that is not a number and a
// failed read are all faults of the file.
void require_header(text::ReadStatus status, const EstimationFile& input, std::string_view wanted) {
  if (status == text::ReadStatus::ok) return;
  if (status == text::ReadStatus::failed) {
    // The line that could not be read was never handed out, so its number is one past the
    // reader's.
    throw text::FaultMessage{kDataFileError.console_text,
                             text::place(input.file.name(), input.reader.line_number() + 1) +
                                 "cannot read " + std::string(wanted) + ": " +
                                 std::strerror(input.reader.error())};
  }
  std::string detail = text::read_fault(status, input.file.name(), input.reader, wanted);
  // The hint is drawn from the last line handed out, so it is left out when the fault is that no
  // line was left.
  if (status != text::ReadStatus::end_of_file) {
    detail += text::semicolon_file_hint(input.reader.last_line(),
                                        text::plain_name(input.file.name()));
  }
  throw text::FaultMessage{kDataFileError.console_text, std::move(detail)};
}

// A CSV file given as an estimation file: its header row is taken for the
// title and its first data line for the count, so line 2 holds several
// values, and the "names" after it are data lines (numbers).
std::string csv_sign_of(std::int64_t count_line_numbers, std::int32_t names,
                        std::int32_t number_names) {
  if (count_line_numbers >= 2) {
    return "line 2 holds " + std::to_string(count_line_numbers) +
           " values, not the count of column-name lines";
  }
  // More than half of the names must be numbers: 3 of 5 gives 6 > 5 and is a sign, 2 of 4 gives 4
  // > 4 and is not. Doubling in 64 bits keeps a large count from overflowing.
  if (names > 0 && 2 * static_cast<std::int64_t>(number_names) > names) {
    return std::to_string(number_names) + " of its " + std::to_string(names) +
           " column-name lines are numbers";
  }
  return {};
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The names of a CSV header row, without the blanks and double quotes
// around them.
std::vector<std::string> header_row_names(std::string_view line) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    // Without a further comma, comma is npos and substr cuts the length to the rest of the line. A
    // trailing comma gives an empty last name, which makes take_header_row refuse the line.
    std::string_view name = trimmed(line.substr(start, comma - start));
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = trimmed(name.substr(1, name.size() - 2));
    }
    names.emplace_back(name);
    if (comma == std::string_view::npos) return names;
    start = comma + 1;
  }
}

// The line after the one the reader handed out last, when it has already
// been read into the reader's buffer; nothing is consumed.
std::optional<std::string_view> next_line_read(const text::LineReader& reader) {
  const std::string_view ahead = reader.unread();
  const std::size_t end = ahead.find('\n');
  // Without a line end the buffer may hold only part of a line, unless the reads have ended and
  // the rest is the last line.
  if (end == std::string_view::npos && !reader.reads_ended()) return std::nullopt;
  std::string_view line = ahead.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Takes the title line just read as a CSV header row when it is one (see
// OPENEST); false, with nothing changed, when it is not.
bool take_header_row(EstimationFile& input) {
  const std::vector<std::string> names = header_row_names(input.reader.last_line());
  if (names.size() < 2) return false;
  for (const std::string& name : names) {
    if (name.empty() || text::count_numbers(name, 1) == 1) return false;
  }
  // The second line is only looked at: READLOC must still get it as data if this is a CSV file,
  // and the count is read from it if not.
  const std::optional<std::string_view> first_data = next_line_read(input.reader);
  if (!first_data) return false;
  const auto count = static_cast<std::int64_t>(names.size());
  // Asking for one item more than there are names lets a longer line show: with 3 names, a line of
  // 4 values gives 4 and is refused.
  if (text::count_items(*first_data, count + 1).count != count ||
      text::count_numbers(*first_data, count) < 2) {
    return false;
  }
  input.names = names;
  input.header_names = static_cast<std::int32_t>(names.size());
  input.csv = true;
  return true;
}

void pass_over_header(EstimationFile& input) {
  require_header(text::skip_line(input.reader), input, "a title line, then the header count");
  // Returning here leaves csv_sign empty, so a file properly read as CSV draws no warning.
  if (take_header_row(input)) return;
  std::int32_t names = 0;
  const std::string_view count_wanted = "the count of column-name lines (line 2 of the header)";
  require_header(text::read_integers(input.reader, std::span(&names, 1)), input, count_wanted);
  input.header_names = names;
  const std::int64_t count_line = input.reader.line_number();
  // Counted now because the skips below replace the reader's last line.
  const std::int64_t count_line_numbers = text::count_numbers(input.reader.last_line(), kValueBufferSize);
  std::int32_t number_names = 0;
  for (std::int32_t k = 0; k < names; ++k) {
    const text::ReadStatus status = text::skip_line(input.reader);
    if (status != text::ReadStatus::ok) {
      // The names are incomplete here, so zeros are passed and only the count line can give a
      // sign. With a status other than ok, require_header throws, so the loop does not go on.
      const std::string sign = csv_sign_of(count_line_numbers, 0, 0);
      require_header(status, input,
                     "column-name line " + std::to_string(k + 1) + " of the " +
                         std::to_string(names) + " that line " + std::to_string(count_line) +
                         " announces" +
                         (sign.empty() ? "" : " (this looks like a CSV file with a header row, "
                                              "not a GEO-EAS file: " + sign + ")"));
    }
    number_names += text::count_numbers(input.reader.last_line(), 1) == 1;
    input.names.emplace_back(input.reader.last_line());
  }
  input.csv_sign = csv_sign_of(count_line_numbers, names, number_names);
}

text::FaultMessage missing_file(std::string_view console_text, const std::string& name,
                                std::string detail) {
  return text::FaultMessage{console_text, std::move(detail), name};
}

}  // namespace

std::string csv_header_warning(const EstimationFile& input) {
  if (input.csv_sign.empty()) return {};
  const std::string name = text::plain_name(input.file.name());
  // "wells.csv" becomes "wells.dat" and "wells.txt" becomes "wells.txt.geoeas"; the output name
  // always differs from the input, which the shell's redirection would otherwise empty before awk
  // reads it.
  const std::string converted =
      name.ends_with(".csv") ? name.substr(0, name.size() - 4) + ".dat" : name + ".geoeas";
  return "warning: " + name +
         ": this looks like a CSV file with a header row, not a GEO-EAS file (" +
         input.csv_sign +
         "); it is read as a GEO-EAS file, which pairs the wrong lines; convert it with: "
         "awk -F, 'NR == 1 { print \"title\"; print NF; for (i = 1; i <= NF; i++) print $i; "
         "next } 1' " + name + " > " + converted;
}

void OPENEST(std::span<const EstimationInput> inputs, EstimationFiles& files) {
  if (inputs.empty()) {
    throw text::FaultMessage{" you need some data ",
                             "no estimation file: the number of variables is below 1"};
  }
  // Variable 1 is checked ahead of the loop because its absence has a console text of its own.
  const std::string first = text::file_name_of(inputs[0].file);
  if (!text::file_exists(first)) {
    throw missing_file(" you need some data ", first,
                       "no estimation file " + text::quoted_name(first) + " for variable 1");
  }
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const EstimationInput& input = inputs[k];
    const std::string name = text::file_name_of(input.file);
    // A missing file is not created: a failed run leaves no empty files.
    if (!text::file_exists(name)) {
      throw missing_file(kDataFileError.console_text, name,
                         "no estimation file " + text::quoted_name(name) + " for variable " +
                             std::to_string(k + 1));
    }
    // The file joins the list before its header is read, so after a throw the list still holds the
    // files opened so far.
    files.push_back(
        std::make_unique<EstimationFile>(name, input.estimate_column, input.variance_column));
    pass_over_header(*files.back());
  }
}

bool READLOC(EstimationFiles& files, Location& location) {
  // Only the entries a line fills are looked at: no need to clear them.
  std::array<float, kValueBufferSize> values;
  std::array<bool, kValueBufferSize> filled;
  for (std::size_t k = 0; k < files.size(); ++k) {
    EstimationFile& input = *files[k];
    // Reading stops at the higher of the two columns: for columns 3 and 5, five values are read
    // and entries 2 and 4 used. Both columns must lie from 1 to kValueBufferSize, as they index
    // the arrays.
    const std::int32_t count = std::max(input.estimate_column, input.variance_column);
    // The arrays serve every file in turn, so a flag left from the previous variable would pass
    // off its value as this one's.
    std::fill_n(filled.begin(), count, false);
    switch (text::read_record(input.reader, count, values, filled)) {
      case text::RecordStatus::ok:
        break;
      case text::RecordStatus::end_of_file:
        // When a later file ends first, the earlier variables' entries are already overwritten and
        // their files have moved on a line, so the location must not be used after false.
        return false;
      default:
        throw kDataFileError;
    }
    const std::size_t e = static_cast<std::size_t>(input.estimate_column - 1);
    const std::size_t v = static_cast<std::size_t>(input.variance_column - 1);
    if (!filled[e] || !filled[v]) throw kDataFileError;
    location.estimate[k] = values[e];
    location.variance[k] = values[v];
    // FastLoctrans::transform leaves a location it rejects untouched, so these marks then stand as
    // its result.
    location.mean[k] = kMissing;
    location.result_variance[k] = kMissing;
  }
  return true;
}

}  // namespace tavrine
