// The difference test of a team boundary, in the single precision the walk computes it in.
#pragma once

#include <algorithm>
#include <cstdint>

namespace korvala {

// The largest and the smallest of the totals so far when a team of this total joins them.
inline float HighWith(float total, float high) { return total > high ? total : high; }
inline float LowWith(float total, float low) { return total < low ? total : low; }

// Whether a team of this total keeps the difference of the teams so far (high and low) below the limit:
// the largest total minus the smallest, each a single-precision value, strictly less than the limit.
inline bool PassesDifference(float total, float high, float low, float limit) {
  return HighWith(total, high) - LowWith(total, low) < limit;
}

// The order of a team's members that the walk tries after this one (in walk order, or before it
// against walk order); false past the last.
inline bool StepOrder(int* order, int groupSize, bool backward) {
  return backward ? std::prev_permutation(order, order + groupSize) : std::next_permutation(order, order + groupSize);
}

// The team total of an order, added in position order in single precision as the walk adds it.
inline float OrderTotal(const float* rating, const int* order, int groupSize) {
  float sum = 0.0f;
  for (int place = 0; place < groupSize; ++place) sum = sum + rating[order[place]];
  return sum;
}

// From this order of a member set on, in walk order or against it, the first order that passes the
// difference test with high and low as the walk computes it: true with the order left in order and
// its total. Each order tried counts as a step.
inline bool FirstPassingOrder(const float* rating, int* order, int groupSize, bool backward, float high, float low,
                              float limit, float& total, uint64_t& steps) {
  do {
    ++steps;
    total = OrderTotal(rating, order, groupSize);
    if (PassesDifference(total, high, low, limit)) return true;
  } while (StepOrder(order, groupSize, backward));
  return false;
}

}  // namespace korvala
