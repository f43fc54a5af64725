// The library's errors as a Python exception class. tavrine::Error is what
// a misuse or a bad table gives, so it is a ValueError for Python callers.
#include "bindings.hpp"
#include "tavrine/tavrine.hpp"

namespace py = pybind11;

namespace tavrine::python {

void bind_errors(py::module_& module) {
  py::register_exception<tavrine::Error>(module, "Error", PyExc_ValueError);
}

}  // namespace tavrine::python
