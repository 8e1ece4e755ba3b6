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

// A file a text editor wrote in UTF-8 is read as such; every other file, and so every file SaveRoster
// writes, is code page 437 as it is (the bytes of code page 437 text are seldom valid UTF-8).
TEST(RosterFileText, ReadsAnEditorsUtf8FileAndEveryOtherAsCodePage437) {
  const std::string BOM = "\xEF\xBB\xBF";
  const struct {
    const char* what;
    std::string bytes;
    std::string text;  // code page 437
  } cases[] = {
      {"UTF-8", "2\r\n\xC3\x85sa\r\n1\r\nJos\xC3\xA9 M\xC3\xBCller\r\n2\r\n", "2\r\n\x8Fsa\r\n1\r\nJos\x82 M\x81ller\r\n2\r\n"},
      {"UTF-8 after a byte-order mark", BOM + "1\n\xC3\x85sa\n1\n", "1\n\x8Fsa\n1\n"},
      {"nearest letters", "\xC5\x81ukasz \xC3\x98" "berg \xC5\x93uvre O\xE2\x80\x99Neil", "Lukasz Oberg oeuvre O'Neil"},
      {"a control code's glyph", "\xE2\x98\xBA \xC3\x85", "\x01 \x8F"},
      {"code page 437 letters", "2\r\n\x8Fsa\r\n1\r\nJos\x82 M\x81ller\r\n2\r\n", "2\r\n\x8Fsa\r\n1\r\nJos\x82 M\x81ller\r\n2\r\n"},
      {"code page 437 boxes", "\xC9\xCD\xBB \xBA\xC8\xBC", "\xC9\xCD\xBB \xBA\xC8\xBC"},
      {"code page 437 after a byte-order mark", BOM + "1\n\x8Fsa\n", "1\n\x8Fsa\n"},
      {"ASCII after a byte-order mark", BOM + "1\nAnn\n", "1\nAnn\n"},
      // Code page 437 that is valid UTF-8 of characters code page 437 has: read as UTF-8.
      {"code page 437 made to look like UTF-8", "\xC3\xA9 \xE2\x95\x94", "\x82 \xC9"},
      {"UTF-8 with a character code page 437 lacks", "\xC3\x85sa \xD0\x96", "\xC3\x85sa \xD0\x96"},
      {"UTF-8 with the glyph of a line end", "\xC3\x85 \xE2\x97\x99", "\xC3\x85 \xE2\x97\x99"},
      {"an overlong form", "\xC3\x85 \xC0\x8A", "\xC3\x85 \xC0\x8A"},
      {"a surrogate", "\xC3\x85 \xED\xA0\x80", "\xC3\x85 \xED\xA0\x80"},
      {"a character cut short", "\xC3\x85 \xE2\x94", "\xC3\x85 \xE2\x94"},
      {"ASCII", "1\r\nAnn\r\n1\r\n", "1\r\nAnn\r\n1\r\n"},
  };
  for (const auto& test : cases) EXPECT_EQ(RosterFileText(test.bytes), test.text) << test.what;
}

TEST(DecodeRosterFile, ReadsAUtf8FileAndCountsItsLineLengthsInCharacters) {
  std::string aa;
  for (int i = 0; i < 255; ++i) aa += "\xC3\x85";  // 255 characters, 510 bytes
  DecodedRoster decoded = DecodeRosterFile("\xEF\xBB\xBF 2 \r\n" + aa + "\r\n 1 \r\nZo\xC3\xAB\r\n 2 \r\n");
  ASSERT_FALSE(decoded.refusal) << decoded.refusal->message;
  EXPECT_EQ(decoded.players,
            (std::vector<PlayerRecord>{{std::string(255, '\x8F'), 1}, {"Zo\x89", 2}}));
  decoded = DecodeRosterFile(" 1 \r\n" + aa + "\xC3\x85\r\n 1 \r\n");
  ASSERT_TRUE(decoded.refusal);
  EXPECT_EQ(decoded.refusal->message, "Line 2: the name of player 1 is longer than 255 characters.");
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

// The most a loader reads holds the full roster with every line 255 characters of four bytes each (the
// digits of the numbers aside), after a byte-order mark; a file cut there, inside a character after the
// last player, is still read as UTF-8.
TEST(DecodeRosterFile, ReadsTheFullRosterInUtf8OfFourBytesACharacterUpToWhereTheLoaderStops) {
  const auto repeated = [](const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
  };
  const std::string a = "\xF0\x9D\x90\x9A";  // mathematical bold small a, read as a
  std::string bytes = "\xEF\xBB\xBF" "2000" + repeated(a, 251) + "\r\n";
  for (int p = 0; p < MAX_PLAYERS; ++p) bytes += repeated(a, 255) + "\r\n1" + repeated(a, 254) + "\r\n";
  ASSERT_LT(bytes.size(), MAX_ROSTER_FILE_BYTES);
  while ((MAX_ROSTER_FILE_BYTES - bytes.size()) % a.size() != 2) bytes += ' ';
  while (bytes.size() < MAX_ROSTER_FILE_BYTES) bytes += a;
  bytes.resize(MAX_ROSTER_FILE_BYTES);  // where the loader stops: two bytes into a character
  const DecodedRoster decoded = DecodeRosterFile(bytes);
  ASSERT_FALSE(decoded.refusal) << decoded.refusal->message;
  ASSERT_EQ(decoded.players.size(), static_cast<size_t>(MAX_PLAYERS));
  EXPECT_EQ(decoded.players.back(), (PlayerRecord{std::string(255, 'a'), 1}));
}

}  // namespace
}  // namespace korvala
