/*
 * Emulates the screen in a grid of cells and records what a test asks about afterwards. Drawing
 * goes through CellAt, which lets cells off the grid be skipped, and reading through At, which
 * gives a default cell there. OpenWindow pushes the cells beneath on a stack and adds a record;
 * CloseWindow takes a last snapshot, then puts those cells back. Records outlive their windows, so
 * windows() can list closed and open ones together. Keys come from a queue the test fills
 * beforehand.
 */
#include "support/memory_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "util/text.h"

namespace vorrand::test {

void MemoryScreen::EnterFullScreen() { full_screen_ = true; }

// Columns and rows count from 1. The null result is how the drawing methods clip: Put of "abcd" at
// column 79 writes "a" and "b" and drops the rest.
Cell* MemoryScreen::CellAt(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return nullptr;
  return &cells_[row - 1][column - 1];
}

Cell MemoryScreen::At(int column, int row) const {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return Cell{};
  return cells_[row - 1][column - 1];
}

void MemoryScreen::WriteLine(std::string_view line) {
  lines_.emplace_back(line);
  // The precision bounds the output, since a string_view need not end in a zero byte.
  if (echo_) std::fprintf(stderr, "line: [%.*s]\n", static_cast<int>(line.size()), line.data());
  // As a teletype: the line at the cursor row, then on to the next row,
  // moving everything up one row at the bottom.
  if (cursor_row_ > kScreenRows) cursor_row_ = kScreenRows;
  // The whole row is overwritten: a short line is filled up with blanks, and a long one is cut at
  // the last column, not wrapped.
  for (int column = 1; column <= kScreenColumns; ++column) {
    const std::size_t index = static_cast<std::size_t>(column - 1);
    const unsigned char ch = index < line.size() ? static_cast<unsigned char>(line[index]) : ' ';
    cells_[cursor_row_ - 1][index] = Cell{ch, Colour{}};
  }
  // The rotation carries the top row to the bottom, where it is blanked, and the cursor stays
  // there. Starting at row 1, the 25th line is the first to scroll.
  if (cursor_row_ == kScreenRows) {
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
    cells_[kScreenRows - 1].fill(Cell{});
  } else {
    ++cursor_row_;
  }
  cursor_column_ = 1;
}

void MemoryScreen::EndFullScreen() { full_screen_ = false; }

void MemoryScreen::Put(int column, int row, std::string_view text, Colour colour) {
  EnterFullScreen();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Cell* cell = CellAt(column + static_cast<int>(i), row)) {
      *cell = Cell{static_cast<unsigned char>(text[i]), colour};
    }
  }
}

void MemoryScreen::Fill(int column, int row, int count, unsigned char ch, Colour colour) {
  EnterFullScreen();
  for (int i = 0; i < count; ++i) {
    if (Cell* cell = CellAt(column + i, row)) *cell = Cell{ch, colour};
  }
}

void MemoryScreen::Recolour(int column, int row, int count, Colour colour) {
  EnterFullScreen();
  for (int i = 0; i < count; ++i) {
    if (Cell* cell = CellAt(column + i, row)) cell->colour = colour;
  }
}

void MemoryScreen::Clear(Colour colour) {
  EnterFullScreen();
  for (auto& row : cells_) row.fill(Cell{' ', colour});
  cursor_column_ = 1;
  cursor_row_ = 1;
}

bool MemoryScreen::OpenWindow(int left, int top, int right, int bottom) {
  EnterFullScreen();
  // With ten windows open nothing is saved or recorded. A caller that gets false must not call
  // CloseWindow for it, as that would close the window below.
  if (stack_.size() >= 10) return false;
  // The size of records_ before the push is the index of the record added below. An index stays
  // valid when the vector grows, where a pointer would not.
  SavedWindow saved{left,           top,         right,  bottom,         {},
                    cursor_column_, cursor_row_, shape_, records_.size()};
  for (int row = top; row <= bottom; ++row) {
    // At supplies a cell for positions off the grid too, so the count always matches the walk in
    // CloseWindow.
    for (int column = left; column <= right; ++column) saved.cells.push_back(At(column, row));
  }
  stack_.push_back(std::move(saved));
  records_.push_back(WindowRecord{left, top, right, bottom, {}, false, {}});
  return true;
}

void MemoryScreen::CloseWindow() {
  EnterFullScreen();
  if (stack_.empty()) return;
  SavedWindow saved = std::move(stack_.back());
  stack_.pop_back();
  WindowRecord& record = records_[saved.record];
  // This must come before the cells beneath are put back, while the grid still shows the window.
  record = Snapshot(record);
  record.closed = true;
  if (echo_) std::fprintf(stderr, "window: %s\n", record.text.c_str());
  std::size_t index = 0;
  for (int row = saved.top; row <= saved.bottom; ++row) {
    for (int column = saved.left; column <= saved.right; ++column) {
      // The index moves on for cells off the grid as well; otherwise the cells after them would
      // land in the wrong places.
      const Cell cell = saved.cells[index++];
      if (Cell* target = CellAt(column, row)) *target = cell;
    }
  }
  cursor_column_ = saved.cursor_column;
  cursor_row_ = saved.cursor_row;
  shape_ = saved.shape;
}

// Reads the grid as it stands now, so where another window lies on top, the rows hold that
// window's characters.
WindowRecord MemoryScreen::Snapshot(const WindowRecord& record) const {
  WindowRecord copy = record;
  copy.rows.clear();
  for (int row = record.top; row <= record.bottom; ++row) {
    copy.rows.push_back(Text(row, record.left, record.right));
  }
  // Rows 10 to 14 give 12, and 10 to 13 give 11. The outer columns are left out, so a window two
  // columns wide has an empty text.
  const int middle = (record.top + record.bottom) / 2;
  copy.text = TrimBlanks(Text(middle, record.left + 1, record.right - 1));
  return copy;
}

std::vector<WindowRecord> MemoryScreen::windows() const {
  std::vector<WindowRecord> result;
  for (const WindowRecord& record : records_) {
    result.push_back(record.closed ? record : Snapshot(record));
  }
  return result;
}

std::vector<std::string> MemoryScreen::WindowTexts() const {
  std::vector<std::string> texts;
  for (const WindowRecord& record : windows()) texts.push_back(record.text);
  return texts;
}

void MemoryScreen::SaveScreen(int slot) {
  EnterFullScreen();
  if (slot < 1 || slot > static_cast<int>(slots_.size())) {
    ADD_FAILURE() << "SaveScreen with slot " << slot;
    return;
  }
  slots_[slot - 1] = SavedScreen{cells_, cursor_column_, cursor_row_, shape_};
}

void MemoryScreen::RestoreScreen(int slot) {
  EnterFullScreen();
  // The range is tested first, so that the array is not read outside its bounds. Restoring leaves
  // the slot filled, and it can be restored again.
  if (slot < 1 || slot > static_cast<int>(slots_.size()) || !slots_[slot - 1]) {
    ADD_FAILURE() << "RestoreScreen of slot " << slot << ", which holds nothing";
    return;
  }
  const SavedScreen& saved = *slots_[slot - 1];
  cells_ = saved.cells;
  cursor_column_ = saved.cursor_column;
  cursor_row_ = saved.cursor_row;
  shape_ = saved.shape;
}

// The position is kept unclipped, so a test reads back exactly what was asked for.
void MemoryScreen::SetCursor(int column, int row) {
  cursor_column_ = column;
  cursor_row_ = row;
}

Key MemoryScreen::ReadKey() {
  if (keys_.empty()) {
    ADD_FAILURE() << "ReadKey with no key queued";
    return CharKey(kKeyEsc);
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<Key> MemoryScreen::ReadKeyWithin(int ms) {
  if (keys_.empty()) {
    key_waits_.push_back(ms);
    return std::nullopt;
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void MemoryScreen::PlayTones(std::span<const Tone> tones) {
  // The tones are copied because a span only refers to the caller's storage. An empty call adds an
  // empty sequence, which tone_sequences() shows and tones() does not.
  tone_sequences_.emplace_back(tones.begin(), tones.end());
}

std::vector<Tone> MemoryScreen::tones() const {
  std::vector<Tone> all;
  for (const auto& sequence : tone_sequences_)
    all.insert(all.end(), sequence.begin(), sequence.end());
  return all;
}

void MemoryScreen::Delay(int ms) { delays_.push_back(ms); }

FormEnd MemoryScreen::RunForm(FormSpec&) {
  ADD_FAILURE() << "RunForm is not supported by MemoryScreen; test forms in the pseudo-terminal";
  return FormEnd::kEsc;
}

void MemoryScreen::PushKeys(const std::vector<Key>& keys) {
  // These go behind the keys still queued, whereas UnreadKey puts its key in front.
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

std::string MemoryScreen::RowText(int row) const { return Text(row, 1, kScreenColumns); }

std::string MemoryScreen::Text(int row, int from, int to) const {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text.push_back(static_cast<char>(At(column, row).ch));
  }
  return text;
}

}  // namespace vorrand::test
