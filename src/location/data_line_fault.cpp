/*
 * Turns the status of a data line that could not be used into the message that stops the run. The
 * status picks the wording: a null value, too few values, or a value that could not be read, the
 * last with a hint at its likely cause.
 */
#include "location/data_line_fault.hpp"

#include "text/item_count.hpp"
#include "text/value_hint.hpp"

namespace tavrine {

namespace {

std::string values(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " value" : " values");
}

// A missing value, as the back-transformation rejects it.
constexpr std::string_view kMissingCode = "-999";

// What a value that could not be read most likely is.
std::string hint(std::string_view line, std::string_view item) {
  // A hint about the line as a whole comes before one about the single item.
  const std::string about_line = text::line_hint(line);
  return about_line.empty() ? text::unreadable_hint(item, kMissingCode) : about_line;
}

std::string what_was_wrong(std::string_view line, int count, text::RecordStatus status,
                           const text::RecordFault& fault) {
  if (status == text::RecordStatus::null_value) {
    return "column " + std::to_string(fault.item) +
           " is a null value (nothing between commas; write a missing value as " +
           std::string(kMissingCode) + ")";
  }
  if (status == text::RecordStatus::short_line) {
    const text::LineItems items = text::count_items(line, count);
    // A slash ends the record in Fortran free format, so values written after it do not count:
    // with column 3 wanted and 2 values before the slash, the message says so instead of calling
    // the line short.
    if (items.slash) {
      return "column " + std::to_string(count) + " wanted, a slash ends the line after " +
             values(items.count);
    }
    return "column " + std::to_string(count) + " wanted, the line has " + values(items.count);
  }
  constexpr std::size_t kShown = 40;
  const std::string_view item = text::item_text(line, fault.item);
  // Only the text shown is cut: a 50-character item appears as its first 40 and "...", while its
  // description and hint are taken from the whole item.
  const std::string shown = text::quoted_name(item.substr(0, kShown)) +
                            (item.size() > kShown ? "..." : "");
  return "value " + std::to_string(fault.item) + " " + text::unreadable_value(item) + ": " +
         shown + hint(line, item);
}

}  // namespace

text::FaultMessage data_line_fault(std::string_view file, std::uint64_t line_number,
                                   std::string_view line, int count, text::RecordStatus status,
                                   const text::RecordFault& fault) {
  return {" error in data file ", std::string(file) + ":" + std::to_string(line_number) + ": " +
                                      what_was_wrong(line, count, status, fault)};
}

}  // namespace tavrine
