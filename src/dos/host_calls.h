#pragma once
// The host calls that the DOS layer's units share: POSIX errors as DOS error
// codes, host paths, stat facts in DOS terms, the parallel stat of a large
// directory and the locked sibling files that replacements are written to.
// Private to src/dos/: only its .cpp files include it.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_names.h"

namespace vorrand::host_calls {

inline constexpr std::int64_t kMaxDosSize = 2'147'483'647;
// Bytes at the end of a text file searched for its Ctrl-Z end mark.
inline constexpr std::int64_t kEndMarkWindow = 128;
inline constexpr std::size_t kMaxTextLine = 255;
inline constexpr char kCtrlZ = '\x1A';

// Whether the host file has no write permission bits.
bool IsReadOnly(const struct stat& st);

// The DOS error of the host's `error` (errno); `missing` for ENOENT.
DosError ErrorFromErrno(int error, DosError missing);

// Errors of writing, flushing and closing: a full disk is 101, anything else
// the host refuses is 5.
DosError WriteErrorFromErrno(int error);

// `dir` and `name` joined by one slash.
std::string JoinHost(const std::string& dir, std::string_view name);

// stat(2) of `path`, following links; false when it fails.
bool StatHost(const std::string& path, struct stat* st);

HostIdentity IdentityOf(const struct stat& st);
std::int64_t ModifiedNsOf(const struct stat& st);

// The directory that holds the host file `host_path` ("/" for one in the root).
std::string HostDirOf(const std::string& host_path);

// Whether `path` names a directory (following links).
bool IsHostDirectory(const std::string& path);

// The modification time of `st` packed as DOS does, in local time, clamped to
// the range that the packed format can hold.
std::uint32_t PackedTimeOf(const struct stat& st);

// The directory entry a DOS search gives for the host facts `st` under the
// DOS name `name`.
DosDirEntry EntryOf(const struct stat& st, std::string name);

// Directories pass only when the mask asks for them, as in a DOS search;
// the read-only and archive bits never keep an entry out.
bool PassesMask(std::uint8_t attribute, std::uint8_t mask);

// Gives each of `entries` of the directory `dir_fd` to stat (following a
// symbolic link, else the link itself): facts[i] and found[i] for each. A
// directory of many entries is given to a few threads side by side.
void StatEntries(int dir_fd, const std::vector<const NamedEntry*>& entries,
                 std::vector<struct stat>& facts, std::vector<char>& found);

// `dir` without doubled or trailing slashes ("/" stays "/").
std::string NormalizeHostDir(std::string_view dir);

// The process's file mode creation mask.
int CurrentUmask();

// The sibling files that replacements are written to: kTempPrefix, the
// writer's process id, "-" and six characters of mkostemp. The writer holds
// an exclusive flock on its file from creating it until it has been renamed
// or removed.
inline constexpr char kTempPrefix[] = ".vorrand-";

// Whether the name `host` still names the file open as `fd` (not a link to
// it); *st gets the open file's facts.
bool StillNames(const std::string& host, int fd, struct stat* st);

// Creates a new locked temporary file in `host_dir`; its descriptor, or -1
// with errno set. *host_temp gets its path.
int CreateLockedTemp(const std::string& host_dir, std::string* host_temp);

// Whether `name` is one of those temporary files' names.
bool IsReplacementTemp(std::string_view name);

// The rest of `path` below the directory `root` (both normalized host paths),
// nullopt when `root` does not hold it.
std::optional<std::string_view> RestBelow(std::string_view root, std::string_view path);

// `path` with its symbolic links resolved, or as it stands when it cannot be.
std::string RealHostPath(const std::string& path);

}  // namespace vorrand::host_calls
