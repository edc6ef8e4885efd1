/*
 * Drives the delete, copy, move and touch commands, the destination dialog and the choice of
 * selected entries against real host files, then checks what they leave behind. A test writes its
 * files first, then calls Browse, because the scan builds the entries that Tag, PointAt and Entry
 * look up. The command runs with scripted keys or a scripted form answer, and the test compares
 * the files, the label records, the notices and the dirty flag. The commands leave the tags and
 * their count standing, so loops that run a command repeatedly reset the count themselves, often
 * with a Rescan, which also restarts the notices.
 */
#include "commands/file_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/command_fixture.h"
#include "support/local_clock.h"
#include "support/small_disk.h"
#include "util/calendar.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

// Notices are compared as whole strings, so these texts must match what the commands show to the
// last character.
constexpr char kCopySame[] = "Cannot copy file(s) to the same directory!!";
constexpr char kMoveSame[] = "Cannot move file(s) to the same directory!!";
// Closes a copy or move run even when each file in it was refused. It is absent when the
// destination is the browsed directory itself, because that refusal comes before the sort.
constexpr char kSorting[] = "Sorting YAPPLBL.SYS records";

// Bytes that differ from block to block, so that a lost or repeated block shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The factor 7 steps through 251 values before repeating, and 251 does not divide 2048, so
  // blocks do not line up with the cycle. The term i / 2048 shifts each block by one more: byte 0
  // is 0, while byte 2048 is (14336 + 1) % 251 = 30.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 2048) % 251);
  return bytes;
}

// The cast gives a value from 0 to 255 whether or not plain char is signed on the host.
Key Char(char ch) { return CharKey(static_cast<unsigned char>(ch)); }

// fs::permissions replaces the whole mode by default, so the write bits go for owner, group and
// others alike.
void MakeReadOnly(const std::string& host_path) {
  fs::permissions(host_path,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Adds the delete helper and lookups by path to the shared fixture. Delete is fed raw keys, unlike
// the fixture's Copy and Move, because its question reads the keyboard and runs no scripted form.
class FileCommandsTest : public CommandFixture {
 protected:
  // The result tells whether the deletion was confirmed and carried out, not whether each erase
  // worked: it is true even when some files are refused. It is false for any answer but yes and
  // when there is no file to ask about.
  bool Delete(std::vector<Key> keys) {
    screen_.PushKeys(keys);
    return DeleteCommand(screen_, dos_, labels_, view_, list_);
  }
  // Equal neighbours count as sorted, so two records of one path pass.
  bool Sorted() {
    const std::vector<std::string> paths = Paths();
    return std::is_sorted(paths.begin(), paths.end());
  }
  // Returns a copy of the first match, so where two records share a path only the earlier one is
  // seen. A missing path fails the test but lets it run on with a value-initialised record.
  LabelRecord RecordOf(std::string_view path) {
    for (const LabelRecord& record : Records()) {
      if (FieldText(record.path) == path) return record;
    }
    ADD_FAILURE() << "no record " << path;
    return {};
  }
  // The number of records whose Path is `path`.
  std::size_t CountOf(std::string_view path) {
    std::size_t count = 0;
    for (const LabelRecord& record : Records()) count += FieldText(record.path) == path;
    return count;
  }
};

// ---- Delete -------------------------------------------------------------

TEST_F(FileCommandsTest, DeletesTheTaggedFilesInListOrderAndDropsTheirRecords) {
  for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP", "KEEP.TXT"}) {
    tree_.Write(std::string("FILES/") + name, name);
  }
  Browse({MakeRecord("C:\\FILES\\ALPHA.ZIP", "a"), MakeRecord("C:\\FILES\\GAMMA.ZIP", "g"),
          MakeRecord("C:\\FILES\\KEEP.TXT", "k")});
  // Tagged out of order on purpose: the notices below must follow the directory list, not the
  // order of tagging.
  Tag({"BETA.ZIP", "ALPHA.ZIP", "GAMMA.ZIP"});
  PointAt("KEEP.TXT");  // the tags decide, not the cursor

  EXPECT_TRUE(Delete({Char('Y')}));
  const std::string prompt = "Delete all tagged files? [Y/N]: ";
  // The arguments are the row and the first and last column. The prompt has 32 characters, so it
  // fills columns 23 to 54.
  EXPECT_EQ(screen_.Text(13, 23, 22 + static_cast<int>(prompt.size())), prompt);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Deleting ALPHA.ZIP", "Deleting BETA.ZIP",
                                                 "Deleting GAMMA.ZIP"}));
  EXPECT_EQ(screen_.open_windows(), 0u);
  for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP"}) {
    EXPECT_FALSE(tree_.Exists(std::string("FILES/") + name)) << name;
    // The entry itself stays in the directory list until the next scan. Its label pointer must be
    // cleared with the record, or it would point at a node that has left the label list.
    EXPECT_EQ(Entry(name)->label, nullptr) << name;
  }
  EXPECT_TRUE(tree_.Exists("FILES/KEEP.TXT"));
  EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\FILES\\KEEP.TXT"});
  // The two records around the cursor's possible positions are gone, so the cursor must have come
  // to rest on the one that is left.
  EXPECT_EQ(Entry("KEEP.TXT")->label, labels_.cursor());
  EXPECT_TRUE(view_.dirty);
  // The key loop's rescan clears the tags, not the command.
  EXPECT_EQ(view_.tagged_count, 3);
  EXPECT_EQ(Entry("BETA.ZIP")->tagged, 1);
}

// Each answer is tried twice, once for the tagged files and once for the file under the cursor,
// since the two questions are worded differently but must treat a refusal alike.
TEST_F(FileCommandsTest, AnythingButYesDeletesNothing) {
  tree_.Write("FILES/A.ZIP", "a");
  tree_.Write("FILES/B.ZIP", "b");
  Browse({MakeRecord("C:\\FILES\\A.ZIP", "a")});
  const struct {
    const char* what;
    std::vector<Key> keys;
  } cases[] = {
      {"N", {Char('n')}},
      {"Esc", {CharKey(kKeyEsc)}},
      {"Enter on the default N", {CharKey(kKeyEnter)}},
      {"Del, then Enter on the empty field", {ScanKey(kScanDel), CharKey(kKeyEnter)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Tag adds one to the count each time, and the count is set back to 0 further down, so each
    // pass starts with exactly one tagged file.
    Tag({"A.ZIP"});
    EXPECT_FALSE(Delete(c.keys));
    PointAt("B.ZIP");
    // With the count at 0 the command turns to the cursor's file, B.ZIP, although the flag of
    // A.ZIP is still set.
    view_.tagged_count = 0;
    EXPECT_FALSE(Delete(c.keys));
    // Shows that the question took in the whole key sequence, including both keys of the Del case,
    // so no key leaks into the next pass.
    EXPECT_EQ(screen_.pending_keys(), 0u);
    EXPECT_TRUE(tree_.Exists("FILES/A.ZIP"));
    EXPECT_TRUE(tree_.Exists("FILES/B.ZIP"));
    EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\FILES\\A.ZIP"});
    EXPECT_TRUE(Notices().empty());
    EXPECT_FALSE(view_.dirty);
  }
}

TEST_F(FileCommandsTest, AsksForTheFileUnderTheCursorWhenNothingIsTagged) {
  tree_.Write("FILES/README.TXT", "r");
  tree_.Write("FILES/OTHER.TXT", "o");
  Browse({MakeRecord("C:\\FILES\\OTHER.TXT", "o")});
  PointAt("README.TXT");

  // The lower-case y must confirm just as the upper-case Y does in the other tests.
  EXPECT_TRUE(Delete({Char('y')}));
  const std::string prompt = "Delete README.TXT ? [Y/N]: ";
  EXPECT_EQ(screen_.Text(13, 23, 22 + static_cast<int>(prompt.size())), prompt);
  EXPECT_EQ(Notices(), std::vector<std::string>{"Deleting README.TXT"});
  EXPECT_FALSE(tree_.Exists("FILES/README.TXT"));
  EXPECT_TRUE(tree_.Exists("FILES/OTHER.TXT"));
  // An unlabelled file leaves the label list and the dirty flag alone.
  EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\FILES\\OTHER.TXT"});
  // Dropping a record would leave a trace in the journal, so an empty journal shows that the label
  // list was not touched even for a moment.
  EXPECT_TRUE(labels_.journal().empty());
  EXPECT_FALSE(view_.dirty);
}

TEST_F(FileCommandsTest, KeepsTheQuestionBoxInsideTheScreenForALongName) {
  // The name has 50 characters, which makes the prompt 7 + 50 + 10 = 67 long. Begun at column 23
  // like the short prompts, it would run to column 89, off the 80-column screen.
  const std::string name = std::string(46, 'N') + ".TXT";
  tree_.Write("FILES/" + name, "n");
  Browse({});
  PointAt(name);
  EXPECT_FALSE(Delete({Char('N')}));
  const std::string prompt = "Delete " + name + " ? [Y/N]: ";
  // Here 80 - 67 - 2 = 11, so the prompt covers columns 12 to 78, the answer stands at column 79
  // and the frame closes the row.
  const int column = 80 - static_cast<int>(prompt.size()) - 2;  // the frame ends at column 80
  EXPECT_EQ(screen_.Text(13, column + 1, column + static_cast<int>(prompt.size())), prompt);
  EXPECT_EQ(screen_.Text(13, 79, 79), "N");
}

TEST_F(FileCommandsTest, DoesNothingForADirectoryOrAnEmptyPage) {
  tree_.MakeDir("FILES/SUB");
  Browse({});
  PointAt("SUB");
  EXPECT_FALSE(Delete({Char('Y')}));
  EXPECT_EQ(screen_.pending_keys(), 1u);  // nothing was asked
  EXPECT_TRUE(tree_.Exists("FILES/SUB"));

  view_.page.fill(nullptr);
  view_.cursor_row = 0;
  // Called directly, not through Delete, so that no second key is queued. The Y left over from the
  // directory case must then still be the single pending key at the end.
  EXPECT_FALSE(DeleteCommand(screen_, dos_, labels_, view_, list_));
  CopyCommand(screen_, dos_, labels_, view_, list_);
  MoveCommand(screen_, dos_, labels_, view_, list_);
  TouchCommand(screen_, dos_, labels_, view_, list_);
  // A command that opened its dialog here would be recorded as a form run, and would also fail the
  // test for want of a scripted answer.
  EXPECT_TRUE(screen_.runs().empty());
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(screen_.pending_keys(), 1u);
}

TEST_F(FileCommandsTest, DeletingTheOnlyLabelledFileEmptiesTheList) {
  tree_.Write("FILES/ONLY.ZIP", "o");
  Browse({MakeRecord("C:\\FILES\\ONLY.ZIP", "o")});
  PointAt("ONLY.ZIP");
  EXPECT_TRUE(Delete({Char('Y')}));
  EXPECT_TRUE(labels_.empty());
  // An empty list must have a null cursor. The fixture's Records relies on empty() before it
  // follows the cursor.
  EXPECT_EQ(labels_.cursor(), nullptr);
  EXPECT_TRUE(view_.dirty);
}

TEST_F(FileCommandsTest, ARefusedEraseKeepsTheFileAndItsRecordAndGoesOn) {
  tree_.Write("FILES/A.TXT", "a");
  tree_.Write("FILES/GONE.TXT", "g");
  tree_.Write("FILES/RO.TXT", "r");
  tree_.Write("FILES/Z.TXT", "z");
  // On Linux a file's own mode does not stop it from being unlinked; the directory's mode does.
  // The refusal expected here therefore follows the DOS rule that a read-only file cannot be
  // erased.
  MakeReadOnly(tree_.Path("FILES/RO.TXT"));
  Browse({MakeRecord("C:\\FILES\\A.TXT", "a"), MakeRecord("C:\\FILES\\GONE.TXT", "g"),
          MakeRecord("C:\\FILES\\RO.TXT", "r"), MakeRecord("C:\\FILES\\Z.TXT", "z")});
  fs::remove(tree_.Path("FILES/GONE.TXT"));  // gone since the scan
  Tag({"A.TXT", "GONE.TXT", "RO.TXT", "Z.TXT"});

  EXPECT_TRUE(Delete({Char('Y')}));
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Deleting A.TXT", "Deleting GONE.TXT",
                                                 "Cannot delete: GONE.TXT", "Deleting RO.TXT",
                                                 "Cannot delete: RO.TXT", "Deleting Z.TXT"}));
  // Each "Deleting" notice is shown at once; each failure is held 1,200 ms.
  EXPECT_EQ(screen_.delays(), (std::vector<int>{0, 0, 1200, 0, 1200, 0}));
  EXPECT_EQ(tree_.Read("FILES/RO.TXT"), "r");
  EXPECT_FALSE(tree_.Exists("FILES/A.TXT"));
  EXPECT_FALSE(tree_.Exists("FILES/Z.TXT"));
  // The record of GONE.TXT stays although its file no longer exists: a record is dropped only
  // after its own erase has succeeded.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\FILES\\GONE.TXT", "C:\\FILES\\RO.TXT"}));
  EXPECT_NE(Entry("RO.TXT")->label, nullptr);
}

// ---- The destination dialog ---------------------------------------------

TEST_F(FileCommandsTest, AskDestinationEndsTheTextWithABackslash) {
  Browse({});
  // A backslash is added only where the text does not already end in one, so "C:\NEW" and
  // "C:\NEW\" give the same result. Esc gives no value at all, which keeps it apart from an empty
  // text confirmed with Enter.
  const struct {
    std::string typed;
    FormEnd end;
    std::optional<std::string> destination;
  } cases[] = {
      {"C:\\NEW", FormEnd::kEnter, "C:\\NEW\\"},
      {"C:\\NEW\\", FormEnd::kEnter, "C:\\NEW\\"},
      {"", FormEnd::kEnter, "\\"},  // the root of the current drive
      {"C:\\FILES\\", FormEnd::kEnter, "C:\\FILES\\"},
      {"C:\\NEW", FormEnd::kEsc, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    screen_.PushAnswer({c.typed, c.end});
    EXPECT_EQ(AskDestination(screen_, view_, "[ Copy files to: ]"), c.destination);
    EXPECT_EQ(screen_.open_windows(), 0u);
  }

  // The layout is checked on the last run, the one ended with Esc. The form is set up before its
  // answer is known, so that run serves as well as another.
  const auto& run = screen_.runs().back();
  // The field is offered with the browsed path already in it, whatever was typed in the runs
  // before.
  EXPECT_EQ(run.start_text, "C:\\FILES\\");
  ASSERT_EQ(run.spec.fields.size(), 1u);
  EXPECT_EQ(run.spec.fields[0].column, 20);
  EXPECT_EQ(run.spec.fields[0].row, 13);
  EXPECT_EQ(run.spec.fields[0].picture, std::string(40, '!'));
  EXPECT_EQ(run.spec.active, (Colour{14, 4}));
  EXPECT_EQ(run.spec.inactive, (Colour{15, 4}));
  EXPECT_TRUE(run.spec.enter_finishes);
  const WindowRecord window = screen_.windows().back();
  EXPECT_EQ((std::array{window.left, window.top, window.right, window.bottom}),
            (std::array{18, 12, 62, 14}));
  // The title is 18 characters long and begins two places in from the start of the window's top
  // row.
  EXPECT_EQ(window.rows[0].substr(2, 18), "[ Copy files to: ]");
}

// ---- Copy and move ------------------------------------------------------

TEST_F(FileCommandsTest, CopiesFilesOfEverySizeByteForByte) {
  // Besides the empty and the one-byte file, the sizes lie just below, on and just above 2048,
  // where Pattern changes its shift. The last, 5000, is two such blocks and 904 bytes over.
  const std::size_t sizes[] = {0, 1, 2047, 2048, 2049, 5000};
  for (std::size_t size : sizes)
    tree_.Write("FILES/S" + std::to_string(size) + ".DAT", Pattern(size));
  tree_.Write("UP/S5000.DAT", Pattern(9000));  // overwritten, and cut to the new size
  Browse({});
  for (std::size_t size : sizes) Tag({"S" + std::to_string(size) + ".DAT"});

  Copy("C:\\UP");
  std::vector<std::string> notices;
  for (const char* name :
       {"S0.DAT", "S1.DAT", "S2047.DAT", "S2048.DAT", "S2049.DAT", "S5000.DAT"}) {
    notices.push_back(std::string("Copying ") + name);
  }
  notices.push_back(kSorting);
  EXPECT_EQ(Notices(), notices);
  // Six delays for seven notices: each "Copying" notice is held for 800 ms, while the sorting
  // notice adds no delay.
  EXPECT_EQ(screen_.delays(), std::vector<int>(6, 800));
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string name = "S" + std::to_string(size) + ".DAT";
    EXPECT_EQ(tree_.Read("UP/" + name), Pattern(size));
    EXPECT_EQ(tree_.Read("FILES/" + name), Pattern(size));
  }
  EXPECT_TRUE(labels_.empty());
  // The sort at the end of the run does not mark the labels as changed by itself; only a record
  // that was added, altered or dropped does.
  EXPECT_FALSE(view_.dirty);
}

TEST_F(FileCommandsTest, CopyGivesALabelledFileASecondRecordUnderItsNewPath) {
  tree_.Write("FILES/A.ZIP", "zip");
  tree_.Write("FILES/B.ZIP", "unlabelled");
  tree_.MakeDir("UP");
  LabelRecord source =
      MakeRecord("C:\\FILES\\A.ZIP", "Maps", 1000, {'\x09', '\x08', '\x07', '\x06'});
  // Bytes after the label's end, as another program may have left them.
  source.label[10] = 'j';
  source.label[39] = 'k';
  const LabelRecord later = MakeRecord("C:\\VAULT\\X.ZIP", "x", 5);
  // The path "C:\VAULT\X.ZIP" sorts after the copy's "C:\UP\A.ZIP", so the new record has to land
  // between the two loaded ones. One appended at the end and left there would fail the path check.
  Browse({source, later});
  Tag({"A.ZIP", "B.ZIP"});

  // The copy's stamp is the time of copying, which can't be known exactly, so it is bracketed by
  // two readings of the clock. The source's own stamp of 1000 would fall outside them.
  const TimeStamp before = HostLocalStamp();
  Copy("C:\\UP\\");
  const TimeStamp after = HostLocalStamp();

  EXPECT_EQ(tree_.Read("UP/A.ZIP"), "zip");
  EXPECT_EQ(tree_.Read("UP/B.ZIP"), "unlabelled");
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"C:\\FILES\\A.ZIP", "C:\\UP\\A.ZIP", "C:\\VAULT\\X.ZIP"}));
  // The records are compared in encoded form, so the leftover bytes after the label count too.
  EXPECT_EQ(EncodeRecord(RecordOf("C:\\FILES\\A.ZIP")), EncodeRecord(source));
  EXPECT_EQ(EncodeRecord(RecordOf("C:\\VAULT\\X.ZIP")), EncodeRecord(later));
  const LabelRecord copy = RecordOf("C:\\UP\\A.ZIP");
  EXPECT_EQ(copy.label, source.label);  // all 40 bytes
  EXPECT_GE(copy.stamp, before);
  EXPECT_LE(copy.stamp, after);
  // The label is carried over in full, but the source's reserved bytes are not: the copy starts
  // with zeros.
  EXPECT_EQ(copy.reserved, (std::array<char, 4>{}));
  EXPECT_TRUE(view_.dirty);
  EXPECT_EQ(Notices().back(), kSorting);
}

TEST_F(FileCommandsTest, CopyingOntoALabelledFileGivesTwoRecordsOfOnePath) {
  tree_.Write("FILES/A.ZIP", "new");
  tree_.Write("UP/A.ZIP", "old contents");
  Browse({MakeRecord("C:\\FILES\\A.ZIP", "new"), MakeRecord("C:\\UP\\A.ZIP", "old")});
  PointAt("A.ZIP");
  // The copy overwrites the file but does not replace the record that already names it, so the old
  // and the new label stand side by side.
  Copy("C:\\UP\\");
  EXPECT_EQ(tree_.Read("UP/A.ZIP"), "new");
  EXPECT_EQ(CountOf("C:\\UP\\A.ZIP"), 2u);
  EXPECT_TRUE(Sorted());
}

TEST_F(FileCommandsTest, RecordsNameTheNewFileInFullHoweverTheDestinationIsSpelled) {
  tree_.MakeDir("UP");
  const struct {
    const char* typed;
    const char* path;  // of the moved file's record
  } cases[] = {
      {"C:\\UP", "C:\\UP\\A.ZIP"},      {"..\\UP", "C:\\UP\\A.ZIP"},
      {"\\UP\\.\\", "C:\\UP\\A.ZIP"},   {"C:\\..\\..\\UP", "C:\\UP\\A.ZIP"},
      {"C:\\FILES\\..\\", "C:\\A.ZIP"}, {"", "C:\\A.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The move of the previous pass took the file away, so it is written again, and before Browse
    // so that the scan finds it.
    tree_.Write("FILES/A.ZIP", "zip");
    // Browse appends to whatever the list holds, so without this the records of earlier passes
    // would pile up and the path check would fail.
    labels_.FreeLabelList();
    Browse({MakeRecord("C:\\FILES\\A.ZIP", "a")});
    PointAt("A.ZIP");
    Move(c.typed);
    EXPECT_FALSE(tree_.Exists("FILES/A.ZIP"));
    EXPECT_EQ(Paths(), std::vector<std::string>{c.path});
  }
}

TEST_F(FileCommandsTest, ADestinationThatIsTheBrowsedDirectoryIsRefused) {
  tree_.Write("FILES/A.ZIP", "zip");
  tree_.MakeDir("UP");
  // LINK leads to the browsed directory under a different name, so comparing path texts, even
  // after resolving dots and letter case, is not enough to pass.
  fs::create_directory_symlink(tree_.Path("FILES"), tree_.Path("LINK"));
  // Out of order, so that a sort would show.
  const std::vector<LabelRecord> records = {MakeRecord("C:\\FILES\\Z.ZIP", "z"),
                                            MakeRecord("C:\\FILES\\A.ZIP", "a")};
  Browse(records);
  PointAt("A.ZIP");
  const char* destinations[] = {
      "C:\\FILES\\", "C:\\FILES",         "\\FILES",        "c:\\files",
      ".",           "C:\\UP\\..\\FILES", "C:\\FILES\\.\\", "C:\\LINK\\",
  };
  for (bool move : {false, true}) {
    for (const char* destination : destinations) {
      SCOPED_TRACE(std::string(move ? "move to " : "copy to ") + destination);
      screen_.PushAnswer({destination});
      // There is no rescan inside the loops, so Notices keeps growing; the count taken here
      // separates this run's notice from the earlier ones.
      const std::size_t before = Notices().size();
      if (move) {
        MoveCommand(screen_, dos_, labels_, view_, list_);
      } else {
        CopyCommand(screen_, dos_, labels_, view_, list_);
      }
      const std::vector<std::string> notices = Notices();
      EXPECT_EQ(std::vector<std::string>(notices.begin() + static_cast<std::ptrdiff_t>(before),
                                         notices.end()),
                std::vector<std::string>{move ? kMoveSame : kCopySame});
      EXPECT_EQ(tree_.Read("FILES/A.ZIP"), "zip");
      // The records must still be in their unsorted order, which shows that the refusal ends the
      // command before any file or record is handled.
      EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\FILES\\Z.ZIP", "C:\\FILES\\A.ZIP"}));
      EXPECT_FALSE(view_.dirty);
    }
  }
}

TEST_F(FileCommandsTest, ADestinationFileThatIsTheSourceItselfIsRefused) {
  tree_.Write("FILES/A.ZIP", "hard");
  tree_.Write("FILES/B.ZIP", "soft");
  tree_.Write("FILES/C.ZIP", "plain");
  tree_.MakeDir("UP");
  // UP is a different directory, so the check on the directory passes, yet its two files are
  // FILES' own under a second name. Opening such a destination for writing would cut the source to
  // nothing before it was read.
  fs::create_hard_link(tree_.Path("FILES/A.ZIP"), tree_.Path("UP/A.ZIP"));
  fs::create_symlink(tree_.Path("FILES/B.ZIP"), tree_.Path("UP/B.ZIP"));
  Browse({MakeRecord("C:\\FILES\\A.ZIP", "a"), MakeRecord("C:\\FILES\\B.ZIP", "b")});
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    Tag({"A.ZIP", "B.ZIP"});
    const std::size_t before = Notices().size();
    if (move) {
      Move("C:\\UP\\");
    } else {
      Copy("C:\\UP\\");
    }
    const std::string verb = move ? "Moving " : "Copying ";
    const std::string same = move ? kMoveSame : kCopySame;
    const std::vector<std::string> notices = Notices();
    // The refusal is per file here: it follows that file's own notice, the next file is still
    // tried, and the run ends with the sort.
    EXPECT_EQ(std::vector<std::string>(notices.begin() + static_cast<std::ptrdiff_t>(before),
                                       notices.end()),
              (std::vector<std::string>{verb + "A.ZIP", same, verb + "B.ZIP", same, kSorting}));
    EXPECT_EQ(tree_.Read("FILES/A.ZIP"), "hard");
    EXPECT_EQ(tree_.Read("FILES/B.ZIP"), "soft");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\FILES\\A.ZIP", "C:\\FILES\\B.ZIP"}));
    view_.tagged_count = 0;
    // Builds a fresh entry list for the second pass and moves the notice mark, so that pass starts
    // without the notices of this one.
    Rescan();
  }
  // Other files still go.
  PointAt("C.ZIP");
  Copy("C:\\UP\\");
  EXPECT_EQ(tree_.Read("UP/C.ZIP"), "plain");
}

TEST_F(FileCommandsTest, ASourceOrDestinationThatCannotBeOpenedIsSkipped) {
  tree_.Write("FILES/A.ZIP", "a");
  tree_.Write("FILES/RO.ZIP", "read-only");
  tree_.Write("FILES/TAKEN.ZIP", "new");
  tree_.Write("UP/TAKEN.ZIP", "kept");
  tree_.MakeDir("FILES/SUB");
  MakeReadOnly(tree_.Path("FILES/RO.ZIP"));
  MakeReadOnly(tree_.Path("UP/TAKEN.ZIP"));
  Browse({MakeRecord("C:\\FILES\\RO.ZIP", "r"), MakeRecord("C:\\FILES\\TAKEN.ZIP", "t")});
  const std::vector<LabelRecord> records = Records();

  Tag({"RO.ZIP", "TAKEN.ZIP", "A.ZIP"});
  Move("C:\\UP\\");
  // RO.ZIP is read-only at the source, yet its notice names the destination path, just as for
  // TAKEN.ZIP, where the destination is the read-only one. In both cases the run goes on.
  EXPECT_EQ(Notices(), (std::vector<std::string>{
                           "Moving A.ZIP", "Moving RO.ZIP", "Cannot create: C:\\UP\\RO.ZIP",
                           "Moving TAKEN.ZIP", "Cannot create: C:\\UP\\TAKEN.ZIP", kSorting}));
  EXPECT_EQ(tree_.Read("UP/A.ZIP"), "a");
  EXPECT_FALSE(tree_.Exists("FILES/A.ZIP"));
  EXPECT_EQ(tree_.Read("FILES/RO.ZIP"), "read-only");
  EXPECT_FALSE(tree_.Exists("UP/RO.ZIP"));
  EXPECT_EQ(tree_.Read("FILES/TAKEN.ZIP"), "new");
  EXPECT_EQ(tree_.Read("UP/TAKEN.ZIP"), "kept");
  // An assertion that stops the test, because the loop below indexes the current records by the
  // old count.
  ASSERT_EQ(Records().size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(EncodeRecord(Records()[i]), EncodeRecord(records[i]));
  }

  // A missing destination directory, and a directory under the cursor.
  view_.tagged_count = 0;
  Rescan();
  PointAt("TAKEN.ZIP");
  Copy("C:\\NOPE");
  PointAt("SUB");
  // A directory under the cursor is not passed over in silence as it is by delete: the dialog
  // runs, and the attempt then ends in the usual notice.
  Copy("C:\\UP");
  const std::vector<std::string> notices = Notices();
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "Copying TAKEN.ZIP", "Cannot create: C:\\NOPE\\TAKEN.ZIP", kSorting,
                         "Copying SUB", "Cannot create: C:\\UP\\SUB", kSorting}));
  // A.ZIP did move earlier in this test, but it has no record, so the flag stays clear.
  EXPECT_FALSE(view_.dirty);
}

TEST_F(FileCommandsTest, ALabelledFileWhoseNewPathWouldNotFitIsRefused) {
  // "C:\UP\" + 70 + "\" + "A.ZIP" is 82 characters.
  const std::string deep = std::string(70, 'D');
  tree_.MakeDir("UP/" + deep);
  tree_.Write("FILES/A.ZIP", "labelled");
  tree_.Write("FILES/B.ZIP", "unlabelled");
  Browse({MakeRecord("C:\\FILES\\A.ZIP", "a")});
  const std::string destination = "C:\\UP\\" + deep + "\\";
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    Tag({"A.ZIP"});
    if (move) {
      Move(destination);
    } else {
      Copy(destination);
    }
    // The notice gives way in the middle of the directories, keeping the name.
    EXPECT_EQ(Notices().end()[-2], "Path too long: C:\\UP\\" + std::string(21, 'D') + "..." +
                                       std::string(24, 'D') + "\\A.ZIP");
    EXPECT_TRUE(tree_.Exists("FILES/A.ZIP"));
    // The length is checked before anything is created, so no copy without a record is left
    // behind.
    EXPECT_FALSE(tree_.Exists("UP/" + deep + "/A.ZIP"));
    EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\FILES\\A.ZIP"});
    EXPECT_FALSE(view_.dirty);
    view_.tagged_count = 0;
    // No rescan happens in this loop, so the flag is cleared by hand along with the count.
    Entry("A.ZIP")->tagged = 0;
  }
  // A file without a label needs no record and goes.
  PointAt("B.ZIP");
  Move(destination);
  EXPECT_EQ(tree_.Read("UP/" + deep + "/B.ZIP"), "unlabelled");
  EXPECT_FALSE(tree_.Exists("FILES/B.ZIP"));
}

TEST_F(FileCommandsTest, MoveRepointsTheRecordKeepingLabelStampAndReserved) {
  tree_.Write("FILES/A.ZIP", Pattern(5000));
  tree_.Write("FILES/B.ZIP", "b");
  tree_.Write("UP/B.ZIP", "overwritten by the move");
  const LabelRecord a =
      MakeRecord("C:\\FILES\\A.ZIP", "Maps", 4242, {'\x01', '\x00', '\x00', '\x02'});
  const LabelRecord z = MakeRecord("C:\\FILES\\Z.ZIP", "z", 1);
  Browse({a, z});
  Tag({"A.ZIP", "B.ZIP"});

  Move("C:\\UP\\");
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Moving A.ZIP", "Moving B.ZIP", kSorting}));
  EXPECT_EQ(tree_.Read("UP/A.ZIP"), Pattern(5000));
  EXPECT_EQ(tree_.Read("UP/B.ZIP"), "b");
  EXPECT_FALSE(tree_.Exists("FILES/A.ZIP"));
  EXPECT_FALSE(tree_.Exists("FILES/B.ZIP"));
  // Loaded as A, then Z, the records end up in the other order: the new path "C:\UP\A.ZIP" sorts
  // after "C:\FILES\Z.ZIP".
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\FILES\\Z.ZIP", "C:\\UP\\A.ZIP"}));
  // The expected record is the old one with nothing but its path replaced, so a refreshed stamp or
  // cleared reserved bytes would show.
  LabelRecord moved = a;
  SetFieldText(moved.path, "C:\\UP\\A.ZIP");
  EXPECT_EQ(EncodeRecord(RecordOf("C:\\UP\\A.ZIP")), EncodeRecord(moved));
  EXPECT_EQ(Records().size(), 2u);
  EXPECT_TRUE(view_.dirty);
}

// A file system of a few kilobytes mounted inside the tree, to run out of
// space in the middle of a copy.
class FullDiskTest : public FileCommandsTest {
 protected:
  void SetUp() override {
    tree_.MakeDir("FULL");
    mount_ = tree_.Path("FULL");
    // Mounting can be impossible on the host. A skip in SetUp keeps the test body from running, so
    // the copies are not made into an ordinary directory with plenty of room.
    if (!disk_.Mount(mount_, 8)) GTEST_SKIP() << disk_.problem();
  }
  std::string mount_;
  // As a member of the derived class it is destroyed before the fixture's tree_, in which its
  // mount point lies.
  SmallDisk disk_;
};

TEST_F(FullDiskTest, AShortWriteRemovesThePartialCopyAndKeepsTheSource) {
  // BIG.DAT comes first in the list and cannot fit. SMALL.DAT follows it, to show that the space
  // taken by the partial copy was given back and that the run goes on.
  tree_.Write("FILES/BIG.DAT", Pattern(40000));
  tree_.Write("FILES/SMALL.DAT", "fits");
  Browse({MakeRecord("C:\\FILES\\BIG.DAT", "big", 7)});
  const LabelRecord big = Records()[0];
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    Tag({"BIG.DAT", "SMALL.DAT"});
    if (move) {
      Move("C:\\FULL\\");
    } else {
      Copy("C:\\FULL\\");
    }
    const std::vector<std::string> notices = Notices();
    const std::string verb = move ? "Moving " : "Copying ";
    // Only the last four notices are compared: two for the failed file, one for the small file and
    // the sort.
    EXPECT_EQ(std::vector<std::string>(notices.end() - 4, notices.end()),
              (std::vector<std::string>{verb + "BIG.DAT", "Cannot write: C:\\FULL\\BIG.DAT",
                                        verb + "SMALL.DAT", kSorting}));
    EXPECT_FALSE(fs::exists(mount_ + "/BIG.DAT"));
    EXPECT_EQ(tree_.Read("FILES/BIG.DAT"), Pattern(40000));
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(EncodeRecord(Records()[0]), EncodeRecord(big));
    EXPECT_EQ(tree_.Read("FULL/SMALL.DAT"), "fits");
    view_.tagged_count = 0;
    Rescan();
  }
  EXPECT_FALSE(tree_.Exists("FILES/SMALL.DAT"));  // moved the second time
}

// The source directory made immutable, so that nothing in it can be erased.
class ImmutableSourceTest : public FileCommandsTest {
 protected:
  // Runs after a failed or skipped test as well, and before tree_ is destroyed. The flag has to go
  // by then, since the directory's contents could not be removed while it is set.
  void TearDown() override {
    if (fd_ >= 0) {
      int flags = 0;
      if (ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
        // Clears just the one bit of the flags read back, leaving the directory's others as they
        // were.
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd_, FS_IOC_SETFLAGS, &flags);
      }
      close(fd_);
    }
  }
  bool MakeImmutable(const std::string& host_dir) {
    // The descriptor stays open in fd_ on success and failure alike, so that TearDown can reach
    // the directory again and close it.
    fd_ = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    // The result is false where the file system has no such flags. Setting the flag below can fail
    // too, as it needs a privilege that an ordinary user lacks.
    if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags |= FS_IMMUTABLE_FL;
    return ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  int fd_ = -1;
};

TEST_F(ImmutableSourceTest, AMoveWhoseSourceCannotBeErasedCountsAsACopy) {
  tree_.Write("FILES/A.ZIP", "zip");
  tree_.MakeDir("UP");
  const LabelRecord a =
      MakeRecord("C:\\FILES\\A.ZIP", "Maps", 99, {'\x05', '\x05', '\x05', '\x05'});
  Browse({a});
  // Done only after the file is written and scanned, because nothing can be created in the
  // directory afterwards. Unlike a mode without write bits, the flag holds for root too.
  if (!MakeImmutable(tree_.Path("FILES"))) GTEST_SKIP() << "cannot make a directory immutable";
  PointAt("A.ZIP");

  const TimeStamp before = HostLocalStamp();
  Move("C:\\UP\\");
  EXPECT_EQ(Notices(),
            (std::vector<std::string>{"Moving A.ZIP", "Cannot delete: A.ZIP", kSorting}));
  EXPECT_EQ(tree_.Read("FILES/A.ZIP"), "zip");
  EXPECT_EQ(tree_.Read("UP/A.ZIP"), "zip");
  // The source file is still there, so its record must keep naming it. The new file gets a record
  // of its own, with a fresh stamp and zeroed reserved bytes, just as after a copy.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\FILES\\A.ZIP", "C:\\UP\\A.ZIP"}));
  EXPECT_EQ(EncodeRecord(RecordOf("C:\\FILES\\A.ZIP")), EncodeRecord(a));
  const LabelRecord copy = RecordOf("C:\\UP\\A.ZIP");
  EXPECT_EQ(copy.label, a.label);
  EXPECT_GE(copy.stamp, before);
  EXPECT_EQ(copy.reserved, (std::array<char, 4>{}));
  EXPECT_TRUE(view_.dirty);
}

// ---- Touch --------------------------------------------------------------

TEST_F(FileCommandsTest, TouchSetsTheFileTimeToNowAndRestampsItsRecord) {
  tree_.Write("FILES/L.TXT", "labelled");
  tree_.Write("FILES/U.TXT", "unlabelled");
  // 400 days back, so a file whose time was left alone falls far outside the range checked below.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(tree_.Path("FILES/L.TXT"), old_time);
  fs::last_write_time(tree_.Path("FILES/U.TXT"), old_time);
  const LabelRecord l = MakeRecord("C:\\FILES\\L.TXT", "l", 5, {'\x03', '\x00', '\x00', '\x00'});
  Browse({l});

  // An unlabelled file: only its time changes.
  PointAt("U.TXT");
  TouchCommand(screen_, dos_, labels_, view_, list_);
  EXPECT_FALSE(view_.dirty);
  EXPECT_TRUE(labels_.journal().empty());

  // The cursor is still on U.TXT, but from here on the tags decide.
  Tag({"L.TXT", "U.TXT"});
  const TimeStamp before = HostLocalStamp();
  TouchCommand(screen_, dos_, labels_, view_, list_);
  const TimeStamp after = HostLocalStamp();
  EXPECT_TRUE(Notices().empty());
  for (const char* name : {"L.TXT", "U.TXT"}) {
    SCOPED_TRACE(name);
    // The time is read back through the DOS layer, in the packed form that a directory scan sees.
    const DosResult<std::vector<DosDirEntry>> found =
        dos_.FindAll(std::string("C:\\FILES\\") + name, kAttrAll);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found.value.size(), 1u);
    const TimeStamp file_time = MakeStamp(UnpackDosTime(found.value[0].packed_time));
    // The packed form drops the odd second: a touch at second 31 reads back as 30, which can lie
    // below the clock reading taken before it.
    EXPECT_GE(file_time, before - 2);  // DOS times count in two-second steps
    EXPECT_LE(file_time, after);
  }
  // Touching opens the file but must not alter its contents.
  EXPECT_EQ(tree_.Read("FILES/L.TXT"), "labelled");
  ASSERT_EQ(Records().size(), 1u);
  // The new stamp is copied from the result so that the remaining bytes can be compared exactly;
  // the stamp itself is then held against the two clock readings.
  LabelRecord touched = l;
  touched.stamp = Records()[0].stamp;
  EXPECT_EQ(EncodeRecord(Records()[0]), EncodeRecord(touched));
  EXPECT_GE(touched.stamp, before);
  EXPECT_LE(touched.stamp, after);
  EXPECT_TRUE(view_.dirty);
}

TEST_F(FileCommandsTest, TouchOfAFileThatCannotBeOpenedChangesNothing) {
  tree_.Write("FILES/RO.TXT", "r");
  tree_.MakeDir("FILES/SUB");
  MakeReadOnly(tree_.Path("FILES/RO.TXT"));
  const auto old_time = fs::last_write_time(tree_.Path("FILES/RO.TXT"));
  // The directory gets a record as well, so that a stamp renewed in spite of the failed open would
  // show.
  Browse({MakeRecord("C:\\FILES\\RO.TXT", "r", 5), MakeRecord("C:\\FILES\\SUB", "s", 6)});
  for (const char* name : {"RO.TXT", "SUB"}) {
    SCOPED_TRACE(name);
    PointAt(name);
    TouchCommand(screen_, dos_, labels_, view_, list_);
    EXPECT_EQ(Notices().back(), std::string("Cannot open: ") + name);
  }
  // One notice of 1,200 ms for each refused entry, and no delay besides.
  EXPECT_EQ(screen_.delays(), (std::vector<int>{1200, 1200}));
  EXPECT_EQ(fs::last_write_time(tree_.Path("FILES/RO.TXT")), old_time);
  EXPECT_EQ(Records()[0].stamp, 5);
  EXPECT_EQ(Records()[1].stamp, 6);
  EXPECT_FALSE(view_.dirty);
}

// ---- Selected entries ---------------------------------------------------

TEST_F(FileCommandsTest, SelectsTheTaggedEntriesInListOrderElseTheCursorEntry) {
  for (const char* name : {"A", "B", "C", "D"}) tree_.Write(std::string("FILES/") + name, name);
  Browse({});
  // Asks afresh at each call, so the same lambda shows the effect of each change to the cursor,
  // the tags and the count.
  auto names = [&] {
    std::vector<std::string> selected;
    for (DirEntry* entry : SelectedEntries(view_, list_)) selected.push_back(entry->data.name);
    return selected;
  };
  PointAt("B");
  EXPECT_EQ(names(), std::vector<std::string>{"B"});
  // Tagged out of order, and without B, where the cursor stands: the tagged entries come back in
  // list order, and the cursor's entry is not added to them.
  Tag({"D", "A", "C"});
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "D"}));
  view_.tagged_count = 0;  // the count rules, not stray flags
  EXPECT_EQ(names(), std::vector<std::string>{"B"});
}

}  // namespace
}  // namespace vorrand::test
