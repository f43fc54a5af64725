// The shipped example reproduces its checked-in output byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_helper.hpp"

namespace tavrine::testing {
namespace {

// Binary mode keeps line ends as they are, so the comparison is by bytes. A file that cannot be
// opened gives an empty string, not an error.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Example, ReproducesItsOutput) {
  const std::filesystem::path examples = std::filesystem::path(TAVRINE_SOURCE_DIR) / "examples";
  TempFolder folder;
  // The run works on copies in a temporary folder, so it cannot overwrite the checked-in example.
  for (const char* name : {"tavrine.par", "table.trn", "est1.dat", "est2.dat", "est3.dat"}) {
    folder.write(name, file_text(examples / name));
  }
  const RunResult result = folder.run({"tavrine.par"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Only the end of the console text is compared; the output file is compared whole.
  EXPECT_TRUE(
      result.out.ends_with("\n KELMOR Version: 1.500 Finished\n\nStop - Program terminated.\n"));
  EXPECT_EQ(folder.read("tavrine.out"), file_text(examples / "expected_tavrine.out"));
}

}  // namespace
}  // namespace tavrine::testing
