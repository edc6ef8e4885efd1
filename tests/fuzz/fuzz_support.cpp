/*
 * Turns a fuzz input into strings, files and key presses, and aborts the process when a check
 * fails. FuzzInput is a view that shrinks from the front, so the order of reads decides what each
 * byte means. KeyScreen holds its own copy of that view: keys it reads do not advance the caller's
 * input. The scratch directory and the hidden curses screen are set up once and then shared by all
 * later inputs of the process.
 */
#include "fuzz/fuzz_support.h"

#include <ncursesw/curses.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "dos/program_end.h"
#include "screen/form_engine.h"

namespace vorrand::fuzz {

namespace fs = std::filesystem;

void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: broken invariant: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::uint8_t FuzzInput::Byte() {
  if (rest_.empty()) return 0;
  const auto b = static_cast<std::uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return b;
}

// substr cuts `count` to what is left, so the prefix removed is the taken size; removing `count`
// itself could run past the end.
std::string FuzzInput::Bytes(std::size_t count) {
  const std::string_view taken = rest_.substr(0, count);
  rest_.remove_prefix(taken.size());
  return std::string(taken);
}

std::string FuzzInput::Until(char separator) {
  const std::size_t at = rest_.find(separator);
  const std::string_view taken = rest_.substr(0, at);
  // From "ab,cd" with ',' this takes "ab" and leaves "cd". Without a separator, npos + 1 would
  // wrap to 0 and consume nothing, hence the separate case.
  rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
  return std::string(taken);
}

std::string FuzzInput::Rest() { return Bytes(rest_.size()); }

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "vorrand-fuzz-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so it needs a mutable buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

ScratchDir::~ScratchDir() {
  // fs::remove takes only an empty directory, so the contents go first.
  Clear();
  std::error_code error;
  fs::remove(root_, error);
}

void ScratchDir::Clear() const {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Runs before the increment, which opens this entry if it is a directory and would fail on one
    // without read permission.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(root_, error)) {
    fs::remove_all(entry.path(), error);
  }
}

void ScratchDir::Write(std::string_view relative, std::string_view bytes) const {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::Read(std::string_view relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each call empties the same directory, so files written since the last call are lost.
const ScratchDir& EmptyScratchDir() {
  static const ScratchDir dir;
  dir.Clear();
  return dir;
}

void ScratchDir::MakeDir(std::string_view relative) const {
  fs::create_directories(Path(relative));
}

namespace {

// Unwinds from the program's end to the catch in RunCatchingEnd.
[[noreturn]] void ThrowEnd(int status) { throw ProgramEnded{status}; }

// Indexed by the input byte; Backspace, Tab, Enter and Esc sit at their ASCII codes 8, 9, 13 and
// 27. Reordering changes what saved inputs do.
constexpr Key kControlKeys[32] = {
    ScanKey(kScanF10),
    ScanKey(kScanLeft),
    ScanKey(kScanRight),
    ScanKey(kScanHome),
    ScanKey(kScanEnd),
    ScanKey(kScanDel),
    ScanKey(kScanIns),
    ScanKey(kScanAltD),
    CharKey(kKeyBackspace),
    CharKey(kKeyTab),
    ScanKey(kScanShiftTab),
    ScanKey(kScanUp),
    ScanKey(kScanDown),
    CharKey(kKeyEnter),
    ScanKey(kScanCtrlLeft),
    ScanKey(kScanCtrlRight),
    ScanKey(kScanPgUp),
    ScanKey(kScanPgDn),
    ScanKey(kScanF1),
    ScanKey(kScanF2),
    ScanKey(kScanF3),
    ScanKey(kScanF4),
    ScanKey(kScanF5),
    ScanKey(kScanF6),
    ScanKey(kScanF7),
    ScanKey(kScanF8),
    ScanKey(kScanF9),
    CharKey(kKeyEsc),
    CharKey(1),
    CharKey(0x7F),
    ScanKey(0x01),
    CharKey(kKeyEnter),
};

}  // namespace

void InstallEndHook() { SetEndHookForFuzzing(ThrowEnd); }

Key KeyOfByte(std::uint8_t b) { return b < 32 ? kControlKeys[b] : CharKey(b); }

Key KeyScreen::ReadKey() {
  if (!input_.empty()) {
    escapes_ = 0;
    return KeyOfByte(input_.Byte());
  }
  // 999 Esc keys are handed out; the next read fails.
  FUZZ_CHECK(++escapes_ < 1000, "Esc after Esc does not end the loop reading keys");
  return CharKey(kKeyEsc);
}

// At the input's end this reports a time-out, not Esc, and leaves the Esc count alone.
std::optional<Key> KeyScreen::ReadKeyWithin(int ms) {
  if (input_.empty()) {
    MemoryScreen::Delay(ms);
    return std::nullopt;
  }
  return KeyOfByte(input_.Byte());
}

namespace {

// A curses screen that shows nothing, of the kit's size, for the curses
// form engine.
bool StartHiddenCurses() {
  ::setenv("LINES", std::to_string(kScreenRows).c_str(), 1);
  ::setenv("COLUMNS", std::to_string(kScreenColumns).c_str(), 1);
  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  return out != nullptr && in != nullptr && newterm("vt100", out, in) != nullptr;
}

}  // namespace

FormEnd KeyScreen::RunForm(FormSpec& spec) {
  if (engine_ == FormEngine::kKit) return RunFormOnScreen(*this, spec);
  // Static, so newterm runs once per process, at the first curses form.
  static const bool started = StartHiddenCurses();
  FUZZ_CHECK(started, "a hidden curses screen");
  const std::unique_ptr<FieldEngine> engine = OpenCursesFieldEngine(spec);
  FUZZ_CHECK(engine != nullptr, "the curses form library takes the form");
  return RunFormWithEngine(*this, spec, *engine);
}

}  // namespace vorrand::fuzz
