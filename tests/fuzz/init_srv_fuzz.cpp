// INIT.SRV from any bytes: the reader never fails over a file it can read, and every value it gives
// is at most 255 characters, without blanks at either end, without lower-case letters and without a
// line end.

#include <string>

#include "bbs/config.h"
#include "dos/dos.h"
#include "fuzz/fuzz_support.h"
#include "support/lines_report.h"

namespace vorrand {
namespace {

// `trimmed_end`: the value ends as trimmed (the callsign loses a "." after
// the trimming, so a blank before that dot stays).
void CheckValue(const std::string& value, const char* what, bool trimmed_end = true) {
  FUZZ_CHECK(value.size() <= 255, std::string(what) + " longer than 255");
  FUZZ_CHECK(value.empty() || (value.front() != ' ' && (!trimmed_end || value.back() != ' ')),
             std::string(what) + " keeps a blank at an end");
  for (const char c : value) FUZZ_CHECK(c < 'a' || c > 'z', std::string(what) + " has a-z");
  // A lone CR is no line end in DOS text and may stay; LF and Ctrl-Z never.
  FUZZ_CHECK(value.find_first_of("\n\x1A") == std::string::npos,
             std::string(what) + " holds a line end or the end of the text");
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  static const bool fbb_set = ::setenv("FBB", "C:\\FBB", 1) == 0;
  FUZZ_CHECK(fbb_set, "FBB set");
  const fuzz::ScratchDir& dir = fuzz::EmptyScratchDir();
  dir.Write("FBB/INIT.SRV", std::string(reinterpret_cast<const char*>(data), size));
  Dos dos({{'C', dir.root()}});
  test::LinesReport report;
  BbsConfig config;
  FUZZ_CHECK(!ReadBbsConfig(report, dos, config), "a readable INIT.SRV is read");
  FUZZ_CHECK(config.fbb_dir == "C:\\FBB\\", "the FBB directory");
  CheckValue(config.callsign, "the callsign", false);
  CheckValue(config.label_dir, "the label directory");
  CheckValue(config.file_area, "the file area");
  CheckValue(config.mail_import, "the mail-import file");
  for (const std::string& line : report.lines()) {
    FUZZ_CHECK(line.empty() || line.starts_with("Warning! - ") || line.starts_with("    "),
               "only the version warnings are written: " + line);
  }
  return 0;
}
