// The Printer: an 80-column stream of lines ended by CR LF, appended to the printout file.
#pragma once

#include <string>
#include <string_view>

namespace korvala {

constexpr int PRINTER_COLUMNS = 80;
constexpr char FORM_FEED = 12;

class Printer {
 public:
  // Printed output goes to this file in the current directory, printout after printout.
  explicit Printer(std::string path = "korvala.prn") : path_(std::move(path)) {}

  // Prints on the current line; a text of at most 80 characters that would pass column 80 starts a new line.
  void PrintText(std::string_view text);
  // Moves the print position to column n by printing blanks (same rule as the screen).
  void TabTo(int n);
  // Sends CR LF and writes the line out. When writing fails, the unwritten part is dropped, so that the
  // whole line can be printed again from its start, and a RunError with a device error is thrown.
  void EndLine();
  // Characters on the current line (the print column minus 1).
  int Column() const { return column_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string pending_;  // everything since the last successful write
  int column_ = 0;
};

}  // namespace korvala
