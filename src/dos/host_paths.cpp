// Host paths: the host file behind a DOS path and the DOS path of a host
// directory, the files Vorrand keeps beside a file or in the user's state
// directory, and the calls for a file named by its host path (no drive
// involved; a new file gets exactly the spelling given).

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "dos/dos_impl.h"
#include "dos/dos_names.h"
#include "dos/host_calls.h"

namespace vorrand {

using namespace host_calls;

// Walks the components down from the drive's root, resolving each one that Parse left without a
// host spelling in the directory reached so far. A component that names nothing gets its DOS name
// converted to UTF-8, so the result can name a file that does not exist yet; only a failed Parse
// is an error.
DosResult<std::string> Dos::HostPath(std::string_view path) const {
  DosResult<ParsedPath> parsed = impl_->Parse(path);
  if (!parsed.ok()) return {std::string(), parsed.error};
  const Drive& drive = impl_->drives[parsed.value.drive];
  std::string host = drive.root;
  bool resolving = true;  // below a component that names nothing, nothing more can exist
  for (Component& component : parsed.value.components) {
    if (component.host.empty()) {
      std::optional<Component> found =
          resolving ? impl_->Resolve(host, component.dos, false) : std::nullopt;
      if (found) {
        component.host = std::move(found->host);
      } else {
        component.host = Cp437ToUtf8(component.dos);
        resolving = false;
      }
    }
    host = JoinHost(host, component.host);
  }
  return {std::move(host), DosError::kNone};
}

// Stricter than HostPath: Locate must succeed, and its error is passed on. The result mixes both
// worlds, a drive letter and backslashes around host spellings that are not converted to CP437,
// such as C:\Docs\a.txt.
DosResult<std::string> Dos::HostSpelledPath(std::string_view path) const {
  DosResult<Located> located = impl_->Locate(path, false);
  if (!located.ok()) return {std::string(), located.error};
  std::string spelled = std::string(1, impl_->drives[located.value.drive].letter) + ":";
  // The root has no components, and a bare "C:" would mean the drive's current directory in DOS.
  if (located.value.components.empty()) spelled += '\\';
  for (const Component& component : located.value.components) spelled += '\\' + component.host;
  return {std::move(spelled), DosError::kNone};
}

// Finds out by beginning a real replacement, which is dropped on return. When even that fails, the
// error code itself is not looked at: a file without write permission bits gives kReadOnly, and
// everything else counts as a directory that cannot be written.
ReplaceProblem Dos::CheckReplace(const HostFilePath& path) {
  DosResult<DosReplacement> replacement = BeginReplace(path);
  if (!replacement.ok()) {
    struct stat st;
    if (StatHost(path.path, &st) && IsReadOnly(st)) return ReplaceProblem::kReadOnly;
    return ReplaceProblem::kDirectoryNotWritable;
  }
  return Impl::ReplaceProblemOf(replacement.value);
}

DosResult<int> Dos::RemoveLeftOverReplacements(const HostFilePath& dir) {
  return Impl::RemoveLeftOversIn(dir.path);
}

// On failure the value holds an empty path, so the error must be looked at first.
DosResult<HostFilePath> Dos::HostFileOf(std::string_view path) const {
  DosResult<std::string> host = HostPath(path);
  return {HostFilePath{std::move(host.value)}, host.error};
}

HostFilePath Dos::Beside(const HostFilePath& file, std::string_view suffix) {
  return HostFilePath{file.path + Cp437ToUtf8(suffix)};
}

// Only builds the path; the directory may not exist until MakeDirectoriesFor has been called with
// the result. A variable that is unset, empty or relative is passed over, and without a usable one
// there is no path at all.
std::optional<HostFilePath> Dos::InStateDirectory(const HostFilePath& file,
                                                  std::string_view suffix) {
  std::string dir;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state != nullptr && state[0] == '/') {
    dir = JoinHost(state, "vorrand");
  } else if (home != nullptr && home[0] == '/') {
    dir = JoinHost(home, ".local/state/vorrand");
  } else {
    return std::nullopt;
  }
  // The whole path in the name, "/" as "%", keeps the files of different
  // label files apart.
  std::string name = file.path;
  // For example, /home/u/a.txt becomes the single name %home%u%a.txt.
  std::replace(name.begin(), name.end(), '/', '%');
  return HostFilePath{JoinHost(dir, name + Cp437ToUtf8(suffix))};
}

// Like InStateDirectory, but /tmp stands in for a TMPDIR that is unset or relative, so there is
// always a result. For user id 1000 the files lie in /tmp/vorrand-1000. Nothing is created here.
std::optional<HostFilePath> Dos::InTempDirectory(const HostFilePath& file,
                                                 std::string_view suffix) {
  const char* temp = std::getenv("TMPDIR");
  const std::string base = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
  // A directory of the user's own: the temporary directory is shared.
  const std::string dir = JoinHost(base, "vorrand-" + std::to_string(::getuid()));
  std::string name = file.path;
  std::replace(name.begin(), name.end(), '/', '%');
  return HostFilePath{JoinHost(dir, name + Cp437ToUtf8(suffix))};
}

// Takes the last component of `start` as a prefix and lists the regular files in its directory
// whose names begin with it, `start` itself included if it exists. A path ending in a slash has an
// empty prefix, which matches every name. A directory that cannot be opened gives an empty list,
// not an error.
std::vector<HostFilePath> Dos::FilesNamedFrom(const HostFilePath& start) {
  std::vector<HostFilePath> files;
  const std::size_t slash = start.path.rfind('/');
  if (slash == std::string::npos) return files;
  const std::string dir = slash == 0 ? "/" : start.path.substr(0, slash);
  const std::string_view prefix = std::string_view(start.path).substr(slash + 1);
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return files;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    std::string host = JoinHost(dir, std::string(name));
    struct stat st;
    // lstat does not follow links, so a symbolic link is left out even when it leads to a regular
    // file.
    if (::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      files.push_back(HostFilePath{std::move(host)});
    }
  }
  ::closedir(listing);
  // readdir promises no order; sorting by bytes makes the result repeatable.
  std::sort(files.begin(), files.end(),
            [](const HostFilePath& a, const HostFilePath& b) { return a.path < b.path; });
  return files;
}

// RENAME_NOREPLACE makes the check for an existing `to` and the rename one atomic step. A taken
// name gives kFileExists, where a plain rename would silently replace that file.
DosError Dos::RenameAside(const HostFilePath& from, const HostFilePath& to) {
  if (::renameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str(), RENAME_NOREPLACE) != 0) {
    return ErrorFromErrno(errno, DosError::kAccessDenied);
  }
  return DosError::kNone;
}

int Dos::ProcessNumber() { return static_cast<int>(::getpid()); }

// Makes the parents from the top down, never the last component: /a/b/c makes /a, then /a/b. The
// search starts at index 1 to skip the root's own slash. Directories already there keep their
// mode, and new ones are open to the user alone.
DosError Dos::MakeDirectoriesFor(const HostFilePath& file) {
  const std::string& host = file.path;
  for (std::size_t slash = host.find('/', 1); slash != std::string::npos;
       slash = host.find('/', slash + 1)) {
    const std::string dir = host.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrorFromErrno(errno, DosError::kPathNotFound);
    }
  }
  return DosError::kNone;
}

// lstat looks at the name itself, so a link whose target is gone passes this check and is left to
// OpenExisting.
DosResult<DosFile> Dos::Open(const HostFilePath& path, bool write) {
  struct stat st;
  if (::lstat(path.path.c_str(), &st) != 0) {
    return {DosFile(), ErrorFromErrno(errno, DosError::kFileNotFound)};
  }
  return Impl::OpenExisting(path.path, write);
}

// O_EXCL refuses a name that exists, even as a dangling link. With O_CREAT a missing file is no
// error, so ENOENT points to a missing directory, hence kPathNotFound.
DosResult<DosFile> Dos::CreateNew(const HostFilePath& path) {
  return Impl::OpenHost(path.path, O_RDWR | O_CREAT | O_EXCL, DosError::kPathNotFound);
}

DosResult<DosFile> Dos::AppendText(const HostFilePath& path) {
  if (const DosError error = Impl::CheckWritable(path.path, true); error != DosError::kNone) {
    return {DosFile(), error};
  }
  return Impl::AppendAt(path.path);
}

// Tells ReplaceAt whether the name is taken. A dangling link counts as taken, and any lstat
// failure counts as free.
DosResult<DosReplacement> Dos::BeginReplace(const HostFilePath& path) {
  struct stat st;
  return Impl::ReplaceAt(path.path, ::lstat(path.path.c_str(), &st) == 0);
}

DosError Dos::Erase(const HostFilePath& path) {
  struct stat st;
  if (::lstat(path.path.c_str(), &st) != 0) return ErrorFromErrno(errno, DosError::kFileNotFound);
  return Impl::EraseAt(path.path);
}

DosResult<FileFacts> Dos::Facts(const HostFilePath& path) { return Impl::FactsAt(path.path); }

DosResult<HostIdentity> Dos::Identity(const HostFilePath& path) {
  return Impl::IdentityAt(path.path);
}

// True for a dangling link too, unlike HostIsDirectory, which follows links.
bool Dos::HostExists(const HostFilePath& path) {
  struct stat st;
  return ::lstat(path.path.c_str(), &st) == 0;
}

bool Dos::HostIsDirectory(const HostFilePath& path) { return IsHostDirectory(path.path); }

std::string Dos::ShownPath(const HostFilePath& path) { return Utf8ToCp437(path.path); }

// Among the drives whose root holds the directory, the longest root wins: with C at / and D at
// /home/u, /home/u/docs belongs to D. The result ends in a backslash, and kInvalidDrive means that
// no drive holds the directory.
DosResult<std::string> Dos::DosDirectoryOf(const HostFilePath& dir) const {
  const std::string wanted = NormalizeHostDir(dir.path);
  // The path as written first, so that a drive given as a link holds what
  // lies below the link; then both with their links resolved.
  for (const bool resolved : {false, true}) {
    const std::string path = resolved ? RealHostPath(wanted) : wanted;
    std::optional<std::size_t> best;
    // A view into `path`, so it stays valid when `root` is moved from, but only within this round
    // of the loop.
    std::string_view best_rest;
    std::string best_root;
    for (std::size_t i = 0; i < impl_->drives.size(); ++i) {
      std::string root = resolved ? RealHostPath(impl_->drives[i].root) : impl_->drives[i].root;
      const std::optional<std::string_view> rest = RestBelow(root, path);
      // The strict comparison lets the first of several drives with the same root win.
      if (rest && (!best || root.size() > best_root.size())) {
        best = i;
        best_rest = *rest;
        best_root = std::move(root);
      }
    }
    if (!best) continue;
    std::string dos_path = std::string(1, impl_->drives[*best].letter) + ":\\";
    for (const Component& component : ComponentsBelow(best_root, best_rest)) {
      dos_path += component.dos + "\\";
    }
    return {std::move(dos_path), DosError::kNone};
  }
  return {std::string(), DosError::kInvalidDrive};
}

}  // namespace vorrand
