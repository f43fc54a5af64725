/*
 * Runs READTAB on the path with a local console and returns the table it fills; the file identity
 * is dropped.
 */
#include "table_file.hpp"

#include "table/readtab.hpp"
#include "text/console.hpp"
#include "text/file_access.hpp"

namespace tavrine::testing {

TransformTable load_table_file(const std::string& path, std::int32_t variables) {
  text::Console quiet(-1, false);
  TransformTable table;
  text::FileIdentity identity;
  READTAB(variables, path, quiet, table, identity);
  return table;
}

}  // namespace tavrine::testing
