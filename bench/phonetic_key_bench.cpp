// The sound-alike lookup's cost: the phonetic key, the key match score, and the scoring of a full roster.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "program/roster.h"
#include "roster/find_player.h"
#include "roster/key_match_score.h"
#include "roster/phonetic_key.h"

namespace {

// MAX_PLAYERS names of everyday shape: a first name and a surname, a few of two words.
std::vector<std::string> SampleNames() {
  // The pairs come from 20 first names and 100 surnames, so they give 2000 names before the
  // numbered filler names below are needed.
  const char* firsts[] = {"Ann", "Bill", "Catherine", "Dwight", "Edgar", "Fiona", "George", "Hugh", "Ian", "Joan",
                          "Kathryn", "Leigh", "Mary", "Noah", "Owen", "Philip", "Quentin", "Ronald", "Stephen", "Tom"};
  const char* lasts[] = {"Smith", "Smythe", "Schmidt", "Johnson", "McDonald", "Phillips", "Knight", "Wright",
                         "Hughes", "Vaughan", "O'Brien", "Bridge", "Thatcher", "Van der Berg", "Lee",
                         "Whitney", "Nation", "Signal", "Quayle", "Ashworth", "Fitzgerald", "Dutchman",
                         "MacLeish", "Gnagy", "Ghent", "Pneumann", "Wrigley", "Leighton", "Hutchinson", "Kwan",
                         "Lynn", "Marie", "Catesby", "Stephenson", "Wheeler", "Harrington", "Shaw", "Duffy",
                         "Edgeworth", "Signoretti", "Thompson", "Hatch", "Mitchell", "Ferguson", "Schultz",
                         "Taylor", "Young", "Xavier", "Zimmerman", "Bishop", "Chapman", "Fletcher", "Gough",
                         "Haigh", "Irving", "Jarvis", "Keogh", "Lockhart", "Murphy", "Norris", "Oakley",
                         "Parsons", "Quigley", "Rhodes", "Sutcliffe", "Tennant", "Underwood", "Vickers",
                         "Whitehead", "Yardley", "Abbott", "Baxter", "Crichton", "Daugherty", "Ellwood",
                         "Forsythe", "Garrity", "Hollingsworth", "Ingram", "Joyce", "Kirkpatrick", "Llewellyn",
                         "Montgomery", "Nightingale", "Oughton", "Pritchard", "Quinn", "Robertson", "Sheridan",
                         "Thornton", "Urquhart", "Vaughn", "Worthington", "Yeates", "Ainsworth", "Blythe",
                         "Coughlan", "Doherty", "Eastwood", "Featherstone"};
  // The surname is the outer loop, so neighbouring names share a surname and differ in the first
  // name: "Ann Smith", "Bill Smith" and so on. The size test stops the list at MAX_PLAYERS, and
  // the filler loop makes up the rest if the pairs run out, so the result has MAX_PLAYERS names
  // whatever the table sizes.
  std::vector<std::string> names;
  for (const char* last : lasts)
    for (const char* first : firsts)
      if (names.size() < static_cast<size_t>(korvala::MAX_PLAYERS)) names.push_back(std::string(first) + " " + last);
  while (names.size() < static_cast<size_t>(korvala::MAX_PLAYERS)) names.push_back("Player " + std::to_string(names.size()));
  return names;
}

// Times one key per iteration, going round the roster so that the figure is a mean over many name
// shapes and not the cost of one name. The names are built before the timed loop.
void BM_PhoneticKey(benchmark::State& state) {
  const std::vector<std::string> names = SampleNames();
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvala::PhoneticKey(names[next]));
    // The wrap to 0 lets the library run more iterations than there are names. This step is inside
    // the timed loop and is part of the figure.
    next = (next + 1) % names.size();
  }
}
BENCHMARK(BM_PhoneticKey);

void BM_PhoneticKeyLongestName(benchmark::State& state) {
  std::string name;
  while (name.size() < 255) name += "Mc Knight-Hughes ";
  // The piece is 17 characters, so 15 of them make exactly 255 and nothing is cut here; a piece of
  // another length would overshoot and be trimmed.
  name.resize(255);
  for (auto _ : state) benchmark::DoNotOptimize(korvala::PhoneticKey(name));
}
BENCHMARK(BM_PhoneticKeyLongestName);

void BM_KeyMatchScore(benchmark::State& state) {
  const std::vector<std::string> names = SampleNames();
  std::vector<std::string> keys;
  // The keys are made ahead of the loop so that only the comparison is timed, not the making of
  // keys.
  for (const std::string& name : names) keys.push_back(korvala::PhoneticKey(name));
  const std::string typedKey = korvala::PhoneticKey("Bil Smyth");
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvala::KeyMatchScore(keys[next], typedKey));
    next = (next + 1) % keys.size();
  }
}
BENCHMARK(BM_KeyMatchScore);

// What one lookup costs before its first question: every key and every score of a full roster.
void BM_ScoreFullRoster(benchmark::State& state) {
  korvala::Roster roster;
  // The range-for keeps the returned vector alive until the loop ends, so the references to its
  // names stay valid.
  for (const std::string& name : SampleNames()) roster.AppendPlayer(name);
  for (auto _ : state) {
    const std::vector<int> scores = korvala::ScorePlayers(roster, "BIL SMYTH");
    // The scores feed the ordering, so each iteration times both steps together.
    benchmark::DoNotOptimize(korvala::ProposalOrder(scores));
  }
}
BENCHMARK(BM_ScoreFullRoster)->Unit(benchmark::kMicrosecond);

}  // namespace
