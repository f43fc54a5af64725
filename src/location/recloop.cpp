#include "location/recloop.hpp"

#include "location/loctrans.hpp"
#include "location/output_file.hpp"

namespace tavrine {

void RECLOOP(std::int32_t variable_count, const DiscretisationCounts& counts,
             const TransformTable& table, text::Console& console, RecordLoopFiles& files) {
  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine().text(" Starting main loop over the input data").view());
  console.flush();

  Location location;
  while (READLOC(files.estimation, location)) {
    LOCTRANS(variable_count, counts, table, location);
    WRITLOC(*files.output, variable_count, location);
  }

  files.output->close();
  files.output.reset();
  files.estimation.clear();
}

}  // namespace tavrine
