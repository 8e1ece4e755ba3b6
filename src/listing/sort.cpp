// Shell's method with the gap halved each pass and a gapped insertion made of exchanges. The exact
// exchanges matter: they fix the order in which players of equal rating come out.
#include "listing/sort.h"

#include <utility>

namespace korvala {

namespace {

// Positions count from 0 here; greater(a, b) compares the keys at two positions, exchange(a, b) swaps.
template <class Greater, class Exchange>
void ShellSort(int count, Greater greater, Exchange exchange) {
  for (int gap = count / 2; gap > 0; gap /= 2) {
    for (int i = 0; i < count - gap; ++i) {
      for (int j = i; greater(j, j + gap); j -= gap) {
        exchange(j, j + gap);
        if (j - gap < 0) break;
      }
    }
  }
}

}  // namespace

void SortAscending(std::span<float> keys) {
  ShellSort(
      static_cast<int>(keys.size()), [&](int a, int b) { return keys[static_cast<size_t>(a)] > keys[static_cast<size_t>(b)]; },
      [&](int a, int b) { std::swap(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]); });
}

void SortAscending(std::span<float> keys, std::span<int> companion) {
  ShellSort(
      static_cast<int>(keys.size()), [&](int a, int b) { return keys[static_cast<size_t>(a)] > keys[static_cast<size_t>(b)]; },
      [&](int a, int b) {
        std::swap(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        std::swap(companion[static_cast<size_t>(a)], companion[static_cast<size_t>(b)]);
      });
}

void SortRosterByRating(Roster& roster) {
  std::span<PlayerRecord> players = roster.Players();
  ShellSort(
      static_cast<int>(players.size()),
      [&](int a, int b) { return players[static_cast<size_t>(a)].rating > players[static_cast<size_t>(b)].rating; },
      [&](int a, int b) { std::swap(players[static_cast<size_t>(a)], players[static_cast<size_t>(b)]); });
}

}  // namespace korvala
