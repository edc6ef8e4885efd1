/*
 * Tests the file browser on a screen held in memory: first the text of a row and the drawing of
 * page, bar and counter, then the key loop on real files. For the key loop an Area sets up a
 * directory, scans it, queues keys and runs BrowseKeys until the quit command returns true. Tests
 * then compare the view state, the cells of the screen, the tones and the calls of the commands.
 * The page has 19 rows, where page row 1 is screen row 3; row 22 shows the path and row 23 the
 * counter of tagged files.
 */
#include "browser/browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::MemoryScreen;
using test::TempTree;

// 7 March 1994, 09:05:02 in the DOS packed form.
constexpr std::uint32_t kPacked =
    ((((1994u - 1980u) << 9) | (3u << 5) | 7u) << 16) | ((9u << 11) | (5u << 5) | (2u / 2u));

// Keys with a character code and keys with a scan code are made by different functions; both kinds
// can be mixed in one key sequence.
constexpr Key kEnter = CharKey(kKeyEnter);
constexpr Key kSpace = CharKey(kKeySpace);
constexpr Key kEsc = CharKey(kKeyEsc);
constexpr Key kF1 = ScanKey(kScanF1), kF2 = ScanKey(kScanF2), kF3 = ScanKey(kScanF3),
              kF4 = ScanKey(kScanF4), kF5 = ScanKey(kScanF5), kF6 = ScanKey(kScanF6),
              kF7 = ScanKey(kScanF7), kF8 = ScanKey(kScanF8), kF9 = ScanKey(kScanF9),
              kF10 = ScanKey(kScanF10);
constexpr Key kHome = ScanKey(kScanHome), kUp = ScanKey(kScanUp), kPgUp = ScanKey(kScanPgUp),
              kEnd = ScanKey(kScanEnd), kDown = ScanKey(kScanDown), kPgDn = ScanKey(kScanPgDn);

LabelRecord Record(std::string_view path, std::string_view label) {
  LabelRecord record;
  SetFieldText(record.path, path);
  SetFieldText(record.label, label);
  return record;
}

std::string TwoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// The browser's refusal sound: 440 Hz and then 880 Hz, 50 ms each. Other sequences are not counted
// as beeps.
bool IsBeep(const std::vector<Tone>& tones) {
  return tones.size() == 2 && tones[0].hz == 440 && tones[0].ms == 50 && tones[1].hz == 880 &&
         tones[1].ms == 50;
}

// Counts over the whole life of the screen, so the number adds up over several runs of the key
// loop in one test.
int Beeps(const MemoryScreen& screen) {
  int beeps = 0;
  for (const auto& sequence : screen.tone_sequences()) beeps += IsBeep(sequence) ? 1 : 0;
  return beeps;
}

// A screen that notes, for each key read, which rows were written (Put, Fill)
// and which only recoloured, so that a test sees what one key redraws.
class CountingScreen : public MemoryScreen {
 public:
  struct Touches {
    std::set<int> written;
    std::set<int> recoloured;
  };

  // Notes the row and then lets MemoryScreen do the work, so this screen can be used wherever
  // cells are compared as well.
  void Put(int column, int row, std::string_view text, Colour colour) override {
    Current().written.insert(row);
    MemoryScreen::Put(column, row, text, colour);
  }
  void Fill(int column, int row, int count, unsigned char ch, Colour colour) override {
    Current().written.insert(row);
    MemoryScreen::Fill(column, row, count, ch, colour);
  }
  void Recolour(int column, int row, int count, Colour colour) override {
    Current().recoloured.insert(row);
    MemoryScreen::Recolour(column, row, count, colour);
  }
  Key ReadKey() override {
    // The new entry is made before the key is read, so whatever is drawn from here until the next
    // key counts as the effect of this key.
    per_key_.emplace_back();
    return MemoryScreen::ReadKey();
  }
  // What the key with index `key` (0 the first) led to.
  const Touches& AfterKey(std::size_t key) const { return per_key_.at(key + 1); }

 private:
  Touches& Current() {
    // Drawing before the first key has no entry yet, so one is made here.
    if (per_key_.empty()) per_key_.emplace_back();
    return per_key_.back();
  }
  std::vector<Touches> per_key_;
};

// ---- EntryRowText ---------------------------------------------------------

DirEntry FileEntry(std::string name, std::int32_t size) {
  // The label pointer is left at its default, so the row shows the orphan mark until a test
  // attaches a label.
  DirEntry entry;
  entry.data = DirData{kAttrArchive, kPacked, size, std::move(name)};
  return entry;
}

// Columns in the names count from 1 and substr from 0, so column 15 is substr(14). Sizes up to
// 999999 are shown in bytes. 1234567 is too wide for the field and becomes 1234567 / 1024 = 1205K,
// rounded down. 2147483647 would need seven digits in K and so is shown in M.
TEST(EntryRowTextTest, PlacesSizeDateAndTimeInTheirColumns) {
  const struct {
    std::int32_t size;
    std::uint8_t attribute;
    std::string columns_15_to_21;
  } cases[] = {
      {0, kAttrArchive, "     0 "},
      {1, kAttrArchive, "     1 "},
      {12, kAttrArchive, "    12 "},
      {123, kAttrArchive, "   123 "},
      {1234, kAttrArchive, "  1234 "},
      {12345, kAttrArchive, " 12345 "},
      {123456, kAttrArchive, "123456 "},
      {999999, kAttrArchive, "999999 "},
      {1234567, kAttrArchive, " 1205K "},
      {20302640, kAttrArchive, "19826K "},
      {2147483647, kAttrArchive, " 2047M "},
      {4096, kAttrDirectory, " <DIR> "},  // a directory shows no size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    DirEntry entry = FileEntry("A.TXT", c.size);
    entry.data.attribute = c.attribute;
    const std::string row = EntryRowText(entry);
    ASSERT_EQ(row.size(), 80u);
    EXPECT_EQ(row.substr(0, 14), " A.TXT        ");
    EXPECT_EQ(row.substr(14, 7), c.columns_15_to_21);
    // The packed time counts seconds in steps of two, so the 1 stored in kPacked is shown as 02.
    EXPECT_EQ(row.substr(21, 18), "07/03/94 09:05:02 ");
    EXPECT_EQ(row.substr(39), "[ Orphan ]" + std::string(31, ' '));
  }
}

// The unit is the smallest one whose number and letter fit in six columns, which leaves five
// digits before the letter. 99999K still fits; one step more is 100000K, and 100000 / 1024 gives
// 97M. Rounding down at each size, the largest 64-bit number ends as 8191P, just short of 8192P.
TEST(SizeTextTest, ShowsLargeSizesInWholeUnitsWithinSixColumns) {
  const struct {
    std::int64_t bytes;
    std::string text;
  } cases[] = {
      {0, "     0"},
      {999999, "999999"},
      {1000000, "  976K"},                // rounded down
      {20302640, "19826K"},               // 19,826.8 KiB
      {99999LL * 1024 + 1023, "99999K"},  // the most K
      {100000LL * 1024, "   97M"},        // then M
      {2147483648LL, " 2048M"},           // past what DOS can hold
      {5LL << 30, " 5120M"},
      {100000LL << 20, "   97G"},
      {99999LL << 30, "99999G"},
      {INT64_MAX, " 8191P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(SizeText(c.bytes), c.text);
  }
}

TEST(EntryRowTextTest, ShowsTheHostsSizeBeyondWhatDosHolds) {
  DirEntry entry = FileEntry("BIG.ISO", 2147483647);
  // The DOS size field is at its highest value, 2147483647, and would show as 2047M. The host's 5
  // GiB take precedence and give 5120M.
  entry.data.host_size = 5LL << 30;
  EXPECT_EQ(EntryRowText(entry).substr(14, 7), " 5120M ");
}

TEST(EntryRowTextTest, ShowsTagNameAndLabelOrOrphanMark) {
  // Entries point to these nodes and do not own them, so the nodes must live as long as the rows
  // are made.
  LabelNode weather;
  weather.record = Record("C:\\FILES\\WX.GIF", "Weather");
  LabelNode full;
  const std::string k39(39, 'L');
  full.record = Record("C:\\FILES\\A", k39);
  LabelNode on_dot;
  on_dot.record = Record("C:\\FILES\\.", "the directory");

  // An entry without a label shows the orphan mark unless its name begins with a dot, which also
  // covers names such as .PROFILE. A label is shown even for ".". A 39-character label ends at
  // column 78 and leaves two blanks. The name field has 12 columns: a name of 14 characters is
  // shortened with a "/" in place of the part left out, while one of exactly 12 stays whole.
  const struct {
    std::string name;
    LabelNode* label;
    bool tagged;
    std::string columns_1_to_14;
    std::string columns_40_to_80;
  } cases[] = {
      {"WX.GIF", &weather, false, " WX.GIF       ", "Weather" + std::string(34, ' ')},
      {"WX.GIF", &weather, true, "*WX.GIF       ", "Weather" + std::string(34, ' ')},
      {"A", &full, false, " A            ", k39 + "  "},  // columns 40 to 78
      {"A", nullptr, false, " A            ", "[ Orphan ]" + std::string(31, ' ')},
      {".", nullptr, false, " .            ", std::string(41, ' ')},
      {"..", nullptr, false, " ..           ", std::string(41, ' ')},
      {".PROFILE", nullptr, false, " .PROFILE     ", std::string(41, ' ')},
      {".", &on_dot, false, " .            ", "the directory" + std::string(28, ' ')},
      {"ABCDEFGHIJ.TXT", nullptr, false, " ABCDEF/J.TXT ", "[ Orphan ]" + std::string(31, ' ')},
      {"123456789012", nullptr, true, "*123456789012 ", "[ Orphan ]" + std::string(31, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirEntry entry = FileEntry(c.name, 5);
    entry.label = c.label;
    entry.tagged = c.tagged ? 1 : 0;
    const std::string row = EntryRowText(entry);
    ASSERT_EQ(row.size(), 80u);
    EXPECT_EQ(row.substr(0, 14), c.columns_1_to_14);
    EXPECT_EQ(row.substr(14, 6), "     5");
    EXPECT_EQ(row.substr(39), c.columns_40_to_80);
  }
}

// The year is stored as an offset from 1980 in seven bits, so it runs from 1980 to 2107, and just
// the last two digits are shown: 80 and 07. The highest seconds value used, 29, stands for 58.
TEST(EntryRowTextTest, ShowsTheDatesOfTheWholeDosRange) {
  DirEntry entry = FileEntry("A", 1);
  entry.data.packed_time = (((0u << 9) | (1u << 5) | 1u) << 16);
  EXPECT_EQ(EntryRowText(entry).substr(21, 17), "01/01/80 00:00:00");
  entry.data.packed_time =
      ((((2107u - 1980u) << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u);
  EXPECT_EQ(EntryRowText(entry).substr(21, 17), "31/12/07 23:59:58");
}

// ---- The fixed screen, the page and the bar ------------------------------

TEST(DrawFixedScreenTest, DrawsTitleHeaderAndHelpLinesInTheirColours) {
  MemoryScreen screen;
  DrawFixedScreen(screen);
  // 32 blanks, 15 characters and 33 blanks make up the 80 columns.
  EXPECT_EQ(screen.RowText(1), std::string(32, ' ') + "Vorrand v. 0.30" + std::string(33, ' '));
  EXPECT_EQ(screen.Text(2, 1, 46), "Filename     Size    Date     Time     Comment");
  for (int column : {1, 14, 22, 31, 40}) EXPECT_NE(screen.At(column, 2).ch, ' ') << column;
  EXPECT_EQ(screen.Text(23, 1, 12), "F1 : HELP   ");
  EXPECT_EQ(screen.Text(23, 63, 80), " TAGGED : 0       ");
  EXPECT_EQ(screen.Text(24, 27, 39), " F8 : TOUCH  ");
  EXPECT_EQ(screen.Text(25, 41, 61), " ENTER : SELECT/EDIT ");
  for (int row = 23; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The same four columns hold a vertical line in all three help rows; at other columns that
      // character would be an error. The counter's field begins after the last one.
      const bool separator = column == 13 || column == 26 || column == 40 || column == 62;
      EXPECT_EQ(screen.At(column, row).ch == 0xBA, separator) << row << "," << column;
      EXPECT_EQ(screen.At(column, row).colour, kHelpColour) << row << "," << column;
    }
  }
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(screen.At(column, 1).colour, kTitleColour);
    EXPECT_EQ(screen.At(column, 2).colour, kHeaderColour);
    EXPECT_EQ(screen.At(column, 22).colour.bg, 6);
    EXPECT_EQ(screen.At(column, 3).colour, (Colour{7, 0}));
  }
}

class PageTest : public testing::Test {
 protected:
  // Entry i has size i and the name "E" with two digits, so a row tells which entry it shows.
  void Fill(int count) {
    for (int i = 1; i <= count; ++i) {
      list_.Append(DirData{kAttrArchive, kPacked, i, "E" + TwoDigits(i)});
    }
  }
  MemoryScreen screen_;
  ViewState view_;
  DirList list_;
};

// With five entries, a cursor row that has an entry stays as it is. Row 0, which means no bar, and
// the rows below the last entry both go to row 5.
TEST_F(PageTest, FillsThePageTableAndCorrectsTheCursorRow) {
  Fill(5);
  view_.current_path = "C:\\FILES\\";
  const struct { std::uint8_t before, after; } cases[] = {{0, 5}, {3, 3}, {5, 5}, {6, 5}, {19, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    view_.cursor_row = c.before;
    DrawPage(screen_, view_, list_.FirstEntry());
    EXPECT_EQ(view_.cursor_row, c.after);
  }
  EXPECT_EQ(view_.page[4]->data.name, "E05");
  // The page table counts from 0 and is null after the last entry, so the key loop can tell empty
  // rows from used ones.
  EXPECT_EQ(view_.page[5], nullptr);
  EXPECT_EQ(screen_.Text(7, 1, 4), " E05");
  EXPECT_EQ(screen_.RowText(8), std::string(80, ' '));
  EXPECT_EQ(screen_.At(1, 8).colour, kPageColour);
  EXPECT_EQ(screen_.RowText(22), "C:\\FILES\\" + std::string(71, ' '));
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(screen_.At(column, 22).colour, kPathColour);
    EXPECT_EQ(screen_.At(column, 3).colour, kPageColour);
  }

  // Without a first entry the table must be emptied and the cursor row set to 0; otherwise the
  // view would still point to entries of the former page.
  DrawPage(screen_, view_, nullptr);
  EXPECT_EQ(view_.cursor_row, 0);
  EXPECT_EQ(view_.page[0], nullptr);
  EXPECT_EQ(screen_.RowText(3), std::string(80, ' '));
}

TEST_F(PageTest, CutsALongPathAtColumn80) {
  Fill(1);
  view_.current_path = "C:\\" + std::string(90, 'D') + "\\";
  DrawPage(screen_, view_, list_.FirstEntry());
  EXPECT_EQ(screen_.RowText(22), "C:\\" + std::string(77, 'D'));
  // The path has 94 characters. The 14 that do not fit must not run on into the next row.
  EXPECT_EQ(screen_.RowText(23), std::string(80, ' '));
}

TEST_F(PageTest, BarRecoloursTheCursorRowOnly) {
  Fill(3);
  view_.cursor_row = 2;
  DrawPage(screen_, view_, list_.FirstEntry());
  // The bar changes colours without writing characters, so the text of the row has to be the same
  // before and after.
  const std::string text = screen_.RowText(4);
  CursorBarOn(screen_, view_);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(screen_.At(column, 4).colour, kBarColour);
    EXPECT_EQ(screen_.At(column, 3).colour, kPageColour);
  }
  EXPECT_EQ(screen_.RowText(4), text);
  CursorBarOff(screen_, view_);
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen_.At(column, 4).colour, kPageColour);

  view_.cursor_row = 0;  // a page without entries has no bar
  CursorBarOn(screen_, view_);
  // Page row 0 has no place on the page, and none of the 19 rows may change colour for it.
  for (int row = 3; row <= 21; ++row) EXPECT_EQ(screen_.At(1, row).colour, kPageColour);
}

TEST(RefreshCounterTest, WritesTheCountOverSixBlanks) {
  MemoryScreen screen;
  DrawFixedScreen(screen);
  ViewState view;
  const struct {
    std::int16_t count;
    std::string shown;
  } cases[] = {{123, "123   "}, {7, "7     "}, {0, "0     "}, {-2, "-2    "}, {32767, "32767 "}};
  // The counts follow each other on one screen, so going from 123 to 7 shows that the old digits
  // are blanked out. The longest, 32767, leaves one of the six columns free.
  for (const auto& c : cases) {
    view.tagged_count = c.count;
    RefreshCounter(screen, view);
    EXPECT_EQ(screen.Text(23, 73, 78), c.shown);
    for (int column = 73; column <= 78; ++column) {
      EXPECT_EQ(screen.At(column, 23).colour, kCounterColour);
    }
  }
  EXPECT_EQ(screen.At(79, 23).colour, kHelpColour);
}

// ---- The key loop ---------------------------------------------------------

// A file area C:\FILES\ on a temporary tree with the browser's state, and a
// quit command that returns so that the key loop ends.
struct Area {
  // The quit command captures `this`, so an Area must stay where it was built and not be copied or
  // moved.
  Area() {
    tree.MakeDir("FILES");
    commands.quit = [this] {
      ++quits;
      return true;
    };
  }

  // Writes F01.TXT ... (F05.TXT holds 5 bytes) and `directories` into the
  // area, enters it and scans it.
  void Make(int files, const std::vector<std::string>& directories = {}) {
    for (int i = 1; i <= files; ++i) {
      tree.Write("FILES/F" + TwoDigits(i) + ".TXT", std::string(static_cast<std::size_t>(i), 'x'));
    }
    for (const std::string& directory : directories) tree.MakeDir("FILES/" + directory);
    // An ASSERT here leaves Make but not the test that called it.
    ASSERT_EQ(dos.ChangeDir("C:\\FILES"), DosError::kNone);
    // Must name the same directory as the Dos object's current one, with a backslash at the end.
    // Tests that set up their own directory follow the same order: change directory, set the path,
    // scan, draw the fixed screen.
    view.current_path = "C:\\FILES\\";
    ScanDirectory(screen, dos, labels, view, list);
    DrawFixedScreen(screen);
  }

  // Runs the key loop over `keys`, then F10 unless the keys quit themselves.
  void Browse(std::vector<Key> keys, bool then_quit = true) {
    if (then_quit) keys.push_back(kF10);
    screen.PushKeys(keys);
    BrowseKeys(screen, dos, labels, view, list, commands);
    // A loop that ended too early would leave keys behind. One that did not end would run out of
    // keys.
    EXPECT_EQ(screen.pending_keys(), 0u);
  }

  std::string Top() const { return view.page[0] == nullptr ? "" : view.page[0]->data.name; }
  std::string Cursor() const {
    return view.CursorEntry() == nullptr ? "" : view.CursorEntry()->data.name;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
      names.push_back(entry->data.name);
    }
    return names;
  }
  // The rows that carry the bar's colours in every column.
  std::vector<int> BarRows() const {
    std::vector<int> rows;
    // A row counts only if all 80 columns have the bar's colours, so a bar that is drawn or
    // removed in part shows up as a missing row.
    for (int page_row = 1; page_row <= kPageRows; ++page_row) {
      bool bar = true;
      for (int column = 1; column <= 80; ++column) {
        bar = bar && screen.At(column, ScreenRowOf(page_row)).colour == kBarColour;
      }
      if (bar) rows.push_back(page_row);
    }
    return rows;
  }
  // Characters and colours of screen rows 3 to 23.
  std::vector<Cell> Cells() const {
    std::vector<Cell> cells;
    // Covers the page, the path row and the first help row with the counter, so comparing two
    // snapshots shows whether a box or a bar was left behind.
    for (int row = 3; row <= 23; ++row) {
      for (int column = 1; column <= 80; ++column) cells.push_back(screen.At(column, row));
    }
    return cells;
  }

  TempTree tree;
  // Needs tree to exist already, so tree must stay declared before it.
  Dos dos{std::vector<DriveMapping>{{'C', tree.root()}}};
  CountingScreen screen;
  LabelList labels;
  ViewState view;
  DirList list;
  BrowserCommands commands;
  int quits = 0;
};

// Gives `key` the stated number of times and then the keys in `then`.
std::vector<Key> Repeat(Key key, int times, std::vector<Key> then = {}) {
  std::vector<Key> keys(static_cast<std::size_t>(times), key);
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// The list is ".", "..", F01.TXT ...: entry k of the list is F(k-2).
TEST(BrowseKeysTest, MovesThePageAndTheBarAsTheRulesSay) {
  // 38 files give 40 entries, two more than the number in the name of the last file. PgDn moves by
  // 18 entries, one less than the page has rows, so one entry stays in view. End puts the last
  // entry on row 18 and leaves row 19 empty. With 19 entries, 18 Downs reach row 19, and the next
  // scrolls by one: ".." becomes the top and the last entry sits on row 18.
  const struct {
    const char* what;
    int files;
    std::vector<Key> keys;
    const char* top;
    int cursor_row;
    const char* cursor;
    int beeps;
  } cases[] = {
      {"start", 38, {}, ".", 1, ".", 0},
      // 40 entries: PgDn makes entry 19 the top, a second PgDn shows entries
      // 23 to 40, PgUp from there makes entry 5 the top.
      {"PgDn", 38, {kPgDn}, "F17.TXT", 1, "F17.TXT", 0},
      {"PgDn PgDn", 38, {kPgDn, kPgDn}, "F21.TXT", 1, "F21.TXT", 0},
      {"PgDn PgDn PgUp", 38, {kPgDn, kPgDn, kPgUp}, "F03.TXT", 1, "F03.TXT", 0},
      {"PgDn at the end", 38, {kPgDn, kPgDn, kPgDn}, "F21.TXT", 1, "F21.TXT", 0},
      {"End of 40", 38, {kEnd}, "F21.TXT", 1, "F21.TXT", 0},
      {"PgUp after End", 38, {kEnd, kPgUp}, "F03.TXT", 1, "F03.TXT", 0},
      // 10 entries: End and PgDn show all from the first; PgUp beeps.
      {"End of 10", 8, {kEnd}, ".", 1, ".", 0},
      {"PgDn of 10", 8, {kPgDn}, ".", 1, ".", 0},
      {"PgUp of 10", 8, {kPgUp}, ".", 1, ".", 1},
      {"Up on row 1 of the first", 38, {kUp}, ".", 1, ".", 1},
      {"Down inside the page", 38, {kDown, kDown}, ".", 3, "F01.TXT", 0},
      {"Up inside the page", 38, {kDown, kDown, kUp}, ".", 2, "..", 0},
      {"Up on row 1 scrolls back", 38, {kPgDn, kUp}, "F16.TXT", 1, "F16.TXT", 0},
      {"Down below the last of a short page", 3, Repeat(kDown, 5), ".", 5, "F03.TXT", 1},
      {"Down to row 19", 38, Repeat(kDown, 18), ".", 19, "F17.TXT", 0},
      // End from row 19 puts the bar on row 18.
      {"End from row 19", 38, Repeat(kDown, 18, {kEnd}), "F21.TXT", 18, "F38.TXT", 0},
      // Home and PgDn keep the row: row 7 shows the seventh entry.
      {"Home keeps row 7", 38, Repeat(kDown, 6, {kPgDn, kHome}), ".", 7, "F05.TXT", 0},
      {"PgDn keeps row 7", 38, Repeat(kDown, 6, {kPgDn}), "F17.TXT", 7, "F23.TXT", 0},
      // PgDn from the top on row 19 puts entry 37 on row 19; three Downs
      // scroll entry 40 onto it, the fourth scrolls it to row 18 and the bar
      // follows, the fifth beeps.
      {"Down scrolls on row 19", 38, Repeat(kDown, 18, {kPgDn, kDown, kDown, kDown}), "F20.TXT", 19,
       "F38.TXT", 0},
      {"the last entry from row 19 to 18", 38,
       Repeat(kDown, 18, {kPgDn, kDown, kDown, kDown, kDown}), "F21.TXT", 18, "F38.TXT", 0},
      {"then Down beeps", 38, Repeat(kDown, 18, {kPgDn, kDown, kDown, kDown, kDown, kDown}),
       "F21.TXT", 18, "F38.TXT", 1},
      {"19 entries scroll once", 17, Repeat(kDown, 19), "..", 18, "F17.TXT", 0},
      {"keys without a task",
       38,
       {kDown, kF4, kF7, kEsc, CharKey('a'), CharKey('Q')},
       ".",
       2,
       "..",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Area for each case, because beeps and quits add up over its life.
    Area area;
    area.Make(c.files);
    area.Browse(c.keys);
    EXPECT_EQ(area.Top(), c.top);
    EXPECT_EQ(area.view.cursor_row, c.cursor_row);
    EXPECT_EQ(area.Cursor(), c.cursor);
    EXPECT_EQ(Beeps(area.screen), c.beeps);
    EXPECT_EQ(area.BarRows(), std::vector<int>{c.cursor_row});
    const std::string cursor = c.cursor;
    // The name starts in column 2, as column 1 is for the tag mark.
    EXPECT_EQ(area.screen.Text(ScreenRowOf(c.cursor_row), 2, 1 + cursor.size()), cursor);
    EXPECT_EQ(area.quits, 1);
  }
}

TEST(BrowseKeysTest, RedrawsThePageOnlyWhenItScrolls) {
  Area area;
  area.Make(38);
  // Keys 0 to 17 bring the bar to row 19, key 18 scrolls, key 19 tags and key 20 moves up. The
  // numbers given to AfterKey below are these.
  area.Browse(Repeat(kDown, 18, {kDown, kSpace, kUp}));
  // Inside the page a key recolours the old and the new bar row only.
  EXPECT_TRUE(area.screen.AfterKey(0).written.empty());
  EXPECT_EQ(area.screen.AfterKey(0).recoloured, (std::set<int>{3, 4}));
  // Scrolling writes the page rows and the path row.
  std::set<int> page_and_path;
  for (int row = 3; row <= 22; ++row) page_and_path.insert(row);
  EXPECT_EQ(area.screen.AfterKey(18).written, page_and_path);
  // A tag writes its mark and the counter.
  EXPECT_EQ(area.screen.AfterKey(19).written, (std::set<int>{21, 23}));
  EXPECT_TRUE(area.screen.AfterKey(19).recoloured.empty());
  EXPECT_TRUE(area.screen.AfterKey(20).written.empty());
}

TEST(BrowseKeysTest, SpaceTagsAndUntagsFilesAndCountsThem) {
  Area area;
  area.Make(3);
  area.Browse({kDown, kDown, kSpace});
  // Kept over the following runs of the key loop. That works because starting the loop does not
  // scan the directory again; a scan would replace the entries.
  DirEntry* f01 = area.view.page[2];
  EXPECT_EQ(f01->tagged, 1);
  EXPECT_EQ(area.view.tagged_count, 1);
  EXPECT_EQ(area.screen.At(1, 5).ch, '*');
  // The bar is on this row, and the mark must take the bar's colour, not that of the page.
  EXPECT_EQ(area.screen.At(1, 5).colour, kBarColour);
  EXPECT_EQ(area.screen.Text(23, 73, 78), "1     ");

  area.Browse({kDown, kDown, kDown, kSpace});  // F02.TXT as well
  EXPECT_EQ(area.screen.Text(23, 73, 78), "2     ");
  area.Browse({kDown, kDown, kSpace});  // F01.TXT again
  EXPECT_EQ(f01->tagged, 0);
  EXPECT_EQ(area.view.tagged_count, 1);
  EXPECT_EQ(area.screen.At(1, 5).ch, ' ');
  EXPECT_EQ(area.screen.Text(23, 73, 78), "1     ");
  EXPECT_EQ(area.screen.At(1, 6).ch, '*');
  // F02.TXT is no longer under the bar, so its mark has gone back to the page's colour with the
  // rest of the row.
  EXPECT_EQ(area.screen.At(1, 6).colour, kPageColour);

  area.Browse({kSpace});  // "." is a directory
  // Directories cannot be tagged. This is also the first beep of the test, since the tagging above
  // made none.
  EXPECT_EQ(Beeps(area.screen), 1);
  EXPECT_EQ(area.view.page[0]->tagged, 0);
  EXPECT_EQ(area.view.tagged_count, 1);
}

TEST(BrowseKeysTest, EnterChangesIntoDirectoriesAndRebuildsThePath) {
  Area area;
  area.tree.Write("FILES/SUB/A.TXT", "a");
  area.tree.Write("FILES/B.TXT", "b");
  area.Make(0);
  ASSERT_EQ(area.Names(), (std::vector<std::string>{".", "..", "B.TXT", "SUB"}));

  // B.TXT is tagged before entering SUB, so the zero count below shows that changing directory
  // drops the tags.
  area.Browse({kDown, kDown, kSpace, kDown, kEnter});
  EXPECT_EQ(area.view.current_path, "C:\\FILES\\SUB\\");
  EXPECT_EQ(area.Names(), (std::vector<std::string>{".", "..", "A.TXT"}));
  EXPECT_EQ(area.view.cursor_row, 1);
  EXPECT_EQ(area.view.tagged_count, 0);
  EXPECT_EQ(area.screen.Text(23, 73, 78), "0     ");
  EXPECT_EQ(area.screen.Text(22, 1, 14), "C:\\FILES\\SUB\\ ");
  EXPECT_EQ(area.BarRows(), std::vector<int>{1});

  // "." scans the same directory again and clears the tags.
  area.Browse({kDown, kDown, kSpace, kUp, kUp, kEnter});
  // The path must not grow by a "." when the same directory is scanned again.
  EXPECT_EQ(area.view.current_path, "C:\\FILES\\SUB\\");
  EXPECT_EQ(area.view.page[2]->tagged, 0);
  EXPECT_EQ(area.screen.Text(23, 73, 78), "0     ");
  EXPECT_EQ(area.screen.At(1, 5).ch, ' ');

  area.Browse({kDown, kEnter});  // ".."
  EXPECT_EQ(area.view.current_path, "C:\\FILES\\");
  area.Browse({kDown, kEnter});  // ".." to the drive's root, which has no "." or ".."
  EXPECT_EQ(area.view.current_path, "C:\\");
  EXPECT_EQ(area.Names(), std::vector<std::string>{"FILES"});
  // The browser's path and the current directory of the Dos object are kept separately and have to
  // agree after each change.
  EXPECT_EQ(area.dos.CurrentDirectory().value, "C:\\");
  EXPECT_EQ(area.screen.Text(22, 1, 4), "C:\\ ");
}

TEST(BrowseKeysTest, EntersDirectoriesWhoseHostNamesAreNotDosNames) {
  Area area;
  area.tree.Write("FILES/Long directory name/inner.txt", "i");
  area.tree.Write("FILES/twin/a.txt", "1");  // TWIN and twin keep their spellings
  area.tree.Write("FILES/TWIN/b.txt", "2");
  // A colon in a host name must not be taken for a drive.
  area.tree.Write("FILES/c:../up.txt", "u");
  area.tree.Write("FILES/x:y/why.txt", "y");
  area.Make(0);
  // Upper-case letters sort before lower-case ones, so "twin" comes last. A name that differs from
  // another just in case keeps its host spelling and can still be picked.
  ASSERT_EQ(area.Names(), (std::vector<std::string>{".", "..", "C:..", "LONG DIRECTORY NAME",
                                                    "TWIN", "X:Y", "twin"}));
  const struct {
    int downs;
    std::string path, inner;
  } cases[] = {
      {2, "C:\\FILES\\C:..\\", "UP.TXT"}, {3, "C:\\FILES\\LONG DIRECTORY NAME\\", "INNER.TXT"},
      {4, "C:\\FILES\\TWIN\\", "B.TXT"},  {5, "C:\\FILES\\X:Y\\", "WHY.TXT"},
      {6, "C:\\FILES\\twin\\", "A.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // `downs` is the place of the entry in the sorted list, counted from 0. The inner file differs
    // in each directory, so its name proves that the right one was entered.
    area.Browse(Repeat(kDown, c.downs, {kEnter}));
    EXPECT_EQ(area.view.current_path, c.path);
    EXPECT_EQ(area.Names(), (std::vector<std::string>{".", "..", c.inner}));
    // Goes back up through "..", which both tests the way back from such a name and sets the start
    // for the next case.
    area.Browse({kDown, kEnter});
    EXPECT_EQ(area.view.current_path, "C:\\FILES\\");
  }
}

// Neither the view nor the current directory of the Dos object may change when entering fails. In
// the second case C:\FILES\, two names of 100 and a backslash make 210 characters, and another
// backslash with 60 more makes 271.
TEST(BrowseKeysTest, StaysWhereItWasWhenADirectoryCannotBeEntered) {
  const std::string deep = "FILES/" + std::string(100, 'D') + "/" + std::string(100, 'E');
  const std::string deep_dos = "C:\\FILES\\" + std::string(100, 'D') + "\\" + std::string(100, 'E');
  const struct {
    const char* what;
    std::string area_dir;  // C:\<area_dir>
    std::string name;
    bool remove;
  } cases[] = {
      {"removed meanwhile", "C:\\FILES", "GONE", true},
      // The path would pass the 255 characters a path of the browser holds.
      {"path too long", deep_dos, std::string(60, 'F'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Area area;
    const std::string host_dir = c.area_dir == "C:\\FILES" ? "FILES" : deep;
    area.tree.Write(host_dir + "/A.TXT", "a");
    area.tree.MakeDir(host_dir + "/" + c.name);
    ASSERT_EQ(area.dos.ChangeDir(c.area_dir), DosError::kNone);
    area.view.current_path = c.area_dir + "\\";
    ScanDirectory(area.screen, area.dos, area.labels, area.view, area.list);
    DrawFixedScreen(area.screen);
    ASSERT_EQ(area.Names(), (std::vector<std::string>{".", "..", "A.TXT", c.name}));
    // Removed after the scan, so the list still offers a directory that is gone when Enter is
    // pressed.
    if (c.remove) std::filesystem::remove(area.tree.Path(host_dir + "/" + c.name));

    area.Browse({kDown, kDown, kDown});
    // Taken with the bar on the same entry as in the next run, so that the two snapshots can be
    // equal.
    const std::vector<Cell> before = area.Cells();
    area.Browse({kDown, kDown, kDown, kEnter});
    EXPECT_EQ(area.screen.WindowTexts().back(), "Cannot enter: " + c.name);
    EXPECT_EQ(area.screen.delays().back(), 1200);
    EXPECT_EQ(area.screen.open_windows(), 0u);
    EXPECT_EQ(area.view.current_path, c.area_dir + "\\");
    EXPECT_EQ(area.dos.CurrentDirectory().value, c.area_dir);
    EXPECT_EQ(area.Cursor(), c.name);
    // The notice has closed and the page under it is back as it was, bar included.
    EXPECT_TRUE(area.Cells() == before);
    // One for each run: the loop went on after the failure and ended by F10.
    EXPECT_EQ(area.quits, 2);
  }
}

TEST(BrowseKeysTest, APageWithoutEntriesBeepsForEveryKeyThatNeedsOne) {
  TempTree empty;
  Area area;
  // The root of an empty drive has no "." or "..", which makes the list truly empty. As
  // Area::Browse uses the Area's own Dos, this test queues the keys and calls BrowseKeys itself.
  Dos dos(std::vector<DriveMapping>{{'D', empty.root()}});
  area.view.current_path = "D:\\";
  int called = 0;
  area.commands.edit_label = [&] { ++called; };
  area.commands.delete_files = [&] {
    ++called;
    return true;
  };
  area.commands.copy_files = area.commands.move_files = area.commands.touch_files =
      area.commands.send_files = [&] { ++called; };
  ScanDirectory(area.screen, dos, area.labels, area.view, area.list);
  ASSERT_TRUE(area.list.empty());
  DrawFixedScreen(area.screen);
  const std::vector<Key> keys = {kEnter, kSpace, kF2, kF3,   kF5,  kF6,   kF8,
                                 kF9,    kHome,  kUp, kPgUp, kEnd, kDown, kPgDn};
  area.screen.PushKeys(keys);
  area.screen.PushKeys({kF1, kF10});
  BrowseKeys(area.screen, dos, area.labels, area.view, area.list, area.commands);
  // One beep for each of the 14 keys. F1 and F10 need no entry and still do their work without a
  // beep.
  EXPECT_EQ(Beeps(area.screen), static_cast<int>(keys.size()));
  EXPECT_EQ(called, 0);
  EXPECT_EQ(area.view.cursor_row, 0);
  EXPECT_TRUE(area.BarRows().empty());
  EXPECT_EQ(area.screen.Text(22, 1, 4), "D:\\ ");
  EXPECT_EQ(area.screen.WindowTexts().back(),
            "Are you crazy? - This is a betaversion - Read the .DOC-file!");
  EXPECT_EQ(area.quits, 1);
}

TEST(BrowseKeysTest, F1ShowsTheHelpNoticeFor1500Ms) {
  Area area;
  area.Make(1);
  area.Browse({});
  const std::vector<Cell> before = area.Cells();
  area.Browse({kF1});
  EXPECT_EQ(area.screen.WindowTexts().back(),
            "Are you crazy? - This is a betaversion - Read the .DOC-file!");
  // Exactly one delay: the run before this one, which just ended by F10, made none.
  EXPECT_EQ(area.screen.delays(), std::vector<int>{1500});
  EXPECT_EQ(area.screen.open_windows(), 0u);
  EXPECT_EQ(area.Cells(), before);
}

// Enter depends on the entry and edits the label of a file but goes into a directory. F2 edits in
// both cases, so the path is unchanged after F2 on SUB.
TEST(BrowseKeysTest, EditsLabelsOfFilesWithEnterAndOfAnyEntryWithF2) {
  Area area;
  area.Make(1, {"SUB"});
  std::vector<std::string> edited;
  area.commands.edit_label = [&] { edited.push_back(area.Cursor()); };
  area.Browse({kDown, kDown, kEnter, kF2, kDown, kF2});
  EXPECT_EQ(edited, (std::vector<std::string>{"F01.TXT", "F01.TXT", "SUB"}));
  EXPECT_EQ(area.view.current_path, "C:\\FILES\\");
}

// delete_files returns whether files were deleted. On false the page is drawn again over the
// question box with the same top entry and cursor row, without a new scan.
TEST(BrowseKeysTest, DeclinedDeleteRedrawsTheSamePage) {
  Area area;
  area.Make(38);
  area.Browse({kPgDn, kDown, kDown});
  const std::vector<Cell> before = area.Cells();
  area.commands.delete_files = [&] {
    // The question box stays on the page for the caller to cover.
    area.screen.Put(22, 13, "Delete F19.TXT ? [Y/N]: N", Colour{15, 4});
    return false;
  };
  area.Browse({kPgDn, kDown, kDown, kF3});
  EXPECT_EQ(area.Top(), "F17.TXT");
  EXPECT_EQ(area.view.cursor_row, 3);
  EXPECT_EQ(area.Cells(), before);
}

TEST(BrowseKeysTest, ConfirmedDeleteScansAgainFromTheFirstEntry) {
  Area area;
  area.Make(38);
  area.commands.delete_files = [&] {
    // The bare name works because the current directory of the Dos object is the one being
    // browsed.
    EXPECT_EQ(area.dos.Erase(area.Cursor()), DosError::kNone);
    return true;
  };
  area.Browse({kPgDn, kDown, kDown, kSpace, kF3});
  // The scan goes back to the first entry but keeps the cursor row: the bar was on row 3 of the
  // second page and is now on row 3 of the first.
  EXPECT_EQ(area.Top(), ".");
  EXPECT_EQ(area.view.cursor_row, 3);
  EXPECT_EQ(area.list.LastEntry()->data.name, "F38.TXT");
  // 40 entries less the one erased.
  EXPECT_EQ(area.Names().size(), 39u);
  EXPECT_EQ(area.view.tagged_count, 0);
  EXPECT_EQ(area.screen.Text(23, 73, 78), "0     ");
  EXPECT_EQ(area.BarRows(), std::vector<int>{3});
}

TEST(BrowseKeysTest, CopyMoveAndTouchRunWithTheBarOffAndScanAgain) {
  for (const Key key : {kF5, kF6, kF8}) {
    SCOPED_TRACE(key.scan);
    Area area;
    area.Make(38);
    int calls = 0;
    auto command = [&] {
      ++calls;
      EXPECT_TRUE(area.BarRows().empty());
      // "!" sorts before ".", so the new file becomes the top entry, and that can happen only if
      // the directory was scanned again after the command.
      area.tree.Write("FILES/!NEW.TXT", "new");
    };
    area.commands.copy_files = area.commands.move_files = area.commands.touch_files = command;
    area.Browse({kPgDn, kDown, kSpace, key});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(area.Top(), "!NEW.TXT");
    EXPECT_EQ(area.view.cursor_row, 2);
    EXPECT_EQ(area.view.tagged_count, 0);
    for (DirEntry* entry = area.list.FirstEntry(); entry != nullptr; entry = entry->next) {
      EXPECT_EQ(entry->tagged, 0);
    }
    EXPECT_EQ(area.screen.Text(23, 73, 78), "0     ");
    EXPECT_EQ(area.BarRows(), std::vector<int>{2});
  }
}

// Unlike copy, move and touch, sending must not scan again: the tags that are left, and the place
// in the list, have to survive. F18.TXT and F19.TXT are tagged, and the command unmarks F19.TXT,
// the one under the bar.
TEST(BrowseKeysTest, SendRedrawsTheSamePageAndTheCounter) {
  Area area;
  area.Make(38);
  area.commands.send_files = [&] {
    // The send command untags what it sent and draws its dialog.
    area.view.CursorEntry()->tagged = 0;
    --area.view.tagged_count;
    area.screen.Fill(1, 10, 80, '#', Colour{15, 1});
  };
  area.Browse({kPgDn, kDown, kSpace, kDown, kSpace, kF9});
  EXPECT_EQ(area.Top(), "F17.TXT");
  EXPECT_EQ(area.view.cursor_row, 3);
  EXPECT_EQ(area.view.tagged_count, 1);
  EXPECT_EQ(area.screen.Text(23, 73, 78), "1     ");
  EXPECT_EQ(area.screen.At(1, 4).ch, '*');
  EXPECT_EQ(area.screen.At(1, 5).ch, ' ');
  // Screen row 10 is page row 8, eight entries from F17.TXT on, so the page has covered what the
  // command drew there.
  EXPECT_EQ(area.screen.Text(10, 1, 8), " F24.TXT");
  EXPECT_EQ(area.BarRows(), std::vector<int>{3});
}

TEST(BrowseKeysTest, CommandsThatAreNotSetDoNothing) {
  Area area;
  area.Make(3);
  area.Browse({});
  const std::vector<Cell> before = area.Cells();
  // The bar goes down to a file before F9 and Enter: on "." F9 would beep and Enter would scan
  // again.
  area.Browse({kF2, kF3, kF5, kF6, kF8, kDown, kDown, kF9, kEnter, kUp, kUp});
  EXPECT_EQ(area.Cells(), before);
  EXPECT_EQ(Beeps(area.screen), 0);

  area.commands.quit = nullptr;  // F10 then does nothing either
  // These come before the F2 and F10 of the Browse call below. The first F10 finds no quit command
  // and is passed over, Down moves the bar, F2 sets a quit command and the last F10 ends the loop.
  // Row 2 shows that the loop went on after the first F10.
  area.screen.PushKeys({kF10, kDown});
  area.commands.edit_label = [&] {
    area.commands.quit = [&] {
      ++area.quits;
      return true;
    };
  };
  area.Browse({kF2});
  EXPECT_EQ(area.view.cursor_row, 2);
}

// Esc and a digit stand for F1 to F9, and 0 for F10. A second Esc keeps waiting for the digit, a
// letter after Esc does nothing, and a key such as Down still acts: two Downs bring the bar to row
// 3, where F9 finds a file. Esc and 0 end the loop, so no F10 is added.
TEST(BrowseKeysTest, EscThenADigitActsAsAFunctionKey) {
  Area area;
  area.Make(38);
  std::vector<std::string> calls;
  area.commands.edit_label = [&] { calls.push_back("F2"); };
  area.commands.delete_files = [&] {
    calls.push_back("F3");
    return false;
  };
  area.commands.copy_files = [&] { calls.push_back("F5"); };
  area.commands.send_files = [&] { calls.push_back("F9"); };
  area.Browse({kEsc, CharKey('1'), kEsc, CharKey('2'), kEsc, CharKey('3'), kEsc, kEsc, CharKey('5'),
               kEsc, CharKey('x'), kEsc, kDown, kDown, kEsc, CharKey('9'), kEsc, CharKey('0')},
              /*then_quit=*/false);
  EXPECT_EQ(calls, (std::vector<std::string>{"F2", "F3", "F5", "F9"}));
  const std::vector<std::string> notices = area.screen.WindowTexts();
  EXPECT_EQ(std::count(notices.begin(), notices.end(),
                       "Are you crazy? - This is a betaversion - Read the .DOC-file!"),
            1);
  EXPECT_EQ(area.view.cursor_row, 3);
  EXPECT_EQ(area.quits, 1);
}

// F9 needs something to send: either a tagged file, wherever the bar is, or a file under the bar.
// In the last case the bar is on "..", and the tag on F01.TXT alone lets the command run.
TEST(BrowseKeysTest, F9SendsFilesAndBeepsOnADirectoryWithNothingTagged) {
  const struct {
    const char* what;
    std::vector<Key> keys;
    int sends, beeps;
  } cases[] = {
      {"on \".\"", {kF9}, 0, 1},
      {"on SUB", {kDown, kDown, kDown, kDown, kDown, kF9}, 0, 1},
      {"on a file", {kDown, kDown, kF9}, 1, 0},
      {"on \"..\" with a file tagged", {kDown, kDown, kSpace, kUp, kF9}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Area area;
    area.Make(3, {"SUB"});
    int sends = 0;
    area.commands.send_files = [&] { ++sends; };
    area.Browse(c.keys);
    EXPECT_EQ(sends, c.sends);
    EXPECT_EQ(Beeps(area.screen), c.beeps);
  }
}

TEST(BrowseKeysTest, GoesOnWhenTheQuitCommandStaysAndRedrawsThePage) {
  Area area;
  area.Make(10);
  area.Browse({});
  const std::vector<Cell> before = area.Cells();
  // The first run has already counted one quit, and the new command decides by this count.
  area.quits = 0;
  area.commands.quit = [&] {
    ++area.quits;
    if (area.quits > 1) return true;
    // Drawn on the page to stand for a question box; the loop has to cover it after the command
    // returns false.
    area.screen.Put(14, 10, "Data has been updated ? [Y/N]: ", Colour{15, 4});
    return false;
  };
  area.Browse({kF10});  // stays; the F10 that Browse adds then ends the loop
  EXPECT_EQ(area.quits, 2);
  EXPECT_EQ(area.Cells(), before);
  EXPECT_EQ(area.BarRows(), std::vector<int>{1});
}

}  // namespace
}  // namespace vorrand
