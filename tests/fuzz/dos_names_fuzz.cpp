// DOS names of host names from any bytes (one name per "/"-separated part):
// every entry of a directory gets a DOS name of its own, the same whatever
// the order of the listing, and the lookup of each name leads back to its
// own host entry, in memory and through the DOS layer over real files.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_names.h"
#include "fuzz/fuzz_support.h"

namespace vorrand {
namespace {

// The usual limit in bytes of one file name on Linux; a longer one could not be created in the
// on-disk part.
constexpr std::size_t kMaxHostName = 255;

// Collects at most 64 different names that a real directory could hold. Skipped and repeated parts
// use up input but do not count towards the 64; "b/a//b" gives a and b, in sorted order.
std::vector<std::string> HostNames(fuzz::FuzzInput& input) {
  std::set<std::string> names;
  while (!input.empty() && names.size() < 64) {
    std::string name = input.Until('/');
    // A host file name ends at its first zero byte; with none, find gives npos and the whole part
    // is kept.
    name = name.substr(0, name.find('\0'));
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxHostName) continue;
    names.insert(std::move(name));
  }
  return {names.begin(), names.end()};
}

// Keyed by host name, so that two results can be compared whatever order their entries came in.
std::map<std::string, std::string> NameMap(const std::vector<NamedEntry>& entries) {
  std::map<std::string, std::string> names;
  for (const NamedEntry& entry : entries) names[entry.host_name] = entry.dos_name;
  return names;
}

}  // namespace
}  // namespace vorrand

// The in-memory checks come first, and the on-disk part builds on them: it relies on the DOS names
// being unique when it maps them back to host names.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  fuzz::FuzzInput input(data, size);
  // Taken before the names, which use up the rest of the input.
  const bool on_disk = (input.Byte() & 1) != 0;
  std::vector<std::string> hosts = HostNames(input);

  const std::vector<NamedEntry> named = NameEntries(hosts);
  // Must hold before the loop, which reads hosts[i] for each entry.
  FUZZ_CHECK(named.size() == hosts.size(), "one entry per host name");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < named.size(); ++i) {
    const NamedEntry& entry = named[i];
    FUZZ_CHECK(entry.host_name == hosts[i], "entries keep their order");
    FUZZ_CHECK(!entry.dos_name.empty(), "a DOS name for " + entry.host_name);
    // The explicit length 3 keeps the zero byte in the set; without it the string would end before
    // that byte.
    FUZZ_CHECK(entry.dos_name.find_first_of(std::string("\\/\0", 3)) == std::string::npos,
               "no separator or zero in the DOS name " + entry.dos_name);
    FUZZ_CHECK(seen.insert(entry.dos_name).second, "the DOS name " + entry.dos_name + " twice");
    const NamedEntry* found = FindDosName(named, entry.dos_name);
    FUZZ_CHECK(found != nullptr && found->host_name == entry.host_name,
               "the DOS name " + entry.dos_name + " leads back to its host name");
  }
  std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
  // Four names a b c d become d c b a, then b a d c.
  std::rotate(reversed.begin(), reversed.begin() + static_cast<std::ptrdiff_t>(reversed.size() / 2),
              reversed.end());
  FUZZ_CHECK(NameMap(NameEntries(reversed)) == NameMap(named), "the names depend on the order");
  if (!on_disk) return 0;

  // The same names as files of a real directory, each holding its index.
  const fuzz::ScratchDir& dir = fuzz::EmptyScratchDir();
  // Made in lower case but reached below as C:\D, so the directory's own name goes through the
  // lookup too.
  dir.MakeDir("d");
  for (std::size_t i = 0; i < hosts.size(); ++i) dir.Write("d/" + hosts[i], std::to_string(i));
  Dos dos({{'C', dir.root()}});
  const DosResult<std::vector<DosDirEntry>> listed = dos.FindAll("C:\\D\\*.*", kAttrAll);
  FUZZ_CHECK(listed.ok(), "the directory lists");
  std::map<std::string, std::string> by_dos;
  for (const NamedEntry& entry : named) by_dos[entry.dos_name] = entry.host_name;
  std::size_t files = 0;
  for (const DosDirEntry& entry : listed.value) {
    if (entry.name == "." || entry.name == "..") continue;
    ++files;
    // Has to come before by_dos[entry.name] is used, which would quietly add an empty host name
    // for an unknown key.
    FUZZ_CHECK(by_dos.count(entry.name) == 1, "the listing shows " + entry.name);
    const DosNameLookup lookup = FindDosNameIn(dir.Path("d"), entry.name);
    FUZZ_CHECK(lookup.listed && lookup.entry && lookup.entry->host_name == by_dos[entry.name],
               "FindDosNameIn finds the file of " + entry.name);
    DosResult<DosFile> file = dos.Open("C:\\D\\" + entry.name, false);
    FUZZ_CHECK(file.ok(), "the DOS name " + entry.name + " opens");
    // Ample room: with at most 64 names the index has no more than two digits.
    char buffer[16];
    const DosResult<std::size_t> got = file.value.Read(buffer);
    // The position in hosts is the number written into that file above, so a DOS name that opened
    // another entry's file would show a different one.
    const std::size_t index = static_cast<std::size_t>(
        std::find(hosts.begin(), hosts.end(), by_dos[entry.name]) - hosts.begin());
    FUZZ_CHECK(got.ok() && std::string(buffer, got.value) == std::to_string(index),
               "the DOS name " + entry.name + " opens its own file");
  }
  FUZZ_CHECK(files == hosts.size(), "every file listed");
  return 0;
}
