#include "bbs/config.h"

#include <cstdlib>
#include <string_view>

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "util/text.h"

namespace vorrand {

namespace {

constexpr int kValueLines = 29;
constexpr int kCallsignLine = 1;
constexpr int kLabelDirLine = 5;
constexpr int kFileAreaLine = 9;
constexpr int kMailImportLine = 14;

// The next line of the file as it stands; empty at the end of the file.
DosResult<std::string> ReadRawLine(DosFile& file) {
  DosResult<std::optional<std::string>> line = file.ReadLine();
  if (!line.ok()) return {std::string(), line.error};
  return {line.value ? Cap255(*line.value) : std::string(), DosError::kNone};
}

constexpr char kDefaultFbbConf[] = "/etc/ax25/fbb/fbb.conf";
constexpr std::size_t kFbbDosDisks = 8;

// A failure of LinFBB's configuration: one plain line.
void TellError(BbsReport& report, const std::string& text) { report.Line("Error! - " + text); }

// The file area must lie on a drive: the browser walks it in DOS paths.
void TellAreaOnNoDrive(BbsReport& report, const FbbConf& conf) {
  TellError(report, "The yapp directory " + Dos::ShownPath(conf.yapp) + " of " +
                        Dos::ShownPath(conf.file) + " lies on no drive (fbbdos, VORRAND_DRIVES)");
}

std::string_view TrimBlanksAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A text of fbb.conf quoted in a message: in CP437 and cut after 40
// characters, so that a line of any length (a binary file has no line ends)
// gives a message of one line.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kQuotedRoom = 40;
  const std::string shown = Utf8ToCp437(text);
  if (shown.size() <= kQuotedRoom) return "\"" + shown + "\"";
  return "\"" + shown.substr(0, kQuotedRoom) + "...\"";
}

// LinFBB names a setting by the first 4 letters of its key, case ignored.
bool KeyNames(std::string_view key, std::string_view setting) {
  if (key.size() < 4) return false;
  return UpperCopy(key.substr(0, 4)) == UpperCopy(setting.substr(0, 4));
}

// Reads fbb.conf line by line. The first fault found is kept as the text
// of its message; the reading stops there.
class FbbConfReader {
 public:
  explicit FbbConfReader(const HostFilePath& file) : shown_(Dos::ShownPath(file)) {}

  void Fail(const std::string& problem) {
    if (!fault_) fault_ = shown_ + ", line " + std::to_string(line_) + ": " + problem;
  }
  void FailFile(const std::string& problem) {
    if (!fault_) fault_ = shown_ + ": " + problem;
  }
  const std::optional<std::string>& fault() const { return fault_; }
  const std::string& shown() const { return shown_; }
  void NextLine() { ++line_; }

  // An absolute host path, else nullopt and the fault naming the line.
  std::optional<HostFilePath> PathValue(std::string_view key, std::string_view value) {
    if (value.empty() || value.front() != '/') {
      Fail(std::string(key) + " " + Quoted(value) + " is not an absolute path");
      return std::nullopt;
    }
    return HostFilePath{std::string(value)};
  }

  std::optional<std::array<std::optional<HostFilePath>, kFbbDosDisks>> Disks(
      std::string_view value) {
    std::array<std::optional<HostFilePath>, kFbbDosDisks> disks;
    std::size_t index = 0;
    while (true) {
      const std::size_t comma = value.find(',');
      const std::string_view place = TrimBlanksAndTabs(value.substr(0, comma));
      if (index == kFbbDosDisks) {
        Fail("fbbdos lists more than 8 disks");
        return std::nullopt;
      }
      if (!place.empty() && place != "*") {
        const std::string disk = std::string("fbbdos disk ") + static_cast<char>('A' + index) + ":";
        disks[index] = PathValue(disk, place);
        if (!disks[index]) return std::nullopt;
      }
      ++index;
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
    return disks;
  }

 private:
  std::string shown_;
  int line_ = 0;
  std::optional<std::string> fault_;
};

// The lines of fbb.conf as LinFBB reads them, a Unix text file: each ends at
// a line feed (a carriage return before it dropped) and is taken whole, as
// a path may be longer than a DOS line, and a Ctrl-Z is a byte like another.
class FbbConfLines {
 public:
  explicit FbbConfLines(DosFile& file) : file_(file) {}

  // The next line; nullopt at the end of the file. A failed read gives its
  // DOS error.
  DosResult<std::optional<std::string>> Next() {
    while (true) {
      const std::size_t end = pending_.find('\n', scanned_);
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        scanned_ = 0;
        return {WithoutCarriageReturn(std::move(line)), DosError::kNone};
      }
      scanned_ = pending_.size();
      if (at_end_) {
        if (pending_.empty()) return {std::nullopt, DosError::kNone};
        std::string line = std::move(pending_);
        pending_.clear();
        scanned_ = 0;
        return {WithoutCarriageReturn(std::move(line)), DosError::kNone};
      }
      char block[4096];
      const DosResult<std::size_t> got = file_.Read(block);
      if (!got.ok()) return {std::nullopt, got.error};
      if (got.value == 0) at_end_ = true;
      pending_.append(block, got.value);
    }
  }

 private:
  static std::string WithoutCarriageReturn(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  DosFile& file_;
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of pending_ known to hold no line feed
  bool at_end_ = false;
};

}  // namespace

HostFilePath FbbConfPath() {
  const char* value = std::getenv("FBBCONF");
  if (value != nullptr && *value != '\0') return HostFilePath{value};
  return HostFilePath{kDefaultFbbConf};
}

std::optional<FbbConf> ReadFbbConf(BbsReport& report, Dos& dos, const HostFilePath& file) {
  FbbConf conf;
  conf.file = file;
  conf.data = HostFilePath{"/var/ax25/fbb"};
  conf.yapp = HostFilePath{"/var/ax25/fbb/fbbdos/yapp"};
  conf.import = HostFilePath{"/var/ax25/fbb/mail/mail.in"};
  conf.fbbdos[2] = HostFilePath{"/var/ax25/fbb/fbbdos"};

  FbbConfReader reader(file);
  DosResult<DosFile> opened = FileRef::OnHost(file).Open(dos, /*write=*/false);
  if (!opened.ok()) {
    TellError(report, "Could not open: " + reader.shown());
    return std::nullopt;
  }
  std::optional<std::string> callsign;
  FbbConfLines lines(opened.value);
  const auto take_path = [&reader](HostFilePath& setting, std::string_view key,
                                   std::string_view value) {
    if (std::optional<HostFilePath> path = reader.PathValue(key, value)) setting = *path;
  };
  while (!reader.fault()) {
    reader.NextLine();
    DosResult<std::optional<std::string>> read = lines.Next();
    if (!read.ok()) {
      reader.Fail(std::string("could not be read: ") + DosErrorText(read.error));
      break;
    }
    if (!read.value) break;
    const std::string_view line = TrimBlanksAndTabs(*read.value);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      reader.Fail("no \"=\" in " + Quoted(line));
      break;
    }
    const std::string_view key = TrimBlanksAndTabs(line.substr(0, equals));
    const std::string_view value = TrimBlanksAndTabs(line.substr(equals + 1));
    if (key.empty()) {
      reader.Fail("no key before \"=\"");
      break;
    }
    if (KeyNames(key, "callsign")) {
      callsign = UpperCopy(Utf8ToCp437(value));
    } else if (KeyNames(key, "data")) {
      take_path(conf.data, "data", value);
    } else if (KeyNames(key, "fbbdos")) {
      if (auto disks = reader.Disks(value)) conf.fbbdos = *disks;
    } else if (KeyNames(key, "yapp")) {
      take_path(conf.yapp, "yapp", value);
    } else if (KeyNames(key, "import")) {
      take_path(conf.import, "import", value);
    }
  }
  (void)opened.value.Close();  // only read: a failing close loses nothing
  if (!reader.fault()) {
    if (!callsign) {
      reader.FailFile("no callsign line");
    } else {
      if (!callsign->empty() && callsign->back() == '.') callsign->pop_back();
      if (callsign->empty()) reader.FailFile("the callsign is empty");
    }
  }
  if (reader.fault()) {
    TellError(report, *reader.fault());
    return std::nullopt;
  }
  conf.callsign = Cap255(*callsign);
  return conf;
}

std::optional<std::vector<DriveMapping>> LinFbbDrives(BbsReport& report, const FbbConf& conf,
                                                      const char* drive_map) {
  std::vector<DriveMapping> overrides;
  if (drive_map != nullptr && *drive_map != '\0') {
    std::string problem;
    std::optional<std::vector<DriveMapping>> parsed = ParseDriveMap(drive_map, &problem);
    if (!parsed) {
      TellError(report, Utf8ToCp437(problem));
      return std::nullopt;
    }
    overrides = std::move(*parsed);
  }
  std::vector<DriveMapping> drives;
  for (std::size_t index = 0; index < conf.fbbdos.size(); ++index) {
    const std::optional<HostFilePath>& disk = conf.fbbdos[index];
    // A disk whose directory is missing is no drive, as a DOS drive without
    // its disk: only what lies on it is out of reach.
    if (!disk || !Dos::HostIsDirectory(*disk)) continue;
    drives.push_back({static_cast<char>('A' + index), disk->path});
  }
  for (const DriveMapping& mapping : overrides) {
    bool replaced = false;
    for (DriveMapping& drive : drives) {
      if (drive.letter == mapping.letter) {
        drive.host_dir = mapping.host_dir;
        replaced = true;
      }
    }
    if (!replaced) drives.push_back(mapping);
  }
  if (drives.empty()) {
    TellAreaOnNoDrive(report, conf);
    return std::nullopt;
  }
  return drives;
}

std::optional<std::string> LinFbbFileArea(BbsReport& report, const Dos& dos, const FbbConf& conf) {
  const DosResult<std::string> area = dos.DosDirectoryOf(conf.yapp);
  if (!area.ok()) {
    TellAreaOnNoDrive(report, conf);
    return std::nullopt;
  }
  return Cap255(area.value);
}

DosResult<std::string> ReadValueLine(DosFile& file) {
  while (true) {
    DosResult<std::optional<std::string>> line = file.ReadLine();
    if (!line.ok()) return {std::string(), line.error};
    if (!line.value) return {std::string(), DosError::kNone};
    // The test for a comment comes after trimming, so an indented "#" counts.
    std::string value = UpperCopy(TrimBlanks(Cap255(*line.value)));
    if (value.empty() || value.front() != '#') return {std::move(value), DosError::kNone};
  }
}

namespace {

// The line that tells a LinFBB sysop, when FBB is unset, where fbb.conf was
// looked for and how to name another.
std::string NoFbbConfLine() {
  const char* named = std::getenv("FBBCONF");
  const std::string shown = Utf8ToCp437(FbbConfPath().path);
  if (named != nullptr && *named != '\0') {
    return "No LinFBB either: " + shown + " (named by FBBCONF) not found";
  }
  return "No LinFBB either: " + shown + " not found (set FBBCONF to name another)";
}

}  // namespace

std::optional<BbsFailure> ReadBbsConfig(BbsReport& report, Dos& dos, BbsConfig& config) {
  config = BbsConfig{};

  const std::optional<std::string> fbb = dos.GetEnv("FBB");
  if (!fbb || fbb->empty()) {
    report.Line("");
    report.Line("Error! FBB enviroment variable not set. See the .DOC-file");
    report.Line(NoFbbConfLine());
    report.Line("");
    return BbsFailure{};
  }
  config.fbb_dir = Cap255(*fbb);
  if (config.fbb_dir.back() != '\\') config.fbb_dir += '\\';

  const std::string init_name = config.fbb_dir + "INIT.SRV";
  DosResult<DosFile> opened = dos.Open(init_name, /*write=*/false);
  if (!opened.ok()) {
    report.Line("");
    report.Line("");
    report.Line("Error! - Could not open: " + init_name);
    report.Line("");
    return BbsFailure{};
  }
  DosFile& file = opened.value;
  // INIT.SRV is only read: a failing close loses nothing.
  const auto failed_read = [&file](DosError error) {
    (void)file.Close();
    return BbsFailure{static_cast<int>(error), error};
  };

  const DosResult<std::string> version = ReadRawLine(file);
  if (!version.ok()) return failed_read(version.error);
  if (version.value.find("FBB") == std::string::npos) {
    report.Line("");
    report.Line("");
    report.Line("Warning! - FBB version identifier missing from INIT.SRV!");
  } else if (version.value.find("5.15") == std::string::npos) {
    report.Line("");
    report.Line("");
    report.Line("Warning! - The version-id in INIT.SRV does not specify FBB v. 5.15");
    report.Line("           The program may not work!");
  }

  for (int number = 1; number <= kValueLines; ++number) {
    DosResult<std::string> line = ReadValueLine(file);
    if (!line.ok()) return failed_read(line.error);
    std::string& value = line.value;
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
  (void)file.Close();
  return std::nullopt;
}

}  // namespace vorrand
