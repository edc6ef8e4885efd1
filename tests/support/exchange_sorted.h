#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vorrand::test {

// `names` sorted by literal passes of neighbour exchanges in unsigned byte
// order, a proper prefix first: the plainest statement of the directory
// list's order, for tests to hold the list's own sort against.
inline std::vector<std::string> ExchangeSorted(std::vector<std::string> names) {
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      const std::string& a = names[i];
      const std::string& b = names[i + 1];
      bool greater = a.size() > b.size();
      for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
        if (a[k] != b[k]) {
          greater = static_cast<unsigned char>(a[k]) > static_cast<unsigned char>(b[k]);
          break;
        }
      }
      if (greater) {
        std::swap(names[i], names[i + 1]);
        exchanged = true;
      }
    }
  }
  return names;
}

}  // namespace vorrand::test
