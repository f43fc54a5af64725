#pragma once

namespace tavrine {

// Interpolates between (x_low, y_low) and (x_high, y_high) at x with the
// given power: y_low + (y_high - y_low) * ((x - x_low) / (x_high - x_low))^power,
// in double precision, rounded to 32 bits once. x outside the interval
// extrapolates. When the interval is narrower than 1e-20 the result is the
// mean of y_low and y_high.
float POWINT(float x_low, float x_high, float y_low, float y_high, float x, float power);

}  // namespace tavrine
