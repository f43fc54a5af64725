// GEO-EAS files: read with the library's reader (the program's own
// free-format rules), written as the program writes its files (CR LF line
// ends, names one per line, a missing value as a number).
#include <Rcpp.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tavrine/geoeas.hpp"

namespace {

// The shortest text that reads back as the same value: as a 32-bit float
// when the value is one (what read_geoeas gives), else as a double.
char* write_number(char* out, char* end, double value) {
  const auto single = static_cast<float>(value);
  if (static_cast<double>(single) == value) return std::to_chars(out, end, single).ptr;
  return std::to_chars(out, end, value).ptr;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// list(title, names, columns): one numeric vector per column.
// [[Rcpp::export(.read_geoeas)]]
Rcpp::List read_geoeas_file(const std::string& path) {
  const tavrine::GeoEasFile file = tavrine::read_geoeas(path);
  const std::size_t count = file.names.size();
  const std::size_t rows = file.values.size() / count;
  Rcpp::List columns(static_cast<R_xlen_t>(count));
  for (std::size_t k = 0; k < count; ++k) {
    Rcpp::NumericVector column(Rcpp::no_init(static_cast<R_xlen_t>(rows)));
    for (std::size_t i = 0; i < rows; ++i)
      column[static_cast<R_xlen_t>(i)] = file.values[i * count + k];
    columns[static_cast<R_xlen_t>(k)] = column;
  }
  return Rcpp::List::create(Rcpp::Named("title") = file.title,
                            Rcpp::Named("names") = file.names,
                            Rcpp::Named("columns") = columns);
}

// Writes the columns (numeric vectors of one length, finite or NA) with
// `missing` in place of NA.
// [[Rcpp::export(.write_geoeas)]]
void write_geoeas_file(const std::string& path, const std::string& title,
                       const std::vector<std::string>& names, const Rcpp::List& columns,
                       double missing) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw tavrine::Error("cannot open '" + path + "' for writing");
  std::string text = title + "\r\n" + std::to_string(names.size()) + "\r\n";
  for (const std::string& name : names) text += name + "\r\n";
  std::vector<Rcpp::NumericVector> held;
  std::vector<const double*> values;
  for (R_xlen_t k = 0; k < columns.size(); ++k)
    values.push_back(held.emplace_back(columns[k]).begin());
  const R_xlen_t rows = columns.size() == 0 ? 0 : Rf_xlength(columns[0]);
  char number[64];
  for (R_xlen_t i = 0; i < rows; ++i) {
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (k > 0) text += ' ';
      const double value = std::isnan(values[k][i]) ? missing : values[k][i];
      text.append(number, write_number(number, number + sizeof number, value));
    }
    text += "\r\n";
    if (text.size() > (1 << 20) || i + 1 == rows) {
      if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
        throw tavrine::Error("cannot write '" + path + "'");
      text.clear();
    }
  }
  if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) ||
      std::fclose(file.release()) != 0)
    throw tavrine::Error("cannot write '" + path + "'");
}
