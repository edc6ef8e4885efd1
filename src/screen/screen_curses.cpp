// The terminal screen over ncursesw: the kit's Screen on a real terminal.
// What the screen shows is a CellScreen (cell_screen.h), the kit's source of
// truth; a TerminalOutput (terminal_output.h) brings the terminal in line
// with it, and this unit reads the keys, notices Ctrl-C, the end signals and
// resizes, and plays tones.
//
// Until the first drawing call the kit is in plain-text mode: lines go to the
// terminal as text, and also into the cells, so that full-screen mode starts
// out showing them. Curses is started only then, so that the plain lines stay
// on the terminal's normal screen.

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "screen/cell_screen.h"
#include "screen/form_engine.h"
#include "screen/ready_reports.h"
#include "screen/screen.h"
#include "screen/terminal_output.h"

namespace vorrand {
namespace {

// Key waits wake this often to notice Ctrl-C and resizes.
constexpr int kPollMs = 100;
// Key codes this kit gives to sequences the terminal description lacks; far
// above the codes curses hands out itself.
constexpr int kFirstOwnKeyCode = 4000;

// State the signal handlers set: changed only by plain stores.
volatile std::sig_atomic_t g_break_pressed = 0;
volatile std::sig_atomic_t g_end_signal = 0;  // SIGTERM or SIGHUP noted, not yet acted on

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

class TerminalScreen;
TerminalScreen* g_screen = nullptr;

class TerminalScreen final : public Screen {
 public:
  TerminalScreen(int fd, bool utf8, bool monochrome, bool linux_console)
      : output_(fd, utf8, monochrome, linux_console) {
    g_screen = this;
  }

  ~TerminalScreen() override { g_screen = nullptr; }

  // ---- Plain lines and the end -------------------------------------------

  void WriteLine(std::string_view line) override {
    CheckBreak();
    if (!output_.full_screen()) output_.WritePlainLine(line);
    cells_.TeletypeLine(line);
  }

  void NoteLine(std::string_view line) override { cells_.TeletypeLine(line); }

  void EndFullScreen() override { output_.Leave(); }

  void LeaveFullScreen() { output_.Leave(); }

  // Writes a last line (program_end.h) without allocating.
  void WriteLast(std::string_view line) { output_.WriteLast(line); }

  // ---- Cells -------------------------------------------------------------

  void Put(int column, int row, std::string_view text, Colour colour) override {
    EnterFullScreen();
    cells_.Put(column, row, text, colour);
  }

  void Fill(int column, int row, int count, unsigned char ch, Colour colour) override {
    EnterFullScreen();
    cells_.Fill(column, row, count, ch, colour);
  }

  void Recolour(int column, int row, int count, Colour colour) override {
    EnterFullScreen();
    cells_.Recolour(column, row, count, colour);
  }

  void Clear(Colour colour) override {
    EnterFullScreen();
    cells_.Clear(colour);
  }

  Cell At(int column, int row) const override { return cells_.At(column, row); }

  // ---- Windows and saves -------------------------------------------------

  bool OpenWindow(int left, int top, int right, int bottom) override {
    EnterFullScreen();
    return cells_.OpenWindow(left, top, right, bottom);
  }

  void CloseWindow() override {
    if (!cells_.HasWindow()) return;
    EnterFullScreen();
    cells_.CloseWindow();
  }

  void SaveScreen(int slot) override { cells_.SaveScreen(slot); }

  void RestoreScreen(int slot) override {
    if (!cells_.HasSave(slot)) return;
    EnterFullScreen();
    cells_.RestoreScreen(slot);
  }

  // ---- Cursor ------------------------------------------------------------

  void SetCursor(int column, int row) override { cells_.SetCursor(column, row); }
  int CursorColumn() const override { return cells_.CursorColumn(); }
  int CursorRow() const override { return cells_.CursorRow(); }
  void SetCursorShape(CursorShape shape) override { cells_.SetCursorShape(shape); }
  CursorShape GetCursorShape() const override { return cells_.GetCursorShape(); }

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
    if (output_.linux_console()) {
      for (const Tone& step : tones) {
        if (step.hz > 0) {
          char bytes[64];
          const int length =
              std::snprintf(bytes, sizeof bytes, "\033[10;%d]\033[11;%d]\a", step.hz, step.ms);
          output_.WriteBytes(bytes, static_cast<std::size_t>(length));
        }
        Wait(step.ms);
      }
      static constexpr char kDefaultBell[] = "\033[10]\033[11]";
      output_.WriteBytes(kDefaultBell, sizeof kDefaultBell - 1);
      return;
    }
    int total_ms = 0;
    for (const Tone& step : tones) total_ms += std::max(step.ms, 0);
    if (!tones.empty()) output_.WriteBytes("\a", 1);
    Wait(total_ms);
  }

  void Delay(int ms) override {
    Flush();
    Wait(ms);
  }

  bool IsMonochrome() const override { return output_.monochrome(); }

  FormEnd RunForm(FormSpec& spec) override {
    EnterFullScreen();
    if (const std::unique_ptr<FieldEngine> engine = OpenCursesFieldEngine(spec)) {
      return RunFormWithEngine(*this, spec, *engine);
    }
    return RunFormOnScreen(*this, spec);
  }

  // ---- Children ----------------------------------------------------------

  void SuspendForChild() override { output_.SuspendForChild(cells_); }

  void ResumeAfterChild() override { output_.ResumeAfterChild(cells_); }

  // ---- Start -------------------------------------------------------------

  // Opens the curses side; false when curses refuses the terminal.
  bool OpenStreams() {
    ready_.Open();
    return output_.OpenStreams();
  }

 private:
  void EnterFullScreen() {
    if (output_.Enter(cells_)) SetUpKeys();
  }

  void Flush() { output_.Flush(cells_); }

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
    if (output_.too_small() || pending_.empty()) return std::nullopt;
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
    pollfd fds[2] = {{output_.fd(), POLLIN, 0}, {ready_.fd(), POLLIN, 0}};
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
    wtimeout(output_.Input(), timeout_ms);
    wint_t input = 0;
    const int kind = wget_wch(output_.Input(), &input);
    if (kind == ERR) return false;
    if (kind == KEY_CODE_YES) {
      if (input == KEY_RESIZE) {
        output_.Resize(cells_);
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
    wtimeout(output_.Input(), 0);
    wint_t next = 0;
    const int kind = wget_wch(output_.Input(), &next);
    if (kind == OK && (next == 'd' || next == 'D')) return ScanKey(kScanAltD);
    if (kind == OK) unget_wch(static_cast<wchar_t>(next));
    if (kind == KEY_CODE_YES) ungetch(static_cast<int>(next));
    return CharKey(kKeyEsc);
  }

  void Queue(Key key) {
    if (!output_.too_small()) pending_.push_back(key);
  }

  // A noted SIGTERM or SIGHUP ends the program here (EndAfterSignal).
  // Ctrl-C plays Ctrl-Break: the keys typed ahead go, the terminal is
  // restored, "^C" ends the output and the program ends with 255 the way a
  // hang-up does, keeping the run's unsaved changes (EndAfterBreak).
  void CheckBreak() {
    if (g_end_signal != 0) EndAfterSignal(g_end_signal);
    if (g_break_pressed == 0) return;
    // What the end action writes must not come back here.
    g_break_pressed = 0;
    pending_.clear();
    // Outside full-screen mode the terminal itself has echoed the "^C" of
    // a Ctrl-C typed on it when it echoes control characters.
    bool echoed = false;
    if (output_.full_screen()) {
      flushinp();
    } else {
      tcflush(output_.fd(), TCIFLUSH);
      termios modes{};
      echoed = tcgetattr(output_.fd(), &modes) == 0 && (modes.c_lflag & ISIG) != 0 &&
               (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ECHOCTL) != 0;
    }
    output_.Leave();
    output_.WriteLast(echoed ? "" : "^C");
    EndAfterBreak(255);
  }

  // A timed pause, a notice's hold or a progress notice's first show: a
  // Ctrl-C typed before or during it ends the program here, so that a
  // command of many files stops between two of them.
  void Wait(int ms) {
    if (!output_.full_screen()) {
      CheckBreak();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0)));
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int left = MsUntil(deadline); left > 0; left = MsUntil(deadline)) {
      CheckBreak();
      ReadInput(std::min(left, kPollMs));
    }
    while (ReadInput(0)) {
    }
    CheckBreak();
  }

  static int MsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
  }

  CellScreen cells_;
  TerminalOutput output_;
  std::deque<Key> pending_;
  ReadyReports ready_;
  std::map<int, Key> key_codes_;
};

// What the program's ends (program_end.h) do with the terminal screen.

void RestoreTerminal() {
  if (g_screen != nullptr) g_screen->LeaveFullScreen();
}

bool WriteLastLine(std::string_view line) {
  if (g_screen == nullptr) return false;
  g_screen->WriteLast(line);
  return true;
}

constexpr EndTerminal kEndTerminal{RestoreTerminal, TerminalOutput::LeaveFromSignal, WriteLastLine};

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

  TerminalOutput::NoteShellModes(fd);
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
