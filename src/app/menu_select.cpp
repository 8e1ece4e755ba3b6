// The menu selector.
#include "app/menu_select.h"

#include <algorithm>
#include <string>

#include "console/code_page_437.h"
#include "console/console.h"

namespace korvala {

namespace {

// Draws one item as a bar of width + 2 columns: a space, the text, and padding to one column past
// the longest text. With left 25 and width 30 the bar covers columns 24 to 55, as TabTo stops with
// the cursor on 56. Equal widths let a redraw cover the old bar completely.
void DrawItem(Console& console, std::string_view text, int row, int left, int width, bool highlighted) {
  if (highlighted)
    console.SetColor(COLOR_BLACK, COLOR_WHITE);
  else
    console.SetColor(COLOR_BRIGHT_WHITE, COLOR_BLACK);
  console.MoveCursor(row, left - 1);
  console.PrintText(" ");
  console.PrintText(text);
  console.TabTo(left + width + 1);
}

}  // namespace

int MenuSelect(Console& console, std::span<const std::string_view> items, int& left, int& top) {
  console.SetCursorVisible(false);
  const auto end = std::find_if(items.begin(), items.end(), [](std::string_view text) { return text.empty(); });
  const int count = static_cast<int>(end - items.begin());
  int width = 0;
  for (int i = 0; i < count; ++i) width = std::max(width, static_cast<int>(items[static_cast<size_t>(i)].size()));
  if (count == 0) return 0;  // nothing to choose: no bar to move and no item to give back

  if (top <= 0) top = console.CursorRow();
  // With 25 rows and 9 items top is at most 16, so the last item is on row 24 and the bottom row
  // stays free.
  if (top + count > SCREEN_ROWS) top = SCREEN_ROWS - count;
  if (left <= 0) left = (SCREEN_COLUMNS - width) / 2;

  auto item = [&](int number) { return items[static_cast<size_t>(number - 1)]; };
  for (int number = 1; number <= count; ++number) DrawItem(console, item(number), top + number - 1, left, width, false);

  int current = 1;
  for (;;) {
    DrawItem(console, item(current), top + current - 1, left, width, true);
    const Key key = console.WaitKey();
    // Enter leaves before the plain redraw, so the chosen item stays highlighted on the screen.
    if (key.Is(CHAR_ENTER)) break;
    DrawItem(console, item(current), top + current - 1, left, width, false);
    if (key.IsExtended(SCAN_DOWN)) {
      // Numbers run from 1, so the remainder is taken before adding: of 9 items, 8 goes to 9 and 9
      // goes to 1.
      current = current % count + 1;
    } else if (key.IsExtended(SCAN_UP)) {
      current = current == 1 ? count : current - 1;
    } else if (!key.IsExtended()) {
      // Letter search: the next item after the current one that begins with the key, wrapping.
      const unsigned char wanted = ToCapitals(key.character);
      const int start = current;
      // Stepping before comparing lets a repeated letter move on to the next match; with no other
      // match the search comes back to start.
      do {
        current = current % count + 1;
      } while (ToCapitals(static_cast<unsigned char>(item(current)[0])) != wanted && current != start);
    }
  }
  console.SetColor(COLOR_BRIGHT_WHITE, COLOR_BLACK);
  console.MoveCursor(top + count + 1, 1);
  return current;
}

}  // namespace korvala
