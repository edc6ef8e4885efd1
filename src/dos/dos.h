#pragma once
// DOS over the host file system. A `Dos` is built from a drive map (drive
// letters to host directories) and answers in DOS terms: DOS paths with drive
// letters and backslashes, upper-case 8.3-style names in code page 437,
// attribute bytes, packed dates and times and DOS error codes. Every other
// folder calls this instead of POSIX; host (UTF-8) names never leave it.
//
// Current drive and directory: each drive keeps its own current directory, as
// DOS does, and the host working directory always follows the current
// directory of the current drive, so that a child program starts in it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorrand {

// Error codes as DOS gives them; kNone is success.
enum class DosError : std::uint8_t {
  kNone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kFileExists = 80,
  kReadPastEnd = 100,
  kDiskFull = 101,
};

// A result that carries a value on success.
template <typename T>
struct DosResult {
  T value{};
  DosError error = DosError::kNone;
  bool ok() const { return error == DosError::kNone; }
};

// DOS attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 1;
inline constexpr std::uint8_t kAttrHidden = 2;
inline constexpr std::uint8_t kAttrSystem = 4;
inline constexpr std::uint8_t kAttrVolume = 8;
inline constexpr std::uint8_t kAttrDirectory = 16;
inline constexpr std::uint8_t kAttrArchive = 32;
inline constexpr std::uint8_t kAttrAll = 63;

// One drive of the map: an upper-case letter and the absolute host directory
// that is its root (no trailing slash except for "/").
struct DriveMapping {
  char letter = 'C';
  std::string host_dir;
};

// Parses a `VORRAND_DRIVES` value such as "C=/srv/fbb-c;d=/mnt/cd", keeping
// the order given (empty entries between ";" are skipped). An unset or empty
// value (nullptr or "") gives the one drive C over "/". A malformed value (no
// "=", a letter that is not A-Z, no directory, a relative one, one that is not
// an existing directory, a letter given twice, no drive at all) gives nullopt
// and a one-line description starting "VORRAND_DRIVES: " in *problem.
std::optional<std::vector<DriveMapping>> ParseDriveMap(const char* value, std::string* problem);

// A file or directory that a host configuration names (LinFBB's fbb.conf),
// or that Vorrand keeps beside such a file: an absolute host path in the
// host's own spelling, used exactly as written, on a drive or not. Only the
// DOS layer looks inside; ShownPath gives the text for messages, and a
// FileRef (file_ref.h) reaches the file.
struct HostFilePath {
  std::string path;
};

// What a directory search returns for one entry.
struct DosDirEntry {
  std::uint8_t attribute = 0;     // kAttrDirectory, kAttrReadOnly, kAttrArchive
  std::uint32_t packed_time = 0;  // DOS date in the high 16 bits, time in the low 16
  std::int32_t size = 0;          // 0 for directories; capped at 2,147,483,647
  std::string name;               // the DOS name, CP437
  std::int64_t host_size = 0;     // regular files: the host's size in bytes, not capped
};

// The local date and time as the clock gives them.
struct DosClock {
  std::uint16_t year = 1980, month = 1, day = 1;
  std::uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

// Identity of a host file or directory: two paths name the same thing exactly
// when their identities are equal.
struct HostIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const HostIdentity&) const = default;
};

// Size and modification time of a file, to tell later whether it changed.
struct FileFacts {
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // host time, nanoseconds since the epoch
  bool operator==(const FileFacts&) const = default;
};

// An open file. Move-only; the destructor closes it. Reads and writes are
// binary; the text helpers below add the DOS text rules.
class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Reads up to buffer.size() bytes; the count read, 0 at the end.
  [[nodiscard]] DosResult<std::size_t> Read(std::span<char> buffer);
  // Writes all bytes; a short write is kDiskFull.
  [[nodiscard]] DosError Write(std::string_view bytes);
  // Writes the rest of `source`, from its position to its end, at this
  // file's position: by the host's own copy where it can, else in large
  // blocks. A failure to read `source` is kAccessDenied; failures to write
  // are those of Write, and count as Write's for a replacement.
  [[nodiscard]] DosError CopyFrom(DosFile& source);
  // Text: the next line without its line end (CR LF, LF or CR LF before EOF),
  // nullopt at the end of the file or at a Ctrl-Z byte, which ends DOS text.
  // A line longer than 255 bytes gives its first 255; the rest is skipped.
  [[nodiscard]] DosResult<std::optional<std::string>> ReadLine();
  // Text: the bytes, then CR LF.
  [[nodiscard]] DosError WriteLine(std::string_view line);
  // Current size and position in bytes.
  [[nodiscard]] DosResult<std::int64_t> Size() const;
  [[nodiscard]] DosResult<std::int64_t> Position() const;
  // The host identity of the open file, to tell later whether its name still
  // names it.
  [[nodiscard]] DosResult<HostIdentity> Identity() const;
  // Sets the file's packed DOS date and time (kAccessDenied when read-only).
  [[nodiscard]] DosError SetPackedTime(std::uint32_t packed_time);
  // Cuts the file to `size` bytes and puts the position there: takes back a
  // write that failed part way.
  [[nodiscard]] DosError Truncate(std::int64_t size);
  // Forces written data to the disk.
  [[nodiscard]] DosError Flush();
  // Closes the file; errors of the close (a delayed write failure) come back.
  [[nodiscard]] DosError Close();

 private:
  friend class Dos;
  friend class DosReplacement;
  explicit DosFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  // Read-ahead for ReadLine.
  std::string pending_;
  bool at_text_end_ = false;
  // The first failure of Write; a replacement with a failed write is never
  // committed.
  DosError write_error_ = DosError::kNone;
};

// A file written beside its target and renamed over it when complete, so that
// the target is never left half written.
class DosReplacement {
 public:
  DosReplacement() = default;
  ~DosReplacement();  // abandons an uncommitted replacement: the new file is removed
  DosReplacement(DosReplacement&& other) noexcept;
  DosReplacement& operator=(DosReplacement&& other) noexcept;

  DosFile& file() { return file_; }
  // Forces the new file to the disk and gives it the old file's permission
  // bits (when there was one). On any failure the new file is removed, the
  // target is untouched and the error comes back; a write to file() that
  // failed earlier is such a failure.
  [[nodiscard]] DosError Sync();
  // Sync (unless done), then renames the new file over the target and closes
  // it: only the rename is left once Sync is done, so that a caller can look
  // at the target once more just before it is replaced. Failures as for Sync.
  [[nodiscard]] DosError Commit();
  // Closes and removes the new file; the target is untouched.
  void Abandon();

 private:
  friend class Dos;
  DosFile file_;
  std::string host_temp_;
  std::string host_target_;
  int mode_ = -1;  // the old file's permission bits, or -1
  bool synced_ = false;
};

// A directory search in two steps, for a caller that can use the names of
// all entries before the facts of most of them: Dos::FindNames lists the
// directory and names its entries at once, and each entry's facts (attribute,
// date and time, size) are taken when asked for, the rest later. Once every
// entry's facts are taken, the entries that Found() keeps are exactly what
// FindAll would have given at that time, in its order.
class DosSearch {
 public:
  DosSearch();
  ~DosSearch();
  DosSearch(DosSearch&& other) noexcept;
  DosSearch& operator=(DosSearch&& other) noexcept;

  // The entries listed, in the order FindAll gives them. Before its facts
  // are taken an entry holds only its name.
  std::size_t size() const;
  DosDirEntry& entry(std::size_t index);
  const DosDirEntry& entry(std::size_t index) const;
  // Whether the entry's facts are taken.
  bool HasFacts(std::size_t index) const;
  // Whether the entry belongs to the search: its facts are taken, it still
  // existed then and its attributes pass the search's mask. An entry gone
  // since the listing is left out, as FindAll leaves it out.
  bool Found(std::size_t index) const;
  // Takes the facts of those of `indexes` that have none yet.
  void TakeFacts(std::span<const std::size_t> indexes);
  // Takes the facts of every entry that has none yet, on as many threads as
  // FindAll uses for a large directory.
  void TakeAllFacts();

 private:
  friend class Dos;
  struct State;
  std::unique_ptr<State> state_;
};

// Why a file cannot be replaced as BeginReplace and Commit replace it.
enum class ReplaceProblem : std::uint8_t {
  kNone,
  kReadOnly,              // the file has no write permission bits
  kDirectoryNotWritable,  // no new file can be made in its directory
  kOwnerOnly,             // its directory (sticky) lets only the file's owner replace it
};

class Dos {
 public:
  // Builds the DOS view over `drives` (at least one). The current drive is the
  // mapped drive whose host directory contains the process's working directory
  // (the deepest such), with the rest of that path as its current directory;
  // failing that, the first mapped drive at its root.
  explicit Dos(std::vector<DriveMapping> drives);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // The environment entry `name`, converted to CP437; nullopt when unset.
  std::optional<std::string> GetEnv(std::string_view name) const;

  // The current drive letter ('A' to 'Z').
  char CurrentDrive() const;
  // Makes `letter` (either case) the current drive; kInvalidDrive when unmapped
  // or when the host cannot enter even its root. A drive whose current
  // directory has gone meanwhile is entered at its root.
  [[nodiscard]] DosError SetCurrentDrive(char letter);
  // The current directory of `drive` (0 for the current drive) as DOS reports
  // it: "C:\" at the root, else "C:\FILES\SUB" with no trailing backslash.
  [[nodiscard]] DosResult<std::string> CurrentDirectory(char drive = 0) const;
  // DOS chdir: makes `path` the current directory of the drive it names (or of
  // the current drive). It does not change the current drive. kPathNotFound
  // when it names no directory, kInvalidDrive for an unmapped drive,
  // kAccessDenied when the host refuses to enter it.
  [[nodiscard]] DosError ChangeDir(std::string_view path);
  // ChangeDir, and when `path` starts with a drive letter and colon, makes that
  // drive current as well (the drive is changed only if the directory is).
  [[nodiscard]] DosError ChangeDriveAndDir(std::string_view path);

  // Every entry of directory `path`'s matching the last component `pattern`
  // ("C:\FILES\*.*", "*.*", "BASE.*"), in the order of the host listing, whose
  // attributes pass `attribute_mask` as DOS does (directories only when the
  // mask has kAttrDirectory). "." and ".." come first in every directory but a
  // drive's root. An empty vector (not an error) when nothing matches or the
  // pattern is empty ("C:\FILES\"); kPathNotFound when the directory does not
  // exist. Patterns are matched as MatchesDosPattern (dos_names.h) says.
  [[nodiscard]] DosResult<std::vector<DosDirEntry>> FindAll(std::string_view pattern,
                                                            std::uint8_t attribute_mask) const;
  // FindAll in two steps (DosSearch): the entries named at once, "." and
  // ".." with their facts, every other entry's facts when asked for. The
  // errors are FindAll's.
  [[nodiscard]] DosResult<DosSearch> FindNames(std::string_view pattern,
                                               std::uint8_t attribute_mask) const;

  // Opens an existing file. `write` asks for reading and writing (a read-only
  // file then gives kAccessDenied). kFileNotFound, kPathNotFound, kAccessDenied
  // (also for a directory).
  [[nodiscard]] DosResult<DosFile> Open(std::string_view path, bool write);
  // Creates a file, emptying one that exists (kAccessDenied when it is
  // read-only or a directory). A new name holding "*" or "?" is refused with
  // kPathNotFound, here and in every call below that creates an entry.
  [[nodiscard]] DosResult<DosFile> Create(std::string_view path);
  // Create for a copy of the file `model`: a last component that names
  // nothing yet is made in `model`'s host spelling when the two names are
  // the same but for case (a copy of "keps.zip" is "keps.zip" again, and
  // shows the same DOS name as before) or when it is `model`'s own DOS name,
  // a tagged one too ("BAD?~6795.TXT" is made as the host name behind it).
  // Such a name is the file's own and is never refused for holding "*" or
  // "?".
  [[nodiscard]] DosResult<DosFile> CreateCopyOf(std::string_view path, std::string_view model);
  // The two files of a copy: `source` opened as Open(source, true) does,
  // then `target` created as CreateCopyOf(target, source) does. When the
  // target names the source itself (a link, another path that reaches the
  // same file), nothing is created or emptied: same_file is set and the
  // error is kAccessDenied. A failure to open the source comes first.
  struct CopyFiles {
    DosFile source;
    DosFile target;
    bool same_file = false;
  };
  [[nodiscard]] DosResult<CopyFiles> OpenCopy(std::string_view source, std::string_view target);
  // Moves the file `source` to `target`, a name that does not exist yet, by
  // renaming it on the host, and sets its date and time to now, so that the
  // result is that of copying it there and erasing it; the new name takes
  // the source's host spelling as CreateCopyOf does. Only a plain file is
  // renamed: one that may be written, of one host link, not a symbolic link.
  // Any error leaves both names as they were, and the caller copies and
  // erases instead: kNotSameDevice when the two lie on different host file
  // systems, kFileExists when `target` exists, kAccessDenied when the file
  // is not a plain one or the host refuses the rename.
  [[nodiscard]] DosError MoveFile(std::string_view source, std::string_view target);
  // Creates a file that must not exist yet: kFileExists when it does.
  [[nodiscard]] DosResult<DosFile> CreateNew(std::string_view path);
  // Opens a text file for appending, creating it empty when it does not
  // exist: when a Ctrl-Z byte lies within the last 128 bytes, writing starts
  // at the first such byte, which is overwritten; else at the end.
  [[nodiscard]] DosResult<DosFile> AppendText(std::string_view path);
  // Starts replacing `path` (see DosReplacement). kAccessDenied when the file
  // exists and is read-only, or when the new file cannot be created. The new
  // file is a hidden sibling named ".vorrand-PID-XXXXXX" (this process's id,
  // six characters that make it unique), locked for as long as it is written.
  [[nodiscard]] DosResult<DosReplacement> BeginReplace(std::string_view path);
  // Finds out whether `path` could be replaced now: tries to make the new
  // file beside it (and removes it again) and applies the host's rules for
  // renaming over it. A file that does not exist has the problems of its
  // directory.
  [[nodiscard]] ReplaceProblem CheckReplace(std::string_view path);
  // Removes from directory `dir_path` the new files of replacements that no
  // running writer holds (left by a run killed while saving); the count
  // removed. Nothing else in the directory is touched. kPathNotFound when the
  // directory does not exist or cannot be listed.
  [[nodiscard]] DosResult<int> RemoveLeftOverReplacements(std::string_view dir_path);

  // Erases a file: kFileNotFound, kPathNotFound, kAccessDenied for a
  // read-only file or a directory.
  [[nodiscard]] DosError Erase(std::string_view path);
  // Makes a directory: kAccessDenied when the name exists, kPathNotFound when
  // its parent does not.
  [[nodiscard]] DosError MakeDir(std::string_view path);
  // Removes an empty directory: kPathNotFound when it names no directory,
  // kCurrentDirectory when it is the current directory of a drive,
  // kAccessDenied when it is not empty or is a drive's root.
  [[nodiscard]] DosError RemoveDir(std::string_view path);

  // Size and modification time of a file; kFileNotFound when it is gone.
  [[nodiscard]] DosResult<FileFacts> Facts(std::string_view path) const;
  // The host identity of the file or directory `path` names; kFileNotFound
  // when it names nothing.
  [[nodiscard]] DosResult<HostIdentity> Identity(std::string_view path) const;
  // The host path that `path` names (in host spelling, components that name
  // nothing converted as given); for handing paths to outside programs. Fails
  // only with kInvalidDrive.
  [[nodiscard]] DosResult<std::string> HostPath(std::string_view path) const;

  // A file named by its host path is reached through a FileRef
  // (file_ref.h), which takes the calls above to it.
  // Whether `path` names an entry of any kind / an existing directory.
  static bool HostExists(const HostFilePath& path);
  static bool HostIsDirectory(const HostFilePath& path);
  // `path` in CP437, for messages.
  static std::string ShownPath(const HostFilePath& path);
  // The file that DOS path `path` names, or would name when made, by its
  // host path; fails only with kInvalidDrive.
  [[nodiscard]] DosResult<HostFilePath> HostFileOf(std::string_view path) const;
  // Files Vorrand keeps about `file`: beside it, its name with `suffix`
  // (CP437) appended; and in the user's state directory
  // ($XDG_STATE_HOME/vorrand, else ~/.local/state/vorrand), named after its
  // whole host path, each "/" as "%", with `suffix` (nullopt when neither
  // variable gives an absolute directory).
  static HostFilePath Beside(const HostFilePath& file, std::string_view suffix);
  static std::optional<HostFilePath> InStateDirectory(const HostFilePath& file,
                                                      std::string_view suffix);
  // The same in the temporary directory: $TMPDIR (else /tmp), below
  // "vorrand-" and the user's number, named as in the state directory.
  static std::optional<HostFilePath> InTempDirectory(const HostFilePath& file,
                                                     std::string_view suffix);
  // The regular files of the directory that holds `start` whose names begin
  // with `start`'s name, in byte order of their paths; none when the
  // directory cannot be listed.
  static std::vector<HostFilePath> FilesNamedFrom(const HostFilePath& start);
  // Renames `from` to `to`, which must not exist (kFileExists when it
  // does; another error as the host gives it).
  [[nodiscard]] static DosError RenameAside(const HostFilePath& from, const HostFilePath& to);
  // The number of this process, which no other running process has.
  static int ProcessNumber();
  // Makes the missing directories above `file` (private to the user).
  [[nodiscard]] static DosError MakeDirectoriesFor(const HostFilePath& file);
  // The DOS path of the host directory `dir` on this map: the letter of the
  // drive whose root holds it (the deepest such, links resolved when the
  // path as written lies on no drive), ":\", then each component below the
  // root by the DOS name its directory's listing shows, each followed by one
  // backslash ("C:\YAPP\" for /var/ax25/fbb/fbbdos/yapp under drive C over
  // /var/ax25/fbb/fbbdos). Components that do not exist get the DOS name of
  // their spelling. kInvalidDrive when no drive holds `dir`.
  [[nodiscard]] DosResult<std::string> DosDirectoryOf(const HostFilePath& dir) const;
  // `path` as LinFBB spells a file of its virtual disks: the drive letter,
  // ":", then a backslash and the host name of each component, in host
  // bytes ("C:\yapp\keps.zip" for C:\YAPP\KEPS.ZIP); a component that names
  // nothing keeps the spelling given. kInvalidDrive, kPathNotFound as for a
  // file to be created.
  [[nodiscard]] DosResult<std::string> HostSpelledPath(std::string_view path) const;

  // While the count of these calls is above that of EndKeepingListings, the
  // directory listings that resolving new names takes are kept and brought
  // up to date with the files this Dos makes, so that making many files in
  // one large directory lists it once; a directory whose time shows another
  // change is listed again. DosListingScope holds this for a block.
  void BeginKeepingListings();
  void EndKeepingListings();

  // The local date and time.
  static DosClock Now();
  // Host nanoseconds since the epoch, to compare with FileFacts::modified_ns.
  static std::int64_t HostNowNs();

 private:
  // The calls above for a file named by its host path, for FileRef: no
  // drive is involved and a new file gets exactly the spelling given.
  // Outcomes as above; kPathNotFound when the directory that should hold the
  // file is missing.
  friend class FileRef;
  [[nodiscard]] static DosResult<DosFile> Open(const HostFilePath& path, bool write);
  [[nodiscard]] static DosResult<DosFile> CreateNew(const HostFilePath& path);
  [[nodiscard]] static DosResult<DosFile> AppendText(const HostFilePath& path);
  [[nodiscard]] static DosResult<DosReplacement> BeginReplace(const HostFilePath& path);
  [[nodiscard]] static DosError Erase(const HostFilePath& path);
  [[nodiscard]] static DosResult<FileFacts> Facts(const HostFilePath& path);
  [[nodiscard]] static DosResult<HostIdentity> Identity(const HostFilePath& path);
  [[nodiscard]] ReplaceProblem CheckReplace(const HostFilePath& path);
  [[nodiscard]] static DosResult<int> RemoveLeftOverReplacements(const HostFilePath& dir);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Keeps the listings of `dos` while it lives (see BeginKeepingListings): a
// command that makes many files holds one.
class DosListingScope {
 public:
  explicit DosListingScope(Dos& dos) : dos_(dos) { dos_.BeginKeepingListings(); }
  ~DosListingScope() { dos_.EndKeepingListings(); }
  DosListingScope(const DosListingScope&) = delete;
  DosListingScope& operator=(const DosListingScope&) = delete;

 private:
  Dos& dos_;
};

}  // namespace vorrand
