#pragma once
// A BbsReport that keeps the lines it is told, for tests of reading the
// BBS's configuration.

#include <string>
#include <string_view>
#include <vector>

#include "bbs/config.h"

namespace vorrand::test {

class LinesReport : public BbsReport {
 public:
  void Line(std::string_view text) override { lines_.emplace_back(text); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace vorrand::test
