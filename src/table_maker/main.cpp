/*
 * Passes the arguments after the program's name, none when argc is 0, to table_maker_main.
 */
#include <string_view>
#include <vector>

#include "table_maker/program.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tavrine::table_maker::table_maker_main(arguments);
}
