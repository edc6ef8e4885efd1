// Names longer than the name column: the cut in their middle, its mark, and
// the whole name on the path row while the bar is on them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

TEST(ColumnNameTest, CutsALongNameInItsMiddleKeepingItsExtension) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"", ""},
      {"A.ZIP", "A.ZIP"},
      {"123456789012", "123456789012"},  // the column's width: whole
      {"TWO WORDS.TXT", "TWO WO/S.TXT"},
      {"NET_RECORDING_2025-12-24_A.MP3", "NET_RE/A.MP3"},
      {"NET_RECORDING_2025-12-24_B.MP3", "NET_RE/B.MP3"},
      {"PICTURE_OF_THE_DAY.JPEG", "PICTU/Y.JPEG"},
      {"NO_EXTENSION_AT_ALL", "NO_EXT/T_ALL"},
      {".HIDDEN_PROFILE_FILE", ".HIDDE/_FILE"},  // a leading dot is no extension
      {"SETUP.INSTALLER", "SET/NSTALLER"},       // a long extension keeps its last 8
      {"ARCHIVE.TAR.GZ", "ARCHIV/AR.GZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColumnName(c.name), c.shown);
    EXPECT_EQ(ColumnCutsName(c.name), c.name != c.shown);
    EXPECT_LE(c.shown.size(), kNameWidth);
  }
}

// Host names that come closest to the mark: none gives a DOS name holding it,
// so a cut name never reads as another entry's whole name.
TEST(ColumnNameTest, NoListedNameHoldsTheCutMark) {
  test::TempTree tree;
  const std::vector<std::string> host_names = {
      "a\xE2\x88\x95"
      "b",  // U+2215 DIVISION SLASH
      "c\xEF\xBC\x8F"
      "d",               // U+FF0F FULLWIDTH SOLIDUS
      "e\\f",            // a backslash
      "g\xFFh",          // not UTF-8
      "i\xE2\x81\x84j",  // U+2044 FRACTION SLASH
  };
  for (const std::string& name : host_names) tree.Write("FILES/" + name, "x");
  Dos dos{std::vector<DriveMapping>{{'C', tree.root()}}};
  ASSERT_EQ(dos.ChangeDir("C:\\FILES"), DosError::kNone);
  test::MemoryScreen screen;
  LabelList labels;
  ViewState view;
  view.current_path = "C:\\FILES\\";
  DirList list;
  ScanDirectory(screen, dos, labels, view, list);
  int files = 0;
  for (const DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
    SCOPED_TRACE(entry->data.name);
    EXPECT_EQ(entry->data.name.find(kNameCutMark), std::string::npos);
    if (!entry->data.is_directory()) ++files;
  }
  EXPECT_EQ(files, static_cast<int>(host_names.size()));
}

TEST(PathRowTextTest, AddsTheWholeNameOfACutEntryUnderTheBar) {
  const std::string long_name = "NET_RECORDING_2025-12-24_A.MP3";
  const std::string very_long_name = std::string(50, 'N') + "_" + std::string(40, 'M') + ".MP3";
  const std::string deep = "C:\\YAPP\\" + std::string(30, 'D') + "\\" + std::string(30, 'E') + "\\";
  const struct {
    std::string what, directory, name, shown;
  } cases[] = {
      {"a short name", "C:\\YAPP\\", "A.ZIP", "C:\\YAPP\\"},
      {"a cut name", "C:\\YAPP\\", long_name, "C:\\YAPP\\" + long_name},
      {"a deep directory, shortened between its ends", deep, long_name,
       "C:\\YAPP\\" + std::string(17, 'D') + "..." + std::string(21, 'E') + "\\" + long_name},
      {"a name longer than the row", "C:\\YAPP\\", very_long_name,
       "C:\\YAPP\\" + std::string(31, 'N') + "..." + std::string(34, 'M') + ".MP3"},
      {"a long directory with a short name: cut at column 80 as ever",
       deep + std::string(20, 'F') + "\\", "A.ZIP", deep + std::string(20, 'F') + "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DirEntry entry;
    entry.data.name = c.name;
    ViewState view;
    view.current_path = c.directory;
    view.page[0] = &entry;
    view.cursor_row = 1;
    EXPECT_EQ(PathRowText(view), c.shown);
    if (ColumnCutsName(c.name)) {
      EXPECT_LE(PathRowText(view).size(), 80u);
    }
    view.cursor_row = 0;
    EXPECT_EQ(PathRowText(view), c.directory);
  }
}

}  // namespace
}  // namespace vorrand
