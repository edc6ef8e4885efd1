#include "browser/browser.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "util/boxes.h"
#include "util/calendar.h"
#include "util/text.h"

namespace vorrand {

namespace {

constexpr char kTitle[] = "Vorrand v. 0.30";
constexpr char kHeader[] = "Filename     Size    Date     Time     Comment";
// The separators (character 186) stand at columns 13, 26, 40 and 62.
constexpr std::string_view kHelpLines[3] = {
    "F1 : HELP   \xBA F4 :       \xBA F7 :        \xBA F10   : QUIT        \xBA TAGGED : 0",
    "F2 : EDIT   \xBA F5 : COPY  \xBA F8 : TOUCH  \xBA SPACE : TAG/UNTAG   \xBA",
    "F3 : DELETE \xBA F6 : MOVE  \xBA F9 : 7PLUS  \xBA ENTER : SELECT/EDIT \xBA",
};
constexpr char kHelpNotice[] = "Are you crazy? - This is a betaversion - Read the .DOC-file!";
constexpr char kCannotEnter[] = "Cannot enter: ";
constexpr char kOrphanMark[] = "[ Orphan ]";

constexpr Colour kClearColour{7, 0};
constexpr Colour kPathRowFill{15, 6};

constexpr int kTitleRow = 1;
constexpr int kHeaderRow = 2;
constexpr int kPathRow = 22;
constexpr int kHelpRow = 23;
constexpr int kCounterColumn = 73;
constexpr int kCounterWidth = 6;

// Columns of a page row.
constexpr int kNameColumn = 2;
constexpr int kSizeColumn = 15;
constexpr int kSizeWidth = 6;
constexpr int kDateColumn = 22;
constexpr int kTimeColumn = 31;
constexpr int kLabelColumn = 40;

// A page move goes 18 entries, so that row 19 becomes row 1.
constexpr int kPageStep = kPageRows - 1;
// End and PgDn near the end show the last 18 entries on rows 1 to 18.
constexpr int kEndStepsBack = kPageRows - 2;

// Writes `text` into the 80-byte `row` from 1-based `column`, cut at column 80.
void PlaceText(std::string& row, int column, std::string_view text) {
  const std::size_t start = static_cast<std::size_t>(column - 1);
  if (start >= row.size()) return;
  const std::size_t count = std::min(text.size(), row.size() - start);
  row.replace(start, count, text.substr(0, count));
}

// True when the path row already shows `text` (cut at column 80) in its
// colours.
bool PathRowShows(const Screen& screen, std::string_view text) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    const std::size_t at = static_cast<std::size_t>(column - 1);
    const unsigned char ch = at < text.size() ? static_cast<unsigned char>(text[at]) : ' ';
    if (screen.At(column, kPathRow) != Cell{ch, kPathColour}) return false;
  }
  return true;
}

// Writes the path row; with `when_changed`, only when it shows something
// else, so that the bar moving between names shown whole recolours its rows
// and writes nothing.
void DrawPathRow(Screen& screen, const ViewState& view, bool when_changed) {
  const std::string text = PathRowText(view);
  if (when_changed && PathRowShows(screen, text)) return;
  screen.Fill(1, kPathRow, kScreenColumns, ' ', kPathColour);
  screen.Put(1, kPathRow, text, kPathColour);
}

// The longest path the view may hold with its trailing backslash.
bool FitsViewPath(std::string_view dos_path) { return dos_path.size() < kMaxText; }

// The key loop's own state besides ViewState: the top entry of the page.
class KeyLoop {
 public:
  KeyLoop(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list,
          const BrowserCommands& commands)
      : screen_(screen),
        dos_(dos),
        labels_(labels),
        view_(view),
        list_(list),
        commands_(commands) {}

  void Run() {
    top_ = DrawListTop(screen_, view_, list_);
    for (;;) {
      // Esc then a digit acts as that function key; Esc alone does nothing.
      const Key key = ReadKeyJoiningEscDigit(screen_);
      if (key == ScanKey(kScanF10)) {
        if (commands_.quit) {
          if (commands_.quit()) return;
          // Back from the quit question: its box goes from the page.
          DrawPage(screen_, view_, top_);
          CursorBarOn(screen_, view_);
        }
        continue;
      }
      HandleKey(key);
    }
  }

 private:
  void HandleKey(Key key) {
    if (!key.extended()) {
      if (key.code == kKeyEnter) Enter();
      if (key.code == kKeySpace) Space();
      return;
    }
    switch (key.scan) {
      case kScanF1:
        TimedNotice(screen_, kHelpNotice, kHelpNoticeMs);
        break;
      case kScanF2:
        EditLabel();
        break;
      case kScanF3:
        Delete();
        break;
      case kScanF5:
        FileCommand(commands_.copy_files);
        break;
      case kScanF6:
        FileCommand(commands_.move_files);
        break;
      case kScanF8:
        FileCommand(commands_.touch_files);
        break;
      case kScanF9:
        Send();
        break;
      case kScanHome:
        Home();
        break;
      case kScanUp:
        Up();
        break;
      case kScanPgUp:
        PageUp();
        break;
      case kScanEnd:
        End();
        break;
      case kScanDown:
        Down();
        break;
      case kScanPgDn:
        PageDown();
        break;
      default:
        break;
    }
  }

  // The entry under the cursor; on a page without entries a Beep and none.
  DirEntry* EntryOrBeep() {
    DirEntry* entry = view_.CursorEntry();
    if (entry == nullptr) Beep(screen_);
    return entry;
  }

  // Scans the directory anew and draws the new page from its top; `then`
  // draws what goes with it. The page shows as soon as its entries are
  // complete, while the facts of the rest are still being taken.
  template <typename Then>
  void Rescan(Then then) {
    ScanDirectory(screen_, dos_, labels_, view_, list_, [&] {
      top_ = list_.FirstEntry();
      DrawPage(screen_, view_, top_);
      then();
      screen_.Refresh();
    });
  }

  void Enter() {
    DirEntry* entry = EntryOrBeep();
    if (entry == nullptr) return;
    if (!entry->data.is_directory()) {
      if (commands_.edit_label) commands_.edit_label();
      return;
    }
    CursorBarOff(screen_, view_);
    if (!EnterDirectory(entry->data.name)) {
      TimedNotice(screen_, std::string(kCannotEnter) + entry->data.name, kNoticeMs);
      CursorBarOn(screen_, view_);
      return;
    }
    Rescan([&] {
      view_.cursor_row = top_ != nullptr ? 1 : 0;
      CursorBarOn(screen_, view_);
      view_.tagged_count = 0;
      screen_.Put(kCounterColumn, kHelpRow, "0     ", kCounterColour);
    });
  }

  // Changes into directory `name` of the current directory and sets the view's
  // path from what DOS then reports. False, with the current directory and the
  // path as they were, when the directory cannot be entered or its path would
  // not fit the view.
  bool EnterDirectory(const std::string& name) {
    // Relative to ".", so that a host name holding a colon ("A:B") is not
    // taken for a drive.
    if (dos_.ChangeDir(".\\" + name) != DosError::kNone) return false;
    DosResult<std::string> now = dos_.CurrentDirectory();
    if (!now.ok() || !FitsViewPath(now.value)) {
      std::string back = view_.current_path;
      if (back.size() > 3 && back.back() == '\\') back.pop_back();
      (void)dos_.ChangeDir(back);
      return false;
    }
    view_.current_path = now.value;
    if (view_.current_path.empty() || view_.current_path.back() != '\\') {
      view_.current_path += '\\';
    }
    return true;
  }

  void Space() {
    DirEntry* entry = EntryOrBeep();
    if (entry == nullptr) return;
    if (entry->data.is_directory()) {
      Beep(screen_);
      return;
    }
    entry->tagged = entry->tagged != 0 ? 0 : 1;
    view_.tagged_count = static_cast<std::int16_t>(view_.tagged_count + (entry->tagged ? 1 : -1));
    screen_.Put(1, ScreenRowOf(view_.cursor_row), entry->tagged ? "*" : " ", kBarColour);
    RefreshCounter(screen_, view_);
  }

  void EditLabel() {
    if (EntryOrBeep() == nullptr) return;
    if (commands_.edit_label) commands_.edit_label();
  }

  void Delete() {
    if (EntryOrBeep() == nullptr || !commands_.delete_files) return;
    if (commands_.delete_files()) {
      Rescan([&] {
        CursorBarOn(screen_, view_);
        RefreshCounter(screen_, view_);
      });
    } else {
      DrawPage(screen_, view_, top_);
      CursorBarOn(screen_, view_);
    }
  }

  void FileCommand(const std::function<void()>& command) {
    if (EntryOrBeep() == nullptr || !command) return;
    CursorBarOff(screen_, view_);
    command();
    Rescan([&] {
      CursorBarOn(screen_, view_);
      RefreshCounter(screen_, view_);
    });
  }

  void Send() {
    DirEntry* entry = EntryOrBeep();
    if (entry == nullptr) return;
    // Only files are sent: with nothing tagged, a directory under the bar
    // has nothing to send.
    if (view_.tagged_count == 0 && entry->data.is_directory()) {
      Beep(screen_);
      return;
    }
    if (!commands_.send_files) return;
    commands_.send_files();
    DrawPage(screen_, view_, top_);
    CursorBarOn(screen_, view_);
    RefreshCounter(screen_, view_);
  }

  // The movement keys beep on a page without entries and change nothing.
  bool MovementPossible() {
    if (top_ != nullptr) return true;
    Beep(screen_);
    return false;
  }

  void StepsBack(int steps) {
    for (; steps > 0 && top_->previous != nullptr; --steps) top_ = top_->previous;
  }
  void StepsForward(int steps) {
    for (; steps > 0 && top_->next != nullptr; --steps) top_ = top_->next;
  }

  void Home() {
    if (!MovementPossible()) return;
    CursorBarOff(screen_, view_);
    top_ = list_.FirstEntry();
    DrawPage(screen_, view_, top_);
    CursorBarOn(screen_, view_);
  }

  void Up() {
    if (!MovementPossible()) return;
    CursorBarOff(screen_, view_);
    if (view_.cursor_row > 1) {
      --view_.cursor_row;
    } else if (top_->previous != nullptr) {
      top_ = top_->previous;
      DrawPage(screen_, view_, top_);
    } else {
      Beep(screen_);
    }
    CursorBarOn(screen_, view_);
  }

  void PageUp() {
    if (!MovementPossible()) return;
    if (top_->previous == nullptr) {
      Beep(screen_);
      return;
    }
    CursorBarOff(screen_, view_);
    StepsBack(kPageStep);
    DrawPage(screen_, view_, top_);
    CursorBarOn(screen_, view_);
  }

  void End() {
    if (!MovementPossible()) return;
    CursorBarOff(screen_, view_);
    top_ = list_.LastEntry();
    StepsBack(kEndStepsBack);
    DrawPage(screen_, view_, top_);
    CursorBarOn(screen_, view_);
  }

  void Down() {
    if (!MovementPossible()) return;
    CursorBarOff(screen_, view_);
    if (view_.cursor_row < kPageRows) {
      if (view_.page[view_.cursor_row] != nullptr) {
        ++view_.cursor_row;
      } else {
        Beep(screen_);
      }
    } else if (top_->next != nullptr) {
      top_ = top_->next;
      DrawPage(screen_, view_, top_);
    } else {
      Beep(screen_);
    }
    CursorBarOn(screen_, view_);
  }

  void PageDown() {
    if (!MovementPossible()) return;
    CursorBarOff(screen_, view_);
    StepsForward(kPageStep);
    int remaining = 1;
    for (const DirEntry* entry = top_; entry->next != nullptr && remaining < kPageRows;
         entry = entry->next) {
      ++remaining;
    }
    if (remaining < kPageRows) {
      top_ = list_.LastEntry();
      StepsBack(kEndStepsBack);
    }
    DrawPage(screen_, view_, top_);
    CursorBarOn(screen_, view_);
  }

  Screen& screen_;
  Dos& dos_;
  LabelList& labels_;
  ViewState& view_;
  DirList& list_;
  const BrowserCommands& commands_;
  DirEntry* top_ = nullptr;
};

}  // namespace

std::string SizeText(std::int64_t bytes) {
  // Five digits and a unit letter fill the six columns.
  constexpr std::int64_t kMostBytes = 999999;
  constexpr std::int64_t kMostUnits = 99999;
  std::string text;
  if (bytes <= kMostBytes) {
    text = std::to_string(std::max<std::int64_t>(bytes, 0));
  } else {
    std::int64_t units = bytes / 1024;
    const char* unit = "KMGTP";
    while (units > kMostUnits && unit[1] != '\0') {
      units /= 1024;
      ++unit;
    }
    text = std::to_string(units) + *unit;
  }
  if (text.size() < kSizeWidth) text.insert(0, kSizeWidth - text.size(), ' ');
  return text;
}

bool ColumnCutsName(std::string_view name) { return name.size() > kNameWidth; }

std::string ColumnName(std::string_view name) {
  if (!ColumnCutsName(name)) return std::string(name);
  // The room left beside the mark goes mostly to the start; the end keeps a
  // short extension whole with one character before it, which is where
  // numbered and lettered names ("_A.MP3", "_B.MP3") differ.
  constexpr std::size_t kRoom = kNameWidth - 1;
  constexpr std::size_t kLeastEnd = 5, kMostEnd = 8;
  const std::size_t dot = name.rfind('.');
  const std::size_t extension = dot == std::string_view::npos || dot == 0 ? 0 : name.size() - dot;
  const std::size_t end = std::clamp(extension + 1, kLeastEnd, kMostEnd);
  return std::string(name.substr(0, kRoom - end)) + kNameCutMark +
         std::string(name.substr(name.size() - end));
}

std::string PathRowText(const ViewState& view) {
  const DirEntry* entry = view.CursorEntry();
  if (entry == nullptr || !ColumnCutsName(entry->data.name)) return view.current_path;
  return ShortenText(view.current_path + entry->data.name, kScreenColumns);
}

std::string EntryRowText(const DirEntry& entry) {
  std::string row(kScreenColumns, ' ');
  const DirData& data = entry.data;
  if (entry.tagged != 0) row[0] = '*';
  PlaceText(row, kNameColumn, ColumnName(data.name));
  if (data.is_directory()) {
    PlaceText(row, kSizeColumn, " <DIR>");
  } else {
    PlaceText(row, kSizeColumn, SizeText(std::max<std::int64_t>(data.host_size, data.size)));
  }
  const DateTimeRecord moment = UnpackDosTime(data.packed_time);
  PlaceText(row, kDateColumn, DateText(moment));
  PlaceText(row, kTimeColumn, TimeText(moment));
  if (entry.label != nullptr) {
    PlaceText(row, kLabelColumn, FieldText(entry.label->record.label));
  } else if (data.name.empty() || data.name.front() != '.') {
    PlaceText(row, kLabelColumn, kOrphanMark);
  }
  return row;
}

void DrawFixedScreen(Screen& screen) {
  screen.Clear(kClearColour);
  screen.Fill(1, kTitleRow, kScreenColumns, ' ', kTitleColour);
  const int title_length = static_cast<int>(std::string_view(kTitle).size());
  screen.Put(40 - title_length / 2, kTitleRow, kTitle, kTitleColour);
  screen.Fill(1, kHeaderRow, kScreenColumns, ' ', kHeaderColour);
  screen.Put(1, kHeaderRow, kHeader, kHeaderColour);
  screen.Fill(1, kPathRow, kScreenColumns, ' ', kPathRowFill);
  for (int line = 0; line < 3; ++line) {
    screen.Fill(1, kHelpRow + line, kScreenColumns, ' ', kHelpColour);
    screen.Put(1, kHelpRow + line, kHelpLines[line], kHelpColour);
  }
}

void DrawPage(Screen& screen, ViewState& view, DirEntry* top) {
  view.page.fill(nullptr);
  DirEntry* entry = top;
  for (int slot = 0; slot < kPageRows && entry != nullptr; ++slot, entry = entry->next) {
    view.page[slot] = entry;
  }
  for (int page_row = 1; page_row <= kPageRows; ++page_row) {
    const DirEntry* shown = view.page[page_row - 1];
    if (shown != nullptr) {
      screen.Put(1, ScreenRowOf(page_row), EntryRowText(*shown), kPageColour);
    } else {
      screen.Fill(1, ScreenRowOf(page_row), kScreenColumns, ' ', kPageColour);
    }
  }
  if (view.cursor_row == 0 || view.cursor_row > kPageRows ||
      view.page[view.cursor_row - 1] == nullptr) {
    view.cursor_row = 0;
    for (int page_row = kPageRows; page_row >= 1; --page_row) {
      if (view.page[page_row - 1] != nullptr) {
        view.cursor_row = static_cast<std::uint8_t>(page_row);
        break;
      }
    }
  }
  DrawPathRow(screen, view, /*when_changed=*/false);
}

DirEntry* DrawListTop(Screen& screen, ViewState& view, DirList& list) {
  screen.SetCursorShape(CursorShape::kHidden);
  DirEntry* top = list.FirstEntry();
  DrawPage(screen, view, top);
  view.cursor_row = top != nullptr ? 1 : 0;
  CursorBarOn(screen, view);
  return top;
}

void CursorBarOn(Screen& screen, const ViewState& view) {
  if (view.cursor_row == 0) return;
  screen.Recolour(1, ScreenRowOf(view.cursor_row), kScreenColumns, kBarColour);
  DrawPathRow(screen, view, /*when_changed=*/true);
}

void CursorBarOff(Screen& screen, const ViewState& view) {
  if (view.cursor_row == 0) return;
  screen.Recolour(1, ScreenRowOf(view.cursor_row), kScreenColumns, kPageColour);
}

void RefreshCounter(Screen& screen, const ViewState& view) {
  screen.Fill(kCounterColumn, kHelpRow, kCounterWidth, ' ', kCounterColour);
  screen.Put(kCounterColumn, kHelpRow, std::to_string(view.tagged_count), kCounterColour);
}

void BrowseKeys(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list,
                const BrowserCommands& commands) {
  KeyLoop(screen, dos, labels, view, list, commands).Run();
}

}  // namespace vorrand
