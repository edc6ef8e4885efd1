#include "commands/file_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "labels/file_labels.h"
#include "util/boxes.h"
#include "util/calendar.h"
#include "util/text.h"

namespace vorrand {
namespace {

constexpr int kDestinationWidth = 40;

constexpr int kQuestionColumn = 22;
constexpr int kQuestionRow = 13;

constexpr int kDialogLeft = 18, kDialogTop = 12, kDialogRight = 62, kDialogBottom = 14;
constexpr int kDialogFieldColumn = 20, kDialogFieldRow = 13;
constexpr Colour kDialogColour{15, 4};
constexpr Colour kDialogTitleColour{1, 4};
constexpr Colour kDialogFieldActive{14, 4};
constexpr Colour kDialogFieldInactive{15, 4};

constexpr char kCopyTitle[] = "[ Copy files to: ]";
constexpr char kMoveTitle[] = "[ Move files to: ]";
constexpr char kCopySameDirectory[] = "Cannot copy file(s) to the same directory!!";
constexpr char kMoveSameDirectory[] = "Cannot move file(s) to the same directory!!";

enum class Transfer : std::uint8_t { kCopy, kMove };

// A directory path as Identity takes it: without its trailing backslash,
// except at a root ("\", "C:\"), where the backslash is the whole path.
std::string DirectoryForIdentity(std::string_view directory) {
  std::string path(directory);
  if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
  return path;
}

// The destination as a full DOS path ("C:\UP\"). The label file holds full
// paths, and a record under "..\UP\A.ZIP" or "C:\UP\.\A.ZIP" would never be
// found again. A relative path starts from its drive's current directory;
// "." and ".." are taken out as DOS does, never climbing above the root. An
// unmapped drive leaves the text as typed: creating files there fails.
std::string FullDestination(const Dos& dos, std::string_view destination) {
  char drive = dos.CurrentDrive();
  std::string_view rest = destination;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = static_cast<char>(UpperCopy(rest.substr(0, 1))[0]);
    rest.remove_prefix(2);
  }
  std::vector<std::string> components;
  auto add = [&components](std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find_first_of("\\/", start);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view component = path.substr(start, end - start);
      if (component == "..") {
        if (!components.empty()) components.pop_back();
      } else if (!component.empty() && component != ".") {
        components.emplace_back(component);
      }
      start = end + 1;
    }
  };
  if (rest.empty() || (rest.front() != '\\' && rest.front() != '/')) {
    const DosResult<std::string> current = dos.CurrentDirectory(drive);
    if (!current.ok()) return std::string(destination);
    add(std::string_view(current.value).substr(2));  // past "C:"
  }
  add(rest);
  std::string full = std::string(1, drive) + ":\\";
  for (const std::string& component : components) full += component + "\\";
  return full;
}

void AppendCopiedRecord(LabelList& labels, ViewState& view, LabelNode& source,
                        std::string_view new_path) {
  AddCopiedLabel(labels, source, new_path);
  view.dirty = true;
}

void RefuseEntry(Screen& screen, std::string_view notice) {
  screen.CloseWindow();  // the progress notice
  TimedNotice(screen, notice);
}

// Copies `source_path` to `target_path` (in the source's host spelling when
// the target is new), by the host's own copy where it can. True when the whole
// file was written and both files closed cleanly; the progress notice is then
// still open. On false the progress notice is closed, the failure has been
// shown, and a target left incomplete has been removed.
bool CopyFileBlocks(Screen& screen, Dos& dos, const std::string& source_path,
                    const std::string& target_path, std::string_view same_directory_notice) {
  const std::string cannot_create = "Cannot create: " + target_path;
  // Creating the target empties it: when it is the source itself (a link, a
  // path that reaches the same file), the source would be lost, and so the
  // copy is refused.
  DosResult<Dos::CopyFiles> files = dos.OpenCopy(source_path, target_path);
  if (!files.ok()) {
    RefuseEntry(screen, files.value.same_file ? same_directory_notice : cannot_create);
    return false;
  }
  DosFile& source = files.value.source;
  DosFile& target = files.value.target;

  const bool complete = target.CopyFrom(source) == DosError::kNone;
  const DosError target_closed = target.Close();
  const DosError source_closed = source.Close();
  if (complete && target_closed == DosError::kNone && source_closed == DosError::kNone) {
    return true;
  }
  // A partial copy must not pass for the file: it goes, and the source stays.
  // Should that erase fail as well, the notice still names the file.
  static_cast<void>(dos.Erase(target_path));
  RefuseEntry(screen, "Cannot write: " + target_path);
  return false;
}

// The steps shared by CopyEntry and MoveEntry.
bool TransferEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry,
                   std::string_view destination, Transfer transfer) {
  const std::string& name = entry.data.name;
  const bool move = transfer == Transfer::kMove;
  MessageBox(screen, (move ? "Moving " : "Copying ") + name);
  screen.Delay(kProgressNoticeMs);

  const std::string source_path = view.current_path + name;
  const std::string target_path = std::string(destination) + name;
  if (entry.label != nullptr && target_path.size() >= kPathFieldSize) {
    RefuseEntry(screen, "Path too long: " + target_path);
    return false;
  }
  // On one host file system a move is a rename; the file's date and time
  // become those of the move, as a copy's are. Wherever that cannot be done
  // (another file system, a name that exists, a file that the copy would
  // refuse), the file is copied and the source erased.
  const auto moved = [&] {
    if (entry.label != nullptr) {
      MoveLabelsOfFile(labels, entry.label, target_path);
      view.dirty = true;
    }
    screen.CloseWindow();
    return true;
  };
  if (move && dos.MoveFile(source_path, target_path) == DosError::kNone) return moved();
  if (!CopyFileBlocks(screen, dos, source_path, target_path,
                      move ? kMoveSameDirectory : kCopySameDirectory)) {
    return false;
  }

  if (!move) {
    if (entry.label != nullptr) AppendCopiedRecord(labels, view, *entry.label, target_path);
    screen.CloseWindow();
    return true;
  }
  if (dos.Erase(source_path) != DosError::kNone) {
    // The file now stands in both places: the copy is labelled as a copy.
    if (entry.label != nullptr) AppendCopiedRecord(labels, view, *entry.label, target_path);
    RefuseEntry(screen, "Cannot delete: " + name);
    return false;
  }
  return moved();
}

void TransferCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list,
                     Transfer transfer) {
  if (view.CursorEntry() == nullptr) return;
  const bool move = transfer == Transfer::kMove;
  const std::optional<std::string> answer =
      AskDestination(screen, view, move ? kMoveTitle : kCopyTitle);
  if (!answer) return;
  const std::string destination = FullDestination(dos, *answer);
  if (IsSameDirectory(dos, view, destination)) {
    TimedNotice(screen, move ? kMoveSameDirectory : kCopySameDirectory);
    return;
  }
  // The destination is listed once for the whole command, not once for
  // each new name.
  const DosListingScope listings(dos);
  for (DirEntry* entry : SelectedEntries(view, list)) {
    if (move) {
      MoveEntry(screen, dos, labels, view, *entry, destination);
    } else {
      CopyEntry(screen, dos, labels, view, *entry, destination);
    }
  }
  SortLabelList(screen, labels);
}

// The question box must stay on the screen: a long name moves it left, so
// that the answer field stays visible.
int QuestionColumn(std::string_view prompt) {
  const int width = static_cast<int>(prompt.size()) + 2;
  return std::clamp(kScreenColumns - width, 1, kQuestionColumn);
}

// "Delete NAME ? [Y/N]: ", a name too long for the box shortened in its
// middle, so that the box stays on the screen with the question and its
// answer field whole, and two long names keep their different ends.
std::string DeletePrompt(std::string_view name) {
  constexpr std::string_view kStart = "Delete ", kEnd = " ? [Y/N]: ";
  // The frame and the answer field take three columns besides the prompt.
  constexpr std::size_t kPromptRoom = kScreenColumns - 3;
  constexpr std::size_t kNameRoom = kPromptRoom - kStart.size() - kEnd.size();
  return std::string(kStart) + ShortenText(name, kNameRoom) + std::string(kEnd);
}

}  // namespace

std::vector<DirEntry*> SelectedEntries(const ViewState& view, DirList& list) {
  std::vector<DirEntry*> entries;
  if (view.tagged_count == 0) {
    if (DirEntry* entry = view.CursorEntry(); entry != nullptr) entries.push_back(entry);
    return entries;
  }
  for (DirEntry* entry = list.FirstEntry(); entry != nullptr; entry = entry->next) {
    if (entry->tagged != 0) entries.push_back(entry);
  }
  return entries;
}

bool IsSameDirectory(const Dos& dos, const ViewState& view, std::string_view destination) {
  if (destination == view.current_path) return true;
  const DosResult<HostIdentity> here = dos.Identity(DirectoryForIdentity(view.current_path));
  const DosResult<HostIdentity> there = dos.Identity(DirectoryForIdentity(destination));
  return here.ok() && there.ok() && here.value == there.value;
}

std::optional<std::string> AskDestination(Screen& screen, const ViewState& view,
                                          std::string_view title) {
  // A start value longer than the field is kept whole, so that it is taken
  // whole when left unchanged; no character can be added to it.
  std::string text = view.current_path;
  if (!screen.OpenWindow(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom)) {
    return std::nullopt;
  }
  DrawBox(screen, kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, FrameStyle::kDouble,
          kDialogColour);
  screen.Put(kDialogFieldColumn, kDialogTop, title, kDialogTitleColour);

  FormSpec spec =
      OneFieldForm(kDialogFieldColumn, kDialogFieldRow, RepeatChar('!', kDestinationWidth), text,
                   kDialogFieldActive, kDialogFieldInactive, kDialogColour);
  // The field scrolls, to take as long a directory as a record's Path holds.
  spec.fields[0].max_length = kPathFieldSize - 1;
  const FormEnd end = screen.RunForm(spec);
  screen.CloseWindow();
  if (end == FormEnd::kEsc) return std::nullopt;

  if (text.empty() || text.back() != '\\') text += '\\';
  return Cap255(text);
}

bool DeleteCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list) {
  DirEntry* cursor_entry = view.CursorEntry();
  if (cursor_entry == nullptr) return false;
  std::string prompt;
  if (view.tagged_count != 0) {
    prompt = "Delete all tagged files? [Y/N]: ";
  } else {
    if (cursor_entry->data.is_directory()) return false;
    prompt = DeletePrompt(cursor_entry->data.name);
  }
  bool answer = false;
  AskYesNo(screen, QuestionColumn(prompt), kQuestionRow, prompt, FrameStyle::kDouble,
           PromptColours{}, answer);
  if (!answer) return false;
  for (DirEntry* entry : SelectedEntries(view, list)) {
    DeleteEntry(screen, dos, labels, view, *entry);
  }
  return true;
}

bool DeleteEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry) {
  MessageBox(screen, "Deleting " + entry.data.name);
  screen.Delay(0);  // shows the notice now: nothing else waits before it closes
  if (dos.Erase(view.current_path + entry.data.name) != DosError::kNone) {
    RefuseEntry(screen, "Cannot delete: " + entry.data.name);
    return false;
  }
  if (entry.label != nullptr) {
    RemoveLabelsOfFile(labels, entry.label);
    entry.label = nullptr;
    view.dirty = true;
  }
  screen.CloseWindow();
  return true;
}

void CopyCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list) {
  TransferCommand(screen, dos, labels, view, list, Transfer::kCopy);
}

void MoveCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list) {
  TransferCommand(screen, dos, labels, view, list, Transfer::kMove);
}

bool CopyEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry,
               std::string_view destination) {
  return TransferEntry(screen, dos, labels, view, entry, destination, Transfer::kCopy);
}

bool MoveEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry,
               std::string_view destination) {
  return TransferEntry(screen, dos, labels, view, entry, destination, Transfer::kMove);
}

void TouchCommand(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirList& list) {
  for (DirEntry* entry : SelectedEntries(view, list)) {
    TouchEntry(screen, dos, labels, view, *entry);
  }
}

bool TouchEntry(Screen& screen, Dos& dos, LabelList& labels, ViewState& view, DirEntry& entry) {
  const std::uint32_t packed = PackDosTime(NowDateTime());
  const std::string cannot_open = "Cannot open: " + entry.data.name;
  DosResult<DosFile> file = dos.Open(view.current_path + entry.data.name, /*write=*/true);
  if (!file.ok()) {
    TimedNotice(screen, cannot_open);
    return false;
  }
  const DosError set = file.value.SetPackedTime(packed);
  const DosError closed = file.value.Close();
  if (set != DosError::kNone || closed != DosError::kNone) {
    TimedNotice(screen, cannot_open);
    return false;
  }
  if (entry.label != nullptr) {
    TouchLabelsOfFile(labels, entry.label, NowStamp());
    view.dirty = true;
  }
  return true;
}

}  // namespace vorrand
