// The tavrine._core extension module: the library for numpy arrays.
#include <string>

#include "bindings.hpp"
#include "tavrine/tavrine.hpp"

// Fills the extension module on import: sets its docstring and version string, then hands the one
// module object to the six binding functions, which add their parts.
PYBIND11_MODULE(_core, module) {
  module.doc() = "tavrine's library interface for numpy arrays (use the tavrine package)";
  module.attr("version") = std::string(tavrine::version());
  tavrine::python::bind_errors(module);
  tavrine::python::bind_table(module);
  tavrine::python::bind_back_transform(module);
  tavrine::python::bind_geoeas(module);
  tavrine::python::bind_table_maker(module);
  tavrine::python::bind_support(module);
}
