// The menu selector: a vertical list of texts with a highlight bar moved by arrows and first letters.
#pragma once

#include <span>
#include <string_view>

namespace korvala {

class Console;

// Shows the items (up to the first empty one) and gives the number, from 1, of the item on which Enter
// was pressed. left and top of 0 or less are chosen by the selector; the values used are passed back.
// A list whose first text is empty has no items: 0 at once, without waiting for a key.
int MenuSelect(Console& console, std::span<const std::string_view> items, int& left, int& top);

}  // namespace korvala
