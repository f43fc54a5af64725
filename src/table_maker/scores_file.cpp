/*
 * Copies a data file line by line and puts each sample's scores at the end of its line. The header
 * is read first and written out with the added names, then the same reader goes on with the data
 * lines. Rows of scores are matched to lines purely by order, skipping blank lines just as
 * read_samples does, so both readings must see the same lines. A row left over, or a line without
 * a row, is taken as a sign that the file changed and ends in an exception before the output is
 * closed.
 */
#include "table_maker/scores_file.hpp"

#include <algorithm>

#include "table_maker/data_error.hpp"
#include "table_maker/sample_file.hpp"
#include "text/file_access.hpp"
#include "text/free_format.hpp"
#include "text/number_format.hpp"
#include "text/run_failure.hpp"

namespace tavrine::table_maker {

namespace {

DataError changed(const std::string& data_file) {
  return {data_file + ": the file changed while it was read"};
}

// Between a data line and its scores, and between the scores: a blank, or
// a comma for a file whose header row separates its names by commas.
char separator_of(const DataHeader& header) {
  return header.format == DataFormat::header_row ? header_row_separator(header.title) : ' ';
}

void write_header(text::OutputFile& output, const DataHeader& header,
                  const std::vector<std::string>& variable_names) {
  if (header.format == DataFormat::header_row) {
    std::string row = header.title;
    for (const std::string& name : variable_names) row += separator_of(header) + ("NS:" + name);
    output.line(row);
    return;
  }
  output.line(header.title);
  // The count has to include the added names: 3 names and 2 variables give 5. Otherwise a reader
  // would take the "NS:" lines for data.
  output.line(std::to_string(header.names.size() + variable_names.size()));
  for (const std::string& name : header.names) output.line(name);
  for (const std::string& name : variable_names) output.line("NS:" + name);
}

void write_data_line(text::OutputFile& output, std::string_view line,
                     std::span<const double> scores, char separator) {
  // Room for the line plus 15 characters a score, one for the separator and 14 for the G14.8
  // field. The writes below are not checked against it, so a wider format needs a larger figure
  // here.
  char* const start = output.reserve(line.size() + 15 * scores.size());
  char* at = std::copy(line.begin(), line.end(), start);
  for (double score : scores) {
    *at++ = separator;
    char* const field = at;
    at = text::format_g14_8(static_cast<float>(score), at);
    if (separator == ',') {  // the value without the blanks around it
      const char* first = std::find_if(field, at, [](char c) { return c != ' '; });
      const char* last = std::find_if(first, static_cast<const char*>(at), [](char c) { return c == ' '; });
      // Slides the number left over its leading blanks and pulls the end back with it. The line
      // can thus come out shorter than reserved, and commit gets the real end.
      at = std::copy(first, last, field);
    }
  }
  output.commit(at);
}

}  // namespace

void write_scores_file(const std::string& data_file, DataFormat format,
                       const std::string& scores_file,
                       const std::vector<std::string>& variable_names,
                       std::span<const double> scores) {
  text::InputFile input(data_file);
  text::LineReader reader(input.fd());
  const DataHeader header = read_header(reader, data_file, format);
  const std::size_t k = variable_names.size();
  // Needs at least one variable name, as k is the divisor. Six scores for 2 variables make 3 rows.
  const std::size_t samples = scores.size() / k;

  text::OutputFile output(scores_file);
  write_header(output, header, variable_names);
  std::size_t sample = 0;
  std::string_view line;
  for (;;) {
    const text::LineStatus status = reader.next(line);
    if (status == text::LineStatus::end_of_file) break;
    if (status == text::LineStatus::failed) throw text::read_failure(data_file, reader.error());
    // A blank line has no row of scores. Counting it would shift the scores of all later lines by
    // one sample.
    if (text::is_blank_line(line)) {
      output.line(line);
      continue;
    }
    // Must come before subspan, since one line too many would ask for a row past the end of the
    // scores.
    if (sample == samples) throw changed(data_file);
    write_data_line(output, line, scores.subspan(sample * k, k), separator_of(header));
    ++sample;
  }
  if (sample != samples) throw changed(data_file);
  output.close();
}

}  // namespace tavrine::table_maker
