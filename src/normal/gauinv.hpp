#pragma once
#include <cstdint>

namespace tavrine {

// Deviate of the standard normal distribution at cumulative probability p,
// a rational approximation. Writes both outputs on every call: for p below
// 1e-10 (as stored) the deviate is -1e10 and error_flag 1, above 1 - 1e-10
// it is +1e10 and error_flag 1; otherwise error_flag 0. p = 0.5 gives 0.
// A not-a-number p passes both limit tests and gives a not-a-number deviate
// with error_flag 0.
void GAUINV(double p, float& deviate, std::int32_t& error_flag);

// The limit and coefficients that GAUINV uses. Each is a double whose value
// is the 32-bit float nearest to the published decimal: the deviates depend
// on these exact values, not on the longer decimals.
namespace gauinv_constants {
inline constexpr double kLimit = static_cast<double>(1.0e-10f);
inline constexpr double kP0 = static_cast<double>(-0.322232431088f);
inline constexpr double kP1 = static_cast<double>(-1.0f);
inline constexpr double kP2 = static_cast<double>(-0.342242088547f);
inline constexpr double kP3 = static_cast<double>(-0.0204231210245f);
inline constexpr double kP4 = static_cast<double>(-0.453642210148e-4f);
inline constexpr double kQ0 = static_cast<double>(0.0993484626060f);
inline constexpr double kQ1 = static_cast<double>(0.588581570495f);
inline constexpr double kQ2 = static_cast<double>(0.531103462366f);
inline constexpr double kQ3 = static_cast<double>(0.103537752850f);
inline constexpr double kQ4 = static_cast<double>(0.38560700634e-2f);
}  // namespace gauinv_constants

}  // namespace tavrine
