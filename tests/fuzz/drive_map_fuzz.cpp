// VORRAND_DRIVES from any bytes (up to a zero byte; each "@" stands for the
// scratch directory, which holds two directories and a file): the parser
// either refuses the value with a problem starting "VORRAND_DRIVES: " or
// gives drives of distinct letters A to Z over existing directories, each
// root absolute, without a trailing slash or empty steps, which the DOS
// layer takes and maps back to those roots. No value is drive C over "/".

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  const fuzz::ScratchDir& dir = fuzz::EmptyScratchDir();
  dir.MakeDir("a");
  dir.MakeDir("b/c");
  dir.Write("f", "a file");
  std::string value;
  for (std::size_t i = 0; i < size && data[i] != 0; ++i) {
    if (data[i] == '@') {
      value += dir.root();
    } else {
      value += static_cast<char>(data[i]);
    }
  }

  std::string problem;
  const std::optional<std::vector<DriveMapping>> drives = ParseDriveMap(value.c_str(), &problem);
  if (!drives) {
    FUZZ_CHECK(problem.starts_with("VORRAND_DRIVES: "), "the problem is named: " + problem);
    return 0;
  }
  FUZZ_CHECK(!drives->empty(), "at least one drive");
  std::set<char> letters;
  for (const DriveMapping& drive : *drives) {
    FUZZ_CHECK(drive.letter >= 'A' && drive.letter <= 'Z', "a letter A to Z");
    FUZZ_CHECK(letters.insert(drive.letter).second, "a letter given once");
    const std::string& root = drive.host_dir;
    FUZZ_CHECK(!root.empty() && root.front() == '/', "an absolute root: " + root);
    FUZZ_CHECK(root == "/" || root.back() != '/', "no trailing slash: " + root);
    FUZZ_CHECK(root.find("//") == std::string::npos, "a root without empty steps: " + root);
    struct stat st;
    FUZZ_CHECK(::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "a directory: " + root);
  }
  if (value.empty()) {
    FUZZ_CHECK(
        drives->size() == 1 && drives->front().letter == 'C' && drives->front().host_dir == "/",
        "no value: drive C over /");
  }
  const Dos dos(*drives);
  for (const DriveMapping& drive : *drives) {
    const DosResult<std::string> host = dos.HostPath(std::string(1, drive.letter) + ":\\");
    FUZZ_CHECK(host.ok() && host.value == drive.host_dir,
               std::string(1, drive.letter) + ":\\ is its root: " + host.value);
  }
  return 0;
}
