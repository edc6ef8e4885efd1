/*
 * Reads INIT.SRV into a BbsConfig by line position: the first line is checked for the version, and
 * the value lines after it are numbered from 1. ReadBbsConfig takes them through ReadValueLine,
 * which skips comments so that they do not shift the numbers. Errors end the program from inside
 * these functions, so a return means the reading went through.
 */
#include "frame/config.h"

#include "platform/program_end.h"
#include "util/text.h"

namespace vorrand {

namespace {

// Counted from the line after the version line, without comments but with empty lines: deleting an
// empty line from the file would shift every later setting.
constexpr int kValueLines = 29;
constexpr int kCallsignLine = 1;
constexpr int kLabelDirLine = 5;
constexpr int kFileAreaLine = 9;
constexpr int kMailImportLine = 14;

// The next line of the file as it stands; empty at the end of the file.
std::string ReadRawLine(DosFile& file) {
  DosResult<std::optional<std::string>> line = file.ReadLine();
  if (!line.ok()) EndWithRunTimeError(line.error);
  return line.value ? Cap255(*line.value) : std::string();
}

}  // namespace

std::string ReadValueLine(DosFile& file) {
  while (true) {
    DosResult<std::optional<std::string>> line = file.ReadLine();
    if (!line.ok()) EndWithRunTimeError(line.error);
    // The end of the file looks like an empty value line, so a short file leaves its later
    // settings empty.
    if (!line.value) return std::string();
    // The test for a comment comes after trimming, so an indented "#" counts.
    std::string value = UpperCopy(TrimBlanks(Cap255(*line.value)));
    if (value.empty() || value.front() != '#') return value;
  }
}

void ReadBbsConfig(Screen& screen, Dos& dos, BbsConfig& config) {
  config = BbsConfig{};

  const std::optional<std::string> fbb = dos.GetEnv("FBB");
  if (!fbb || fbb->empty()) {
    screen.WriteLine("");
    screen.WriteLine("Error! FBB enviroment variable not set. See the .DOC-file");
    screen.WriteLine("");
    EndProgram(1);
  }
  config.fbb_dir = Cap255(*fbb);
  // "C:\FBB" and "C:\FBB\" both lead to "C:\FBB\INIT.SRV".
  if (config.fbb_dir.back() != '\\') config.fbb_dir += '\\';

  const std::string init_name = config.fbb_dir + "INIT.SRV";
  DosResult<DosFile> opened = dos.Open(init_name, /*write=*/false);
  if (!opened.ok()) {
    screen.WriteLine("");
    screen.WriteLine("");
    screen.WriteLine("Error! - Could not open: " + init_name);
    screen.WriteLine("");
    EndProgram(1);
  }
  DosFile& file = opened.value;

  // Read raw, since ReadValueLine would skip a first line starting with "#" and return a later
  // one.
  const std::string version = ReadRawLine(file);
  if (version.find("FBB") == std::string::npos) {
    screen.WriteLine("");
    screen.WriteLine("");
    screen.WriteLine("Warning! - FBB version identifier missing from INIT.SRV!");
  } else if (version.find("5.15") == std::string::npos) {
    screen.WriteLine("");
    screen.WriteLine("");
    screen.WriteLine("Warning! - The version-id in INIT.SRV does not specify FBB v. 5.15");
    screen.WriteLine("           The program may not work!");
  }

  // Lines after kMailImportLine set nothing but are still read, so a read error there ends the
  // program too.
  for (int number = 1; number <= kValueLines; ++number) {
    std::string value = ReadValueLine(file);
    switch (number) {
      case kCallsignLine:
        if (!value.empty() && value.back() == '.') value.pop_back();
        config.callsign = std::move(value);
        break;
      case kLabelDirLine:
        config.label_dir = std::move(value);
        break;
      case kFileAreaLine:
        config.file_area = std::move(value);
        break;
      case kMailImportLine:
        config.mail_import = std::move(value);
        break;
      default:
        break;
    }
  }
  // INIT.SRV was only read: a failing close loses nothing.
  (void)file.Close();
}

}  // namespace vorrand
