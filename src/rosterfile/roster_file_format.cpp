// The roster file encoding and decoding.
#include "rosterfile/roster_file_format.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "console/number_format.h"
#include "console/transliteration.h"

namespace korvala {

namespace {

constexpr std::string_view LINE_END = "\r\n";

// A number as text without the blank in the sign position: "2500", "-3".
std::string Trimmed(float value) {
  std::string text = NumberText(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

RosterFileRefusal Refusal(int line, const std::string& what) {
  return RosterFileRefusal{line, "Line " + std::to_string(line) + ": " + what};
}

// Splits the bytes into lines one at a time.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : rest_(bytes) {}
  // The next line without its line end, or nothing at the end of the file.
  std::optional<std::string_view> Next() {
    if (rest_.empty()) return std::nullopt;
    ++number_;
    const size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  // The number of the line Next gave last (or of the line it failed to give).
  int Number() const { return number_; }
  void CountMissing() { ++number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

// A name never holds a line end. A carriage return alone inside a name line is dropped: saved again it
// would end the line for every reader that takes CR as a line end, and return the printer's carriage.
std::string NameOf(std::string_view line) {
  std::string name(line);
  std::erase(name, '\r');
  return name;
}

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
static_assert(UTF8_BYTE_ORDER_MARK.size() == UTF8_BYTE_ORDER_MARK_BYTES);

// One character of UTF-8 at the start of the bytes: its code and its length, or a length of 0 when the
// bytes there are no valid UTF-8 (a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, a code above U+10FFFF).
struct Utf8Character {
  char32_t code = 0;
  size_t length = 0;
};

Utf8Character NextUtf8Character(std::string_view bytes) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {  // 0xC0 and 0xC1 would be overlong forms of ASCII
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // the surrogates U+D800 to U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {};
  }
  if (bytes.size() < length) return {};
  for (size_t i = 1; i < length; ++i) {
    const unsigned char continuation = byte(i);
    if (continuation < (i == 1 ? low : 0x80) || continuation > (i == 1 ? high : 0xBF)) return {};
    code = (code << 6) | (continuation & 0x3Fu);
  }
  return {code, length};
}

// The text of a file written in UTF-8, or nothing when it is not one: a byte that is no valid UTF-8, a
// character with no code page 437 form, or no character of more than one byte at all. A character whose
// form would be a line end or a zero byte (the glyphs of codes 10, 13 and 0) has none here: it would
// break its line.
std::optional<std::string> Utf8FileText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::unordered_map<char32_t, std::string> forms;
  bool hasWideCharacter = false;
  while (!bytes.empty()) {
    const Utf8Character character = NextUtf8Character(bytes);
    if (character.length == 0) return std::nullopt;
    bytes.remove_prefix(character.length);
    if (character.length == 1) {
      text += static_cast<char>(character.code);
      continue;
    }
    hasWideCharacter = true;
    auto form = forms.find(character.code);
    if (form == forms.end()) form = forms.emplace(character.code, CodePage437TextOf(character.code)).first;
    if (form->second.empty() || form->second.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
      return std::nullopt;
    text += form->second;
  }
  if (!hasWideCharacter) return std::nullopt;
  return text;
}

// The bytes without a UTF-8 character cut short at their end: the lead byte of the last character and
// the fewer continuation bytes after it than it announces.
std::string_view WithoutCutCharacter(std::string_view bytes) {
  for (size_t back = 1; back < MAX_CHARACTER_BYTES && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (byte < 0x80) return bytes;
    if (byte < 0xC0) continue;  // a continuation byte: the lead comes before it
    if (NextUtf8Character(bytes.substr(bytes.size() - back)).length == 0) bytes.remove_suffix(back);
    return bytes;
  }
  return bytes;
}

}  // namespace

std::string RosterFileText(std::string_view bytes) {
  if (bytes.starts_with(UTF8_BYTE_ORDER_MARK)) bytes.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
  // A file as long as the most a loader reads may have been cut there, inside a character but after
  // every line a roster can need: that character does not count.
  const bool mayBeCut = bytes.size() >= MAX_ROSTER_FILE_BYTES - UTF8_BYTE_ORDER_MARK_BYTES;
  if (std::optional<std::string> text = Utf8FileText(mayBeCut ? WithoutCutCharacter(bytes) : bytes))
    return *std::move(text);
  return std::string(bytes);
}

std::vector<std::string> EncodeRosterLines(std::span<const PlayerRecord> players) {
  std::vector<std::string> lines;
  lines.reserve(1 + 2 * players.size());
  lines.push_back(FormatNumber(static_cast<float>(players.size())) + std::string(LINE_END));
  for (const PlayerRecord& player : players) {
    lines.push_back(player.name + std::string(LINE_END));
    lines.push_back(FormatNumber(player.rating) + std::string(LINE_END));
  }
  return lines;
}

std::string EncodeRosterFile(std::span<const PlayerRecord> players) {
  std::string bytes;
  for (const std::string& line : EncodeRosterLines(players)) bytes += line;
  return bytes;
}

DecodedRoster DecodeRosterFile(std::string_view file) {
  const std::string text = RosterFileText(file);
  const std::string_view bytes = text;
  DecodedRoster result;
  // No text file holds a zero byte: a file that does is binary, wherever the byte is.
  if (const size_t zero = bytes.find('\0'); zero != std::string_view::npos) {
    const auto line = 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zero), '\n');
    result.refusal = Refusal(static_cast<int>(line), "a zero byte; this is not a roster file.");
    return result;
  }
  LineReader reader(bytes);
  // Gives the next line, or sets the refusal (and gives nothing) when it is missing, too long or binary.
  auto nextLine = [&](const std::string& missing, const std::string& longWhat) -> std::optional<std::string_view> {
    std::optional<std::string_view> line = reader.Next();
    if (!line) {
      reader.CountMissing();
      result.refusal = Refusal(reader.Number(), missing);
      return std::nullopt;
    }
    if (line->size() > static_cast<size_t>(MAX_ROSTER_LINE_LENGTH)) {
      result.refusal = Refusal(reader.Number(), longWhat + " is longer than 255 characters.");
      return std::nullopt;
    }
    return line;
  };

  const auto countLine = nextLine("the file is empty.", "the player count line");
  if (!countLine) return result;
  const float count = std::nearbyint(NumberValue(*countLine));
  if (!(count >= 0 && count <= static_cast<float>(MAX_PLAYERS))) {
    result.refusal = Refusal(1, "the player count must be from 0 to 2000, not " + Trimmed(count) + ".");
    return result;
  }
  const int playerCount = static_cast<int>(count);
  std::vector<PlayerRecord> players;
  players.reserve(static_cast<size_t>(playerCount));
  for (int p = 1; p <= playerCount; ++p) {
    const std::string before = "the file ends before player " + std::to_string(p) + ".";
    const auto name = nextLine(before, "the name of player " + std::to_string(p));
    if (!name) return result;
    const auto rating = nextLine(before, "the rating line of player " + std::to_string(p));
    if (!rating) return result;
    players.push_back(PlayerRecord{NameOf(*name), NumberValue(*rating)});
  }
  result.players = std::move(players);
  return result;
}

}  // namespace korvala
