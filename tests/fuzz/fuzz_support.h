#pragma once
// What the fuzz targets share: a check that fails loudly, a reader of the
// fuzzer's bytes, a scratch directory per process, the catching of the
// program's own ends, and a screen whose keys come from the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/keys.h"
#include "screen/screen.h"
#include "support/memory_screen.h"

namespace vorrand::fuzz {

// Reports a broken invariant on stderr and aborts, which both libFuzzer and
// the corpus driver take as a fault of the input.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

#define FUZZ_CHECK(condition, what)                                    \
  do {                                                                 \
    if (!(condition)) ::vorrand::fuzz::Fail(__FILE__, __LINE__, what); \
  } while (false)

// The input, read from the front; every read past its end gives zeros or
// nothing.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return rest_.empty(); }
  std::uint8_t Byte();
  // Up to `count` bytes.
  std::string Bytes(std::size_t count);
  // The bytes up to the next `separator` (which is consumed), or all the rest.
  std::string Until(char separator);
  std::string Rest();

 private:
  std::string_view rest_;
};

// A directory of its own for the fuzz process, under TMPDIR, removed at exit.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& root() const { return root_; }
  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }
  // Removes everything in it, giving write permission back first.
  void Clear() const;
  void Write(std::string_view relative, std::string_view bytes) const;
  std::string Read(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;

 private:
  std::string root_;
};

// The fuzz process's scratch directory, emptied for the next input.
const ScratchDir& EmptyScratchDir();

// Runs `body` with the program's own ends (EndProgram, EndWithRunTimeError)
// caught: -1 when it returned, else the status the program ended with.
template <typename Body>
int RunCatchingEnd(Body&& body);

// The key that byte `b` of an input stands for: the printable codes and
// code 128 to 255 as typed characters, and the codes below 32 for the keys
// that forms and the browser read (Enter, Tab, Backspace, the cursor keys,
// Home, End, Ins, Del, Alt-D, Shift-Tab, Ctrl-Left/Right, F1 to F10, Esc).
Key KeyOfByte(std::uint8_t b);

// Which engine edits the fields of a KeyScreen's forms: the kit's own, or
// the curses form library as on the terminal screen (on a hidden curses
// screen of this process).
enum class FormEngine : std::uint8_t { kKit, kCurses };

// A MemoryScreen whose keys are the rest of an input, one byte a key, then
// Esc for as long as anything reads (a loop that Esc does not end is caught:
// after 1000 Esc keys in a row it fails).
class KeyScreen : public test::MemoryScreen {
 public:
  explicit KeyScreen(FuzzInput input, FormEngine engine = FormEngine::kKit)
      : input_(input), engine_(engine) {}
  Key ReadKey() override;
  std::optional<Key> ReadKeyWithin(int ms) override;
  FormEnd RunForm(FormSpec& spec) override;

 private:
  FuzzInput input_;
  FormEngine engine_;
  int escapes_ = 0;
};

// ---------------------------------------------------------------------------

struct ProgramEnded {
  int status = 0;
};
void InstallEndHook();

template <typename Body>
int RunCatchingEnd(Body&& body) {
  InstallEndHook();
  try {
    body();
  } catch (const ProgramEnded& ended) {
    return ended.status;
  }
  return -1;
}

}  // namespace vorrand::fuzz
