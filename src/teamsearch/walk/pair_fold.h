// Teams of two, decided at once: whether the unplaced ratings can give the remaining pairs of an
// ending, by folding them (lowest with highest) instead of searching.
#pragma once

#include "teamsearch/walk/ending_cut.h"

namespace korvala {

// Where a pair stands against the pairs that count, when those are the pairs whose exact sums lie in
// one interval: below all of them, one of them, or above all of them.
enum class PairPlace { Below, Inside, Above };

// The most pairs, up to wanted, of the values 0 to count - 1 (ascending), no value in two, that count;
// place(i, j), i < j, says where the pair of values i and j stands. Whether a pair counts is to depend
// only on sums of the pair that grow with either member, each of which must lie in an interval.
//
// Why taking pairs from both ends is best: let lo be the lowest and hi the highest value left.
// - Below: lo with the highest value left adds up to too little, so lo counts with none left.
// - Above: hi with the lowest value left adds up to too much, so hi counts with none left.
// - Inside: some largest choice of pairs holds lo with hi. Take any largest choice. If it holds hi
//   with p and lo with r (p is not lo), hold lo with hi and r with p instead: each sum of r and p lies
//   between that of r and lo and that of hi and p, both counting, so it counts. If it holds only one
//   of lo and hi, swap the partner for the other; it holds at least one, or it were larger.
// Each step keeps a largest choice within reach, so the pairs taken are as many as any choice has.
// With count = 2 * wanted, wanted pairs are found only when no value is dropped: exactly when the
// fold (lowest with highest, second lowest with second highest, ...) counts.
template <class Place>
int MostPairs(int count, int wanted, Place place) {
  int pairs = 0;
  for (int lo = 0, hi = count - 1; lo < hi && pairs < wanted;) {
    switch (place(lo, hi)) {
      case PairPlace::Below: ++lo; break;
      case PairPlace::Above: --hi; break;
      case PairPlace::Inside:
        ++pairs;
        ++lo;
        --hi;
        break;
    }
  }
  return pairs;
}

// Whether the count unplaced entries, their values in cuts.values (ascending, in the window's units:
// ratings, or decimal steps) and their entries in cuts.valueEntry, cannot give teams pairs with every
// sum of values inside the window, the rest left over. With an edge (the teams above a boundary),
// the pairs must also pass the difference test all together, against those above and each other, as
// the walk computes it from the ratings. Exact with no edge and with at most one entry left over;
// otherwise sound (see BandSearch). The steps count the pairs judged.
Verdict RefutePairs(const CutState& cuts, int count, int teams, const Window& window, const Edge* edge);

}  // namespace korvala
