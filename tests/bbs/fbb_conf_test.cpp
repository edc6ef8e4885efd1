// LinFBB's fbb.conf as Vorrand reads it, the drives its virtual disks give
// and the configuration of LinFBB mode, on real files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "bbs/config.h"
#include "labels/record_codec.h"
#include "support/lines_report.h"
#include "support/linfbb_fixture.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

// Writes fbb.conf into a temporary tree and reads it back by its host path, not by a DOS path.
// Tests that expect success go through Read, which shows the reported lines when the reader fails.
class FbbConfTest : public testing::Test {
 protected:
  // fbb.conf holding `text`, read; a failure fails the test.
  FbbConf Read(const std::string& text) {
    const std::optional<FbbConf> conf = TryRead(text);
    EXPECT_TRUE(conf) << testing::PrintToString(report_.lines());
    // An empty FbbConf stands in after a failure, so the test goes on to its other checks without
    // dereferencing an empty optional.
    return conf.value_or(FbbConf{});
  }
  std::optional<FbbConf> TryRead(const std::string& text) {
    tree_.Write("fbb.conf", text);
    return ReadFbbConf(report_, dos_, HostFilePath{tree_.Path("fbb.conf")});
  }
  // The one line of a failure.
  std::vector<std::string> FailureLines(const std::string& rest) const {
    // Failures start with the full host path of the file; `rest` carries the line number, where
    // there is one, and the reason.
    return {"Error! - " + tree_.Path("fbb.conf") + rest};
  }

  test::TempTree tree_;
  // Uses tree_.root(), so it must stay declared after tree_.
  Dos dos_{{DriveMapping{'C', tree_.root()}}};
  test::LinesReport report_;
};

// Four letters are enough and the rest of the key is free: "database" sets data and "impo" sets
// import. "fbbfwd" differs from "fbbdos" in the fourth letter and so must not disturb the disks.
// Of the two callsign lines the last wins, and it loses its dot.
TEST_F(FbbConfTest, NamesASettingByTheFirstFourLettersOfItsKeyWithoutCase) {
  const FbbConf conf = Read(
      "CALLSIGN = f6abc.frpa.fra.eu\n"
      "Dat = /not/taken\n"  // three letters name nothing
      "database = /srv/fbb\n"
      "FBBDos = /srv/a, *, /srv/c\n"
      "yappfiles = /srv/c/Yapp\n"
      "impo = /srv/fbb/mail/Mail.in\n"
      "fbbfwd = OK 160\n"  // another setting sharing three letters with fbbdos
      "call = F1ZZZ.\n");  // a later line for the same setting counts
  EXPECT_EQ(conf.callsign, "F1ZZZ");
  EXPECT_EQ(conf.data.path, "/srv/fbb");
  ASSERT_TRUE(conf.fbbdos[0].has_value());
  EXPECT_EQ(conf.fbbdos[0]->path, "/srv/a");
  // A "*" in the list holds the place of a disk without giving it a directory, so /srv/c stays at
  // index 2, which is drive C:.
  EXPECT_FALSE(conf.fbbdos[1].has_value());
  ASSERT_TRUE(conf.fbbdos[2].has_value());
  EXPECT_EQ(conf.fbbdos[2]->path, "/srv/c");
  for (std::size_t disk = 3; disk < 8; ++disk) EXPECT_FALSE(conf.fbbdos[disk].has_value());
  EXPECT_EQ(conf.yapp.path, "/srv/c/Yapp");
  EXPECT_EQ(conf.import.path, "/srv/fbb/mail/Mail.in");
}

// Without lines of their own, the paths come from fixed defaults, and disk C: is the one disk with
// a default. The "version" line is a setting the reader passes over without complaint. The
// callsign line also shows that tabs, blanks and the CR around key and value are dropped before
// the trailing dot is.
TEST_F(FbbConfTest, SkipsCommentsAndBlankLinesAndTakesLinFbbsDefaults) {
  const FbbConf conf = Read(
      "#\n# FBB Set-up file\n\n   # an indented comment\n\t\n"
      "version = FBB7.0.11\n"
      "\tcallsign\t=  F6FBB.FMLR.FRA.EU. \t\r\n"
      "# data = /not/this\n");
  EXPECT_EQ(conf.callsign, "F6FBB.FMLR.FRA.EU");
  EXPECT_EQ(conf.data.path, "/var/ax25/fbb");
  EXPECT_EQ(conf.yapp.path, "/var/ax25/fbb/fbbdos/yapp");
  EXPECT_EQ(conf.import.path, "/var/ax25/fbb/mail/mail.in");
  for (std::size_t disk = 0; disk < 8; ++disk) {
    SCOPED_TRACE(disk);
    EXPECT_EQ(conf.fbbdos[disk].has_value(), disk == 2);
  }
  EXPECT_EQ(conf.fbbdos[2]->path, "/var/ax25/fbb/fbbdos");
  // The config remembers the file it came from.
  EXPECT_EQ(conf.file.path, tree_.Path("fbb.conf"));
}

TEST_F(FbbConfTest, TakesEachLineWholeUpToItsLineFeed) {
  // 310 characters, more than the 255 at which a line of INIT.SRV is cut, so a limit of that kind
  // here would shorten the path.
  const std::string deep = "/srv/" + std::string(300, 'd') + "/Yapp";
  // The Ctrl-Z must not end the file, as it would for a DOS text file: the settings after it have
  // to be found.
  const FbbConf conf = Read(
      "# a comment with a Ctrl-Z \x1A in it\n"
      "yapp = " +
      deep +
      "\n"
      "callsign = F6FBB");  // the last line has no line feed
  EXPECT_EQ(conf.yapp.path, deep);
  EXPECT_EQ(conf.callsign, "F6FBB");
}

TEST_F(FbbConfTest, TheCallsignLosesOneTrailingDotOnly) {
  EXPECT_EQ(Read("callsign = F6FBB..\n").callsign, "F6FBB.");
  EXPECT_EQ(Read("callsign = F6FBB\n").callsign, "F6FBB");
}

TEST_F(FbbConfTest, AMalformedLineFailsWithOneLineNamingFileAndLine) {
  const struct {
    std::string text, failure;
  } cases[] = {
      {"callsign = F6FBB\n\n# data\ndata /srv\n", ", line 4: no \"=\" in \"data /srv\""},
      {"callsign = F6FBB\n = /srv\n", ", line 2: no key before \"=\""},
      {"callsign = F6FBB\ndata = srv/fbb\n", ", line 2: data \"srv/fbb\" is not an absolute path"},
      {"yapp =\ncallsign = F6FBB\n", ", line 1: yapp \"\" is not an absolute path"},
      {"fbbdos = *,*,fbbdos\ncallsign = F6FBB\n",
       ", line 1: fbbdos disk C: \"fbbdos\" is not an absolute path"},
      {"fbbdos = *,*,/a,*,*,*,*,*,/i\n", ", line 1: fbbdos lists more than 8 disks"},
      {"data = /srv\n", ": no callsign line"},
      {"callsign = .\n", ": the callsign is empty"},
      {"callsign = F6FBB\n" + std::string(5000, 'x') + "\n",
       ", line 2: no \"=\" in \"" + std::string(40, 'x') + "...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh report for each case, because the whole list of lines is compared.
    test::LinesReport report;
    tree_.Write("fbb.conf", c.text);
    EXPECT_FALSE(ReadFbbConf(report, dos_, HostFilePath{tree_.Path("fbb.conf")}));
    EXPECT_EQ(report.lines(), FailureLines(c.failure));
  }
}

TEST_F(FbbConfTest, AnUnreadableFileFailsNamingIt) {
  tree_.MakeDir("fbb.conf");  // a directory cannot be read as the file
  EXPECT_FALSE(ReadFbbConf(report_, dos_, HostFilePath{tree_.Path("fbb.conf")}));
  EXPECT_EQ(report_.lines(),
            std::vector<std::string>{"Error! - Could not open: " + tree_.Path("fbb.conf")});
}

// Changes the process environment directly and restores it at the end. The checks are EXPECTs, so
// a failed one does not skip the restoring.
TEST(FbbConfPathTest, IsFbbConfWhenSetAndNotEmptyElseTheDebianPlace) {
  const char* old = getenv("FBBCONF");
  // Copied now, because the setenv calls below may invalidate `old`. After them `old` is just
  // tested for null, and the text comes from this copy.
  const std::string kept = old == nullptr ? "" : old;
  setenv("FBBCONF", "/srv/fbb/my.conf", 1);
  EXPECT_EQ(FbbConfPath().path, "/srv/fbb/my.conf");
  setenv("FBBCONF", "", 1);
  EXPECT_EQ(FbbConfPath().path, "/etc/ax25/fbb/fbb.conf");
  unsetenv("FBBCONF");
  EXPECT_EQ(FbbConfPath().path, "/etc/ax25/fbb/fbb.conf");
  // Nothing to do when the variable was unset at the start, since the unsetenv above has left it
  // so.
  if (old != nullptr) setenv("FBBCONF", kept.c_str(), 1);
}

// Runs the LinFBB mode on the directories and the fbb.conf of the fixture. The order is WriteConf,
// Conf, Drives, and then, for the file area, a Dos built from those drives; dos_ itself just
// serves to read the configuration.
class LinFbbConfigTest : public testing::Test {
 protected:
  // value() throws on a failure, which gtest reports as a failed test, so tests of a failing step
  // call the function directly instead.
  FbbConf Conf() { return ReadFbbConf(report_, dos_, HostFilePath{bbs_.ConfPath()}).value(); }
  // `drive_map` is text in the form of VORRAND_DRIVES; null means that there is none.
  std::vector<DriveMapping> Drives(const FbbConf& conf, const char* drive_map = nullptr) {
    return LinFbbDrives(report_, conf, drive_map).value();
  }

  test::LinFbbFixture bbs_;
  Dos dos_{{DriveMapping{'C', bbs_.tree().root()}}};
  test::LinesReport report_;
};

TEST_F(LinFbbConfigTest, TheVirtualDisksAreTheDrivesAndVorrandDrivesOverridesOrAdds) {
  bbs_.tree().MakeDir("disk-a");
  bbs_.tree().MakeDir("other-c");
  bbs_.tree().MakeDir("disk-d");
  // The five entries are disks A: to E:. B: and D: are "*", and E: names a directory that was not
  // made.
  bbs_.WriteConf(bbs_.ConfText("fbbdos = " + bbs_.tree().Path("disk-a") + ",*," + bbs_.DiskC() +
                               ",*," + bbs_.tree().Path("missing") + "\n"));
  const FbbConf conf = Conf();

  const std::vector<DriveMapping> own = Drives(conf);
  ASSERT_EQ(own.size(), 2u);  // the missing disk E: is no drive
  EXPECT_EQ(own[0].letter, 'A');
  EXPECT_EQ(own[0].host_dir, bbs_.tree().Path("disk-a"));
  EXPECT_EQ(own[1].letter, 'C');
  EXPECT_EQ(own[1].host_dir, bbs_.DiskC());
  // An empty map acts like no map.
  EXPECT_EQ(Drives(conf, "").size(), 2u);

  // The letter may be in lower case. C: is already a disk of fbb.conf and gets another directory;
  // D: was "*" there and becomes a new drive.
  const std::string overrides =
      "c=" + bbs_.tree().Path("other-c") + ";D=" + bbs_.tree().Path("disk-d");
  const std::vector<DriveMapping> merged = Drives(conf, overrides.c_str());
  // The result stays in the order of the letters, so the added D: follows C:.
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].letter, 'A');
  EXPECT_EQ(merged[1].letter, 'C');
  EXPECT_EQ(merged[1].host_dir, bbs_.tree().Path("other-c"));
  EXPECT_EQ(merged[2].letter, 'D');
  EXPECT_EQ(merged[2].host_dir, bbs_.tree().Path("disk-d"));

  EXPECT_TRUE(report_.lines().empty());
  // "C/srv" has no "=" between letter and directory. One bad entry fails the whole call, with one
  // line that names the variable.
  EXPECT_FALSE(LinFbbDrives(report_, conf, "C/srv"));
  ASSERT_EQ(report_.lines().size(), 1u);
  EXPECT_TRUE(report_.lines()[0].starts_with("Error! - VORRAND_DRIVES: ")) << report_.lines()[0];
}

// The doubled and the trailing slashes in the configured paths must not show in the DOS path,
// which is upper-cased and ends in one backslash.
TEST_F(LinFbbConfigTest, TheFileAreaIsTheYappDirectoryAsLinFbbsUsersSeeIt) {
  bbs_.tree().MakeDir("var/ax25/fbb/fbbdos/Files/Keps");
  bbs_.WriteConf(
      bbs_.ConfText("yapp = " + bbs_.DiskC() + "//Files/Keps/\ndata = " + bbs_.DataDir() + "/\n"));
  const FbbConf conf = Conf();
  Dos dos(Drives(conf));
  EXPECT_EQ(LinFbbFileArea(report_, dos, conf), "C:\\FILES\\KEPS\\");
  // The path must also work, not just look right: the same drives have to lead back to the host
  // directory Files/Keps in spite of the changed case.
  EXPECT_TRUE(dos.ChangeDriveAndDir("C:\\FILES\\KEPS") == DosError::kNone);
  EXPECT_TRUE(report_.lines().empty());
}

// The link itself lies in the root of the tree, outside the disk's directory. Compared by its
// spelling, the path would be on no drive, so the link has to be resolved first.
TEST_F(LinFbbConfigTest, AYappDirectoryReachedThroughALinkLiesOnTheDriveOfItsTarget) {
  ASSERT_EQ(symlink(bbs_.YappDir().c_str(), bbs_.tree().Path("yapp-link").c_str()), 0);
  bbs_.WriteConf(bbs_.ConfText("yapp = " + bbs_.tree().Path("yapp-link") + "\n"));
  const FbbConf conf = Conf();
  Dos dos(Drives(conf));
  EXPECT_EQ(LinFbbFileArea(report_, dos, conf), "C:\\YAPP\\");
}

TEST_F(LinFbbConfigTest, AYappDirectoryOnNoDriveFails) {
  bbs_.tree().MakeDir("elsewhere");
  const std::vector<std::string> failure = {
      "Error! - The yapp directory " + bbs_.tree().Path("elsewhere") + " of " + bbs_.ConfPath() +
      " lies on no drive (fbbdos, VORRAND_DRIVES)"};
  bbs_.WriteConf(bbs_.ConfText("yapp = " + bbs_.tree().Path("elsewhere") + "\n"));
  const FbbConf conf = Conf();
  // There are drives here, so making them succeeds and the failure comes from looking up the file
  // area.
  Dos dos(Drives(conf));
  EXPECT_FALSE(LinFbbFileArea(report_, dos, conf));
  EXPECT_EQ(report_.lines(), failure);

  // Without any disk there is no drive for it either.
  bbs_.WriteConf(bbs_.ConfText("fbbdos = *,*,*\nyapp = " + bbs_.tree().Path("elsewhere") + "\n"));
  const FbbConf diskless = Conf();
  test::LinesReport report;
  // With three "*" entries making the drives is what fails, with the same message as above. The
  // helper Drives would throw here, so the function is called directly.
  EXPECT_FALSE(LinFbbDrives(report, diskless, nullptr));
  EXPECT_EQ(report.lines(), failure);
}

}  // namespace
}  // namespace vorrand
