#include "commands/label_edit.h"

#include <string>

#include "browser/browser.h"
#include "browser/dir_list.h"
#include "labels/file_labels.h"
#include "util/boxes.h"
#include "util/calendar.h"
#include "util/text.h"

namespace vorrand {
namespace {

constexpr int kLabelColumn = 40;
constexpr int kLabelPositions = 39;
constexpr Colour kFieldActive{14, 0};
constexpr Colour kFieldInactive{15, 0};
constexpr Colour kFormMessage{15, 0};
constexpr char kOrphanMark[] = "[ Orphan ]";

// Shows the label column of the cursor row as the edit left it. Unlike a page
// drawing, "." and ".." without a label show the orphan mark too.
void DrawLabelColumn(Screen& screen, int row, const DirEntry& entry) {
  screen.Fill(kLabelColumn, row, kScreenColumns - kLabelColumn + 1, ' ', kPageColour);
  if (entry.label != nullptr) {
    screen.Put(kLabelColumn, row, FieldText(entry.label->record.label), kPageColour);
  } else {
    screen.Put(kLabelColumn, row, kOrphanMark, kPageColour);
  }
}

}  // namespace

void EditLabel(Screen& screen, LabelList& labels, ViewState& view) {
  DirEntry* entry = view.CursorEntry();
  if (entry == nullptr) {
    Beep(screen);
    return;
  }
  // A label for a path the Path field cannot hold could not be stored: cut
  // to fit, the record would name no file and no scan would link it. The
  // editor then does not open, so that no typing is lost.
  const std::string path = view.current_path + entry->data.name;
  if (entry->label == nullptr && path.size() >= kPathFieldSize) {
    TimedNotice(screen, "Path too long for " + labels.file_name());
    return;
  }
  const int row = ScreenRowOf(view.cursor_row);
  CursorBarOff(screen, view);

  std::string text = entry->label != nullptr ? FieldText(entry->label->record.label) : "";
  FormSpec spec = OneFieldForm(kLabelColumn, row, RepeatChar('*', kLabelPositions), text,
                               kFieldActive, kFieldInactive, kFormMessage);
  screen.SetCursorShape(CursorShape::kNormal);
  const FormEnd end = screen.RunForm(spec);

  if (end != FormEnd::kEsc) {
    if (entry->label != nullptr) {
      entry->label = SetLabelOfFile(labels, entry->label, text);
      view.dirty = true;
    } else {
      entry->label = AddLabelOfFile(labels, path, text);
      view.dirty = true;
    }
  }

  DrawLabelColumn(screen, row, *entry);
  CursorBarOn(screen, view);
  screen.SetCursorShape(CursorShape::kHidden);
}

}  // namespace vorrand
