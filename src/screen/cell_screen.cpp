/*
 * Keeps the screen as a grid of cells and notes which of them change. Drawing, scrolling, closing
 * a window and restoring a save all write through SetCellAt, which ignores a write that changes
 * nothing and lists each altered index once until TakeChanges hands the list over. Open windows
 * form a stack of saved rectangles, while whole-screen saves sit in numbered slots. Coordinates
 * are 1-based, and the public calls clip or clamp them before a cell is reached.
 */
#include "screen/cell_screen.h"

#include <algorithm>
#include <utility>

namespace vorrand {

namespace {

constexpr std::size_t kMaxWindows = 10;
// Slots are numbered from 1, so slots_ has five elements and element 0 stays unused.
constexpr int kScreenSlots = 4;
constexpr Colour kPlainColour{7, 0};

}  // namespace

Cell CellScreen::At(int column, int row) const {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return Cell{};
  return CellAt(column, row);
}

void CellScreen::Put(int column, int row, std::string_view text, Colour colour) {
  if (row < 1 || row > kScreenRows) return;
  for (const unsigned char ch : text) {
    if (column > kScreenColumns) break;
    // Characters left of the screen are skipped but still advance the column: "ABCD" put at column
    // -1 shows C in column 1 and D in column 2.
    if (column >= 1) SetCell(column, row, Cell{ch, colour});
    ++column;
  }
}

void CellScreen::Fill(int column, int row, int count, unsigned char ch, Colour colour) {
  if (row < 1 || row > kScreenRows) return;
  // A count of zero or less draws nothing; a count of 5 at column 79 fills columns 79 and 80 only.
  for (int offset = 0; offset < count && column + offset <= kScreenColumns; ++offset) {
    if (column + offset >= 1) SetCell(column + offset, row, Cell{ch, colour});
  }
}

void CellScreen::Recolour(int column, int row, int count, Colour colour) {
  if (row < 1 || row > kScreenRows) return;
  for (int offset = 0; offset < count && column + offset <= kScreenColumns; ++offset) {
    const int at = column + offset;
    // The character is read back from the grid, so only the colour changes.
    if (at >= 1) SetCell(at, row, Cell{CellAt(at, row).ch, colour});
  }
}

// Open windows, saved slots and the cursor shape are left as they are.
void CellScreen::Clear(Colour colour) {
  for (int index = 0; index < kScreenCells; ++index) SetCellAt(index, Cell{' ', colour});
  cursor_column_ = 1;
  cursor_row_ = 1;
  line_below_bottom_ = false;
}

void CellScreen::TeletypeLine(std::string_view line) {
  // The scroll owed by the previous line is done now. A first line on row 25 stays there; the next
  // one moves it to row 24 and takes row 25 itself.
  if (line_below_bottom_) {
    // Going upwards through the indexes reads each cell from the row below before that row is
    // overwritten.
    for (int index = 0; index < kScreenCells - kScreenColumns; ++index) {
      SetCellAt(index, CellAt(index + kScreenColumns));
    }
    for (int column = 1; column <= kScreenColumns; ++column) {
      SetCell(column, kScreenRows, Cell{' ', kPlainColour});
    }
    line_below_bottom_ = false;
  }
  int column = cursor_column_;
  for (const unsigned char ch : line) {
    if (column > kScreenColumns) break;
    SetCell(column++, cursor_row_, Cell{ch, kPlainColour});
  }
  cursor_column_ = 1;
  if (cursor_row_ < kScreenRows) {
    ++cursor_row_;
  } else {
    line_below_bottom_ = true;
  }
}

bool CellScreen::OpenWindow(int left, int top, int right, int bottom) {
  if (windows_.size() >= kMaxWindows) return false;
  SavedWindow window;
  // The clipped bounds are stored, because CloseWindow walks the same rectangle to match the saved
  // cells to their places. A rectangle wholly off the screen saves no cells but still counts as an
  // open window.
  window.left = std::max(left, 1);
  window.top = std::max(top, 1);
  window.right = std::min(right, kScreenColumns);
  window.bottom = std::min(bottom, kScreenRows);
  for (int row = window.top; row <= window.bottom; ++row) {
    for (int column = window.left; column <= window.right; ++column) {
      window.cells.push_back(CellAt(column, row));
    }
  }
  window.cursor_column = cursor_column_;
  window.cursor_row = cursor_row_;
  window.shape = shape_;
  windows_.push_back(std::move(window));
  return true;
}

// Windows close in the reverse order of opening, each putting back what lay under it when it was
// opened.
void CellScreen::CloseWindow() {
  if (windows_.empty()) return;
  const SavedWindow window = std::move(windows_.back());
  windows_.pop_back();
  auto cell = window.cells.begin();
  for (int row = window.top; row <= window.bottom; ++row) {
    for (int column = window.left; column <= window.right; ++column) {
      SetCell(column, row, *cell++);
    }
  }
  cursor_column_ = window.cursor_column;
  cursor_row_ = window.cursor_row;
  shape_ = window.shape;
}

void CellScreen::SaveScreen(int slot) {
  if (slot < 1 || slot > kScreenSlots) return;
  slots_[static_cast<std::size_t>(slot)] = Snapshot{cells_, cursor_column_, cursor_row_, shape_};
}

bool CellScreen::HasSave(int slot) const {
  return slot >= 1 && slot <= kScreenSlots && slots_[static_cast<std::size_t>(slot)];
}

void CellScreen::RestoreScreen(int slot) {
  if (!HasSave(slot)) return;
  const Snapshot& snapshot = *slots_[static_cast<std::size_t>(slot)];
  // Written cell by cell rather than by copying the array, so that the differences are noted as
  // changes. The slot keeps its snapshot and can be restored again.
  for (int index = 0; index < kScreenCells; ++index) {
    SetCellAt(index, snapshot.cells[static_cast<std::size_t>(index)]);
  }
  cursor_column_ = snapshot.cursor_column;
  cursor_row_ = snapshot.cursor_row;
  shape_ = snapshot.shape;
}

void CellScreen::SetCursor(int column, int row) {
  // Placing the cursor cancels an owed scroll, so the next line is written on the chosen row.
  line_below_bottom_ = false;
  cursor_column_ = std::clamp(column, 1, kScreenColumns);
  cursor_row_ = std::clamp(row, 1, kScreenRows);
}

std::vector<int> CellScreen::TakeChanges() {
  // Only the flags of listed cells are set, so clearing those resets them all without a pass over
  // the grid.
  for (const int index : changes_) changed_[static_cast<std::size_t>(index)] = false;
  return std::exchange(changes_, {});
}

void CellScreen::ForgetChanges() { (void)TakeChanges(); }

void CellScreen::SetCellAt(int index, const Cell& cell) {
  Cell& slot = cells_[static_cast<std::size_t>(index)];
  if (slot == cell) return;
  slot = cell;
  // A flag is set exactly while its index is in changes_, which keeps the list free of duplicates.
  // A cell that changes and then changes back stays listed.
  bool& changed = changed_[static_cast<std::size_t>(index)];
  if (!changed) {
    changed = true;
    changes_.push_back(index);
  }
}

}  // namespace vorrand
