// The difference test of a team boundary, in the single precision the walk computes it in.
#pragma once

namespace korvala {

// The largest and the smallest of the totals so far when a team of this total joins them.
inline float HighWith(float total, float high) { return total > high ? total : high; }
inline float LowWith(float total, float low) { return total < low ? total : low; }

// Whether a team of this total keeps the difference of the teams so far (high and low) below the limit:
// the largest total minus the smallest, each a single-precision value, strictly less than the limit.
inline bool PassesDifference(float total, float high, float low, float limit) {
  return HighWith(total, high) - LowWith(total, low) < limit;
}

}  // namespace korvala
