// The exact integration's vector kernels, compiled for the instruction set
// this file is named after and only called where the processor has it.
#include "integration/vector_kernel_body.hpp"

namespace tavrine::integration {

NodeKernels avx2_node_kernels() { return kernel::kernels(); }

}  // namespace tavrine::integration
