#pragma once
// The browser state that the commands read and change.

#include <array>
#include <cstdint>
#include <string>

namespace vorrand {

struct DirEntry;

inline constexpr int kPageRows = 19;

struct ViewState {
  // The browsed directory: drive, directories and one trailing backslash.
  std::string current_path;
  // page[i - 1] is the entry shown on page row i (screen row i + 2), or none.
  std::array<DirEntry*, kPageRows> page{};
  // Page row of the cursor bar, 1 to 19; 0 when the page shows no entry.
  std::uint8_t cursor_row = 0;
  std::int16_t tagged_count = 0;
  // Set when the label list has changed since it was loaded.
  bool dirty = false;

  // The entry under the cursor, or nullptr.
  DirEntry* CursorEntry() const { return cursor_row == 0 ? nullptr : page[cursor_row - 1]; }
};

// Screen row of page row `page_row`.
constexpr int ScreenRowOf(int page_row) { return page_row + 2; }

}  // namespace vorrand
