#pragma once
// What the command tests share: drive C over a temporary tree, browsed at
// C:\FILES\, with a label list, the directory list of a real scan, a page
// shown from the first entry, and a screen whose forms answer from a script.

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "commands/file_commands.h"
#include "dos/dos.h"
#include "labels/label_list.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand::test {

// A MemoryScreen whose forms read no keys: each RunForm takes the next
// scripted answer, stores its text in the first field's variable and ends with
// its key. Every form run is kept, so that tests can check its layout.
class ScriptedFormScreen : public MemoryScreen {
 public:
  struct Answer {
    std::string text;
    FormEnd end = FormEnd::kEnter;
  };
  struct FormRun {
    FormSpec spec;               // as passed (its text pointers are not to be used)
    std::string start_text;      // the first field's text when the form started
    CursorShape cursor_shape{};  // the cursor shape while it ran
    Colour row_colour;           // of column 1 of the first field's row meanwhile
  };

  void PushAnswer(Answer answer) { answers_.push_back(std::move(answer)); }
  FormEnd RunForm(FormSpec& spec) override {
    FormRun run{spec, spec.fields.empty() ? "" : *spec.fields[0].text, GetCursorShape(),
                spec.fields.empty() ? Colour{} : At(1, spec.fields[0].row).colour};
    runs_.push_back(std::move(run));
    if (answers_.empty()) {
      ADD_FAILURE() << "RunForm with no answer scripted";
      return FormEnd::kEsc;
    }
    Answer answer = answers_.front();
    answers_.pop_front();
    if (answer.end != FormEnd::kEsc) *spec.fields[0].text = answer.text;
    return answer.end;
  }
  const std::vector<FormRun>& runs() const { return runs_; }

 private:
  std::deque<Answer> answers_;
  std::vector<FormRun> runs_;
};

// A record as the label file holds it.
inline LabelRecord MakeRecord(std::string_view path, std::string_view label, TimeStamp stamp = 0,
                              std::array<char, 4> reserved = {}) {
  LabelRecord record;
  SetFieldText(record.path, path);
  SetFieldText(record.label, label);
  record.stamp = stamp;
  record.reserved = reserved;
  return record;
}

class CommandFixture : public testing::Test {
 protected:
  CommandFixture() : dos_({DriveMapping{'C', tree_.root()}}) { tree_.MakeDir("FILES"); }

  // Loads `records` in their order, enters C:\FILES, scans it and shows the
  // page from the first entry with the cursor on row 1.
  void Browse(const std::vector<LabelRecord>& records) {
    for (const LabelRecord& record : records) labels_.AppendLoaded(record);
    labels_.LabelCursorFirst();
    ASSERT_EQ(dos_.ChangeDriveAndDir("C:\\FILES"), DosError::kNone);
    view_.current_path = "C:\\FILES\\";
    Rescan();
  }
  void Rescan() {
    ScanDirectory(screen_, dos_, labels_, view_, list_);
    view_.page.fill(nullptr);
    int slot = 0;
    for (DirEntry* entry = list_.FirstEntry(); entry != nullptr && slot < kPageRows;
         entry = entry->next) {
      view_.page[slot++] = entry;
    }
    view_.cursor_row = slot == 0 ? 0 : 1;
    notice_mark_ = screen_.WindowTexts().size();
  }

  DirEntry* Entry(std::string_view name) {
    for (DirEntry* entry = list_.FirstEntry(); entry != nullptr; entry = entry->next) {
      if (entry->data.name == name) return entry;
    }
    ADD_FAILURE() << "no entry " << name;
    return nullptr;
  }
  // Puts the cursor on the page row of `name`.
  void PointAt(std::string_view name) {
    for (int row = 1; row <= kPageRows; ++row) {
      if (view_.page[row - 1] != nullptr && view_.page[row - 1]->data.name == name) {
        view_.cursor_row = static_cast<std::uint8_t>(row);
        return;
      }
    }
    ADD_FAILURE() << "no page row shows " << name;
  }
  // Tags the named entries as Space does.
  void Tag(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      Entry(name)->tagged = 1;
      ++view_.tagged_count;
    }
  }
  // Runs the copy / move command with `destination` typed in its dialog.
  void Copy(std::string destination) {
    screen_.PushAnswer({std::move(destination)});
    CopyCommand(screen_, dos_, labels_, view_, list_);
  }
  void Move(std::string destination) {
    screen_.PushAnswer({std::move(destination)});
    MoveCommand(screen_, dos_, labels_, view_, list_);
  }

  // The records of the label list in list order.
  std::vector<LabelRecord> Records() {
    std::vector<LabelRecord> records;
    if (labels_.empty()) return records;
    LabelNode* node = labels_.cursor();
    while (node->previous != nullptr) node = node->previous;
    for (; node != nullptr; node = node->next) records.push_back(node->record);
    return records;
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const LabelRecord& record : Records()) paths.push_back(FieldText(record.path));
    return paths;
  }
  // The texts of the notices opened since the last scan, in order. The
  // destination dialog's window reads as empty (its field row restored) and
  // is left out.
  std::vector<std::string> Notices() {
    const std::vector<std::string> texts = screen_.WindowTexts();
    std::vector<std::string> notices;
    for (std::size_t i = notice_mark_; i < texts.size(); ++i) {
      if (!texts[i].empty()) notices.push_back(texts[i]);
    }
    return notices;
  }

  TempTree tree_;
  Dos dos_;
  ScriptedFormScreen screen_;
  LabelList labels_;
  ViewState view_;
  DirList list_;
  std::size_t notice_mark_ = 0;
};

}  // namespace vorrand::test
