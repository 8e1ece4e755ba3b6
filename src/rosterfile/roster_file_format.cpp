// The roster file encoding and decoding.
#include "rosterfile/roster_file_format.h"

#include <algorithm>
#include <cmath>

#include "console/number_format.h"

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

}  // namespace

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

DecodedRoster DecodeRosterFile(std::string_view bytes) {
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
