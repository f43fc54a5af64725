#pragma once
// The output file: a header, then one line per location.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "location/location.hpp"
#include "text/file_access.hpp"

namespace tavrine {

// Creates the output file (emptying an existing one) and writes its header:
// the title, the number of value columns in I3, for every variable the
// names "TAVRINE Est: " and "TAVRINE Var: " followed by its number in I3,
// then the names of any further columns (the local distributions).
// Columns kept from the input (`kept_names`) come first: they are counted
// in the number of columns and their names stand before the others.
// Throws ErrorReport, before anything is emptied, when `name` is one of the
// run's input files, and when the file cannot be opened or written.
std::unique_ptr<text::OutputFile> OPENOUT(const std::string& name, std::int32_t variable_count,
                                          std::span<const text::FileIdentity> inputs,
                                          std::span<const std::string> kept_names = {},
                                          std::span<const std::string> further_columns = {});

// Writes one data line: mean and variance of every variable, each in G14.8,
// one blank between two values and nothing after the last (15 n - 1
// characters for n values).
void WRITLOC(text::OutputFile& output, std::int32_t variable_count, const Location& location);

// The values of format_location_line's line, in its order, at `values`
// (room for 2 variable_count + further.size()); returns their end.
float* location_line_values(std::int32_t variable_count, const Location& location, float* values,
                            std::span<const float> further = {});

// The G14.8 fields of one line (14 characters each, as format_g14_8_fields
// writes them) with one blank between two, at `at`; returns the end.
char* join_fields(const char* fields, std::size_t count, char* at);

// The text of WRITLOC's line (without its line end) at `at`, which has room
// for 30 variable_count + 15 further.size() characters; returns its end.
// `further` holds the values of the further columns, each written after a
// blank in G14.8.
char* format_location_line(std::int32_t variable_count, const Location& location, char* at,
                           std::span<const float> further = {});

}  // namespace tavrine
