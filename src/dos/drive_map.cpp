// The drive map: VORRAND_DRIVES read into the drives of a Dos.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_names.h"
#include "dos/host_calls.h"

namespace vorrand {

using namespace host_calls;

// Reads `value` as "letter=directory" entries separated by ";" and keeps their order. The first
// bad entry ends the parse with nullopt, so no partial map comes back; `problem`, which may be
// null, is written only then.
std::optional<std::vector<DriveMapping>> ParseDriveMap(const char* value, std::string* problem) {
  const auto fail = [&](std::string text) -> std::optional<std::vector<DriveMapping>> {
    if (problem != nullptr) *problem = "VORRAND_DRIVES: " + std::move(text);
    return std::nullopt;
  };
  // Unset and empty both mean a single drive C on the host's root; a value of only ";" does not,
  // and fails at the end.
  if (value == nullptr || *value == '\0') return std::vector<DriveMapping>{{'C', "/"}};
  std::vector<DriveMapping> drives;
  std::string_view rest = value;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Empty entries are skipped, so "C=/a;;D=/b;" gives two drives.
    if (entry.empty()) continue;
    // The first "=" splits the entry, so a directory may itself contain "=" but never ";".
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      return fail("entry \"" + std::string(entry) + "\" has no \"=\"");
    }
    const std::string_view letter = entry.substr(0, equals);
    const std::string_view dir = entry.substr(equals + 1);
    const bool letter_ok = letter.size() == 1 && ((letter[0] >= 'A' && letter[0] <= 'Z') ||
                                                  (letter[0] >= 'a' && letter[0] <= 'z'));
    if (!letter_ok) {
      return fail("\"" + std::string(letter) + "\" in \"" + std::string(entry) +
                  "\" is not a drive letter A to Z");
    }
    // Stored in upper case because FindDrive upper-cases the letter it looks for; "c=/a;C=/b"
    // therefore counts as a repeat.
    const char upper = UpperDos(letter)[0];
    for (const DriveMapping& known : drives) {
      if (known.letter == upper) return fail(std::string("drive ") + upper + ": is given twice");
    }
    // Must precede the look at dir[0], which needs a character.
    if (dir.empty()) return fail(std::string("drive ") + upper + ": has no directory");
    if (dir[0] != '/') {
      return fail(std::string("drive ") + upper + ": \"" + std::string(dir) +
                  "\" is not an absolute directory");
    }
    const std::string host_dir = NormalizeHostDir(dir);
    if (!IsHostDirectory(host_dir)) {
      return fail(std::string("drive ") + upper + ": \"" + host_dir + "\" is not a directory");
    }
    drives.push_back({upper, host_dir});
  }
  if (drives.empty()) return fail("no drive is given");
  return drives;
}

}  // namespace vorrand
