#pragma once
// The inside of a Dos: its drives, DOS paths taken apart and resolved to
// host entries (by the obvious spellings first, else by listing the
// directory), the listings kept while many files are made, and the steps
// that the DOS-path and the host-path forms of the calls share. Private to
// src/dos/: only its .cpp files include it.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_names.h"

namespace vorrand {

// One component of a DOS path and the host entry behind it. An empty host
// name means "not resolved yet".
struct Component {
  std::string dos;
  std::string host;
};

struct Drive {
  char letter = 'C';
  std::string root;                // host directory
  std::vector<Component> current;  // the current directory below the root
};

// A DOS path taken apart: its drive and its components from the drive's
// root, with "." and ".." already applied.
struct ParsedPath {
  std::size_t drive = 0;
  std::vector<Component> components;
};

// What a DOS path names on the host.
struct Located {
  std::size_t drive = 0;
  std::vector<Component> components;  // host names filled in (DOS spelling when new)
  std::string host_path;
  bool exists = false;
  // The last component is new and takes the host name of the file it is a
  // copy of (NameModel): that name is the file's own, whatever it holds.
  bool named_as_model = false;

  // A new entry that the user names may not be named with the wildcards of
  // a search: DOS refuses to create "*.TXT" with error 3. A copy or a move
  // keeps its source's name, '*' and '?' included.
  DosError CheckNewName() const {
    if (exists || components.empty() || named_as_model) return DosError::kNone;
    const std::string& name = components.back().dos;
    return name.find_first_of("*?") == std::string::npos ? DosError::kNone
                                                         : DosError::kPathNotFound;
  }
};

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The components of the host path `rest` (slash-separated) below the host
// directory `root`, each with the DOS name its directory's listing gives it.
std::vector<Component> ComponentsBelow(const std::string& root, std::string_view rest);

struct Dos::Impl {
  std::vector<Drive> drives;
  std::size_t current = 0;

  std::optional<std::size_t> FindDrive(char letter) const;

  std::string HostPathOf(const Drive& drive, const std::vector<Component>& components,
                         std::size_t count) const;

  DosResult<ParsedPath> Parse(std::string_view path) const;

  // Finds the host entry of `dir` that the DOS name `dos` names. The obvious
  // host spellings (the name itself, then in lower case) are tried first and
  // the directory is listed only when they miss, so that large directories
  // stay fast. With `exact_name` the listing comes first, so that the
  // component carries the DOS name the listing shows; a directory that
  // cannot be listed still resolves through the spellings.
  // `host_spelling`, when given, is tried after those spellings: the
  // spelling a copy or a move takes from its source. *seen, when given, is
  // set when one of the spellings named an entry on the host just now, and
  // *dir_seen when the host has just shown `dir` to be a directory.
  std::optional<Component> Resolve(const std::string& dir, const std::string& dos, bool exact_name,
                                   std::string_view host_spelling = {}, bool* seen = nullptr,
                                   bool* dir_seen = nullptr) const;

  // Listings kept while listings are kept (see BeginKeepingListings): the
  // host names of a directory by NameKey, and the directory's identity and
  // time when they were listed or last brought up to date. A directory not
  // listed (yet) keeps only the host lookups its names have cost so far.
  struct KeptListing {
    bool listed = false;
    HostIdentity identity;
    std::int64_t modified_ns = 0;
    std::unordered_map<std::string, std::vector<std::string>> by_key;
    std::size_t lookups = 0;
  };
  int keeping_listings = 0;
  mutable std::unordered_map<std::string, KeptListing> listings;

  static void Stamp(KeptListing& kept, const struct stat& st);

  static bool SameStamp(const KeptListing& kept, const struct stat& st);

  // FindDosNameIn, answered from the kept listing of `dir` when listings are
  // kept; the directory is listed again when its time or identity changed.
  // Before listing, a name that only its own spellings can give (printable
  // ASCII, untagged, no '?') is looked up by asking the host for each of its
  // case spellings, while those lookups cost less than the listing would:
  // the answer is the one the listing gives, without reading a large
  // directory whole.
  // *dir_seen, when given, is set when the host showed `dir` to be a
  // directory on the way.
  DosNameLookup FindName(const std::string& dir, std::string_view dos,
                         bool* dir_seen = nullptr) const;

  // Brings the kept listing of the directory holding `host_path` up to date
  // after this Dos made (`made`) or removed the entry: the directory's new
  // time is its own change.
  void NoteEntry(const std::string& host_path, bool made) const;

  // The file whose host name a new last component takes: the source of a
  // copy or a move, by its host name and the DOS name its directory shows.
  struct NameModel {
    std::string host;
    std::string dos;
  };

  // `model`, when given, is the file whose host spelling the last component
  // takes when it names nothing yet and is the same name as the model's but
  // for case, or the model's own DOS name (a tagged "BAD?~6795.TXT" is made
  // as the host name behind it).
  DosResult<Located> Locate(std::string_view path, bool exact_names,
                            const NameModel& model = {}) const;

  // The directory that a search pattern names, and the pattern of its last
  // component (a view into `pattern`): the directory part keeps its drive
  // and its leading separator, so that "C:\*.*" searches the root.
  // kPathNotFound when that is no directory.
  struct SearchedDir {
    Located dir;
    std::string_view name_pattern;
  };
  DosResult<SearchedDir> LocateSearch(std::string_view pattern) const;
  // Gives add(facts, name) for "." and ".." of the searched directory where
  // its pattern takes them and their facts can be had; a drive's root has
  // neither, as in DOS.
  void ForEachDot(const SearchedDir& searched,
                  const std::function<void(const struct stat&, std::string)>& add) const;

  // Enters the current directory of the current drive on the host.
  DosError FollowOnHost() const;

  static DosResult<DosFile> OpenHost(const std::string& host, int flags, DosError missing);

  // The host path of a file to be written, created when it does not exist:
  // a new name without wildcards, not a drive's root, and an existing file
  // that may be written.
  DosResult<std::string> LocateForWriting(std::string_view path, const NameModel& model = {}) const;

  // For opening an existing file: kAccessDenied for a directory, or for a
  // read-only file when writing is asked for.
  static DosError CheckWritable(const std::string& host, bool write);

  // The steps after a path has named its host file: the DOS-path and the
  // host-path forms of the calls share them.
  static DosResult<DosFile> OpenExisting(const std::string& host, bool write);
  static DosResult<DosFile> AppendAt(const std::string& host);
  static DosResult<DosReplacement> ReplaceAt(std::string target, bool exists);
  static DosError EraseAt(const std::string& host);
  static DosResult<FileFacts> FactsAt(const std::string& host);
  static DosResult<HostIdentity> IdentityAt(const std::string& host);
  static ReplaceProblem ReplaceProblemOf(DosReplacement& replacement);
  static DosResult<int> RemoveLeftOversIn(const std::string& host_dir);
};

}  // namespace vorrand
