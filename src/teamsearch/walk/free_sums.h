// What q of some unplaced ratings add up to at least and at most, the bound every cut starts from.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace korvala {

// Bit k of mask stands for values[k], and the values ascend: the q lowest set bits add up to the
// least, the q highest to the most. +infinity (least) or -infinity (most) when mask holds fewer than
// q. The cuts run only where sums of ratings in double precision are exact, so the order of adding
// does not matter. One value, the commonest question of the exact search, is read at once (added to
// 0 like the others, which makes a -0 +0).
inline double LeastOf(const double* values, uint64_t mask, int q) {
  if (q == 1) return mask == 0 ? std::numeric_limits<double>::infinity() : 0.0 + values[std::countr_zero(mask)];
  double sum = 0;
  for (int counted = 0; counted < q; ++counted, mask &= mask - 1) {
    if (mask == 0) return std::numeric_limits<double>::infinity();
    sum += values[std::countr_zero(mask)];
  }
  return sum;
}
inline double MostOf(const double* values, uint64_t mask, int q) {
  if (q == 1) return mask == 0 ? -std::numeric_limits<double>::infinity() : 0.0 + values[63 - std::countl_zero(mask)];
  double sum = 0;
  for (int counted = 0; counted < q; ++counted) {
    if (mask == 0) return -std::numeric_limits<double>::infinity();
    const int top = 63 - std::countl_zero(mask);
    sum += values[top];
    mask &= ~(uint64_t{1} << top);
  }
  return sum;
}

// The same over the first count values, all of them in the mask, for q of at most count: read in
// turn, with the same sums.
inline double LeastOfFirst(const double* values, int q) {
  double sum = 0;
  for (int k = 0; k < q; ++k) sum += values[k];
  return sum;
}
inline double MostOfFirst(const double* values, int count, int q) {
  double sum = 0;
  for (int k = count - 1; k >= count - q; --k) sum += values[k];
  return sum;
}

// The first index from `from` to `to` (`to` if none) whose value lifts sum + (value + most) above low.
// The values ascend and rounding is monotone, so every index below it leaves that at or below low;
// it is the caller's own test, so this is exactly the first candidate that passes it.
inline int FirstAbove(const double* values, int from, int to, double sum, double most, double low) {
  while (from < to) {
    const int middle = from + (to - from) / 2;
    if (sum + (values[middle] + most) <= low) from = middle + 1;
    else to = middle;
  }
  return from;
}

// The same where `to` is the end or known to lift the sum above low, and the first that does is
// near it: looked for from `to` down. The sum of a place's last member only grows from one member
// before it to the next, and the first index it lifts above low then falls; so from each to the next
// the search walks down as far as that falls, over all of them no farther than across the values.
inline int LastAbove(const double* values, int from, int to, double sum, double most, double low) {
  while (to > from && !(sum + (values[to - 1] + most) <= low)) --to;
  return to;
}

}  // namespace korvala
