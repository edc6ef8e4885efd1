// LinFBB's fbb.conf from any bytes: the reader either fails after one line
// "Error! - ..." or gives a non-empty upper-case
// callsign and absolute paths; then the drives and the file area are taken
// from it, with the same two outcomes. Each "@" of the input is replaced by
// the scratch directory, so that the paths the fuzzer makes lie in it; the
// drive stages run only when every path does.

#include <optional>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "bbs/config.h"
#include "dos/dos.h"
#include "fuzz/fuzz_support.h"
#include "support/lines_report.h"

namespace vorrand {
namespace {

bool Absolute(const HostFilePath& path) { return !path.path.empty() && path.path.front() == '/'; }

void CheckFailure(const test::LinesReport& report, const char* stage) {
  FUZZ_CHECK(report.lines().size() == 1 && report.lines().back().starts_with("Error! - "),
             std::string(stage) + " says why in one error line");
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  const fuzz::ScratchDir& dir = fuzz::EmptyScratchDir();
  dir.MakeDir("fbbdos/yapp");
  dir.MakeDir("data");
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '@') {
      text += dir.root();
    } else {
      text += static_cast<char>(data[i]);
    }
  }
  dir.Write("fbb.conf", text);

  test::LinesReport report;
  Dos before_drives({{'C', dir.root()}});
  const std::optional<FbbConf> read =
      ReadFbbConf(report, before_drives, HostFilePath{dir.Path("fbb.conf")});
  if (!read) {
    CheckFailure(report, "a bad fbb.conf");
    return 0;
  }
  FUZZ_CHECK(report.lines().empty(), "a good fbb.conf is read without a word");
  const FbbConf& conf = *read;
  FUZZ_CHECK(!conf.callsign.empty() && conf.callsign.size() <= 255, "a callsign");
  for (const char c : conf.callsign) FUZZ_CHECK(c < 'a' || c > 'z', "the callsign is upper case");
  std::vector<const HostFilePath*> paths = {&conf.data, &conf.yapp, &conf.import};
  for (const auto& disk : conf.fbbdos) {
    if (disk) paths.push_back(&*disk);
  }
  bool inside = true;
  for (const HostFilePath* path : paths) {
    FUZZ_CHECK(Absolute(*path), "an absolute path: " + path->path);
    inside = inside && path->path.starts_with(dir.root() + "/");
  }
  if (!inside) return 0;

  const std::optional<std::vector<DriveMapping>> found = LinFbbDrives(report, conf, nullptr);
  if (!found) {
    CheckFailure(report, "fbbdos without a disk");
    return 0;
  }
  const std::vector<DriveMapping>& drives = *found;
  FUZZ_CHECK(!drives.empty(), "at least one drive");
  for (const DriveMapping& drive : drives) {
    FUZZ_CHECK(drive.letter >= 'A' && drive.letter <= 'H', "a drive of fbbdos");
  }
  Dos dos(drives);
  const std::optional<std::string> file_area = LinFbbFileArea(report, dos, conf);
  if (!file_area) {
    CheckFailure(report, "a yapp directory on no drive");
    return 0;
  }
  const Bbs bbs = LinFbbBbs(conf, drives, *file_area);
  const std::string& area = bbs.file_area;
  FUZZ_CHECK(area.size() >= 3 && area.size() <= 255 && area[1] == ':' && area[2] == '\\' &&
                 area.back() == '\\',
             "the file area is a DOS directory: " + area);
  FUZZ_CHECK(bbs.label_file.file.Shown().ends_with("/yapplbl.dat"), "the label file lies in data");
  return 0;
}
