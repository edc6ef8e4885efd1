/*
 * Sets up what a batch command runs on and turns the file and directory arguments of its command
 * line into DOS paths on the BBS's drives. OpenBatchBbs comes first; PlaceOnDrives and
 * PlaceDirectory then work with the Dos and the start directory it gives. Both branch on
 * IsDosPath: a DOS argument is entered directly, a host one is made absolute and translated to its
 * DOS directory first, and both ways end in EnterDosDir. They share the current directory of the
 * Dos, which a placing changes and PlaceOnDrives then lists.
 */
#include "batch/batch_bbs.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "dos/cp437.h"
#include "dos/program_end.h"
#include "util/text.h"

namespace vorrand {

namespace {

// Looks at the first two characters alone, so a host file named "a:b" counts as a DOS path;
// written "./a:b" it is a host path.
bool IsDosPath(std::string_view argument) {
  return argument.size() >= 2 && argument[1] == ':' &&
         ((argument[0] >= 'A' && argument[0] <= 'Z') || (argument[0] >= 'a' && argument[0] <= 'z'));
}

// The current directory as a directory value: "C:\FILES\".
std::optional<std::string> CurrentDirValue(const Dos& dos) {
  const DosResult<std::string> current = dos.CurrentDirectory();
  if (!current.ok()) return std::nullopt;
  // A root such as "C:\" already ends with the backslash. Callers append a name directly, so there
  // must be exactly one.
  return current.value.ends_with('\\') ? current.value : current.value + "\\";
}

std::string Quoted(std::string_view argument) {
  return "\"" + PlainText(Utf8ToCp437(argument)) + "\"";
}

// Enters the DOS directory `dir` (a path, or "" for the current one).
std::optional<std::string> EnterDosDir(Dos& dos, std::string_view dir, std::string_view argument,
                                       std::string* problem) {
  if (!dir.empty() && dos.ChangeDriveAndDir(dir) != DosError::kNone) {
    *problem = Quoted(argument) + ": no such directory on the drives";
    return std::nullopt;
  }
  // The value is read back after the change instead of built from `dir`, so a bare "C:" also comes
  // out as a full directory.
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

// Resolves "." and ".." by the text alone, without following links: "../x/a.zip" from "/home/u"
// gives "/home/x/a.zip". An absolute argument ignores `start_dir`.
std::filesystem::path AbsoluteHostPath(const std::string& start_dir, std::string_view argument) {
  const std::filesystem::path given{std::string(argument)};
  return (given.is_absolute() ? given : std::filesystem::path(start_dir) / given)
      .lexically_normal();
}

}  // namespace

BatchBbs OpenBatchBbs(LineScreen& screen) {
  // The start-up's lines, each as one line of the command's.
  class LineReport final : public BbsReport {
   public:
    explicit LineReport(LineScreen& screen) : screen_(screen) {}
    void Line(std::string_view text) override { screen_.WriteLine(text); }

   private:
    LineScreen& screen_;
  };
  LineReport report(screen);
  BbsFailure failure;
  std::optional<Bbs> bbs = ReadBbs(report, &failure);
  // A failed read ends the program here, so callers receive a BBS without having to check for one.
  if (!bbs) {
    if (failure.run_time_error != DosError::kNone) EndWithRunTimeError(failure.run_time_error);
    EndProgram(failure.status);
  }
  BatchBbs batch;
  std::error_code error;
  // With the error code a failure does not throw; it leaves `start_dir` empty, and relative
  // arguments then stay relative.
  batch.start_dir = std::filesystem::current_path(error).string();
  // The drives must be read before the next line moves the BBS out of `bbs`.
  batch.dos = std::make_unique<Dos>(bbs->drives);
  batch.bbs = std::move(*bbs);
  return batch;
}

// A name that is not found is no failure: the place comes back with `exists` false and the caller
// decides. `host_name` stays empty for a DOS argument, which also tells `same` below how to
// compare.
std::optional<DosPlace> PlaceOnDrives(Dos& dos, const std::string& start_dir,
                                      std::string_view argument, std::string* problem) {
  DosPlace place;
  std::string host_name;
  std::optional<std::string> dir;
  if (IsDosPath(argument)) {
    const std::string path = Utf8ToCp437(argument);
    const std::size_t cut = path.find_last_of("\\/");
    // "C:\FILES\KEPS.ZIP" is cut at 8 and gives "C:\FILES". "C:\KEPS.ZIP" is cut at 2 and keeps
    // three characters, since "C:" without the backslash means the drive's current directory, as
    // it does for "C:KEPS.ZIP".
    const std::string dir_part =
        cut == std::string::npos ? path.substr(0, 2) : path.substr(0, cut == 2 ? 3 : cut);
    place.name = cut == std::string::npos ? path.substr(2) : path.substr(cut + 1);
    dir = EnterDosDir(dos, dir_part, argument, problem);
  } else {
    const std::filesystem::path path = AbsoluteHostPath(start_dir, argument);
    host_name = path.filename().string();
    // This spelling lasts only when the listing has no such entry; a match below replaces it.
    place.name = UpperCopy(Utf8ToCp437(host_name));
    dir = EnterHostDir(dos, path.parent_path(), argument, problem);
  }
  if (!dir) return std::nullopt;
  place.dir = *dir;
  // A host argument ending in "/" or ".." has an empty file name after normalizing and is refused
  // here, as are wildcards.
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
      // The bare entry name is enough because its directory was made current above.
      const DosResult<std::string> host = dos.HostPath(entry.name);
      return host.ok() && std::filesystem::path(host.value).filename() == host_name;
    }
    return exact ? entry.name == place.name : UpperCopy(entry.name) == UpperCopy(place.name);
  };
  // The exact pass runs over the whole listing first, so "KEPS.ZIP" is not lost to a "keps.zip"
  // listed before it. A failed listing leaves the place as not existing.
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
  // Checked before the drives are asked, so that a missing directory is not reported as being on
  // none of them.
  if (!std::filesystem::is_directory(path)) {
    *problem = Quoted(argument) + ": no such directory";
    return std::nullopt;
  }
  return EnterHostDir(dos, path, argument, problem);
}

}  // namespace vorrand
