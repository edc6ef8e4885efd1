#include <gtest/gtest.h>

#include <string>

#include "util/text.h"

namespace vorrand {
namespace {

TEST(ShortenTextTest, GivesWayInTheDirectoriesSoThatTheNameStays) {
  const std::string deep = "C:\\FBB\\FILES\\PICTURES\\WEATHER\\SATELLITE\\2024\\";
  const struct {
    std::string text;
    std::size_t room;
    std::string shortened;
  } cases[] = {
      {"Cannot write: C:\\A\\B.ZIP", 75, "Cannot write: C:\\A\\B.ZIP"},  // fits
      {"Cannot write: " + deep + "NOAA19.GIF", 50,
       "Cannot write: C:\\FBB\\FILES\\...LITE\\2024\\NOAA19.GIF"},
      // The words after the path stay too.
      {"Waiting for the BBS to release " + deep + "MAIL.LCK - Esc gives up", 64,
       "Waiting for the BBS to release C:\\FB...4\\MAIL.LCK - Esc gives up"},
      // A root and a name, no directory to give: the whole text's middle goes.
      {"Path too long: C:\\" + std::string(30, 'N'), 30, "Path too long:...NNNNNNNNNNNNN"},
      // The name alone does not fit: the middle of the whole text goes.
      {"Cannot write: C:\\DIR\\" + std::string(40, 'N') + ".ZIP", 30,
       "Cannot write: ...NNNNNNNNN.ZIP"},
      // No path at all.
      {"A VERY LONG NAME FOR A PICTURE.GIF sent to ALL", 30, "A VERY LONG NA...F sent to ALL"},
      {"ABCDEFGH", 3, "ABC"},
      {"ABCDEFGH", 4, "A..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string shortened = ShortenText(c.text, c.room);
    EXPECT_EQ(shortened, c.shortened);
    EXPECT_LE(shortened.size(), c.room);
  }
}

}  // namespace
}  // namespace vorrand
