// The difference test of a team boundary, in the single precision the walk computes it in.
#pragma once

namespace korvala {

// Whether a team of this total keeps the difference of the teams so far (high and low) below the limit:
// the largest total minus the smallest, each a single-precision value, strictly less than the limit.
inline bool PassesDifference(float total, float high, float low, float limit) {
  const float teamHigh = total > high ? total : high;
  const float teamLow = total < low ? total : low;
  return teamHigh - teamLow < limit;
}

}  // namespace korvala
