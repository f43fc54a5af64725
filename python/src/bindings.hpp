#pragma once
// The parts of the tavrine._core extension, each bound in a file of its own.
#include <pybind11/pybind11.h>

namespace tavrine::python {

// tavrine.Error (a ValueError) for the library's tavrine::Error.
void bind_errors(pybind11::module_& module);
// Table: reading, making from arrays, the read-only views, writing, pickling.
void bind_table(pybind11::module_& module);
// back_transform over numpy arrays, with the GIL released.
void bind_back_transform(pybind11::module_& module);
// read_geoeas with the program's own free-format reader.
void bind_geoeas(pybind11::module_& module);
// make_table: the table maker's operation.
void bind_table_maker(pybind11::module_& module);
// Change of support: block tables, the block anamorphosis, grade-tonnage.
void bind_support(pybind11::module_& module);

}  // namespace tavrine::python
