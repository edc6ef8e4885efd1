/*
 * Checks ReadBbsConfig against INIT.SRV files written into a temporary directory tree that a Dos
 * object presents as drive C:. Most tests build the file as a vector of lines in which index 0 is
 * the version line and index n is value line n, change what they care about, join it to text and
 * compare the config and the reported lines. The FBB environment variable tells the reader where
 * the file lies, so it is set around the call by a scoped object. An empty optional from
 * ReadBbsConfig means success, hence the EXPECT_FALSE around calls that should work.
 */
#include "bbs/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "support/lines_report.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

// Sets an environment entry for one test and puts the old value back.
class EnvSetting {
 public:
  // The old value is copied before the change, because the pointer from getenv may no longer be
  // good after setenv or unsetenv. A null value removes the entry, which is a different state from
  // setting it to "". The name is kept as a pointer, so it must outlive the object; the tests pass
  // literals.
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~EnvSetting() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the entry did not exist, so that the destructor can tell "was unset" from "was set
  // to an empty string".
  std::optional<std::string> old_;
};

// An INIT.SRV of a version line and 29 value lines of the usual kind, each
// named by its line number so that a test sees which line a value came from.
std::vector<std::string> TypicalLines() {
  std::vector<std::string> lines = {"# FBB 5.15 configuration"};
  for (int number = 1; number <= 29; ++number) lines.push_back("value" + std::to_string(number));
  lines[1] = "f6fbb.";
  lines[5] = "c:\\fbb\\labels\\";
  lines[9] = "c:\\fbb\\files\\";
  lines[14] = "c:\\fbb\\mail\\mail.in";
  return lines;
}

// The last line gets its CR LF too, so no line is left open at the end of the file.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class ConfigTest : public testing::Test {
 protected:
  // Needs tree_ to be built already, so tree_ must stay declared before dos_. With C: on the
  // tree's root, the host file FBB/INIT.SRV is C:\FBB\INIT.SRV.
  ConfigTest() : dos_({DriveMapping{'C', tree_.root()}}) {}

  // Expects success, so tests of a failure call ReadBbsConfig themselves. Warnings gather in
  // report_ over all calls in one test.
  BbsConfig Read(const std::string& init_srv, const char* fbb = "C:\\FBB") {
    tree_.Write("FBB/INIT.SRV", init_srv);
    EnvSetting setting("FBB", fbb);
    BbsConfig config;
    // Filled beforehand so that a test expecting an empty callsign proves that the reader
    // overwrote the field and did not merely leave it alone.
    config.callsign = "left over";
    EXPECT_FALSE(ReadBbsConfig(report_, dos_, config));
    return config;
  }

  test::TempTree tree_;
  Dos dos_;
  test::LinesReport report_;
};

TEST_F(ConfigTest, TakesValueLines1And5And9And14UpperCased) {
  const BbsConfig config = Read(Join(TypicalLines()));
  EXPECT_EQ(config.fbb_dir, "C:\\FBB\\");
  EXPECT_EQ(config.callsign, "F6FBB");
  EXPECT_EQ(config.label_dir, "C:\\FBB\\LABELS\\");
  EXPECT_EQ(config.file_area, "C:\\FBB\\FILES\\");
  EXPECT_EQ(config.mail_import, "C:\\FBB\\MAIL\\MAIL.IN");
  EXPECT_TRUE(report_.lines().empty()) << "a good version line draws no warning";
}

TEST_F(ConfigTest, SkipsCommentsButCountsEmptyLines) {
  std::vector<std::string> lines = TypicalLines();
  // Comments before value line 1, indented and between the values; an empty
  // line and a line of blanks as value lines 2 and 3.
  lines.insert(lines.begin() + 1, {"# callsign", "   # indented comment", "#"});
  // Three comments went in at index 1, so value line n now lies at index n + 3.
  lines[5] = "";      // value line 2
  lines[6] = "    ";  // value line 3
  lines.insert(lines.begin() + 9, "  #  not counted");
  const BbsConfig config = Read(Join(lines));
  EXPECT_EQ(config.callsign, "F6FBB");
  EXPECT_EQ(config.label_dir, "C:\\FBB\\LABELS\\");
  EXPECT_EQ(config.file_area, "C:\\FBB\\FILES\\");
  EXPECT_EQ(config.mail_import, "C:\\FBB\\MAIL\\MAIL.IN");
}

// The length cases turn on the cut at 255 characters. 250 blanks and the 5 characters of the path
// just fit; after 252 blanks there is room for "c:\" alone. With 260 blanks the "#" lies beyond
// the cut, so the line counts as an empty value line and the later values keep their numbers.
TEST_F(ConfigTest, CleansAValueLineOfBlanksOnlyAndOnlyUpperCasesAToZ) {
  const struct {
    std::string line, value;
  } cases[] = {
      {"  c:\\fbb\\labels\\  ", "C:\\FBB\\LABELS\\"},
      {" \tc:\\fbb\\labels\\\t ", "\tC:\\FBB\\LABELS\\\t"},  // tabs stay part of the value
      {"c:\\d\x82j\x85\\", "C:\\D\x82J\x85\\"},              // accented letters stay
      {std::string(250, ' ') + "c:\\x\\", "C:\\X\\"},        // within the first 255
      {std::string(252, ' ') + "c:\\x\\", "C:\\"},           // cut at 255, then trimmed
      {std::string(260, ' ') + "#x", ""},                    // blanks only: empty, no comment
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> lines = TypicalLines();
    lines[5] = c.line;
    EXPECT_EQ(Read(Join(lines)).label_dir, c.value);
  }
}

// One dot goes, not all of them: two dots leave one, and a dot inside the callsign stays. A lone
// dot leaves an empty callsign, which is accepted here.
TEST_F(ConfigTest, RemovesOneTrailingDotOfTheCallsign) {
  const struct {
    std::string line, callsign;
  } cases[] = {
      {"f6fbb", "F6FBB"},          {"f6fbb.", "F6FBB"}, {"f6fbb..", "F6FBB."},
      {"f6fbb.fra.", "F6FBB.FRA"}, {".", ""},           {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> lines = TypicalLines();
    lines[1] = c.line;
    EXPECT_EQ(Read(Join(lines)).callsign, c.callsign);
  }
}

TEST_F(ConfigTest, WarnsAboutTheVersionLineAndGoesOn) {
  // The check for "FBB" comes first and silences the other: an empty version line lacks "5.15" as
  // well but draws just this warning.
  const std::vector<std::string> no_fbb = {
      "", "", "Warning! - FBB version identifier missing from INIT.SRV!"};
  const std::vector<std::string> not_515 = {
      "", "", "Warning! - The version-id in INIT.SRV does not specify FBB v. 5.15",
      "           The program may not work!"};
  const struct {
    std::string version;
    std::vector<std::string> lines;
  } cases[] = {
      {"FBB 5.15", {}},
      {"# Version FBB 5.15c", {}},  // a first line beginning with "#" is still the version line
      {"5.15 of the FBB", {}},
      {"fbb 5.15", no_fbb},  // tested case-sensitively
      {"", no_fbb},
      {"FB B 5.15", no_fbb},
      {"FBB 5.14", not_515},
      {"FBB 5,15", not_515},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // A report per case, since the lines of earlier cases would otherwise add up in report_.
    test::LinesReport report;
    std::vector<std::string> lines = TypicalLines();
    lines[0] = c.version;
    tree_.Write("FBB/INIT.SRV", Join(lines));
    EnvSetting setting("FBB", "C:\\FBB");
    BbsConfig config;
    // A wrong version is a warning and not a failure, so the call still succeeds and fills the
    // config.
    EXPECT_FALSE(ReadBbsConfig(report, dos_, config));
    EXPECT_EQ(report.lines(), c.lines);
    EXPECT_EQ(config.label_dir, "C:\\FBB\\LABELS\\") << "the value lines start after it";
  }
}

TEST_F(ConfigTest, AVersionLineThatLooksLikeACommentIsNotSkipped) {
  // Were the first line skipped as a comment, "value1" would be the version.
  std::vector<std::string> lines = TypicalLines();
  lines[0] = "#";
  const BbsConfig config = Read(Join(lines));
  EXPECT_EQ(config.callsign, "F6FBB");
  // Two empty lines and the warning about the missing "FBB" identifier: "#" was judged as the
  // version line.
  EXPECT_EQ(report_.lines().size(), 3u);
}

TEST_F(ConfigTest, AShortFileGivesEmptyValuesForTheLinesItLacks) {
  const struct {
    int value_lines;
    std::string callsign, label_dir, file_area, mail_import;
  } cases[] = {
      {0, "", "", "", ""},
      {1, "F6FBB", "", "", ""},
      {8, "F6FBB", "C:\\FBB\\LABELS\\", "", ""},
      {13, "F6FBB", "C:\\FBB\\LABELS\\", "C:\\FBB\\FILES\\", ""},
      {14, "F6FBB", "C:\\FBB\\LABELS\\", "C:\\FBB\\FILES\\", "C:\\FBB\\MAIL\\MAIL.IN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value_lines);
    std::vector<std::string> lines = TypicalLines();
    lines.resize(static_cast<std::size_t>(c.value_lines) + 1);
    const BbsConfig config = Read(Join(lines));
    EXPECT_EQ(config.callsign, c.callsign);
    EXPECT_EQ(config.label_dir, c.label_dir);
    EXPECT_EQ(config.file_area, c.file_area);
    EXPECT_EQ(config.mail_import, c.mail_import);
  }
  // A file without a single line ending, and one without any line.
  EXPECT_EQ(Read("FBB 5.15").callsign, "");
  EXPECT_EQ(Read("").callsign, "");
}

TEST_F(ConfigTest, TakesLfLineEndsAndNoValueAfterLine29) {
  std::vector<std::string> lines = TypicalLines();
  lines.push_back("value 30 is never a value");
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const BbsConfig config = Read(text);
  EXPECT_EQ(config.mail_import, "C:\\FBB\\MAIL\\MAIL.IN");
}

// The setting and the value lines are treated differently: FBB keeps its mixed case, while the
// paths from INIT.SRV are upper-cased. They are also independent, as the file area still names
// C:\FBB although the file was read from C:\Bbs\Fbb.
TEST_F(ConfigTest, KeepsTheCaseOfFbbAndEndsItWithOneBackslash) {
  for (const char* fbb : {"C:\\Bbs\\Fbb", "C:\\Bbs\\Fbb\\"}) {
    SCOPED_TRACE(fbb);
    tree_.Write("Bbs/Fbb/INIT.SRV", Join(TypicalLines()));
    EnvSetting setting("FBB", fbb);
    BbsConfig config;
    EXPECT_FALSE(ReadBbsConfig(report_, dos_, config));
    EXPECT_EQ(config.fbb_dir, "C:\\Bbs\\Fbb\\");
    EXPECT_EQ(config.file_area, "C:\\FBB\\FILES\\");
  }
}

TEST_F(ConfigTest, AMissingOrEmptyFbbFailsWithStatus1NamingWhereFbbConfWasLookedFor) {
  // A good INIT.SRV is in place, so the failure can come from the FBB variable alone.
  tree_.Write("FBB/INIT.SRV", Join(TypicalLines()));
  const struct {
    const char* fbbconf;
    const char* said;  // the line after the error
  } cases[] = {
      {nullptr, "No LinFBB either: /etc/ax25/fbb/fbb.conf not found (set FBBCONF to name another)"},
      {"", "No LinFBB either: /etc/ax25/fbb/fbb.conf not found (set FBBCONF to name another)"},
      {"/srv/none/fbb.conf", "No LinFBB either: /srv/none/fbb.conf (named by FBBCONF) not found"},
  };
  // The cast gives both list elements the type const char*; a bare nullptr beside "" would not let
  // the list's type be deduced. Unset and empty FBB must behave alike. The cases without FBBCONF
  // expect that the machine running the test has no /etc/ax25/fbb/fbb.conf.
  for (const char* fbb : {static_cast<const char*>(nullptr), ""}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(fbb == nullptr ? "FBB unset" : "FBB empty") + ", FBBCONF " +
                   (c.fbbconf == nullptr ? "unset" : c.fbbconf));
      EnvSetting fbb_setting("FBB", fbb);
      EnvSetting conf_setting("FBBCONF", c.fbbconf);
      test::LinesReport report;
      BbsConfig config;
      const std::optional<BbsFailure> failure = ReadBbsConfig(report, dos_, config);
      // Must be an ASSERT, because the optional is dereferenced next.
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->status, 1);
      EXPECT_EQ(failure->run_time_error, DosError::kNone);
      EXPECT_EQ(report.lines(),
                (std::vector<std::string>{
                    "", "Error! FBB enviroment variable not set. See the .DOC-file", c.said, ""}));
    }
  }
}

TEST_F(ConfigTest, AMissingInitSrvFailsWithStatus1) {
  // The directory exists and the file does not, so what fails is the opening of INIT.SRV itself.
  tree_.MakeDir("FBB");
  EnvSetting setting("FBB", "C:\\FBB");
  BbsConfig config;
  const std::optional<BbsFailure> failure = ReadBbsConfig(report_, dos_, config);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status, 1);
  EXPECT_EQ(failure->run_time_error, DosError::kNone);
  EXPECT_EQ(report_.lines(),
            (std::vector<std::string>{"", "", "Error! - Could not open: C:\\FBB\\INIT.SRV", ""}));
}

}  // namespace
}  // namespace vorrand
