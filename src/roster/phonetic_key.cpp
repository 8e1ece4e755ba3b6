// The phonetic key, built in five stages: capitals, the start of the name, replacement passes over the
// whole name, one key character at most per character, and the collapse of repeated key characters.
#include "roster/phonetic_key.h"

#include <algorithm>

#include "roster/find_exact_name.h"

namespace korvala {

namespace {

// The character after a place is empty at the end of the name, and the empty character counts as a vowel.
bool IsVowelAt(std::string_view text, size_t position) {
  return position >= text.size() || VOWELS.find(text[position]) != std::string_view::npos;
}

// The rules for the start look only at the first two characters of the whole name, as they were
// before any of them changed it, so at most one applies.
void PrepareStart(std::string& name) {
  const std::string_view start = std::string_view(name).substr(0, 2);
  if (start == "PN" || start == "KN" || start == "GN" || start == "WR") {
    name.erase(0, 1);
  } else if (start == "WH" || start == "GH") {
    name.erase(1, 1);
  } else if (start == "MC") {
    name.insert(1, "A");
  }
}

// Each pass changes the leftmost occurrence and looks again from the left. Nothing before the change
// moved, so the next leftmost occurrence cannot start earlier than the pattern's length minus one
// before it; the search resumes there.
void ReplaceAll(std::string& name, std::string_view pattern, std::string_view replacement) {
  size_t position = name.find(pattern);
  while (position != std::string::npos) {
    name.replace(position, pattern.size(), replacement);
    const size_t resume = position >= pattern.size() - 1 ? position - (pattern.size() - 1) : 0;
    position = name.find(pattern, resume);
  }
}

// GH before a vowel is sounded (HUGHES, VAUGHAN): the pass ends at the first such GH and leaves it
// and every later GH in place. Any other GH is silent (LEIGH, DWIGHT, HUGH).
void DropSilentGh(std::string& name) {
  size_t position = name.find("GH");
  while (position != std::string::npos) {
    const size_t after = position + 2;
    if (after < name.size() && IsVowelAt(name, after)) return;
    name.erase(position, 2);
    position = name.find("GH", position > 0 ? position - 1 : 0);
  }
}

void ReplacePatterns(std::string& name) {
  DropSilentGh(name);
  ReplaceAll(name, "PH", "F");
  ReplaceAll(name, "TCH", "CH");
  ReplaceAll(name, "CH", "C");
  ReplaceAll(name, "SH", "S");
  ReplaceAll(name, "QU", "Q");
  ReplaceAll(name, "TH", "~");
  // A later word that begins with MC is read like one that begins with MAC.
  ReplaceAll(name, " MC", " MAC");
}

bool NextTwoAre(std::string_view name, size_t i, std::string_view a, std::string_view b, std::string_view c = {}) {
  const std::string_view next = name.substr(i + 1, 2);
  return next == a || next == b || (!c.empty() && next == c);
}

bool EndsWithVowelMark(const std::string& key) { return !key.empty() && key.back() == '*'; }

// The key character (or none, 0) for the character at position i of the prepared name.
char KeyCharacter(std::string_view name, size_t i, const std::string& keySoFar) {
  const char character = name[i];
  const bool atEnd = i + 1 >= name.size();
  switch (character) {
    case 'A': case 'I': case 'O': case 'U':
      return '*';
    case 'E':  // a final E of a word is silent
      return atEnd || name[i + 1] == ' ' ? 0 : '*';
    case 'B': case 'C': case 'F': case 'J': case 'L': case 'M': case 'N': case 'P': case 'R':
    case ' ': case '~': case '?':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      return character;
    case 'D':  // BRIDGE, EDGY
      return NextTwoAre(name, i, "GE", "GY", "GI") ? 0 : 'D';
    case 'G': {  // SIGN, SIGNED, SIGNING to the end of the name
      const std::string_view rest = name.substr(i + 1);
      return rest == "N" || rest == "NED" || rest == "NING" ? 0 : 'J';
    }
    case 'H':  // JOHN loses its H, NOAH keeps it
      if (!EndsWithVowelMark(keySoFar)) return 'H';
      return IsVowelAt(name, i + 1) ? 'H' : 0;
    case 'K': case 'Q': case 'S': case 'X': case 'Z':
      return 'C';
    case 'T':  // NATION
      return NextTwoAre(name, i, "IO", "IA") ? 'C' : 'T';
    case 'V':
      return 'F';
    case 'W':
      return EndsWithVowelMark(keySoFar) ? 0 : 'W';
    case 'Y':
      return IsVowelAt(name, i + 1) ? 'Y' : '*';
    default:
      return 0;
  }
}

}  // namespace

std::string PhoneticKey(std::string_view name) {
  std::string prepared = CapitalsAToZ(name);
  PrepareStart(prepared);
  ReplacePatterns(prepared);

  std::string rawKey;
  rawKey.reserve(prepared.size());
  for (size_t i = 0; i < prepared.size(); ++i) {
    const char keyCharacter = KeyCharacter(prepared, i, rawKey);
    if (keyCharacter != 0) rawKey.push_back(keyCharacter);
  }

  // Every run of equal neighbouring characters becomes one character.
  rawKey.erase(std::unique(rawKey.begin(), rawKey.end()), rawKey.end());
  return rawKey;
}

}  // namespace korvala
