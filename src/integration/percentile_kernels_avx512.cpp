// The percentile kernels, compiled for the instruction set this file is
// named after and only called where the processor has it.
#include "integration/percentile_kernel_body.hpp"

namespace tavrine::integration {

PercentileKernels avx512_percentile_kernels() { return percentile_kernel::kernels(); }

}  // namespace tavrine::integration
