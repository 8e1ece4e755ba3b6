// The roster file codec: bytes from rosters, rosters and refusals from bytes.
#include "rosterfile/roster_file_format.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

#include "rosterfile/file_test_support.h"

namespace korvala {
namespace {

using testing::EXAMPLE_FILE;

// These ratings are exact in binary, so comparing the decoded floats with == is sound.
const std::vector<PlayerRecord> EXAMPLE = {{"Ann", 12.5f}, {"Bob", -3.0f}, {"Carl Jr", 0.25f}};

// A number that is not negative has a blank where the minus would stand, and every number is
// followed by a blank: " 12.5 " but "-3 ". An empty roster is still a file, with the count line
// alone.
TEST(EncodeRosterFile, WritesTheCountThenNameAndRatingLinesEndedByCrLf) {
  EXPECT_EQ(EncodeRosterFile(EXAMPLE), EXAMPLE_FILE);
  EXPECT_EQ(EncodeRosterFile({}), " 0 \r\n");
}

TEST(EncodeRosterFile, WritesRatingsWithSevenSignificantDigitsAndNamesExactly) {
  const std::vector<PlayerRecord> players = {
      {"  lead, \"odd\"  ", 2.0f / 3.0f}, {std::string(255, 'n'), 12345678.0f}, {"", 0.0f}};
  // Two thirds loses the zero before its point, and 12345678 needs eight digits, so it is rounded
  // to seven and takes an exponent. The empty name still gets its own line, which keeps names and
  // ratings in step.
  EXPECT_EQ(EncodeRosterFile(players),
            " 3 \r\n  lead, \"odd\"  \r\n .6666667 \r\n" + std::string(255, 'n') + "\r\n 1.234568E+7 \r\n\r\n 0 \r\n");
}

TEST(DecodeRosterFile, ReadsTheExampleAndItsLineFeedOnlyForm) {
  for (const std::string& bytes : {std::string(EXAMPLE_FILE), std::string(" 3 \nAnn\n 12.5 \nBob\n-3 \nCarl Jr\n .25 \n")}) {
    const DecodedRoster decoded = DecodeRosterFile(bytes);
    // The message is read only when the assertion fails, which is just when there is a refusal to
    // read it from.
    ASSERT_FALSE(decoded.refusal) << decoded.refusal->message;
    EXPECT_EQ(decoded.players, EXAMPLE);
  }
}

TEST(DecodeRosterFile, ReadsTheCountAndRatingsByTheNumberRule) {
  struct Case {
    std::string bytes;
    std::vector<PlayerRecord> players;
  };
  // A number is read from the start of its line and the text after it is ignored, so " 1e2 apples"
  // is 100. The count is rounded, halves to the even number, before its range is checked: 2.5
  // gives 2 and leaves player c unread, 3.5 gives 4, and -0.4 gives 0 instead of a refusal.
  const std::vector<Case> cases = {
      {" 2.5 \r\na\r\n1\r\nb\r\n2\r\nc\r\n3\r\n", {{"a", 1}, {"b", 2}}},     // 2.5 rounds to the even 2
      {"3.5\na\n1\nb\n2\nc\n3\nd\n4\n", {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}},
      {" 0 \r\n", {}},
      {"players\r\nAnn\r\n1\r\n", {}},                                      // not a number: 0 players
      {"1\r\nAnn\r\nstrong\r\n", {{"Ann", 0}}},                              // not a number: rating 0
      {"1\r\nAnn\r\n 1e2 apples\r\n", {{"Ann", 100}}},
      {"1\r\nAnn\r\n.5", {{"Ann", 0.5f}}},                                   // last line without its end
      {"1\r\nAnn\r\n7\r\nleft over\r\n\x01\x02", {{"Ann", 7}}},             // lines after the players ignored
      {"-0.4\r\n", {}},
  };
  for (const Case& c : cases) {
    const DecodedRoster decoded = DecodeRosterFile(c.bytes);
    ASSERT_FALSE(decoded.refusal) << c.bytes << ": " << decoded.refusal->message;
    EXPECT_EQ(decoded.players, c.players) << c.bytes;
  }
}

TEST(DecodeRosterFile, KeepsNamesExactlyAsWritten) {
  const std::string odd = " \"Smith, John\"  \t\x1b[2J\x07\x9b";  // blanks, comma, quotes, control bytes
  const DecodedRoster decoded = DecodeRosterFile("1\r\n" + odd + "\r\n 1 \r\n");
  ASSERT_FALSE(decoded.refusal);
  ASSERT_EQ(decoded.players.size(), 1u);
  EXPECT_EQ(decoded.players[0].name, odd);
}

// A name with a line end in it would break its line when saved again: LF ends every line, and a carriage
// return that does not end one is dropped from a name.
TEST(DecodeRosterFile, NoNameHoldsALineEnd) {
  // The three names have the stray carriage return in the middle, before the line end and at the
  // start; the last line ends in LF alone.
  const DecodedRoster decoded = DecodeRosterFile("3\r\nAb\rcd\r\n1\r\nEf\r\r\n2\r\n\rGh\n3\n");
  ASSERT_FALSE(decoded.refusal) << decoded.refusal->message;
  EXPECT_EQ(decoded.players, (std::vector<PlayerRecord>{{"Abcd", 1}, {"Ef", 2}, {"Gh", 3}}));
}

TEST(DecodeRosterFile, RoundTripsRatingsAsTheirSevenDigitValues) {
  const std::vector<PlayerRecord> players = {{"third", 2.0f / 3.0f}, {"big", 12345678.0f}, {"tiny", 1.5e-7f},
                                             {"neg", -0.012345678f}, {"huge", 1e20f}};
  const DecodedRoster decoded = DecodeRosterFile(EncodeRosterFile(players));
  ASSERT_FALSE(decoded.refusal);
  ASSERT_EQ(decoded.players.size(), players.size());
  EXPECT_EQ(decoded.players[0].rating, 0.6666667f);
  EXPECT_EQ(decoded.players[1].rating, 12345680.0f);
  EXPECT_EQ(decoded.players[2].rating, 1.5e-7f);
  EXPECT_EQ(decoded.players[3].rating, -0.01234568f);
  EXPECT_EQ(decoded.players[4].rating, 1e20f);
  // Saving may round a rating, as 12345678 comes back as 12345680, but only once: encoding the
  // decoded roster gives the same bytes, so repeated loads and saves do not drift.
  EXPECT_EQ(EncodeRosterFile(decoded.players), EncodeRosterFile(players));
}

TEST(DecodeRosterFile, RefusesWhatCannotBeAWholeRosterNamingTheLine) {
  struct Case {
    std::string bytes;
    int line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", 1, "Line 1: the file is empty."},
      {" 3 \r\nAnn\r\n 1 \r\nBob\r\n 2 \r\nCarl\r\n", 7, "Line 7: the file ends before player 3."},
      {" 3 \r\nAnn\r\n 1 \r\nBob\r\n 2 \r\n", 6, "Line 6: the file ends before player 3."},
      {" 1 \r\n", 2, "Line 2: the file ends before player 1."},
      {"-1\r\n", 1, "Line 1: the player count must be from 0 to 2000, not -1."},
      {"2001\r\n", 1, "Line 1: the player count must be from 0 to 2000, not 2001."},
      {"1E+30\r\n", 1, "Line 1: the player count must be from 0 to 2000, not 1E+30."},
      {"2\r\na\r\n1\r\n" + std::string(256, 'b') + "\r\n2\r\n", 4,
       "Line 4: the name of player 2 is longer than 255 characters."},
      {"1\r\na\r\n" + std::string(300, ' ') + "1\r\n", 3,
       "Line 3: the rating line of player 1 is longer than 255 characters."},
      {std::string(400, '9'), 1, "Line 1: the player count line is longer than 255 characters."},
      {"1\r\nAnn\r\n1\r\nx\0y"s, 4, "Line 4: a zero byte; this is not a roster file."},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, 3, "Line 3: a zero byte; this is not a roster file."},
  };
  for (const Case& c : cases) {
    const DecodedRoster decoded = DecodeRosterFile(c.bytes);
    ASSERT_TRUE(decoded.refusal) << c.message;
    EXPECT_EQ(decoded.refusal->line, c.line);
    EXPECT_EQ(decoded.refusal->message, c.message);
    // Sound players read before the bad line are not handed out, so a caller cannot take part of a
    // roster for the whole.
    EXPECT_TRUE(decoded.players.empty());
  }
}

TEST(DecodeRosterFile, TakesANameOf255CharactersAndTheFullRoster) {
  // The rating has exactly seven digits, so it survives the text unchanged and the players can be
  // compared whole. Each player takes 257 bytes for the name line and 11 for the rating line; 2000
  // of them and the 8 bytes of the count line make 536008, which must fit the reading limit.
  std::vector<PlayerRecord> players(MAX_PLAYERS, PlayerRecord{std::string(255, 'x'), -1234567.0f});
  const std::string bytes = EncodeRosterFile(players);
  EXPECT_LE(bytes.size(), MAX_ROSTER_FILE_BYTES);
  const DecodedRoster decoded = DecodeRosterFile(bytes);
  ASSERT_FALSE(decoded.refusal);
  EXPECT_EQ(decoded.players, players);
}

}  // namespace
}  // namespace korvala
