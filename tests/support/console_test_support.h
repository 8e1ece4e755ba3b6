// Helpers for screen tests: keys to push, and the screen rows to compare.
#pragma once

#include <string>
#include <vector>

#include "console/key.h"
#include "program/program.h"

namespace korvala::testing {

// The keys of a typed text; "\n" stands for Enter.
inline void Type(Console& console, const std::string& text) { console.PushText(text); }
inline void TypeKey(Console& console, Key key) { console.PushKey(key); }

// Rows first..last of the screen, trailing blanks removed, code page 437 bytes as they are.
inline std::vector<std::string> Rows(const Screen& screen, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(screen.RowText(row));
  return rows;
}
inline std::vector<std::string> Rows(const Console& console, int first, int last) {
  return Rows(console.GetScreen(), first, last);
}

// A code page 437 text from UTF-8 literals of the box characters, so tests can be written like the docs.
std::string Cp437(const std::string& utf8);

}  // namespace korvala::testing
