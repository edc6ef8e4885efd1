#include "batch/batch_bbs.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "util/text.h"

namespace vorrand {

namespace {

bool IsDosPath(std::string_view argument) {
  return argument.size() >= 2 && argument[1] == ':' &&
         ((argument[0] >= 'A' && argument[0] <= 'Z') || (argument[0] >= 'a' && argument[0] <= 'z'));
}

// The current directory as a directory value: "C:\FILES\".
std::optional<std::string> CurrentDirValue(const Dos& dos) {
  const DosResult<std::string> current = dos.CurrentDirectory();
  if (!current.ok()) return std::nullopt;
  return current.value.ends_with('\\') ? current.value : current.value + "\\";
}

std::string Quoted(std::string_view argument) { return "\"" + PlainText(Utf8ToCp437(argument)) + "\""; }

// Enters the DOS directory `dir` (a path, or "" for the current one).
std::optional<std::string> EnterDosDir(Dos& dos, std::string_view dir, std::string_view argument,
                                       std::string* problem) {
  if (!dir.empty() && dos.ChangeDriveAndDir(dir) != DosError::kNone) {
    *problem = Quoted(argument) + ": no such directory on the drives";
    return std::nullopt;
  }
  std::optional<std::string> value = CurrentDirValue(dos);
  if (!value) *problem = Quoted(argument) + ": its directory cannot be entered";
  return value;
}

// The host directory `dir` entered through its DOS path.
std::optional<std::string> EnterHostDir(Dos& dos, const std::filesystem::path& dir,
                                        std::string_view argument, std::string* problem) {
  const DosResult<std::string> dos_dir = dos.DosDirectoryOf(HostFilePath{dir.string()});
  if (!dos_dir.ok()) {
    *problem = Quoted(argument) + ": on none of the drives";
    return std::nullopt;
  }
  return EnterDosDir(dos, dos_dir.value, argument, problem);
}

std::filesystem::path AbsoluteHostPath(const std::string& start_dir, std::string_view argument) {
  const std::filesystem::path given{std::string(argument)};
  return (given.is_absolute() ? given : std::filesystem::path(start_dir) / given).lexically_normal();
}

}  // namespace

BatchBbs OpenBatchBbs(LineScreen& screen) {
  // FBB, when set, chooses FBB 5.15; else LinFBB's fbb.conf, when there is
  // one. With neither, ReadBbsConfig reports the unset FBB.
  const char* drive_map = std::getenv("VORRAND_DRIVES");
  const char* fbb = std::getenv("FBB");
  std::optional<FbbConf> linfbb;
  if (fbb == nullptr || *fbb == '\0') {
    const HostFilePath conf_path = FbbConfPath();
    if (Dos::HostExists(conf_path)) linfbb = ReadFbbConf(screen, conf_path);
  }
  std::string problem;
  std::optional<std::vector<DriveMapping>> drives =
      linfbb ? LinFbbDrives(screen, *linfbb, drive_map) : ParseDriveMap(drive_map, &problem);
  if (!drives) {
    screen.WriteLine("Error! - " + Utf8ToCp437(problem));
    EndProgram(1);
  }
  BatchBbs bbs;
  std::error_code error;
  bbs.start_dir = std::filesystem::current_path(error).string();
  bbs.dos = std::make_unique<Dos>(std::move(*drives));
  if (linfbb) {
    SetLinFbbConfig(screen, *bbs.dos, *linfbb, bbs.config);
  } else {
    ReadBbsConfig(screen, *bbs.dos, bbs.config);
  }
  bbs.label_file = bbs.config.mode == BbsMode::kLinFbb
                       ? LinFbbLabelFile(bbs.config.label_file, bbs.config.callsign)
                       : Fbb515LabelFile(bbs.config.label_dir);
  bbs.post_target = PostTarget{bbs.config.fbb_dir, bbs.config.callsign, bbs.config.mail_import,
                               bbs.config.import_file};
  return bbs;
}

std::optional<DosPlace> PlaceOnDrives(Dos& dos, const std::string& start_dir,
                                      std::string_view argument, std::string* problem) {
  DosPlace place;
  std::string host_name;
  std::optional<std::string> dir;
  if (IsDosPath(argument)) {
    const std::string path = Utf8ToCp437(argument);
    const std::size_t cut = path.find_last_of("\\/");
    const std::string dir_part =
        cut == std::string::npos ? path.substr(0, 2) : path.substr(0, cut == 2 ? 3 : cut);
    place.name = cut == std::string::npos ? path.substr(2) : path.substr(cut + 1);
    dir = EnterDosDir(dos, dir_part, argument, problem);
  } else {
    const std::filesystem::path path = AbsoluteHostPath(start_dir, argument);
    host_name = path.filename().string();
    place.name = UpperCopy(Utf8ToCp437(host_name));
    dir = EnterHostDir(dos, path.parent_path(), argument, problem);
  }
  if (!dir) return std::nullopt;
  place.dir = *dir;
  if (place.name.empty() || place.name.find_first_of("*?") != std::string::npos) {
    *problem = Quoted(argument) + ": names no file";
    return std::nullopt;
  }
  // The entry as the directory's listing names it: a DOS name as given
  // first, else without regard to case; a host name by its host spelling,
  // which tells apart names that DOS shows alike.
  const DosResult<std::vector<DosDirEntry>> entries = dos.FindAll("*.*", kAttrAll);
  const auto same = [&](const DosDirEntry& entry, bool exact) {
    if (entry.name == "." || entry.name == "..") return false;
    if (!host_name.empty()) {
      const DosResult<std::string> host = dos.HostPath(entry.name);
      return host.ok() && std::filesystem::path(host.value).filename() == host_name;
    }
    return exact ? entry.name == place.name : UpperCopy(entry.name) == UpperCopy(place.name);
  };
  for (const bool exact : {true, false}) {
    if (!entries.ok() || place.exists) break;
    for (const DosDirEntry& entry : entries.value) {
      if (!same(entry, exact)) continue;
      place.name = entry.name;
      place.exists = true;
      place.directory = (entry.attribute & kAttrDirectory) != 0;
      break;
    }
  }
  return place;
}

std::optional<std::string> PlaceDirectory(Dos& dos, const std::string& start_dir,
                                          std::string_view argument, std::string* problem) {
  if (IsDosPath(argument)) return EnterDosDir(dos, Utf8ToCp437(argument), argument, problem);
  const std::filesystem::path path = AbsoluteHostPath(start_dir, argument);
  if (!std::filesystem::is_directory(path)) {
    *problem = Quoted(argument) + ": no such directory";
    return std::nullopt;
  }
  return EnterHostDir(dos, path, argument, problem);
}

}  // namespace vorrand
