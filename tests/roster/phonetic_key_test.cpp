// The phonetic key: the worked names and the rules at the edges.
#include "roster/phonetic_key.h"

#include <gtest/gtest.h>

#include <string>

namespace korvala {
namespace {

struct KeyCase {
  std::string name;
  std::string key;
};

void ExpectKeys(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) EXPECT_EQ(PhoneticKey(c.name), c.key) << "name: \"" << c.name << '"';
}

TEST(PhoneticKey, WorkedNames) {
  ExpectKeys({
      {"Smith", "CM*~"},          {"Smythe", "CM*~"},       {"Schmidt", "CM*DT"},
      {"Johnson", "J*NC*N"},      {"Jonson", "J*NC*N"},     {"Phillips", "F*L*PC"},
      {"Filips", "F*L*PC"},       {"Knight", "N*T"},        {"Wright", "R*T"},
      {"McDonald", "M*CD*N*LD"},  {"Ronald McDonald", "R*N*LD M*CD*N*LD"},
      {"Catherine", "C*~*R*N"},   {"Kathryn", "C*~R*N"},    {"Stephen", "CT*F*N"},
      {"Steven", "CT*F*N"},       {"Hughes", "H*JH*C"},     {"Vaughan", "F*JH*N"},
      {"Leigh", "L*"},            {"Lee", "L*"},            {"Noah", "N*H"},
      {"Mary", "M*RY"},           {"Marie", "M*R*"},        {"Nation", "N*C*N"},
      {"Bridge", "BR*J"},         {"Sign", "C*N"},          {"Signal", "C*JN*L"},
      {"Quentin", "C*NT*N"},      {"Kwentin", "CW*NT*N"},   {"Lynn", "L*N"},
      {"Bill Jones", "B*L J*N*C"}, {"O'Brien", "*BR*N"},
  });
}

TEST(PhoneticKey, EmptyAndDroppedCharactersGiveTheEmptyKey) {
  ExpectKeys({{"", ""}, {"-'.", ""}, {"--", ""}, {"\x84\x94", ""}});
}

TEST(PhoneticKey, OnlyTheLettersAToZAreFolded) {
  ExpectKeys({{"smith", "CM*~"}, {"SMITH", "CM*~"}, {"sMiTh", "CM*~"}});
  // An accented letter is not a letter A to Z: dropped, in either case.
  ExpectKeys({{"M\x81ller", "ML*R"}, {"M\x9Aller", "ML*R"}});
}

TEST(PhoneticKey, StartRulesLookOnlyAtTheFirstTwoCharactersOfTheWholeName) {
  ExpectKeys({
      {"Pneuma", "N*M*"},          // PN: the P goes
      {"Gnome", "N*M"},            // GN: the G goes
      {"Whitney", "W*TN*Y"},       // WH: the H goes
      {"Ghana", "J*N*"},           // GH: the H goes
      {"Ghnat", "JN*T"},           // the GN left by it is not tried again
      {"Mcintyre", "M*C*NT*R"},    // MC becomes MAC
      {" Knight", " CN*T"},        // a leading blank: no start rule
      {"Ann Knight", "*N CN*T"},   // later words get none of them
      {"Ann Wright", "*N WR*T"},   // ... so the W of a later WR stays
  });
}

TEST(PhoneticKey, ReplacementPasses) {
  ExpectKeys({
      {"Leigh", "L*"},           // a final GH is silent
      {"Dwight", "DW*T"},        // GH before a consonant is silent
      {"Hugh", "H*"},            // GH at the end
      {"HUGHUGH", "H*JH*JH"},    // the pass stops at the first GH before a vowel: the final one stays too
      {"Hugh Smith", "H* CM*~"}, // GH before a blank is silent
      {"Dutch", "D*C"},          // TCH through CH to C
      {"Schultz", "C*LTC"},      // SCH to SC
      {"Shaw", "C*"},            // SH to S, W after a vowel is silent
      {"Atghhe", "*~"},          // a deleted GH brings T and H together: TH
      {"Agghht", "*T"},          // a deleted GH brings G and H together: searched again from the left
      {"Ttch", "C"},             // TCH, then TCH again from the left, then CH
      {"Ronald McDonald", "R*N*LD M*CD*N*LD"},
      {"Ann Mc", "*N M*C"},
  });
}

TEST(PhoneticKey, CharacterMapping) {
  ExpectKeys({
      {"Lee Smith", "L* CM*~"},   // an E before a blank is silent
      {"Eve", "*F"},              // only the last E of the name or a word
      {"Edgy", "*JY"},            // D before GY is silent
      {"Signed", "C*N*D"},        // G before exactly NED to the end
      {"Signing", "C*N*NJ"},      // ... and NING: the first G only
      {"Sign Smith", "C*JN CM*~"},// G before N but not at the end of the whole name
      {"John", "J*N"},            // H after a vowel before a consonant
      {"Noah Lee", "N* L*"},      // ... and before a blank
      {"Ahab", "*H*B"},           // ... but sounded before a vowel
      {"Hans", "H*NC"},           // H at the start
      {"O'hn", "*N"},             // H and W look at the key so far, not at the character before
      {"O'Wen", "*N"},
      {"Xavier", "C*F*R"},        // X to C, V to F
      {"Yates", "Y*T*C"},        // Y before a vowel
      {"Lynn", "L*N"},            // Y before a consonant
      {"Mary", "M*RY"},           // Y at the end
      {"Patia", "P*C*"},          // T before IA
  });
}

TEST(PhoneticKey, DigitsBlanksAndQuestionMarksPassThroughAndRepeatsCollapse) {
  ExpectKeys({
      {"Ann 2", "*N 2"},
      {"R2D2", "R2D2"},
      {"a  b", "* B"},
      {"1122", "12"},
      {"?? x", "? C"},
      {"Lll", "L"},
      {"Aeiou", "*"},
      {"Buck", "B*C"},
  });
}

}  // namespace
}  // namespace korvala
