// A program state for the listing and groups screens: a roster, a printer in a fresh temporary directory,
// and a way to stop a handler at the pause where the pushed keys run out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program/program.h"
#include "support/temp_directory.h"

namespace korvala::testing {

class ListingFixture : public ::testing::Test {
 protected:
  void SetUp() override { program.printer = Printer(PrinterPath()); }

  // A fresh start for a second run in the same test: empty roster, blank screen, no printout.
  void Restart() {
    program.console = Console{};
    program.roster = Roster{};
    program.printer = Printer(PrinterPath());
    std::filesystem::remove(PrinterPath());
  }

  std::string PrinterPath() const { return directory_.PathOf("korvala.prn"); }
  bool PrinterFileExists() const { return std::filesystem::exists(PrinterPath()); }
  std::string Printout() const {
    std::ifstream file(PrinterPath(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }

  void AddPlayers(const std::vector<std::pair<std::string, float>>& players) {
    for (const auto& [name, rating] : players) program.roster.SetRating(program.roster.AppendPlayer(name), rating);
  }
  // Players P001, P002, ... rated 1, 2, ..., so that the sorted order is the roster order.
  void AddNumberedPlayers(int count) {
    for (int k = 1; k <= count; ++k) AddPlayers({{NumberedName(k), static_cast<float>(k)}});
  }
  static std::string NumberedName(int k) {
    std::string digits = std::to_string(k);
    return "P" + std::string(3 - digits.size(), '0') + digits;
  }

  // Runs the handler on the keys typed ahead; true when it stopped waiting for a key that was never pushed,
  // which leaves the screen as it stands at that wait.
  bool RunUntilKeysRunOut(const std::function<void(Program&)>& handler, const std::string& keys) {
    program.console.PushText(keys);
    try {
      handler(program);
    } catch (const OutOfKeys&) {
      return true;
    }
    return false;
  }

  Program program;

 private:
  TempDirectory directory_{WorkingDirectory::Unchanged};
};

// The printed forms, CR LF at every line end.
inline const std::string PRINTED_HEADER = "Player             Rating\r\n\r\n";
inline const std::string PRINTED_FORM_FEED = "\x0c\r\n";
// A player line with a whole rating: the name, the rating's sign position at column 20, one trailing blank.
inline std::string PlayerRow(const std::string& name, int rating) {
  const std::string number = rating < 0 ? "-" + std::to_string(-rating) : " " + std::to_string(rating);
  return name + std::string(name.size() < 19 ? 19 - name.size() : 0, ' ') + number + " ";
}
inline std::string PrintedPlayer(const std::string& name, int rating) { return PlayerRow(name, rating) + "\r\n"; }

}  // namespace korvala::testing
