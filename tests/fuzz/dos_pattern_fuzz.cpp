// DOS search patterns from any bytes (name, a zero byte, pattern): the
// matcher agrees with a plain table-filling matcher written from the rules,
// for every name, wildcard characters in it included.

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_names.h"
#include "fuzz/fuzz_support.h"

namespace vorrand {
namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `name` matches one part of a pattern: "*" any run, "?" one
// character, or none once the name has ended; others themselves, without case.
bool PartMatches(std::string_view name, std::string_view pattern) {
  // rest[i][j]: name from i matches pattern from j.
  const std::size_t n = name.size(), m = pattern.size();
  std::vector<std::vector<char>> rest(n + 1, std::vector<char>(m + 1, 0));
  rest[n][m] = 1;
  for (std::size_t j = m; j-- > 0;) {
    rest[n][j] = (pattern[j] == '*' || pattern[j] == '?') && rest[n][j + 1];
  }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      if (pattern[j] == '*') {
        rest[i][j] = rest[i][j + 1] || rest[i + 1][j];
      } else if (pattern[j] == '?' || Fold(pattern[j]) == Fold(name[i])) {
        rest[i][j] = rest[i + 1][j + 1];
      }
    }
  }
  return rest[0][0] != 0;
}

// A pattern with a dot matches a name's part before one of its dots and the
// part after it (a name without a dot has an empty second part).
bool Matches(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return false;
  const std::size_t dot = pattern.rfind('.');
  if (dot == std::string_view::npos) return PartMatches(name, pattern);
  const std::string_view base = pattern.substr(0, dot), extension = pattern.substr(dot + 1);
  if (name.find('.') == std::string_view::npos) {
    return PartMatches(name, base) && PartMatches("", extension);
  }
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] == '.' && PartMatches(name.substr(0, at), base) &&
        PartMatches(name.substr(at + 1), extension)) {
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace vorrand

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorrand;
  if (size > 600) return 0;  // the table grows with the square
  fuzz::FuzzInput input(data, size);
  const std::string name = input.Until('\0');
  const std::string pattern = input.Rest();
  const bool matches = MatchesDosPattern(name, pattern);
  FUZZ_CHECK(matches == Matches(name, pattern),
             "\"" + name + "\" ~ \"" + pattern + "\" gives " + (matches ? "true" : "false"));
  // A name always matches itself with its wildcards as wildcards, and "*.*".
  if (!name.empty()) {
    FUZZ_CHECK(MatchesDosPattern(name, name), "\"" + name + "\" matches itself");
    FUZZ_CHECK(MatchesDosPattern(name, "*.*"), "\"" + name + "\" matches *.*");
  }
  return 0;
}
