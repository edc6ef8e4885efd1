#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dos/program_end.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

// Each guard alive at the end writes its mark, last made first; the guard
// already gone writes nothing.
[[noreturn]] void EndWithGuards(const std::string& marks, bool run_time_error) {
  auto mark = [&marks](const char* text) {
    return [&marks, text] { std::ofstream(marks, std::ios::app) << text; };
  };
  const EndGuard first(mark("first "));
  { const EndGuard gone(mark("gone ")); }
  const EndGuard second(mark("second "));
  if (run_time_error) EndWithRunTimeError(DosError::kDiskFull);
  EndProgram(7);
}

TEST(EndGuardTest, RunsTheLiveGuardsLastMadeFirstAtTheEnd) {
  for (const bool run_time_error : {false, true}) {
    SCOPED_TRACE(run_time_error);
    test::TempTree tree;
    const std::string marks = tree.Path("marks");
    EXPECT_EXIT(EndWithGuards(marks, run_time_error),
                testing::ExitedWithCode(run_time_error ? 101 : 7), "");
    EXPECT_EQ(tree.Read("marks"), "second first ");
  }
}

}  // namespace
}  // namespace vorrand
