// The exact name search.
#include "roster/find_exact_name.h"

#include <gtest/gtest.h>

#include <optional>

#include "program/roster.h"

namespace korvala {
namespace {

Roster RosterOf(std::initializer_list<const char*> names) {
  Roster roster;
  for (const char* name : names) roster.AppendPlayer(name);
  return roster;
}

TEST(FindExactName, FoldsOnlyTheLettersAToZ) {
  const Roster roster = RosterOf({"Jones", "SMITH", "M\x81ller", "Ann  Lee", "O'Brien", "smith"});
  struct Case {
    const char* name;
    std::optional<int> position;
  };
  const Case cases[] = {
      {"smith", 2},        // the lowest position of two names equal but for case
      {"Smith", 2},
      {"JONES", 1},
      {"M\x81LLER", 3},
      {"M\x9Aller", std::nullopt},  // an accented capital is not the same letter
      {"Ann  Lee", 4},
      {"Ann Lee", std::nullopt},  // blanks count
      {" Jones", std::nullopt},
      {"Jones ", std::nullopt},
      {"O'BRIEN", 5},
      {"OBrien", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindExactName(roster, c.name), c.position) << '"' << c.name << '"';
  EXPECT_EQ(FindExactName(Roster{}, "Smith"), std::nullopt);
}

TEST(FindExactName, CapitalsAToZLeavesEveryOtherCharacter) {
  EXPECT_EQ(CapitalsAToZ("ann m\x81ller-2 \x84"), "ANN M\x81LLER-2 \x84");
}

}  // namespace
}  // namespace korvala
