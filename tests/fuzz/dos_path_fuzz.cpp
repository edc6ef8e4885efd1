// DOS paths from any bytes, over two drives on a small real tree: a run of
// operations (an op byte, then a path up to a zero byte) never reaches
// outside the root of the drive a path names. Every host path the layer
// gives lies within that root and climbs nowhere, the current directory
// stays on its drive, and what the operations create lands inside the
// drives' roots, never beside them.

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fuzz/fuzz_support.h"

namespace vorrand {
namespace {

namespace fs = std::filesystem;

// Whether `host` is `root` or lies below it, without "." or ".." steps.
bool Within(const std::string& host, const std::string& root) {
  if (host == root) return true;
  if (!host.starts_with(root + "/")) return false;
  const std::string rest = host.substr(root.size() + 1);
  std::size_t at = 0;
  while (at <= rest.size()) {
    const std::size_t end = std::min(rest.find('/', at), rest.size());
    const std::string part = rest.substr(at, end - at);
    if (part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  const fuzz::ScratchDir& dir = fuzz::EmptyScratchDir();
  dir.Write("c/FILES/A.TXT", "a");
  dir.Write("c/FILES/sub/b.txt", "b");
  dir.Write("c/Mixed Case/x", "x");
  dir.Write("d/Y.TXT", "y");
  dir.MakeDir("beside");
  const std::string c_root = dir.Path("c"), d_root = dir.Path("d");
  Dos dos({{'C', c_root}, {'D', d_root}});

  fuzz::FuzzInput input(data, size);
  for (int step = 0; step < 16 && !input.empty(); ++step) {
    const std::uint8_t op = input.Byte();
    const std::string path = input.Until('\0');
    const bool has_drive = path.size() >= 2 && path[1] == ':';
    const char letter = has_drive ? static_cast<char>(path[0] & ~0x20) : dos.CurrentDrive();
    const DosResult<std::string> host = dos.HostPath(path);
    if (letter == 'C' || letter == 'D') {
      FUZZ_CHECK(host.ok(), "a path on a mapped drive has a host path: " + path);
      const std::string& root = letter == 'C' ? c_root : d_root;
      FUZZ_CHECK(Within(host.value, root), "\"" + path + "\" leaves its drive: " + host.value);
    } else {
      FUZZ_CHECK(host.error == DosError::kInvalidDrive, "an unmapped drive: " + path);
    }
    switch (op % 8) {
      case 0:
        (void)dos.ChangeDir(path);
        break;
      case 1:
        (void)dos.ChangeDriveAndDir(path);
        break;
      case 2: {
        const auto found = dos.FindAll(path, kAttrAll);
        for (const DosDirEntry& entry : found.value) {
          FUZZ_CHECK(entry.name.find('\\') == std::string::npos, "a name holds a backslash");
        }
        break;
      }
      case 3:
        (void)dos.MakeDir(path);
        break;
      case 4: {
        DosResult<DosFile> file = dos.Create(path);
        if (file.ok()) (void)file.value.Write("new");
        break;
      }
      case 5:
        (void)dos.Erase(path);
        break;
      case 6:
        (void)dos.RemoveDir(path);
        break;
      default: {
        DosResult<DosFile> file = dos.Open(path, false);
        (void)dos.Facts(path);
        break;
      }
    }
    const char current = dos.CurrentDrive();
    FUZZ_CHECK(current == 'C' || current == 'D', "the current drive is a mapped one");
    const DosResult<std::string> here = dos.HostPath(".");
    FUZZ_CHECK(here.ok() && Within(here.value, current == 'C' ? c_root : d_root),
               "the current directory stays on its drive: " + here.value);
  }
  // Nothing was made beside the drives' roots.
  std::size_t beside = 0;
  for (const auto& entry : fs::directory_iterator(dir.root())) {
    (void)entry;
    ++beside;
  }
  FUZZ_CHECK(beside == 3 && fs::is_empty(dir.Path("beside")),
             "something was made outside the drives");
  return 0;
}
