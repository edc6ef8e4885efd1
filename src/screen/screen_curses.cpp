// The terminal screen over ncursesw. The logical 80x25 screen is a cell model
// (`cells_`), the kit's source of truth; every change to it is copied to a
// curses pad, and curses sends the terminal only the cells that differ from
// what it shows. Saved windows and whole-screen saves keep copies of cells.
//
// Until the first drawing call the kit is in plain-text mode: lines go to the
// terminal as text, and also into the cell model, so that full-screen mode
// starts out showing them. Curses is started only then, so that the plain
// lines stay on the terminal's normal screen.

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "screen/form_engine.h"
#include "screen/ready_reports.h"
#include "screen/screen.h"
#include "screen/terminal_glyphs.h"

namespace vorrand {
namespace {

constexpr int kCells = kScreenColumns * kScreenRows;
constexpr std::size_t kMaxWindows = 10;
constexpr int kScreenSlots = 4;
constexpr int kEscDelayMs = 25;
// Key waits wake this often to notice Ctrl-C and resizes.
constexpr int kPollMs = 100;
// Key codes this kit gives to sequences the terminal description lacks; far
// above the codes curses hands out itself.
constexpr int kFirstOwnKeyCode = 4000;
constexpr Colour kPlainColour{7, 0};
constexpr char kEnlargeRequest[] = "Please enlarge the terminal to 80 columns by 25 rows";

// PC colour numbers and curses colour numbers differ in blue/red and
// cyan/brown; the table is its own inverse.
constexpr short kCursesColourOf[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// State the signal handlers read: set before the handlers can run, changed
// only by plain stores.
volatile std::sig_atomic_t g_break_pressed = 0;
volatile std::sig_atomic_t g_end_signal = 0;  // SIGTERM or SIGHUP noted, not yet acted on
volatile std::sig_atomic_t g_in_full_screen = 0;
volatile std::sig_atomic_t g_have_shell_modes = 0;
int g_tty_fd = -1;
termios g_shell_modes{};
// The bytes that take the terminal out of full-screen mode, prepared when
// curses starts so that a signal handler only has to write them.
char g_leave_bytes[512];
std::size_t g_leave_length = 0;

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void OnBreak(int) { g_break_pressed = 1; }

// With unsaved changes to keep, the program ends from the next key wait,
// outside this handler; otherwise, or at a second signal, at once.
void OnEndSignal(int signal_number) {
  if (EndSignalsDeferred() && g_end_signal == 0) {
    g_end_signal = signal_number;
    return;
  }
  EndOnSignal(signal_number);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnBreak;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnEndSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool Present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// A CP437 code as a curses character for terminals without UTF-8: the line
// drawing set where the terminal has it (curses falls back to ASCII
// itself), else ASCII.
chtype NarrowGlyphOf(unsigned char code) {
  if (const std::optional<char> letter = LineDrawingLetter(code)) return NCURSES_ACS(*letter);
  return static_cast<unsigned char>(AsciiOf(code));
}

struct SavedWindow {
  int left = 1, top = 1, right = 0, bottom = 0;
  std::vector<Cell> cells;
  int cursor_column = 1, cursor_row = 1;
  CursorShape shape = CursorShape::kNormal;
};

struct Snapshot {
  std::array<Cell, kCells> cells;
  int cursor_column = 1, cursor_row = 1;
  CursorShape shape = CursorShape::kNormal;
};

class TerminalScreen;
TerminalScreen* g_screen = nullptr;

class TerminalScreen final : public Screen {
 public:
  TerminalScreen(int fd, bool utf8, bool monochrome, bool linux_console)
      : fd_(fd), utf8_(utf8), monochrome_(monochrome), linux_console_(linux_console) {
    g_screen = this;
  }

  ~TerminalScreen() override {
    LeaveFullScreen();
    if (term_ != nullptr) {
      if (pad_ != nullptr) delwin(pad_);
      delscreen(term_);
    }
    if (out_ != nullptr) std::fclose(out_);
    if (in_ != nullptr) std::fclose(in_);
    g_screen = nullptr;
    g_tty_fd = -1;
    g_have_shell_modes = 0;
    close(fd_);
  }

  // ---- Plain lines and the end -------------------------------------------

  void WriteLine(std::string_view line) override {
    CheckBreak();
    if (!full_) {
      std::fflush(stdout);
      std::string bytes = TerminalText(line);
      bytes += "\r\n";
      WriteAll(fd_, bytes.data(), bytes.size());
    }
    TeletypeLine(line);
  }

  void NoteLine(std::string_view line) override { TeletypeLine(line); }

  void EndFullScreen() override { LeaveFullScreen(); }

  void LeaveFullScreen() {
    if (!full_) return;
    endwin();
    full_ = false;
    g_in_full_screen = 0;
    applied_shape_.reset();
  }

  // Writes a last line (program_end.h) without allocating.
  void WriteLast(std::string_view line) {
    char buffer[1024];
    std::size_t length = 0;
    for (const unsigned char code : line) {
      if (length + 8 >= sizeof buffer) break;
      if (!utf8_ || (code >= 32 && code < 127)) {
        buffer[length++] = utf8_ ? static_cast<char>(code) : AsciiOf(code);
        continue;
      }
      const char32_t glyph = Cp437ToUnicode(code);
      if (glyph < 0x800) {
        buffer[length++] = static_cast<char>(0xC0 | (glyph >> 6));
      } else {
        buffer[length++] = static_cast<char>(0xE0 | (glyph >> 12));
        buffer[length++] = static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
      }
      buffer[length++] = static_cast<char>(0x80 | (glyph & 0x3F));
    }
    buffer[length++] = '\r';
    buffer[length++] = '\n';
    std::fflush(stdout);
    WriteAll(fd_, buffer, length);
  }

  // ---- Cells -------------------------------------------------------------

  void Put(int column, int row, std::string_view text, Colour colour) override {
    EnterFullScreen();
    if (row < 1 || row > kScreenRows) return;
    for (const unsigned char ch : text) {
      if (column > kScreenColumns) break;
      if (column >= 1) SetCell(column, row, Cell{ch, colour});
      ++column;
    }
  }

  void Fill(int column, int row, int count, unsigned char ch, Colour colour) override {
    EnterFullScreen();
    if (row < 1 || row > kScreenRows) return;
    for (int offset = 0; offset < count && column + offset <= kScreenColumns; ++offset) {
      if (column + offset >= 1) SetCell(column + offset, row, Cell{ch, colour});
    }
  }

  void Recolour(int column, int row, int count, Colour colour) override {
    EnterFullScreen();
    if (row < 1 || row > kScreenRows) return;
    for (int offset = 0; offset < count && column + offset <= kScreenColumns; ++offset) {
      const int at = column + offset;
      if (at >= 1) SetCell(at, row, Cell{CellAt(at, row).ch, colour});
    }
  }

  void Clear(Colour colour) override {
    EnterFullScreen();
    for (int index = 0; index < kCells; ++index) SetCellAt(index, Cell{' ', colour});
    cursor_column_ = 1;
    cursor_row_ = 1;
    line_below_bottom_ = false;
  }

  Cell At(int column, int row) const override {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return Cell{};
    return CellAt(column, row);
  }

  // ---- Windows and saves -------------------------------------------------

  bool OpenWindow(int left, int top, int right, int bottom) override {
    EnterFullScreen();
    if (windows_.size() >= kMaxWindows) return false;
    SavedWindow window;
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

  void CloseWindow() override {
    if (windows_.empty()) return;
    EnterFullScreen();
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

  void SaveScreen(int slot) override {
    if (slot < 1 || slot > kScreenSlots) return;
    slots_[static_cast<std::size_t>(slot)] = Snapshot{cells_, cursor_column_, cursor_row_, shape_};
  }

  void RestoreScreen(int slot) override {
    if (slot < 1 || slot > kScreenSlots || !slots_[static_cast<std::size_t>(slot)]) return;
    EnterFullScreen();
    const Snapshot& snapshot = *slots_[static_cast<std::size_t>(slot)];
    for (int index = 0; index < kCells; ++index) {
      SetCellAt(index, snapshot.cells[static_cast<std::size_t>(index)]);
    }
    cursor_column_ = snapshot.cursor_column;
    cursor_row_ = snapshot.cursor_row;
    shape_ = snapshot.shape;
  }

  // ---- Cursor ------------------------------------------------------------

  void SetCursor(int column, int row) override {
    line_below_bottom_ = false;
    cursor_column_ = std::clamp(column, 1, kScreenColumns);
    cursor_row_ = std::clamp(row, 1, kScreenRows);
  }
  int CursorColumn() const override { return cursor_column_; }
  int CursorRow() const override { return cursor_row_; }
  void SetCursorShape(CursorShape shape) override { shape_ = shape; }
  CursorShape GetCursorShape() const override { return shape_; }

  // ---- Keys, tones, time -------------------------------------------------

  void Refresh() override { Flush(); }

  Key ReadKey() override {
    CheckBreak();
    EnterFullScreen();
    Flush();
    for (;;) {
      if (std::optional<Key> key = NextKey(kPollMs, KeyWait::kIdle)) return *key;
    }
  }

  std::optional<Key> ReadKeyWithin(int ms) override {
    CheckBreak();
    EnterFullScreen();
    Flush();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const int left = MsUntil(deadline);
      if (std::optional<Key> key = NextKey(std::min(left, kPollMs), KeyWait::kTimed)) return key;
      if (left <= 0) return std::nullopt;
    }
  }

  void UnreadKey(Key key) override { pending_.push_front(key); }

  void PlayTones(std::span<const Tone> tones) override {
    Flush();
    if (linux_console_) {
      for (const Tone& step : tones) {
        if (step.hz > 0) {
          char bytes[64];
          const int length =
              std::snprintf(bytes, sizeof bytes, "\033[10;%d]\033[11;%d]\a", step.hz, step.ms);
          WriteAll(fd_, bytes, static_cast<std::size_t>(length));
        }
        Wait(step.ms);
      }
      static constexpr char kDefaultBell[] = "\033[10]\033[11]";
      WriteAll(fd_, kDefaultBell, sizeof kDefaultBell - 1);
      return;
    }
    int total_ms = 0;
    for (const Tone& step : tones) total_ms += std::max(step.ms, 0);
    if (!tones.empty()) WriteAll(fd_, "\a", 1);
    Wait(total_ms);
  }

  void Delay(int ms) override {
    Flush();
    Wait(ms);
  }

  bool IsMonochrome() const override { return monochrome_; }

  FormEnd RunForm(FormSpec& spec) override {
    EnterFullScreen();
    if (const std::unique_ptr<FieldEngine> engine = OpenCursesFieldEngine(spec)) {
      return RunFormWithEngine(*this, spec, *engine);
    }
    return RunFormOnScreen(*this, spec);
  }

  // ---- Children ----------------------------------------------------------

  void SuspendForChild() override {
    if (!full_) return;
    Flush();
    def_prog_mode();
    LeaveFullScreen();
    suspended_ = true;
    const char* clear = tigetstr("clear");
    if (Present(clear)) WriteAll(fd_, clear, std::strlen(clear));
  }

  void ResumeAfterChild() override {
    if (!suspended_) return;
    suspended_ = false;
    reset_prog_mode();
    EnterFullScreen();
    Flush();
  }

  // ---- Start -------------------------------------------------------------

  // Opens the curses side; false when curses refuses the terminal.
  bool OpenStreams() {
    ready_.Open();
    out_ = fdopen(dup(fd_), "w");
    in_ = fdopen(dup(fd_), "r");
    return out_ != nullptr && in_ != nullptr;
  }

 private:
  // ---- The cell model ----------------------------------------------------

  const Cell& CellAt(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }

  void SetCell(int column, int row, const Cell& cell) {
    SetCellAt((row - 1) * kScreenColumns + column - 1, cell);
  }

  void SetCellAt(int index, const Cell& cell) {
    Cell& slot = cells_[static_cast<std::size_t>(index)];
    if (slot == cell && drawn_) return;
    slot = cell;
    DrawCell(index);
  }

  // A line as a teletype writes it: from the cursor, then to the start of the
  // next row. A line written on the bottom row moves the screen up only when
  // the next line comes, so that the screen holds the last 25 lines.
  void TeletypeLine(std::string_view line) {
    if (line_below_bottom_) {
      for (int index = 0; index < kCells - kScreenColumns; ++index) {
        SetCellAt(index, cells_[static_cast<std::size_t>(index + kScreenColumns)]);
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

  std::string TerminalText(std::string_view line) const {
    if (utf8_) return Cp437ToUtf8(line);
    std::string text;
    for (const unsigned char code : line) text += AsciiOf(code);
    return text;
  }

  // ---- Curses ------------------------------------------------------------

  void EnterFullScreen() {
    if (full_) return;
    if (term_ == nullptr) {
      term_ = newterm(nullptr, out_, in_);
      if (term_ == nullptr) {
        static constexpr char kProblem[] = "The terminal cannot show the screen\r\n";
        WriteAll(fd_, kProblem, sizeof kProblem - 1);
        EndProgram(1);
      }
      set_term(term_);
      set_escdelay(kEscDelayMs);
      raw();
      noecho();
      nonl();
      if (!monochrome_ && has_colors()) {
        start_color();
        colours16_ = COLORS >= 16;
      } else {
        monochrome_ = true;
      }
      pad_ = newpad(kScreenRows, kScreenColumns);
      keypad(pad_, TRUE);
      SetUpKeys();
      PrepareLeaveBytes();
    } else {
      clearok(curscr, TRUE);
    }
    full_ = true;
    g_in_full_screen = 1;
    if (!drawn_) {
      drawn_ = true;
      for (int index = 0; index < kCells; ++index) DrawCell(index);
    }
    touchwin(pad_);
    too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
    if (too_small_) ShowEnlargeRequest();
  }

  void PrepareLeaveBytes() {
    std::string bytes;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
      const char* capability = tigetstr(name);
      if (Present(capability)) bytes += capability;
    }
    if (linux_console_) bytes += "\033[10]\033[11]";
    g_leave_length = std::min(bytes.size(), sizeof g_leave_bytes);
    std::memcpy(g_leave_bytes, bytes.data(), g_leave_length);
  }

  void DrawCell(int index) {
    if (pad_ == nullptr) return;
    const Cell& cell = cells_[static_cast<std::size_t>(index)];
    const int y = index / kScreenColumns;
    const int x = index % kScreenColumns;
    attr_t attributes = A_NORMAL;
    const short pair = Look(cell.colour, attributes);
    if (utf8_) {
      char32_t glyph = Cp437ToUnicode(cell.ch);
      if (glyph < 32 || glyph == 127) glyph = U' ';
      const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
      cchar_t character;
      setcchar(&character, text, attributes, pair, nullptr);
      mvwadd_wch(pad_, y, x, &character);
    } else {
      mvwaddch(pad_, y, x, NarrowGlyphOf(cell.ch) | attributes | COLOR_PAIR(pair));
    }
  }

  // The colour pair and attributes that show a PC colour.
  short Look(Colour colour, attr_t& attributes) {
    const int fg = colour.fg & 15;
    const int bg = colour.bg & 7;
    if ((colour.fg & pc::kBlink) != 0) attributes |= A_BLINK;
    if (monochrome_) {
      // Light text on black reads as it is; any other background as reverse
      // video, so that bars, boxes and fields stand out.
      if (bg != pc::kBlack) attributes |= A_REVERSE;
      if (fg >= 8) attributes |= A_BOLD;
      return 0;
    }
    short curses_fg = kCursesColourOf[fg & 7];
    if (fg >= 8) {
      if (colours16_) {
        curses_fg = static_cast<short>(curses_fg + 8);
      } else {
        attributes |= A_BOLD;
      }
    }
    const short curses_bg = kCursesColourOf[bg];
    short& pair = pairs_[static_cast<std::size_t>(curses_fg * 8 + curses_bg)];
    if (pair == 0 && next_pair_ < COLOR_PAIRS) {
      init_pair(next_pair_, curses_fg, curses_bg);
      pair = next_pair_++;
    }
    return pair;
  }

  void ApplyCursorShape() {
    if (applied_shape_ == shape_) return;
    applied_shape_ = shape_;
    switch (shape_) {
      case CursorShape::kHidden:
        curs_set(0);
        break;
      case CursorShape::kNormal:
        curs_set(1);
        break;
      case CursorShape::kBlock:
        curs_set(2);
        break;
    }
  }

  void Flush() {
    if (!full_) return;
    if (too_small_) {
      ShowEnlargeRequest();
      return;
    }
    wmove(pad_, cursor_row_ - 1, cursor_column_ - 1);
    pnoutrefresh(pad_, 0, 0, 0, 0, kScreenRows - 1, kScreenColumns - 1);
    doupdate();
    ApplyCursorShape();
  }

  void ShowEnlargeRequest() {
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, kEnlargeRequest, COLS);
    wnoutrefresh(stdscr);
    doupdate();
    curs_set(0);
    applied_shape_.reset();
  }

  void HandleResize() {
    const bool small = LINES < kScreenRows || COLS < kScreenColumns;
    if (small) {
      too_small_ = true;
      ShowEnlargeRequest();
      return;
    }
    too_small_ = false;
    werase(stdscr);
    wnoutrefresh(stdscr);
    touchwin(pad_);
    clearok(curscr, TRUE);
    Flush();
  }

  // ---- Keys --------------------------------------------------------------

  void SetUpKeys() {
    const std::pair<int, Key> standard[] = {
        {KEY_F(1), ScanKey(kScanF1)},       {KEY_F(2), ScanKey(kScanF2)},
        {KEY_F(3), ScanKey(kScanF3)},       {KEY_F(4), ScanKey(kScanF4)},
        {KEY_F(5), ScanKey(kScanF5)},       {KEY_F(6), ScanKey(kScanF6)},
        {KEY_F(7), ScanKey(kScanF7)},       {KEY_F(8), ScanKey(kScanF8)},
        {KEY_F(9), ScanKey(kScanF9)},       {KEY_F(10), ScanKey(kScanF10)},
        {KEY_HOME, ScanKey(kScanHome)},     {KEY_END, ScanKey(kScanEnd)},
        {KEY_FIND, ScanKey(kScanHome)},     {KEY_SELECT, ScanKey(kScanEnd)},
        {KEY_A1, ScanKey(kScanHome)},       {KEY_C1, ScanKey(kScanEnd)},
        {KEY_PPAGE, ScanKey(kScanPgUp)},    {KEY_NPAGE, ScanKey(kScanPgDn)},
        {KEY_A3, ScanKey(kScanPgUp)},       {KEY_C3, ScanKey(kScanPgDn)},
        {KEY_UP, ScanKey(kScanUp)},         {KEY_DOWN, ScanKey(kScanDown)},
        {KEY_LEFT, ScanKey(kScanLeft)},     {KEY_RIGHT, ScanKey(kScanRight)},
        {KEY_IC, ScanKey(kScanIns)},        {KEY_DC, ScanKey(kScanDel)},
        {KEY_BTAB, ScanKey(kScanShiftTab)}, {KEY_BACKSPACE, CharKey(kKeyBackspace)},
        {KEY_ENTER, CharKey(kKeyEnter)},
    };
    for (const auto& [code, key] : standard) key_codes_[code] = key;

    for (const auto& [name, key] : {std::pair{"kLFT5", ScanKey(kScanCtrlLeft)},
                                    std::pair{"kRIT5", ScanKey(kScanCtrlRight)}}) {
      const char* sequence = tigetstr(name);
      if (!Present(sequence)) continue;
      const int code = key_defined(sequence);
      if (code > 0) key_codes_[code] = key;
    }

    // Sequences of the common terminals (xterm, rxvt, tmux, screen, the Linux
    // console) that a terminal description may not list.
    const std::pair<const char*, Key> common[] = {
        {"\033[1;5D", ScanKey(kScanCtrlLeft)}, {"\033[1;5C", ScanKey(kScanCtrlRight)},
        {"\033[5D", ScanKey(kScanCtrlLeft)},   {"\033[5C", ScanKey(kScanCtrlRight)},
        {"\033O5D", ScanKey(kScanCtrlLeft)},   {"\033O5C", ScanKey(kScanCtrlRight)},
        {"\033Od", ScanKey(kScanCtrlLeft)},    {"\033Oc", ScanKey(kScanCtrlRight)},
        {"\033[A", ScanKey(kScanUp)},          {"\033[B", ScanKey(kScanDown)},
        {"\033[C", ScanKey(kScanRight)},       {"\033[D", ScanKey(kScanLeft)},
        {"\033OA", ScanKey(kScanUp)},          {"\033OB", ScanKey(kScanDown)},
        {"\033OC", ScanKey(kScanRight)},       {"\033OD", ScanKey(kScanLeft)},
        {"\033[H", ScanKey(kScanHome)},        {"\033[F", ScanKey(kScanEnd)},
        {"\033OH", ScanKey(kScanHome)},        {"\033OF", ScanKey(kScanEnd)},
        {"\033[1~", ScanKey(kScanHome)},       {"\033[4~", ScanKey(kScanEnd)},
        {"\033[7~", ScanKey(kScanHome)},       {"\033[8~", ScanKey(kScanEnd)},
        {"\033[2~", ScanKey(kScanIns)},        {"\033[3~", ScanKey(kScanDel)},
        {"\033[5~", ScanKey(kScanPgUp)},       {"\033[6~", ScanKey(kScanPgDn)},
        {"\033OP", ScanKey(kScanF1)},          {"\033OQ", ScanKey(kScanF2)},
        {"\033OR", ScanKey(kScanF3)},          {"\033OS", ScanKey(kScanF4)},
        {"\033[11~", ScanKey(kScanF1)},        {"\033[12~", ScanKey(kScanF2)},
        {"\033[13~", ScanKey(kScanF3)},        {"\033[14~", ScanKey(kScanF4)},
        {"\033[15~", ScanKey(kScanF5)},        {"\033[17~", ScanKey(kScanF6)},
        {"\033[18~", ScanKey(kScanF7)},        {"\033[19~", ScanKey(kScanF8)},
        {"\033[20~", ScanKey(kScanF9)},        {"\033[21~", ScanKey(kScanF10)},
        {"\033[[A", ScanKey(kScanF1)},         {"\033[[B", ScanKey(kScanF2)},
        {"\033[[C", ScanKey(kScanF3)},         {"\033[[D", ScanKey(kScanF4)},
        {"\033[[E", ScanKey(kScanF5)},         {"\033[Z", ScanKey(kScanShiftTab)},
    };
    int next_code = kFirstOwnKeyCode;
    for (const auto& [sequence, key] : common) {
      const int code = key_defined(sequence);
      if (code > 0) {
        key_codes_.try_emplace(code, key);
      } else if (code == 0 && define_key(sequence, next_code) == OK) {
        key_codes_[next_code++] = key;
      }
    }
  }

  // Reads what the terminal has sent within `timeout_ms` into the queue,
  // then gives the queue's first key. A Ctrl-C anywhere in the input ends the
  // program here.
  std::optional<Key> NextKey(int timeout_ms, KeyWait wait) {
    while (ReadInput(0)) {
    }
    CheckBreak();
    if (pending_.empty() && ready_.open()) {
      AwaitInputAnsweringTests(timeout_ms, wait);
      while (ReadInput(0)) {
      }
      CheckBreak();
    } else if (pending_.empty() && ReadInput(std::max(timeout_ms, 0))) {
      while (ReadInput(0)) {
      }
      CheckBreak();
    }
    if (too_small_ || pending_.empty()) return std::nullopt;
    const Key key = pending_.front();
    pending_.pop_front();
    return key;
  }

  // With the queue empty and curses holding no input: answers a test's
  // questions when the terminal has sent nothing more, then waits up to
  // `timeout_ms` for input or another question. The questions are read before
  // the terminal is looked at, so that keys sent before a question are seen.
  void AwaitInputAnsweringTests(int timeout_ms, KeyWait wait) {
    ready_.TakeQuestions();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {ready_.fd(), POLLIN, 0}};
    if (!ready_.open()) {
      poll(fds, 1, std::max(timeout_ms, 0));
      return;
    }
    if (poll(fds, 1, 0) != 0) return;
    ready_.Answer(wait);
    poll(fds, 2, std::max(timeout_ms, 0));
  }

  // One read from the terminal; false when nothing came within `timeout_ms`.
  bool ReadInput(int timeout_ms) {
    wtimeout(pad_, timeout_ms);
    wint_t input = 0;
    const int kind = wget_wch(pad_, &input);
    if (kind == ERR) return false;
    if (kind == KEY_CODE_YES) {
      if (input == KEY_RESIZE) {
        HandleResize();
      } else if (const auto found = key_codes_.find(static_cast<int>(input));
                 found != key_codes_.end()) {
        Queue(found->second);
      }
      return true;
    }
    switch (input) {
      case 3:
        g_break_pressed = 1;
        return true;
      case kKeyEsc:
        Queue(AfterEsc());
        return true;
      case 127:
      case kKeyBackspace:
        Queue(CharKey(kKeyBackspace));
        return true;
      default:
        break;
    }
    if (input < 128) {
      Queue(CharKey(static_cast<unsigned char>(input)));
    } else if (const std::optional<unsigned char> code =
                   UnicodeToCp437(static_cast<char32_t>(input))) {
      Queue(CharKey(*code));
    }
    return true;
  }

  // Esc followed at once by d or D is Alt-D, as terminals send Alt as a
  // leading Esc; anything else after it is read again as its own key.
  Key AfterEsc() {
    wtimeout(pad_, 0);
    wint_t next = 0;
    const int kind = wget_wch(pad_, &next);
    if (kind == OK && (next == 'd' || next == 'D')) return ScanKey(kScanAltD);
    if (kind == OK) unget_wch(static_cast<wchar_t>(next));
    if (kind == KEY_CODE_YES) ungetch(static_cast<int>(next));
    return CharKey(kKeyEsc);
  }

  void Queue(Key key) {
    if (!too_small_) pending_.push_back(key);
  }

  // A noted SIGTERM or SIGHUP ends the program here (EndAfterSignal).
  // Ctrl-C plays Ctrl-Break: the keys typed ahead go, the terminal is
  // restored, "^C" ends the output and the program ends with 255.
  void CheckBreak() {
    if (g_end_signal != 0) EndAfterSignal(g_end_signal);
    if (g_break_pressed == 0) return;
    pending_.clear();
    // Outside full-screen mode the terminal itself has echoed the "^C" of
    // a Ctrl-C typed on it when it echoes control characters.
    bool echoed = false;
    if (full_) {
      flushinp();
    } else {
      tcflush(fd_, TCIFLUSH);
      termios modes{};
      echoed = tcgetattr(fd_, &modes) == 0 && (modes.c_lflag & ISIG) != 0 &&
               (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ECHOCTL) != 0;
    }
    LeaveFullScreen();
    WriteLast(echoed ? "" : "^C");
    EndProgram(255);
  }

  void Wait(int ms) {
    if (!full_) {
      CheckBreak();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0)));
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int left = MsUntil(deadline); left > 0; left = MsUntil(deadline)) {
      if (g_end_signal != 0) EndAfterSignal(g_end_signal);
      ReadInput(std::min(left, kPollMs));
    }
  }

  static int MsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
  }

  int fd_;
  bool utf8_;
  bool monochrome_;
  bool linux_console_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* term_ = nullptr;
  WINDOW* pad_ = nullptr;
  bool full_ = false;
  bool drawn_ = false;
  bool suspended_ = false;
  bool too_small_ = false;
  bool colours16_ = false;
  std::array<Cell, kCells> cells_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  // The last line went onto the bottom row: the next one moves the screen up.
  bool line_below_bottom_ = false;
  CursorShape shape_ = CursorShape::kNormal;
  std::optional<CursorShape> applied_shape_;
  std::vector<SavedWindow> windows_;
  std::array<std::optional<Snapshot>, kScreenSlots + 1> slots_;
  std::deque<Key> pending_;
  ReadyReports ready_;
  std::map<int, Key> key_codes_;
  std::array<short, 16 * 8> pairs_{};
  short next_pair_ = 1;
};

// What the program's ends (program_end.h) do with the terminal screen.

void RestoreTerminal() {
  if (g_screen != nullptr) g_screen->LeaveFullScreen();
}

void RestoreTerminalFromSignal() {
  if (g_in_full_screen != 0 && g_tty_fd >= 0) WriteAll(g_tty_fd, g_leave_bytes, g_leave_length);
  if (g_have_shell_modes != 0) tcsetattr(g_tty_fd, TCSANOW, &g_shell_modes);
}

bool WriteLastLine(std::string_view line) {
  if (g_screen == nullptr) return false;
  g_screen->WriteLast(line);
  return true;
}

constexpr EndTerminal kEndTerminal{RestoreTerminal, RestoreTerminalFromSignal, WriteLastLine};

}  // namespace

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<Screen> OpenTerminalScreen(std::string* problem) {
  std::setlocale(LC_ALL, "");
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (problem != nullptr) *problem = "There is no terminal to show the screen on";
    return nullptr;
  }
  int setup_error = 0;
  if (setupterm(nullptr, fd, &setup_error) != OK) {
    if (problem != nullptr) *problem = "The terminal type (TERM) is not known";
    close(fd);
    return nullptr;
  }
  if (!Present(tigetstr("cup"))) {
    if (problem != nullptr) *problem = "The terminal cannot place its cursor (see TERM)";
    del_curterm(cur_term);
    close(fd);
    return nullptr;
  }
  const int colours = tigetnum("colors");
  const bool monochrome = colours < 8 || !(Present(tigetstr("setaf")) || Present(tigetstr("setf")));
  del_curterm(cur_term);
  const char* term = std::getenv("TERM");
  const bool linux_console = term != nullptr && std::strncmp(term, "linux", 5) == 0;
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  if (tcgetattr(fd, &g_shell_modes) == 0) g_have_shell_modes = 1;
  g_tty_fd = fd;
  g_break_pressed = 0;
  auto screen = std::make_unique<TerminalScreen>(fd, utf8, monochrome, linux_console);
  if (!screen->OpenStreams()) {
    if (problem != nullptr) *problem = "The terminal cannot be opened";
    return nullptr;
  }
  SetEndTerminal(&kEndTerminal);
  InstallSignalHandlers();
  // A program that ends through exit() without closing the screen still
  // gives the terminal back.
  static const bool kRestoreAtExit = std::atexit(RestoreTerminal) == 0;
  (void)kRestoreAtExit;
  return screen;
}

}  // namespace vorrand
