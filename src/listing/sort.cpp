// Shell's method with the gap halved each pass and a gapped insertion made of exchanges. The exact
// exchanges matter: they fix the order in which players of equal rating come out.
#include "listing/sort.h"

#include <utility>
#include <vector>

namespace korvala {

namespace {

// Positions count from 0 here. In one gapped insertion every exchange moves the same entry, the one that
// started at i + gap, one gap down past an entry strictly greater than it, until the entry below is not
// greater or the bottom is reached. So the chain of exchanges is done as moves: the greater entries shift
// up one gap each and the moving entry is put down once, which leaves every entry exactly where the
// exchanges would have left it. Entry is what moves together: a key, or a key and its companion.
float KeyOf(float key) { return key; }
float KeyOf(const PlayerRecord& player) { return player.rating; }
template <class Entry>
float KeyOf(const Entry& entry) {
  return entry.key;
}

template <class Entry>
void ShellSort(std::span<Entry> entries) {
  const size_t count = entries.size();
  for (size_t gap = count / 2; gap > 0; gap /= 2) {
    for (size_t i = gap; i < count; ++i) {
      if (!(KeyOf(entries[i - gap]) > KeyOf(entries[i]))) continue;
      Entry moving = std::move(entries[i]);
      size_t j = i;
      do {
        entries[j] = std::move(entries[j - gap]);
        j -= gap;
      } while (j >= gap && KeyOf(entries[j - gap]) > KeyOf(moving));
      entries[j] = std::move(moving);
    }
  }
}

template <class Companion>
struct KeyWithCompanion {
  float key;
  Companion companion;
};

}  // namespace

void SortAscending(std::span<float> keys) { ShellSort(keys); }

void SortAscending(std::span<float> keys, std::span<int> companion) {
  // Sorted as pairs, so that each companion entry moves exactly when and where its key does.
  std::vector<KeyWithCompanion<int>> entries(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) entries[k] = {keys[k], companion[k]};
  ShellSort(std::span<KeyWithCompanion<int>>(entries));
  for (size_t k = 0; k < keys.size(); ++k) {
    keys[k] = entries[k].key;
    companion[k] = entries[k].companion;
  }
}

// The player records themselves move, in place: a name never leaves its rating.
void SortRosterByRating(Roster& roster) { ShellSort(roster.Players()); }

}  // namespace korvala
