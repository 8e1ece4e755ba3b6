// The ratings as the balancing search compares them: whole numbers whose sums are the team totals,
// exactly (ratings with exact sums) or as decimals typed (tenths, hundredths), and the proof target.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace korvala {

// In which terms the whole numbers stand for the ratings, and so what a proof says.
enum class ValueTerms {
  None,      // ratings that are not finite or too large: no balancing search
  Exact,     // every total in single precision is exact: value times unit; a proof is in the walk's terms
  Decimal,   // each rating is a whole number of decimal steps: a proof is over the exact decimal totals
  Binary,    // the ratings' exact binary values, scaled to whole numbers: no proof, the exchange steps only
};

struct BalanceValues {
  int playerCount = 0;
  int groupSize = 0;
  int teamCount = 0;
  int leftOver = 0;             // playerCount - teamCount * groupSize
  std::vector<float> rating;    // by entry, 1 to playerCount (index 0 unused)
  std::vector<int64_t> value;   // by entry: the rating in units (index 0 unused)
  ValueTerms terms = ValueTerms::None;
  double unit = 0;              // what one unit of value is in rating terms
  double stepError = 0;         // Decimal: the most a single-precision total can be off unit times its values
};

struct RatingView;

// The values of the ratings the walk's view holds (its exact unit or decimal steps, where it found them).
BalanceValues MakeBalanceValues(const RatingView& view);

// The largest difference, in units, that a proof must rule out before no split can still be shown: a
// split whose single-precision difference is below limit has at most this exact difference. Where a
// split was shown (bestDifference its exact difference in units, -1 for none), a decimal proof rules
// out what is less than it: a smaller difference in the last digits is rounding. Negative: nothing
// needs ruling out.
int64_t DifferenceToRuleOut(const BalanceValues& values, float limit, int64_t bestDifference);

// The exact difference, in units, of a split given as entries at positions 1 to playerCount.
int64_t SplitDifference(const BalanceValues& values, std::span<const int> order);

}  // namespace korvala
