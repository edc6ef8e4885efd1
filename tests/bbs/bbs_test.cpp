// The BBS as one value: which BBS the environment names, and what each layer
// below is handed for it, on real configuration files.

#include "bbs/bbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/record_codec.h"
#include "support/bbs_fixture.h"
#include "support/env_setting.h"
#include "support/lines_report.h"
#include "support/linfbb_fixture.h"

namespace vorrand {
namespace {

using test::EnvSetting;

// Builds the BBS description from FBB 5.15 and LinFBB settings and checks the paths, callsign,
// drives and record codec that the other layers receive from it. The first cases fill the
// configuration structures by hand, and the ReadBbs cases go through environment variables and
// real files to see which BBS is chosen and how failures are told. The codec is the mark of the
// kind of BBS: the cast gives the LinFBB codec, or null for a label file with another one.
const LinFbbCodec* LinFbbCodecOf(const LabelFileSpec& spec) {
  return dynamic_cast<const LinFbbCodec*>(spec.codec.get());
}

TEST(Fbb515BbsTest, NamesTheFilesOfInitSrvOnTheDrives) {
  BbsConfig config;
  config.fbb_dir = "C:\\BBS\\";
  config.callsign = "F6FBB.FMLR.FRA.EU";
  config.label_dir = "C:\\BBS\\SYSTEM\\";
  config.file_area = "D:\\FILES\\";
  config.mail_import = "C:\\BBS\\MAIL\\MAIL.IN";
  const Bbs bbs = Fbb515Bbs(config, {{'C', "/srv/c"}, {'D', "/srv/d"}});
  EXPECT_EQ(bbs.callsign, "F6FBB.FMLR.FRA.EU");
  ASSERT_EQ(bbs.drives.size(), 2u);
  EXPECT_EQ(bbs.drives[1].host_dir, "/srv/d");
  EXPECT_EQ(bbs.file_area, "D:\\FILES\\");
  // The label file is the label directory with the fixed name added, so the directory's trailing
  // backslash is needed.
  EXPECT_EQ(bbs.label_file.file.Shown(), "C:\\BBS\\SYSTEM\\YAPPLBL.SYS");
  EXPECT_EQ(bbs.label_file.name, "YAPPLBL.SYS");
  // The codec is used on the next line, so a missing one has to end the test here.
  ASSERT_NE(bbs.label_file.codec, nullptr);
  EXPECT_EQ(bbs.label_file.codec->record_size(), 128u);
  EXPECT_EQ(bbs.post_target.callsign, "F6FBB.FMLR.FRA.EU");
  EXPECT_EQ(bbs.post_target.import_file.Shown(), "C:\\BBS\\MAIL\\MAIL.IN");
  EXPECT_EQ(bbs.post_target.lock_file.Shown(), "C:\\BBS\\MAIL\\MAIL.LCK");
}

TEST(Fbb515BbsTest, TheLockReplacesTheExtensionOfTheMailImportFileOnly) {
  // Only a dot in the last part of the path counts as the start of an extension. C:\FBB.D\IMPORT
  // has its dot in the directory, so .LCK is added to the name, while MAIL.IN loses .IN first. A
  // colon without a backslash also ends the drive part.
  const struct {
    std::string mail_import, lock;
  } cases[] = {
      {"C:\\FBB\\MAIL.IN", "C:\\FBB\\MAIL.LCK"},
      {"C:\\FBB\\IMPORT", "C:\\FBB\\IMPORT.LCK"},
      {"C:\\FBB.D\\IMPORT", "C:\\FBB.D\\IMPORT.LCK"},  // a dot in a directory
      {"C:IMPORT.TXT", "C:IMPORT.LCK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mail_import);
    BbsConfig config;
    config.mail_import = c.mail_import;
    EXPECT_EQ(Fbb515Bbs(config, {}).post_target.lock_file.Shown(), c.lock);
  }
}

TEST(LinFbbBbsTest, NamesLinFbbsFilesByHostPathAndOwnsNewLabelsByTheCallsign) {
  // The owner is the callsign up to its first dot, cut to 7 characters so that a closing zero
  // still fits in 8: LA1ABCDEFG becomes LA1ABCD. Trailing slashes of the data directory are
  // folded, so "/" gives "/yapplbl.dat" with a single slash.
  const struct {
    std::string data, callsign, label_file, owner;
  } cases[] = {
      {"/var/ax25/fbb", "F6FBB.FMLR.FRA.EU", "/var/ax25/fbb/yapplbl.dat", "F6FBB"},
      {"/var/ax25/fbb//", "LA1ABCDEFG", "/var/ax25/fbb/yapplbl.dat", "LA1ABCD"},  // owner[8]
      {"/", "F6FBB", "/yapplbl.dat", "F6FBB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    FbbConf conf;
    conf.callsign = c.callsign;
    conf.data = HostFilePath{c.data};
    conf.import = HostFilePath{"/var/ax25/fbb/mail/Mail.In"};
    const Bbs bbs = LinFbbBbs(conf, {{'C', "/var/ax25/fbb/fbbdos"}}, "C:\\YAPP\\");
    EXPECT_EQ(bbs.callsign, c.callsign);
    EXPECT_EQ(bbs.file_area, "C:\\YAPP\\");
    EXPECT_EQ(bbs.label_file.file.Shown(), c.label_file);
    EXPECT_EQ(bbs.label_file.name, "yapplbl.dat");
    const LinFbbCodec* codec = LinFbbCodecOf(bbs.label_file);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->owner(), c.owner);
    EXPECT_EQ(bbs.post_target.callsign, c.callsign);
    EXPECT_EQ(bbs.post_target.import_file.Shown(), "/var/ax25/fbb/mail/Mail.In");
    // The lock keeps the spelling of the import file's name and takes a lower-case extension,
    // unlike the upper-case LCK of FBB 5.15. Case matters for a host path.
    EXPECT_EQ(bbs.post_target.lock_file.Shown(), "/var/ax25/fbb/mail/Mail.lck");
  }
}

// ReadBbs with FBB, FBBCONF and VORRAND_DRIVES as given (nullptr: unset).
class ReadBbsTest : public testing::Test {
 protected:
  std::optional<Bbs> Read(const char* fbb, const char* fbbconf, const char* drives) {
    // The settings are named locals so that they last until ReadBbs has returned. As temporaries
    // they would be gone before the call.
    EnvSetting fbb_setting("FBB", fbb);
    EnvSetting conf_setting("FBBCONF", fbbconf);
    EnvSetting drives_setting("VORRAND_DRIVES", drives);
    // A status of -1 is one that no case expects, so a result left over from an earlier read
    // cannot pass for a new one.
    failure_ = BbsFailure{-1, DosError::kNone};
    return ReadBbs(report_, &failure_);
  }

  // Lines add up over several reads on one fixture, so a case that compares them exactly has to
  // start with a fresh report.
  test::LinesReport report_;
  BbsFailure failure_;
};

TEST_F(ReadBbsTest, FbbChoosesFbb515EvenWhereLinFbbsConfigurationLies) {
  test::BbsFixture fbb515;
  test::LinFbbFixture linfbb;
  const std::string drives = "C=" + fbb515.tree().root();
  // Both configurations exist and are named, so the result depends on the order of choice alone: a
  // set FBB wins over FBBCONF.
  const std::optional<Bbs> bbs = Read("C:\\FBB", linfbb.ConfPath().c_str(), drives.c_str());
  ASSERT_TRUE(bbs) << testing::PrintToString(report_.lines());
  EXPECT_TRUE(report_.lines().empty());
  EXPECT_EQ(bbs->label_file.file.Shown(), "C:\\FBB\\SYSTEM\\YAPPLBL.SYS");
  EXPECT_EQ(bbs->file_area, "C:\\FILES\\");
  ASSERT_EQ(bbs->drives.size(), 1u);
  EXPECT_EQ(bbs->drives[0].host_dir, fbb515.tree().root());
}

TEST_F(ReadBbsTest, WithoutFbbLinFbbsConfigurationIsRead) {
  test::LinFbbFixture linfbb;
  // An unset and an empty FBB both have to lead to LinFBB. The cast gives the list one element
  // type, which could not be deduced from a bare nullptr beside a string.
  for (const char* fbb : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(fbb == nullptr ? "unset" : "empty");
    const std::optional<Bbs> bbs = Read(fbb, linfbb.ConfPath().c_str(), nullptr);
    ASSERT_TRUE(bbs) << testing::PrintToString(report_.lines());
    EXPECT_EQ(bbs->callsign, "F6XYZ.FRPA.FRA.EU");
    EXPECT_EQ(bbs->file_area, "C:\\YAPP\\");
    EXPECT_EQ(bbs->label_file.file.Shown(), linfbb.LabelFilePath());
    EXPECT_NE(LinFbbCodecOf(bbs->label_file), nullptr);
    EXPECT_EQ(bbs->post_target.import_file.Shown(), linfbb.ImportPath());
  }
  // Nothing clears the report between the two rounds, so this one check covers both.
  EXPECT_TRUE(report_.lines().empty());
}

TEST_F(ReadBbsTest, EachFailureIsToldAsLinesAndEndsWithItsStatus) {
  test::BbsFixture fbb515;
  test::LinFbbFixture linfbb;
  const std::string drives = "C=" + fbb515.tree().root();
  const std::string nowhere = fbb515.tree().Path("no-fbb.conf");
  // The first case has a valid drive map but no BBS, and the other two have a BBS of each kind
  // with a bad map, so the map is checked whichever is chosen. The empty strings are blank lines
  // around the message, which the batch commands leave out when they print the same two lines.
  const struct {
    std::string what;
    const char *fbb, *fbbconf, *drives;
    std::vector<std::string> lines;
  } cases[] = {
      {"neither BBS",
       nullptr,
       nowhere.c_str(),
       drives.c_str(),
       {"", "Error! FBB enviroment variable not set. See the .DOC-file",
        "No LinFBB either: " + nowhere + " (named by FBBCONF) not found", ""}},
      {"a malformed drive map",
       "C:\\FBB",
       nullptr,
       "C/srv",
       {"Error! - VORRAND_DRIVES: entry \"C/srv\" has no \"=\""}},
      {"a malformed drive map with LinFBB",
       "",
       linfbb.ConfPath().c_str(),
       "C/srv",
       {"Error! - VORRAND_DRIVES: entry \"C/srv\" has no \"=\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    report_ = test::LinesReport();
    EXPECT_FALSE(Read(c.fbb, c.fbbconf, c.drives));
    EXPECT_EQ(failure_.status, 1);
    // These failures are told through the report alone, so no DOS run-time error goes with the
    // status.
    EXPECT_EQ(failure_.run_time_error, DosError::kNone);
    EXPECT_EQ(report_.lines(), c.lines);
  }
}

}  // namespace
}  // namespace vorrand
