// The roster in memory: positions from 1, appending, removing, replacing, and its limit.
#include "program/roster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/number_format.h"
#include "console/run_error.h"
#include "program/program.h"

namespace korvala {
namespace {

// Checks the roster's rules through its public calls: positions count from 1, a bad position or an
// addition beyond the limit raises a RunError numbered 9, and a refused call leaves the names as
// they were. The tests build a roster with RosterOf, change it, and read it back through PlayerAt
// or Names. ErrorNumberOf turns a raised error into a number that can be compared. The last test
// sorts through Players() and sees the new order in the roster itself.
std::vector<std::string> Names(const Roster& roster) {
  std::vector<std::string> names;
  for (int p = 1; p <= roster.playerCount(); ++p) names.push_back(roster.PlayerAt(p).name);
  return names;
}

// The rating is the length of the name, so a test can tell whether a rating moved with its player:
// "three" gets 5, "a" gets 1.
Roster RosterOf(const std::vector<std::string>& names) {
  Roster roster;
  for (const auto& name : names) roster.SetRating(roster.AppendPlayer(name), static_cast<float>(name.size()));
  return roster;
}

// Gives 0 when the operation raises nothing, so a comparison with 9 also fails if an expected
// refusal does not happen. An exception of another type is not caught here and ends the test.
int ErrorNumberOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& error) {
    return error.number;
  }
  return 0;
}

TEST(Roster, StartsEmptyAndUnmodified) {
  const Program program;
  EXPECT_EQ(program.roster.playerCount(), 0);
  EXPECT_FALSE(program.roster.IsFull());
  EXPECT_FALSE(program.isModified);
  EXPECT_TRUE(program.roster.Players().empty());
}

TEST(Roster, AppendsAtTheNextPositionKeepingTheNameExactly) {
  Roster roster;
  EXPECT_EQ(roster.AppendPlayer("  Anna Berg "), 1);
  EXPECT_EQ(roster.AppendPlayer("anna berg"), 2);
  EXPECT_EQ(roster.AppendPlayer("anna berg"), 3);  // names are not a key
  EXPECT_EQ(roster.AppendPlayer(""), 4);
  EXPECT_EQ(roster.playerCount(), 4);
  EXPECT_EQ(roster.PlayerAt(1), (PlayerRecord{"  Anna Berg ", 0.0f}));
  roster.SetRating(2, NumberValue("-2.5"));
  roster.SetRating(3, NumberValue("1E+20"));
  EXPECT_EQ(roster.PlayerAt(2), (PlayerRecord{"anna berg", -2.5f}));
  EXPECT_EQ(roster.PlayerAt(3).rating, 1E+20f);
  EXPECT_EQ(roster.PlayerAt(3).name, "anna berg");
}

TEST(Roster, RemovingMovesTheLaterPlayersDownInOrder) {
  Roster roster = RosterOf({"one", "two", "three", "four"});
  roster.RemovePlayerAt(2);
  EXPECT_EQ(Names(roster), (std::vector<std::string>{"one", "three", "four"}));
  EXPECT_EQ(roster.PlayerAt(2).rating, 5.0f);  // each player keeps its own rating
  // Position 3 now belongs to "four", which stood at 4 before the first removal, so this takes
  // away the last player, with nobody behind to move down.
  roster.RemovePlayerAt(3);
  EXPECT_EQ(Names(roster), (std::vector<std::string>{"one", "three"}));

  Roster single = RosterOf({"only"});
  single.RemovePlayerAt(1);
  EXPECT_EQ(single.playerCount(), 0);
}

TEST(Roster, ReplacingLeavesExactlyTheNewPlayers) {
  Roster roster = RosterOf({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  // Ten players shrink to three, so anything left over from the longer list would show. The
  // repeated "x" must stay, because replacing does not merge equal names.
  roster.ReplaceRoster({{"x", 1.5f}, {"y", -1.0f}, {"x", 0.0f}});
  EXPECT_EQ(roster.playerCount(), 3);
  EXPECT_EQ(roster.PlayerAt(1), (PlayerRecord{"x", 1.5f}));
  EXPECT_EQ(roster.PlayerAt(2), (PlayerRecord{"y", -1.0f}));
  EXPECT_EQ(roster.PlayerAt(3), (PlayerRecord{"x", 0.0f}));
  EXPECT_EQ(ErrorNumberOf([&] { roster.PlayerAt(4); }), 9);  // the old position 4 is gone
  roster.ReplaceRoster({});
  EXPECT_EQ(roster.playerCount(), 0);
}

TEST(Roster, PositionsOutsideTheRosterRaiseError9) {
  Roster roster = RosterOf({"a", "b"});
  // Both sides of the valid range 1 to 2 are tried: 0 and -1 lie below it, 3 is the first position
  // past the end, and 2001 lies past the limit of any roster.
  for (int position : {0, -1, 3, 2001}) {
    EXPECT_EQ(ErrorNumberOf([&] { roster.PlayerAt(position); }), 9) << position;
    EXPECT_EQ(ErrorNumberOf([&] { roster.SetRating(position, 1.0f); }), 9) << position;
    EXPECT_EQ(ErrorNumberOf([&] { roster.RemovePlayerAt(position); }), 9) << position;
  }
  EXPECT_EQ(Names(roster), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ErrorNumberOf([] { Roster().PlayerAt(1); }), 9);
}

// There is no position 2001: the addition is refused and the roster stays as it was.
TEST(Roster, HoldsAtMost2000Players) {
  Roster roster;
  // The loop ends at 1999 players, one short of the limit, so the next append takes the last free
  // position.
  for (int i = 1; i < MAX_PLAYERS; ++i) roster.AppendPlayer("p" + std::to_string(i));
  EXPECT_FALSE(roster.IsFull());
  EXPECT_EQ(roster.AppendPlayer("last"), 2000);
  EXPECT_TRUE(roster.IsFull());
  EXPECT_EQ(ErrorNumberOf([&] { roster.AppendPlayer("one too many"); }), 9);
  EXPECT_EQ(roster.playerCount(), 2000);
  EXPECT_EQ(roster.PlayerAt(2000).name, "last");

  Roster small = RosterOf({"a"});
  // One record more than the limit, 2001 in all. The check on the names afterwards shows that such
  // a replacement is refused whole: the old player stays and no part of the new list is taken.
  const std::vector<PlayerRecord> tooMany(static_cast<size_t>(MAX_PLAYERS) + 1, PlayerRecord{"x", 1.0f});
  EXPECT_EQ(ErrorNumberOf([&] { small.ReplaceRoster(tooMany); }), 9);
  EXPECT_EQ(Names(small), (std::vector<std::string>{"a"}));
  small.ReplaceRoster(std::vector<PlayerRecord>(static_cast<size_t>(MAX_PLAYERS), PlayerRecord{"x", 1.0f}));
  EXPECT_TRUE(small.IsFull());
}

TEST(Roster, PlayersCanBeReorderedInPlace) {
  Roster roster = RosterOf({"ccc", "a", "bb"});
  // Copying this object does not copy the players: sorting through it reorders the roster's own
  // records, which Names then reads. The ratings 3, 1 and 2 come from the name lengths, so
  // ascending order is "a", "bb", "ccc".
  auto players = roster.Players();
  std::sort(players.begin(), players.end(), [](const auto& x, const auto& y) { return x.rating < y.rating; });
  EXPECT_EQ(Names(roster), (std::vector<std::string>{"a", "bb", "ccc"}));
  EXPECT_EQ(roster.playerCount(), 3);
}

}  // namespace
}  // namespace korvala
