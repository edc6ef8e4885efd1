#pragma once
// The logical 80x25 screen as cells, apart from any terminal: what each cell
// shows, the cursor and its shape, lines written as a teletype writes them,
// the saved windows and the whole-screen saves, and which cells changed
// since the terminal's output last took them. The terminal screen keeps one
// as its source of truth and draws only what changed, as a terminal
// multiplexer keeps a grid per pane and renders its changes.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace vorrand {

inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

class CellScreen {
 public:
  // The cell at `index` (row-major from the top left, 0 to kScreenCells - 1).
  const Cell& CellAt(int index) const { return cells_[static_cast<std::size_t>(index)]; }
  // The cell at 1-based `column` and `row`; a blank Cell{} off the screen.
  Cell At(int column, int row) const;

  // Screen's drawing calls, with its clipping to the screen.
  void Put(int column, int row, std::string_view text, Colour colour);
  void Fill(int column, int row, int count, unsigned char ch, Colour colour);
  void Recolour(int column, int row, int count, Colour colour);
  // Every cell a blank of `colour`; the cursor to the top left.
  void Clear(Colour colour);

  // Writes `line` in light grey on black from the cursor, clipped at the
  // right edge, and puts the cursor at the start of the next row. A line
  // written on the bottom row moves the screen up only when the next line
  // comes, so that the screen holds the last 25 lines.
  void TeletypeLine(std::string_view line);

  // Screen's saved windows: at most 10 open at once (false when full); a
  // close puts back the cells, the cursor and its shape; nothing without an
  // open window.
  bool OpenWindow(int left, int top, int right, int bottom);
  bool HasWindow() const { return !windows_.empty(); }
  void CloseWindow();
  // Screen's whole-screen saves in slots 1 to 4; other slots do nothing, and
  // so does restoring a slot never saved.
  void SaveScreen(int slot);
  bool HasSave(int slot) const;
  void RestoreScreen(int slot);

  // The cursor, kept on the screen.
  void SetCursor(int column, int row);
  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }
  void SetCursorShape(CursorShape shape) { shape_ = shape; }
  CursorShape GetCursorShape() const { return shape_; }

  // The indexes of the cells that changed since the last call, each once, in
  // the order of their first change; the changes are then taken.
  std::vector<int> TakeChanges();
  // Forgets the changes noted so far (the output draws every cell anew).
  void ForgetChanges();

 private:
  struct SavedWindow {
    int left = 1, top = 1, right = 0, bottom = 0;
    std::vector<Cell> cells;
    int cursor_column = 1, cursor_row = 1;
    CursorShape shape = CursorShape::kNormal;
  };
  struct Snapshot {
    std::array<Cell, kScreenCells> cells;
    int cursor_column = 1, cursor_row = 1;
    CursorShape shape = CursorShape::kNormal;
  };

  const Cell& CellAt(int column, int row) const {
    return CellAt((row - 1) * kScreenColumns + column - 1);
  }
  void SetCell(int column, int row, const Cell& cell) {
    SetCellAt((row - 1) * kScreenColumns + column - 1, cell);
  }
  void SetCellAt(int index, const Cell& cell);

  std::array<Cell, kScreenCells> cells_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  // The last line went onto the bottom row: the next one moves the screen up.
  bool line_below_bottom_ = false;
  CursorShape shape_ = CursorShape::kNormal;
  std::vector<SavedWindow> windows_;
  std::array<std::optional<Snapshot>, 5> slots_;
  std::array<bool, kScreenCells> changed_{};
  std::vector<int> changes_;
};

}  // namespace vorrand
