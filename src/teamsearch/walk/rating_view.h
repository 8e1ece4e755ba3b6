// The ratings of one search as the fast walk's cuts read them: set up once, read-only after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvala {

struct RatingView {
  int playerCount = 0;
  int groupSize = 0;
  int teamCount = 0;
  std::vector<float> rating;          // by entry number, 1 to playerCount (index 0 unused)
  std::vector<int> byRating;          // the entries in ascending order of rating
  std::vector<float> ascending;       // their ratings, in that order
  // Where searches in ascending begin: the first place whose rating is at least the low end of each of
  // NEAR_PARTS equal parts of the range of ratings (places from 0 to playerCount), and how to find the
  // part of a rating.
  static constexpr int NEAR_PARTS = 64;
  std::vector<int> nearPlace;
  double nearLow = 0;
  double nearScale = 0;  // parts per rating; 0 when the ratings span no finite range
  std::vector<uint64_t> ratingPlace;  // by entry: its place in byRating, as a bit (places 0 to 63)
  std::vector<uint64_t> equalRuns;    // the places of two or more equal ratings, one mask per run
  // Up to 64 players: lowestRated[i] holds the i lowest-rated entries (byRating[0] to byRating[i-1]) as
  // entry bits (bit entry-1), i = 0 to playerCount; empty for larger rosters.
  std::vector<uint64_t> lowestRated;
  // Every sum of ratings and every difference of two such sums is exact in single precision, so all
  // orders of the same members give the same total.
  bool exactSums = false;
  // With exact sums, the unit that every team total is a multiple of; 0 otherwise.
  double unit = 0;
  // The most a team total, added in single precision in any order, can differ from the exact sum of
  // its members; 0 when every such sum is exact.
  double teamError = 0;
  // Decimal steps, where sums are not exact but every rating is a whole number of steps of 10^-d to
  // within its rounding (DecimalScale) and a team total lies within a quarter step of step times its
  // decimal sum: scale is 10^d, 0 otherwise. Then steps holds each rating's whole number of steps
  // (by entry), and stepError is the most a team total in single precision can differ from step
  // times its members' steps (teamError and each member's own rounding, at most STEP_ROUNDING of its
  // size); stepRounding is the latter part alone, the most an exact sum of members can differ.
  double scale = 0;
  std::vector<double> steps;
  double stepError = 0;
  double stepRounding = 0;

  double Value(int entry) const { return static_cast<double>(rating[static_cast<size_t>(entry)]); }
  // A place in ascending near the first one whose rating is at least the given one.
  size_t PlaceNear(double value) const {
    const double part = (value - nearLow) * nearScale;
    return static_cast<size_t>(nearPlace[!(part > 0) ? 0 : part < NEAR_PARTS ? static_cast<size_t>(part) : NEAR_PARTS]);
  }
  // The entries of places first to last - 1 in rating order, as entry bits (up to 64 players).
  uint64_t RatedBetween(size_t first, size_t last) const { return lowestRated[last] & ~lowestRated[first]; }
};

// The view of the ratings in starting order (ratings[0] is entry 1) for teams of groupSize.
RatingView MakeRatingView(std::span<const float> ratings, int groupSize);

}  // namespace korvala
