// The DOS layer's dates and times are local wall-clock times. CTest runs the
// tests in Europe/Oslo, an hour or two from universal time as daylight saving
// goes, so that any step which takes universal time for local time fails here.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>

#include "dos/dos.h"
#include "dos/dos_names.h"
#include "support/local_clock.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::TempTree;

long OffsetFromUniversal(time_t seconds) {
  struct tm local {};
  localtime_r(&seconds, &local);
  return local.tm_gmtoff;
}

TEST(LocalTimeTest, TheTestsRunInAZoneWithDaylightSaving) {
  const long winter = OffsetFromUniversal(test::HostSecondsOf(2024, 1, 15, 12, 0, 0));
  const long summer = OffsetFromUniversal(test::HostSecondsOf(2024, 7, 15, 12, 0, 0));
  EXPECT_NE(winter, summer) << "run the tests through ctest, which sets TZ=Europe/Oslo";
  EXPECT_NE(winter, 0) << "run the tests through ctest, which sets TZ=Europe/Oslo";
}

// A file dated through the layer carries the host time of that local moment,
// and lists with it again, in winter and in summer time.
TEST(LocalTimeTest, FileTimesAreLocalBothWays) {
  const struct {
    int year, month, day, hour, minute, second;
  } moments[] = {{2024, 1, 15, 23, 30, 10}, {2024, 7, 1, 0, 15, 20}, {2023, 10, 29, 1, 59, 58}};
  TempTree tree;
  Dos dos({{'C', tree.root()}});
  for (const auto& m : moments) {
    SCOPED_TRACE(testing::Message() << m.year << "-" << m.month << "-" << m.day);
    const std::uint32_t packed = PackDosClock(m.year, m.month, m.day, m.hour, m.minute, m.second);
    const time_t host = test::HostSecondsOf(m.year, m.month, m.day, m.hour, m.minute, m.second);

    tree.Write("SET.TXT", "x");
    auto file = dos.Open("C:\\SET.TXT", true);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(file.value.SetPackedTime(packed), DosError::kNone);
    ASSERT_EQ(file.value.Close(), DosError::kNone);
    struct stat st;
    ASSERT_EQ(::stat(tree.Path("SET.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, host);

    tree.Write("LISTED.TXT", "x");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {host, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.Path("LISTED.TXT").c_str(), times, 0), 0);
    const auto found = dos.FindAll("C:\\LISTED.TXT", kAttrAll);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found.value.size(), 1u);
    EXPECT_EQ(found.value[0].packed_time, packed);
  }
}

}  // namespace
}  // namespace vorrand
