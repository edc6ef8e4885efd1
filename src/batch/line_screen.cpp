/*
 * Takes the place of a drawn screen: text goes into a grid of cells in memory, and a box that
 * waits for a key becomes one line on stderr. OpenWindow saves the cells under the box on a stack,
 * Put and Fill write into the grid, ReadKey reads the box's text back from there, and CloseWindow
 * puts the saved cells back. SayLine is the way out for boxes and plain lines alike.
 */
#include "batch/line_screen.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "dos/cp437.h"

namespace vorrand {

namespace {

// The endings of the texts of boxes that wait for a key: a batch command
// takes no key.
constexpr std::string_view kKeyEndings[] = {" - Press any key to exit", " - Press any key"};

// "Disk full - Press any key" becomes "Disk full"; the same words elsewhere in the text stay.
std::string_view WithoutKeyEnding(std::string_view text) {
  for (const std::string_view ending : kKeyEndings) {
    if (text.ends_with(ending)) return text.substr(0, text.size() - ending.size());
  }
  return text;
}

}  // namespace

std::string PlainText(std::string_view text) { return Cp437ToUtf8(text); }

LineScreen::LineScreen(std::string prefix) : prefix_(std::move(prefix)) {}

void LineScreen::SayLine(std::string_view line) {
  const std::string text = prefix_ + PlainText(line) + "\n";
  // Results still buffered for stdout go out first, so the two streams keep their order when they
  // share a terminal.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void LineScreen::WriteLine(std::string_view line) {
  // The start-up's empty lines only space out a screen.
  if (!line.empty()) SayLine(line);
}

// Columns and rows count from 1, the array from 0. The null result outside the screen is what
// clips Put, Fill and Recolour.
Cell* LineScreen::CellAt(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return nullptr;
  return &cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

void LineScreen::Put(int column, int row, std::string_view text, Colour colour) {
  for (const char ch : text) {
    // The column advances for clipped characters too: text put at column -1 shows from its third
    // character, and text past the right edge does not wrap.
    if (Cell* cell = CellAt(column++, row)) *cell = Cell{static_cast<unsigned char>(ch), colour};
  }
}

void LineScreen::Fill(int column, int row, int count, unsigned char ch, Colour colour) {
  for (int i = 0; i < count; ++i) {
    if (Cell* cell = CellAt(column + i, row)) *cell = Cell{ch, colour};
  }
}

void LineScreen::Recolour(int column, int row, int count, Colour colour) {
  for (int i = 0; i < count; ++i) {
    if (Cell* cell = CellAt(column + i, row)) cell->colour = colour;
  }
}

void LineScreen::Clear(Colour colour) {
  for (auto& row : cells_) row.fill(Cell{' ', colour});
  cursor_column_ = 1;
  cursor_row_ = 1;
}

// Gives a default cell outside the screen, so OpenWindow can save a box that reaches over the
// edge.
Cell LineScreen::At(int column, int row) const {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return Cell{};
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

bool LineScreen::OpenWindow(int left, int top, int right, int bottom) {
  // Ten boxes can be open at once; a refused one saves nothing, so it must not be matched by a
  // CloseWindow.
  if (stack_.size() >= 10) return false;
  SavedWindow window{left, top, right, bottom, {}, cursor_column_, cursor_row_, shape_};
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) window.cells.push_back(At(column, row));
  }
  stack_.push_back(std::move(window));
  return true;
}

void LineScreen::CloseWindow() {
  if (stack_.empty()) return;
  const SavedWindow window = std::move(stack_.back());
  stack_.pop_back();
  std::size_t at = 0;
  for (int row = window.top; row <= window.bottom; ++row) {
    for (int column = window.left; column <= window.right; ++column) {
      if (Cell* cell = CellAt(column, row)) *cell = window.cells[at];
      // Advances for cells off the screen as well, because OpenWindow stored one for each
      // position, row by row.
      ++at;
    }
  }
  cursor_column_ = window.cursor_column;
  cursor_row_ = window.cursor_row;
  shape_ = window.shape;
}

// Keeps the cells but not the cursor; slots outside 1 to 4 are ignored.
void LineScreen::SaveScreen(int slot) {
  if (slot >= 1 && slot <= 4) slots_[static_cast<std::size_t>(slot - 1)] = cells_;
}

void LineScreen::RestoreScreen(int slot) {
  if (slot < 1 || slot > 4) return;
  // A slot never saved leaves the screen alone, and a saved one can be restored again.
  if (const std::optional<Grid>& saved = slots_[static_cast<std::size_t>(slot - 1)]) {
    cells_ = *saved;
  }
}

void LineScreen::SetCursor(int column, int row) {
  cursor_column_ = column;
  cursor_row_ = row;
}

// The inside of the box, its rows joined by blanks, blanks trimmed.
std::string LineScreen::WindowText(const SavedWindow& window) const {
  std::string text;
  for (int row = window.top + 1; row < window.bottom; ++row) {
    std::string line;
    for (int column = window.left + 1; column < window.right; ++column) {
      line += static_cast<char>(At(column, row).ch);
    }
    const std::size_t first = line.find_first_not_of(' ');
    // Blank rows are dropped, so they add no second blank between the joined rows: "  Disk full
    // ", an empty row and "Retry" give "Disk full Retry".
    if (first == std::string::npos) continue;
    if (!text.empty()) text += ' ';
    text += line.substr(first, line.find_last_not_of(' ') - first + 1);
  }
  return text;
}

// Waiting for a key is the moment a box's text is complete, so it is said here. The `said` mark
// keeps a loop that reads keys from repeating it, and the answer is Esc whether or not a box is
// open.
Key LineScreen::ReadKey() {
  if (!stack_.empty() && !stack_.back().said) {
    stack_.back().said = true;
    const std::string text = WindowText(stack_.back());
    if (!text.empty()) SayLine(WithoutKeyEnding(text));
  }
  return CharKey(kKeyEsc);
}

// Sleeps the whole time before reporting no key, so that a caller that polls keeps its pace.
std::optional<Key> LineScreen::ReadKeyWithin(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return std::nullopt;
}

}  // namespace vorrand
