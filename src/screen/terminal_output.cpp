#include "screen/terminal_output.h"

#include <fcntl.h>
#include <ncursesw/term.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "screen/terminal_glyphs.h"

namespace vorrand {

namespace {

constexpr int kEscDelayMs = 25;
constexpr char kEnlargeRequest[] = "Please enlarge the terminal to 80 columns by 25 rows";

// PC colour numbers and curses colour numbers differ in blue/red and
// cyan/brown; the table is its own inverse.
constexpr short kCursesColourOf[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// State a signal handler reads: set before the handlers can run, changed
// only by plain stores.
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

}  // namespace

TerminalOutput::TerminalOutput(int fd, bool utf8, bool monochrome, bool linux_console)
    : fd_(fd), utf8_(utf8), monochrome_(monochrome), linux_console_(linux_console) {
  g_tty_fd = fd;
}

TerminalOutput::~TerminalOutput() {
  Leave();
  if (term_ != nullptr) {
    if (pad_ != nullptr) delwin(pad_);
    delscreen(term_);
  }
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
  g_tty_fd = -1;
  g_have_shell_modes = 0;
  close(fd_);
}

bool TerminalOutput::OpenStreams() {
  out_ = fdopen(dup(fd_), "w");
  in_ = fdopen(dup(fd_), "r");
  return out_ != nullptr && in_ != nullptr;
}

bool TerminalOutput::Enter(CellScreen& cells) {
  if (full_) return false;
  bool started = false;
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
    PrepareLeaveBytes();
    started = true;
  } else {
    clearok(curscr, TRUE);
  }
  full_ = true;
  g_in_full_screen = 1;
  if (!drawn_) {
    drawn_ = true;
    cells.ForgetChanges();
    for (int index = 0; index < kScreenCells; ++index) DrawCell(cells, index);
  }
  touchwin(pad_);
  refresh_due_ = true;
  too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
  if (too_small_) ShowEnlargeRequest();
  return started;
}

void TerminalOutput::Leave() {
  if (!full_) return;
  endwin();
  full_ = false;
  g_in_full_screen = 0;
  applied_shape_.reset();
}

void TerminalOutput::Flush(CellScreen& cells) {
  // A cell changed and changed back (a notice closed and the next one
  // opened over it) is as the pad holds it: only the others are drawn.
  if (drawn_) {
    for (const int index : cells.TakeChanges()) {
      if (cells.CellAt(index) == in_pad_[static_cast<std::size_t>(index)]) continue;
      DrawCell(cells, index);
      refresh_due_ = true;
    }
  }
  if (!full_) return;
  if (too_small_) {
    ShowEnlargeRequest();
    return;
  }
  // With nothing drawn and the cursor where it stood, the terminal shows
  // all of it already: curses is not asked.
  const int row = cells.CursorRow() - 1;
  const int column = cells.CursorColumn() - 1;
  if (refresh_due_ || row != refreshed_row_ || column != refreshed_column_) {
    wmove(pad_, row, column);
    pnoutrefresh(pad_, 0, 0, 0, 0, kScreenRows - 1, kScreenColumns - 1);
    doupdate();
    refresh_due_ = false;
    refreshed_row_ = row;
    refreshed_column_ = column;
    if (!writes_joined_ && !input_taken_) {
      writes_joined_ = true;
      JoinUpdateWrites();
    }
  }
  ApplyCursorShape(cells.GetCursorShape());
}

// Until its screen has been left and entered once, ncurses sends what it
// holds after every cursor move: an update that changes one place goes out
// in three write(2) calls, each of which wakes the terminal's reader. After
// the first update, before any key was asked for, the screen is left and
// entered once with curses writing to a spare pseudo-terminal (whose output
// a thread reads and drops): the terminal sees none of it and keeps its
// modes, curses again holds what the terminal shows, and from then on each
// update goes out in one write, of the same bytes as before. The keys are
// asked for once on the spare too, so that curses knows the terminal's
// keypad mode as it stands and does not send it again. Where no spare can
// be had, nothing changes.
void TerminalOutput::JoinUpdateWrites() {
  const int out_fd = fileno(out_);
  const int in_fd = fileno(in_);
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return;
  char name[128];
  int spare = -1;
  if (grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0) {
    spare = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  const int saved_out = spare >= 0 ? fcntl(out_fd, F_DUPFD_CLOEXEC, 0) : -1;
  const int saved_in = saved_out >= 0 ? fcntl(in_fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (saved_in < 0) {
    for (const int fd : {saved_out, spare, master}) {
      if (fd >= 0) close(fd);
    }
    return;
  }
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0) ioctl(spare, TIOCSWINSZ, &size);
  // No signal is taken while curses writes to the spare: a hang-up or a
  // Ctrl-C handled now would put back the spare instead of the terminal,
  // and the reader thread, which starts with this mask, must take none at
  // all. One that comes meanwhile waits until the terminal is back.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread reader;
  try {
    reader = std::thread([master] {
      char dropped[4096];
      for (;;) {
        const ssize_t got = read(master, dropped, sizeof dropped);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        return;  // every end of the spare closed
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: with no reader the spare could fill and hold
    // curses up, so nothing changes.
    for (const int fd : {saved_out, saved_in, spare, master}) close(fd);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return;
  }
  if (dup2(spare, out_fd) >= 0 && dup2(spare, in_fd) >= 0) {
    endwin();
    doupdate();
    WINDOW* keys = newpad(1, 1);
    if (keys != nullptr) {
      keypad(keys, TRUE);
      nodelay(keys, TRUE);
      (void)wgetch(keys);
      delwin(keys);
    }
  }
  dup2(saved_out, out_fd);
  dup2(saved_in, in_fd);
  close(saved_out);
  close(saved_in);
  close(spare);
  reader.join();
  close(master);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalOutput::Resize(CellScreen& cells) {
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
  refresh_due_ = true;
  Flush(cells);
}

void TerminalOutput::SuspendForChild(CellScreen& cells) {
  if (!full_) return;
  Flush(cells);
  def_prog_mode();
  Leave();
  suspended_ = true;
  const char* clear = tigetstr("clear");
  if (Present(clear)) WriteAll(fd_, clear, std::strlen(clear));
}

void TerminalOutput::ResumeAfterChild(CellScreen& cells) {
  if (!suspended_) return;
  suspended_ = false;
  reset_prog_mode();
  Enter(cells);
  Flush(cells);
}

void TerminalOutput::WritePlainLine(std::string_view line) {
  std::fflush(stdout);
  std::string bytes;
  if (utf8_) {
    bytes = Cp437ToUtf8(line);
  } else {
    for (const unsigned char code : line) bytes += AsciiOf(code);
  }
  bytes += "\r\n";
  WriteAll(fd_, bytes.data(), bytes.size());
}

void TerminalOutput::WriteLast(std::string_view line) {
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

void TerminalOutput::WriteBytes(const char* bytes, std::size_t length) {
  WriteAll(fd_, bytes, length);
}

void TerminalOutput::NoteShellModes(int fd) {
  if (tcgetattr(fd, &g_shell_modes) == 0) g_have_shell_modes = 1;
}

void TerminalOutput::LeaveFromSignal() {
  if (g_in_full_screen != 0 && g_tty_fd >= 0) WriteAll(g_tty_fd, g_leave_bytes, g_leave_length);
  if (g_have_shell_modes != 0) tcsetattr(g_tty_fd, TCSANOW, &g_shell_modes);
}

void TerminalOutput::PrepareLeaveBytes() {
  std::string bytes;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* capability = tigetstr(name);
    if (Present(capability)) bytes += capability;
  }
  if (linux_console_) bytes += "\033[10]\033[11]";
  g_leave_length = std::min(bytes.size(), sizeof g_leave_bytes);
  std::memcpy(g_leave_bytes, bytes.data(), g_leave_length);
}

void TerminalOutput::DrawCell(const CellScreen& cells, int index) {
  if (pad_ == nullptr) return;
  const Cell& cell = cells.CellAt(index);
  in_pad_[static_cast<std::size_t>(index)] = cell;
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
short TerminalOutput::Look(Colour colour, attr_t& attributes) {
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

void TerminalOutput::ApplyCursorShape(CursorShape shape) {
  if (applied_shape_ == shape) return;
  applied_shape_ = shape;
  switch (shape) {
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

void TerminalOutput::ShowEnlargeRequest() {
  werase(stdscr);
  mvwaddnstr(stdscr, 0, 0, kEnlargeRequest, COLS);
  wnoutrefresh(stdscr);
  doupdate();
  curs_set(0);
  applied_shape_.reset();
}

}  // namespace vorrand
