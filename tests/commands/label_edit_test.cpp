#include "commands/label_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/command_fixture.h"
#include "support/local_clock.h"
#include "util/calendar.h"

namespace vorrand::test {
namespace {

constexpr Colour kBar{1, 2};
constexpr Colour kPage{15, 0};

class EditLabelTest : public CommandFixture {
 protected:
  // Types `text` into the label field of `name` and ends with `end`.
  void Edit(std::string_view name, std::string text, FormEnd end = FormEnd::kEnter) {
    PointAt(name);
    screen_.PushAnswer({std::move(text), end});
    EditLabel(screen_, labels_, view_);
  }
};

TEST_F(EditLabelTest, CreatesTheRecordAtItsSortedPlaceAndLinksTheEntry) {
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) {
    tree_.Write(std::string("FILES/") + name, "x");
  }
  tree_.MakeDir("FILES/SUB");
  Browse({MakeRecord("C:\\FILES\\B.ZIP", "Bee"), MakeRecord("C:\\FILES\\D.ZIP", "Dee")});

  // Each edit adds to the list the one before left.
  const struct {
    const char* name;
    std::vector<std::string> paths;  // the list afterwards
    const char* cursor;              // where the walk stopped
  } cases[] = {
      {"C.ZIP", {"C:\\FILES\\B.ZIP", "C:\\FILES\\C.ZIP", "C:\\FILES\\D.ZIP"}, "C:\\FILES\\D.ZIP"},
      {"E.ZIP",  // greater than every path: after the last node
       {"C:\\FILES\\B.ZIP", "C:\\FILES\\C.ZIP", "C:\\FILES\\D.ZIP", "C:\\FILES\\E.ZIP"},
       "C:\\FILES\\D.ZIP"},
      {"A.ZIP",  // less than every path: the first node
       {"C:\\FILES\\A.ZIP", "C:\\FILES\\B.ZIP", "C:\\FILES\\C.ZIP", "C:\\FILES\\D.ZIP",
        "C:\\FILES\\E.ZIP"},
       "C:\\FILES\\B.ZIP"},
      {"SUB",  // a directory: its path has no trailing backslash
       {"C:\\FILES\\A.ZIP", "C:\\FILES\\B.ZIP", "C:\\FILES\\C.ZIP", "C:\\FILES\\D.ZIP",
        "C:\\FILES\\E.ZIP", "C:\\FILES\\SUB"},
       "C:\\FILES\\E.ZIP"},
      {"..",  // sorts before every letter
       {"C:\\FILES\\..", "C:\\FILES\\A.ZIP", "C:\\FILES\\B.ZIP", "C:\\FILES\\C.ZIP",
        "C:\\FILES\\D.ZIP", "C:\\FILES\\E.ZIP", "C:\\FILES\\SUB"},
       "C:\\FILES\\A.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_.dirty = false;
    const TimeStamp before = HostLocalStamp();
    Edit(c.name, std::string("Label of ") + c.name);
    const TimeStamp after = HostLocalStamp();

    EXPECT_EQ(Paths(), c.paths);
    EXPECT_EQ(FieldText(labels_.cursor()->record.path), c.cursor);
    const DirEntry* entry = Entry(c.name);
    ASSERT_NE(entry->label, nullptr);
    const LabelRecord& record = entry->label->record;
    EXPECT_EQ(FieldText(record.path), std::string("C:\\FILES\\") + c.name);
    EXPECT_EQ(FieldText(record.label), std::string("Label of ") + c.name);
    EXPECT_GE(record.stamp, before);
    EXPECT_LE(record.stamp, after);
    EXPECT_EQ(record.reserved, (std::array<char, 4>{}));
    EXPECT_TRUE(view_.dirty);
  }
  // The untouched records still belong to their entries.
  EXPECT_EQ(FieldText(Entry("B.ZIP")->label->record.label), "Bee");
  EXPECT_EQ(FieldText(Entry("D.ZIP")->label->record.label), "Dee");

  // A new scan links every entry to its record.
  Rescan();
  for (const char* name : {"..", "A.ZIP", "C.ZIP", "E.ZIP", "SUB"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(Entry(name)->label, nullptr);
    EXPECT_EQ(FieldText(Entry(name)->label->record.label), std::string("Label of ") + name);
  }
}

TEST_F(EditLabelTest, CreatesTheOnlyRecordOfAnEmptyList) {
  tree_.Write("FILES/A.ZIP", "x");
  Browse({});
  Edit("A.ZIP", "");  // Enter on the empty field still makes a record
  EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\FILES\\A.ZIP"});
  EXPECT_EQ(labels_.cursor(), Entry("A.ZIP")->label);
  EXPECT_EQ(FieldText(labels_.cursor()->record.label), "");
  EXPECT_TRUE(view_.dirty);
  // An empty label shows as an empty column, not as an orphan.
  EXPECT_EQ(screen_.Text(ScreenRowOf(view_.cursor_row), 40, 80), std::string(41, ' '));
}

TEST_F(EditLabelTest, StoresIntoTheLinkedRecordKeepingPathStampAndReserved) {
  const struct {
    const char* typed;
  } cases[] = {{"Weather maps of the week"}, {"Old label"} /* Enter without a change */};
  tree_.Write("FILES/A.ZIP", "x");
  Browse(
      {MakeRecord("C:\\FILES\\A.ZIP", "Old label", 123456789, {'\x01', '\x02', '\x7F', '\xFF'})});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    view_.dirty = false;
    LabelNode* node = Entry("A.ZIP")->label;
    Edit("A.ZIP", c.typed);
    EXPECT_EQ(Entry("A.ZIP")->label, node);
    ASSERT_EQ(Records().size(), 1u);
    const LabelRecord& record = node->record;
    EXPECT_EQ(FieldText(record.path), "C:\\FILES\\A.ZIP");
    EXPECT_EQ(FieldText(record.label), c.typed);
    EXPECT_EQ(record.stamp, 123456789);
    EXPECT_EQ(record.reserved, (std::array<char, 4>{'\x01', '\x02', '\x7F', '\xFF'}));
    EXPECT_TRUE(view_.dirty);
    EXPECT_EQ(screen_.Text(ScreenRowOf(view_.cursor_row), 40, 80),
              c.typed + std::string(41 - std::string_view(c.typed).size(), ' '));
  }
}

TEST_F(EditLabelTest, EscChangesNothingAndShowsTheLabelOrTheOrphanMark) {
  tree_.Write("FILES/A.ZIP", "x");
  const LabelRecord old = MakeRecord("C:\\FILES\\A.ZIP", "Old label", 77);
  Browse({old});
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {{"A.ZIP", "Old label"}, {"..", "[ Orphan ]"}, {".", "[ Orphan ]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Edit(c.name, "typed but thrown away", FormEnd::kEsc);
    EXPECT_FALSE(view_.dirty);
    EXPECT_TRUE(labels_.journal().empty());
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(EncodeRecord(Records()[0]), EncodeRecord(old));
    const std::string shown = c.shown;
    EXPECT_EQ(screen_.Text(ScreenRowOf(view_.cursor_row), 40, 80),
              shown + std::string(41 - shown.size(), ' '));
  }
  EXPECT_EQ(Entry("..")->label, nullptr);
}

TEST_F(EditLabelTest, RunsOneFieldInTheLabelColumnOfTheCursorRow) {
  tree_.Write("FILES/A.ZIP", "x");
  Browse({MakeRecord("C:\\FILES\\A.ZIP", "Old label")});
  screen_.SetCursorShape(CursorShape::kHidden);
  const std::string k39(39, 'L');
  Edit("A.ZIP", k39);  // page row 3, after "." and ".."

  ASSERT_EQ(screen_.runs().size(), 1u);
  const auto& run = screen_.runs()[0];
  ASSERT_EQ(run.spec.fields.size(), 1u);
  const FormField& field = run.spec.fields[0];
  EXPECT_EQ(field.column, 40);
  EXPECT_EQ(field.row, 5);
  EXPECT_EQ(field.picture, std::string(39, '*'));
  for (int neighbour :
       {field.next, field.previous, field.up, field.down, field.ctrl_left, field.ctrl_right}) {
    EXPECT_EQ(neighbour, -1);  // the field itself
  }
  EXPECT_EQ(run.spec.active, (Colour{14, 0}));
  EXPECT_EQ(run.spec.inactive, (Colour{15, 0}));
  EXPECT_EQ(run.spec.message, (Colour{15, 0}));
  EXPECT_TRUE(run.spec.enter_finishes);
  EXPECT_EQ(run.start_text, "Old label");
  EXPECT_EQ(run.cursor_shape, CursorShape::kNormal);
  EXPECT_EQ(run.row_colour, kPage);  // the bar is off while the form runs

  // A 39-character label fills columns 40 to 78; the bar is back and the
  // cursor hidden.
  EXPECT_EQ(screen_.Text(5, 40, 80), k39 + "  ");
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen_.At(column, 5).colour, kBar);
  EXPECT_EQ(screen_.GetCursorShape(), CursorShape::kHidden);
}

TEST_F(EditLabelTest, RefusesAPathThatWouldNotFitTheLabelFile) {
  // "C:\FILES\" is 9 characters: a 70-character name gives the greatest path
  // of 79, a 71-character one does not fit.
  const std::string fits = std::string(66, 'F') + ".ZIP";
  const std::string too_long = std::string(67, 'T') + ".ZIP";
  tree_.Write("FILES/" + fits, "x");
  tree_.Write("FILES/" + too_long, "x");
  Browse({});

  // Refused before the editor opens, so that nothing typed is lost.
  PointAt(too_long);
  EditLabel(screen_, labels_, view_);
  EXPECT_TRUE(screen_.runs().empty());
  EXPECT_EQ(Notices(), std::vector<std::string>{"Path too long for YAPPLBL.SYS"});
  EXPECT_EQ(screen_.delays(), std::vector<int>{1200});
  EXPECT_TRUE(labels_.empty());
  EXPECT_EQ(Entry(too_long)->label, nullptr);
  EXPECT_FALSE(view_.dirty);

  Edit(fits, "Taken");
  EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\FILES\\" + fits});
  EXPECT_TRUE(view_.dirty);
}

TEST_F(EditLabelTest, BeepsOnAPageWithoutEntries) {
  Browse({});
  view_.page.fill(nullptr);
  view_.cursor_row = 0;
  EditLabel(screen_, labels_, view_);
  EXPECT_TRUE(screen_.runs().empty());
  EXPECT_EQ(screen_.tones().size(), 2u);
  EXPECT_TRUE(labels_.empty());
  EXPECT_FALSE(view_.dirty);
}

}  // namespace
}  // namespace vorrand::test
