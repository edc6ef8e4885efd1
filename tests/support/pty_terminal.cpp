/*
 * Forks a program onto a pseudo-terminal and feeds what it writes into a libvterm screen, from
 * which text, colours and cursor are read. Output enters through Pump, which reads the master once
 * and hands the bytes to the emulator; callbacks then record bells, cursor visibility and the
 * alternate screen. Keys run the other way: the emulator encodes them and its output callback
 * writes them to the master. No thread reads in the background, so the screen is only as fresh as
 * the last call that pumped, and a wait belongs before a look at cells. The readiness socket is a
 * second channel, used to learn when the program has caught up.
 */
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

extern char** environ;

namespace vorrand::test {
namespace {

using Clock = std::chrono::steady_clock;

// Curses colour numbers back to PC colour numbers (the same swap both ways).
constexpr std::uint8_t kPcColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Never negative, because poll takes a negative timeout as waiting for ever. Fractions are cut
// off, so less than a millisecond left counts as 0, which the callers treat as time up.
int MsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The first byte carries the length mark and the top bits, each further byte six more bits. U+2500
// takes the three-byte branch: 0xE0|2, 0x80|0x14, 0x80|0 gives E2 94 80.
void AppendUtf8(std::string& text, std::uint32_t ch) {
  if (ch < 0x80) {
    text += static_cast<char>(ch);
  } else if (ch < 0x800) {
    text += static_cast<char>(0xC0 | (ch >> 6));
    text += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    text += static_cast<char>(0xE0 | (ch >> 12));
    text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (ch >> 18));
    text += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace

// Owns the child, the descriptors and the emulator. libvterm keeps the address of `callbacks` and
// of this object, so neither may move while `vt` lives. A descriptor of -1 is closed or was never
// opened, and the methods here test for that before they poll or read.
struct PtyTerminal::Impl {
  pid_t pid = -1;
  int master = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  std::string output;
  int bells = 0;
  bool alternate = false;
  bool cursor_visible = true;
  // Set once waitpid has collected the child. The kernel may give the pid away after that, so Reap
  // answers from here instead of waiting again.
  bool exited = false;
  int exit_status = -1;
  int rows = 25;
  int columns = 80;
  // The test's end of VORRAND_TEST_READY_FD, and the questions asked and
  // answered so far of each kind ('I' idle, 'W' waiting for a key at all).
  int ready_socket = -1;
  std::map<char, std::size_t> asked;
  std::map<char, std::size_t> answered;

  // A write to a terminal may take only part of the bytes, so the loop goes on with the rest. Any
  // failure but an interruption drops what is left without a report; a closed master ends here
  // too.
  void WriteToChild(const char* bytes, std::size_t length) {
    while (length > 0) {
      const ssize_t written = write(master, bytes, length);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      bytes += written;
      length -= static_cast<std::size_t>(written);
    }
  }

  // Feeds what the program wrote within `timeout_ms` to the emulator; true
  // when something came.
  bool Pump(int timeout_ms) {
    if (master < 0) return false;
    pollfd fd{master, POLLIN, 0};
    const int ready = poll(&fd, 1, timeout_ms);
    if (ready <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(master, buffer, sizeof buffer);
    // On Linux, reading the master fails with EIO once no process holds the other side open, so an
    // error counts as the end just as 0 does. An interrupted read is the exception and leaves the
    // master open.
    if (got <= 0) {
      // The program has closed its side of the terminal.
      if (got < 0 && errno == EINTR) return false;
      close(master);
      master = -1;
      return false;
    }
    output.append(buffer, static_cast<std::size_t>(got));
    vterm_input_write(vt, buffer, static_cast<std::size_t>(got));
    vterm_screen_flush_damage(screen);
    return true;
  }

  // Takes in what can be read now without waiting, and stops at the first empty poll or when the
  // master closes.
  void Drain() {
    while (Pump(0)) {
    }
  }

  // Asks the program `kind` and waits for its answer, taking in its output
  // meanwhile so that it never blocks writing to the terminal.
  bool Ask(char kind, int timeout_ms) {
    if (ready_socket < 0) return false;
    // Answers carry only their kind, so they are matched by count. If the first 'I' timed out,
    // asked is 1 and answered 0; the next question is number 2, and the late answer to the first
    // cannot pass for its own.
    const std::size_t number = ++asked[kind];
    // MSG_NOSIGNAL turns a write to an ended program into an error here; without it SIGPIPE would
    // end the test process.
    if (send(ready_socket, &kind, 1, MSG_NOSIGNAL) != 1) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (answered[kind] < number) {
      const int left = MsUntil(deadline);
      if (left == 0) return false;
      pollfd fds[2] = {{ready_socket, POLLIN, 0}, {master, POLLIN, 0}};
      // With the master closed only the socket is polled, and the second entry keeps the zero
      // revents it was set up with. A timeout or an interruption goes round again to the deadline
      // check.
      if (poll(fds, master >= 0 ? 2 : 1, left) <= 0) continue;
      // POLLHUP has to be pumped as well: the failing read closes the master, which would
      // otherwise make every later poll return at once.
      if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) Pump(0);
      if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) continue;
      char answers[64];
      const ssize_t got = recv(ready_socket, answers, sizeof answers, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // The program has ended.
        close(ready_socket);
        ready_socket = -1;
        Drain();
        return false;
      }
      // One receive may bring several answers, of both kinds, so each byte counts for its own
      // kind.
      for (ssize_t at = 0; at < got; ++at) ++answered[answers[at]];
    }
    // The program wrote its screen before it answered.
    Drain();
    return true;
  }

  // Collects the child's status, which the kernel hands out once, and keeps it for later calls.
  // With `wait` false it returns at once. A child ended by SIGKILL (9) is stored as 128 + 9 = 137.
  bool Reap(bool wait) {
    if (exited) return true;
    int status = 0;
    const pid_t got = waitpid(pid, &status, wait ? 0 : WNOHANG);
    if (got != pid) return false;
    exited = true;
    if (WIFEXITED(status)) {
      exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      exit_status = 128 + WTERMSIG(status);
    }
    return true;
  }

  // Rows and columns count from 1 here and from 0 in libvterm: cell (1, 1) is its (0, 0).
  VTermScreenCell CellAt(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  // Called by libvterm while Pump feeds it, so both flags are current as of the last byte taken
  // in. Returning 1 tells it the property was handled.
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* impl = static_cast<Impl*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) impl->alternate = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORVISIBLE) impl->cursor_visible = value->boolean != 0;
    return 1;
  }

  static int OnBell(void* user) {
    ++static_cast<Impl*>(user)->bells;
    return 1;
  }

  // Carries encoded keys and also the emulator's replies to queries of the program, such as a
  // cursor position report, which go out in the middle of a Pump.
  static void OnOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<Impl*>(user)->WriteToChild(bytes, length);
  }
};

// The environment and argument arrays are complete before the fork, which leaves the child nothing
// but a few system calls before it becomes the program.
PtyTerminal::PtyTerminal(const std::string& program, const std::vector<std::string>& args,
                         const PtyOptions& options)
    : impl_(new Impl) {
  impl_->rows = options.rows;
  impl_->columns = options.columns;

  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Curses takes COLUMNS and LINES over the size of the terminal, so values inherited from the
  // test's own shell would defeat `options.rows` and `options.columns`.
  environment.erase("COLUMNS");
  environment.erase("LINES");
  environment.erase("TMUX");
  environment["TERM"] = options.term;
  environment["LANG"] = options.utf8 ? "C.UTF-8" : "C";
  environment["LC_ALL"] = options.utf8 ? "C.UTF-8" : "C";
  // Applied after the settings above, so a test can override TERM or the locale. The text is split
  // at the first "=", and a value may hold more of them.
  for (const std::string& entry : options.env) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = entry.substr(0, equals);
    if (equals + 1 == entry.size()) {
      environment.erase(name);
    } else {
      environment[name] = entry.substr(equals + 1);
    }
  }
  int program_end = -1;
  if (options.ready_reports) {
    int ends[2];
    // Both ends are close-on-exec, so other programs the test starts do not inherit them. If the
    // pair cannot be made, ready_socket stays -1 and the readiness waits fail.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
      impl_->ready_socket = ends[0];
      program_end = ends[1];
      environment["VORRAND_TEST_READY_FD"] = std::to_string(program_end);
    }
  }
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : environment) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of env_texts, which must not grow or change from here
  // until execve.
  for (std::string& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_texts{program};
  arg_texts.insert(arg_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : arg_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // Returns twice. In the child the pseudo-terminal is already standard input, output and error as
  // well as the controlling terminal, with its size set before the program can ask for it.
  impl_->pid = forkpty(&impl_->master, nullptr, nullptr, &size);
  if (impl_->pid == 0) {
    // Lets this one end survive the exec, under the number already written into the environment.
    if (program_end >= 0) fcntl(program_end, F_SETFD, 0);
    // _exit leaves without running the test process's exit handlers in the child. WaitForExit
    // shows 126 for a bad working directory and 127 for a program that could not be started.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // A later child holding a copy of the master would keep this terminal alive after HangUp closes
  // ours.
  fcntl(impl_->master, F_SETFD, FD_CLOEXEC);
  // As long as the test held this end too, Ask would never see the stream end when the program
  // does.
  if (program_end >= 0) close(program_end);

  impl_->vt = vterm_new(options.rows, options.columns);
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::OnOutput, impl_);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->callbacks.settermprop = &Impl::OnSetTermProp;
  impl_->callbacks.bell = &Impl::OnBell;
  vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, impl_);
  // Without an alternate buffer libvterm's screen layer refuses the switch, and AlternateScreen
  // would stay false.
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

// A child still running is killed and then waited for, which leaves no zombie; SIGKILL cannot be
// caught, so that wait comes to an end. The emulator is freed before the Impl its callbacks point
// to.
PtyTerminal::~PtyTerminal() {
  if (!impl_->Reap(false)) {
    kill(impl_->pid, SIGKILL);
    impl_->Reap(true);
  }
  if (impl_->master >= 0) close(impl_->master);
  if (impl_->ready_socket >= 0) close(impl_->ready_socket);
  vterm_free(impl_->vt);
  delete impl_;
}

// Tries the table, then the named combinations, then "F" with digits, and types anything else as
// text. Keys go through the emulator since their bytes depend on modes the program has set: the
// arrows differ in application cursor mode. It knows only the modes in output already pumped.
void PtyTerminal::SendKeys(std::initializer_list<std::string_view> names) {
  static const std::map<std::string_view, VTermKey> kKeys = {
      {"Enter", VTERM_KEY_ENTER}, {"Esc", VTERM_KEY_ESCAPE},
      {"Tab", VTERM_KEY_TAB},     {"Backspace", VTERM_KEY_BACKSPACE},
      {"Up", VTERM_KEY_UP},       {"Down", VTERM_KEY_DOWN},
      {"Left", VTERM_KEY_LEFT},   {"Right", VTERM_KEY_RIGHT},
      {"Home", VTERM_KEY_HOME},   {"End", VTERM_KEY_END},
      {"PgUp", VTERM_KEY_PAGEUP}, {"PgDn", VTERM_KEY_PAGEDOWN},
      {"Ins", VTERM_KEY_INS},     {"Del", VTERM_KEY_DEL},
  };
  for (const std::string_view name : names) {
    if (const auto found = kKeys.find(name); found != kKeys.end()) {
      vterm_keyboard_key(impl_->vt, found->second, VTERM_MOD_NONE);
    } else if (name == "Ctrl-Left") {
      vterm_keyboard_key(impl_->vt, VTERM_KEY_LEFT, VTERM_MOD_CTRL);
    } else if (name == "Ctrl-Right") {
      vterm_keyboard_key(impl_->vt, VTERM_KEY_RIGHT, VTERM_MOD_CTRL);
    } else if (name == "Shift-Tab") {
      vterm_keyboard_key(impl_->vt, VTERM_KEY_TAB, VTERM_MOD_SHIFT);
    } else if (name == "Alt-D") {
      vterm_keyboard_unichar(impl_->vt, 'd', VTERM_MOD_ALT);
    } else if (name == "Ctrl-C") {
      // Byte 3 makes the terminal raise SIGINT, unless the program has switched that off and reads
      // it as a key.
      SendBytes("\x03");
    } else if (name == "Space") {
      SendBytes(" ");
    } else if (name.size() >= 2 && name[0] == 'F' &&
               name.find_first_not_of("0123456789", 1) == std::string_view::npos) {
      // Only digits follow the "F" here, so "F10" gives 10 while "F" alone or "File" went to the
      // text branch.
      const int number = std::stoi(std::string(name.substr(1)));
      vterm_keyboard_key(impl_->vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(number)),
                         VTERM_MOD_NONE);
    } else {
      SendText(name);
    }
  }
}

void PtyTerminal::SendText(std::string_view utf8) { SendBytes(utf8); }

void PtyTerminal::SendBytes(std::string_view bytes) {
  impl_->WriteToChild(bytes.data(), bytes.size());
}

// Looks before it checks the clock, so a timeout of 0 still tests the current screen once. Rows
// are joined with "\n", so text that wraps onto the next row does not match as one piece.
bool PtyTerminal::WaitForText(std::string_view text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    impl_->Drain();
    if (ScreenText().find(text) != std::string::npos) return true;
    const int left = MsUntil(deadline);
    if (left == 0) return false;
    // Nothing more can arrive once the terminal is closed, so the last screen decides without
    // waiting out the time.
    if (impl_->master < 0) return ScreenText().find(text) != std::string::npos;
    impl_->Pump(std::min(left, 50));
  }
}

bool PtyTerminal::WaitUntilReady(int timeout_ms) {
  if (impl_->ready_socket < 0) {
    ADD_FAILURE() << "WaitUntilReady asks the key reader: it needs ready_reports";
    return false;
  }
  return impl_->Ask('I', timeout_ms);
}

// Uses its own kind of question, counted apart from the 'I' of WaitUntilReady, so the answers to
// one never satisfy the other.
bool PtyTerminal::WaitUntilWaitingForKey(int timeout_ms) {
  if (impl_->ready_socket < 0) {
    ADD_FAILURE() << "WaitUntilWaitingForKey asks the key reader: it needs ready_reports";
    return false;
  }
  return impl_->Ask('W', timeout_ms);
}

std::string PtyTerminal::Text(int row, int from, int to) const {
  std::string text;
  for (int column = from; column <= to; ++column) {
    const VTermScreenCell cell = impl_->CellAt(row, column);
    // libvterm puts -1 in the cell to the right of a double-width character. It becomes a blank,
    // so such a character reads as itself plus one space.
    if (cell.chars[0] == 0 || cell.chars[0] == static_cast<std::uint32_t>(-1)) {
      text += ' ';
      continue;
    }
    // A cell may hold a base character followed by combining marks; the list ends at a 0 or when
    // it is full.
    for (int at = 0; at < VTERM_MAX_CHARS_PER_CELL && cell.chars[at] != 0; ++at) {
      AppendUtf8(text, cell.chars[at]);
    }
  }
  return text;
}

std::string PtyTerminal::Row(int row) const { return Text(row, 1, impl_->columns); }

std::string PtyTerminal::ScreenText() const {
  std::string text;
  for (int row = 1; row <= impl_->rows; ++row) text += Row(row) + "\n";
  return text;
}

// Starts from light grey on black, which stands wherever the cell has the default colour or one
// that is not indexed. Index 1 (red) maps to PC 4, or 12 when bold; index 12 maps through 12 & 7 =
// 4 to 1, plus 8 is 9. Bold has to be added before the reverse step, and blink after it.
Colour PtyTerminal::CellColour(int row, int column) const {
  const VTermScreenCell cell = impl_->CellAt(row, column);
  int fg = pc::kLightGrey;
  int bg = pc::kBlack;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
    const int index = cell.fg.indexed.idx;
    fg = kPcColourOf[index & 7] + (index >= 8 && index < 16 ? 8 : 0);
  }
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
    bg = kPcColourOf[cell.bg.indexed.idx & 7];
  }
  if (cell.attrs.bold) fg |= 8;
  // Only the low three bits trade places; brightness stays with the foreground, as a background
  // has none. Foreground 12 on background 1 becomes 1 | 8 = 9 on 4.
  if (cell.attrs.reverse) {
    const int text = bg;
    bg = fg & 7;
    fg = text | (fg & 8);
  }
  if (cell.attrs.blink) fg |= pc::kBlink;
  return Colour{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)};
}

int PtyTerminal::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &position);
  return position.row + 1;
}

int PtyTerminal::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &position);
  return position.col + 1;
}

bool PtyTerminal::CursorVisible() const { return impl_->cursor_visible; }

bool PtyTerminal::AlternateScreen() const { return impl_->alternate; }

int PtyTerminal::WaitForExit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!impl_->Reap(false)) {
    if (MsUntil(deadline) == 0) return -1;
    // Keep reading, so that a program writing its last lines never blocks.
    if (!impl_->Pump(20) && impl_->master < 0) {
      poll(nullptr, 0, 5);
    }
  }
  // Output written just before the end can still be waiting in the terminal.
  impl_->Drain();
  return impl_->exit_status;
}

// May collect the child as a side effect; the status is kept, and a later WaitForExit still
// returns it.
bool PtyTerminal::Running() { return !impl_->Reap(false); }

// Output made for the old size is taken in first, at that size. The emulator must have the new
// size before the ioctl, since that sends SIGWINCH and the program may redraw at once.
void PtyTerminal::Resize(int columns, int rows) {
  impl_->Drain();
  impl_->rows = rows;
  impl_->columns = columns;
  vterm_set_size(impl_->vt, rows, columns);
  vterm_screen_flush_damage(impl_->screen);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (impl_->master >= 0) ioctl(impl_->master, TIOCSWINSZ, &size);
}

void PtyTerminal::Signal(int signal_number) { kill(impl_->pid, signal_number); }

// The last output is read before closing, because it is lost with the master. Setting -1 makes
// later pumps return false.
void PtyTerminal::HangUp() {
  impl_->Drain();
  if (impl_->master >= 0) close(impl_->master);
  impl_->master = -1;
}

const std::string& PtyTerminal::Output() const { return impl_->output; }

int PtyTerminal::Bells() const { return impl_->bells; }

}  // namespace vorrand::test
