#include "frame/app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbs/bbs.h"
#include "browser/browser.h"
#include "browser/dir_list.h"
#include "browser/view_state.h"
#include "commands/file_commands.h"
#include "commands/label_edit.h"
#include "dos/cp437.h"
#include "dos/dos.h"
#include "dos/program_end.h"
#include "labels/label_file.h"
#include "labels/label_list.h"
#include "labels/label_recovery.h"
#include "labels/label_save_check.h"
#include "screen/screen.h"
#include "send/send.h"
#include "util/boxes.h"

namespace vorrand {
namespace {

// The question names the label file: YAPPLBL.SYS or yapplbl.dat, of one
// length, so that the box is the same for both.
std::string SavePrompt(std::string_view file_name) {
  return "Data has been updated - update " + std::string(file_name) + " ? [Y/N]: ";
}
constexpr int kSavePromptColumn = 14;
constexpr int kSavePromptRow = 10;

// Everything the run owns, from start-up to the quit sequence.
struct Program {
  Screen& screen;
  Dos& dos;
  const Bbs& bbs;
  std::string start_directory;
  LabelList labels;
  DirList list;
  ViewState view;
  SendOptions send_options;
  HostFilePath label_host;  // the label file by its host path: its recovery file goes beside it
  // The recovery files of earlier runs whose changes were applied at start:
  // they go once this run's changes are saved or kept.
  std::vector<HostFilePath> recovered;
};

// The lines that tell where the run's unsaved label changes are kept, or
// that no place could hold them and which were tried.
std::vector<std::string> KeptLines(const RecoveryWrite& write) {
  if (write.kept) {
    return {"The label changes of this run are kept in " + Dos::ShownPath(*write.kept),
            "and offered again at the next start."};
  }
  std::vector<std::string> lines = {
      "The label changes of this run could not be kept: no recovery file could be written in"};
  for (const HostFilePath& tried : write.tried) {
    const std::string shown = Dos::ShownPath(tried);
    lines.push_back("  " + shown.substr(0, shown.rfind('/') + 1));
  }
  return lines;
}

void WriteToStandardError(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(stderr, "vorrand: %s\n", line.c_str());
  std::fflush(stderr);
}

// Keeps the run's unsaved label changes in its recovery file; once they are
// kept, the earlier runs' files whose changes they hold go. What happened,
// nullopt when there was nothing to keep.
std::optional<RecoveryWrite> KeepChanges(Program& program) {
  if (program.labels.journal().empty()) {
    // Saved: the earlier runs' changes went with the save.
    RemoveRecoveryFiles(program.dos, program.recovered);
    return std::nullopt;
  }
  RecoveryWrite write = WriteRecoveryFile(program.dos, program.label_host, program.labels.journal(),
                                          program.labels.codec());
  if (write.kept) RemoveRecoveryFiles(program.dos, program.recovered);
  return write;
}

// The directory a file-area value names: the value without its trailing
// backslash, except at a drive's root ("C:\"), which is the root itself.
std::string AreaDirectory(std::string_view area) {
  const bool drive_root = area.size() == 3 && area[1] == ':' && area[2] == '\\';
  if (drive_root || area.empty() || area.back() != '\\') return std::string(area);
  if (area.size() == 1) return std::string(area);  // "\": the current drive's root
  return std::string(area.substr(0, area.size() - 1));
}

// F10: the save question when labels changed, then the end of the program.
// Returns, with nothing changed, only when Esc at the question steps back to
// the browser: one slip must not throw the run's changes away.
void QuitProgram(Program& program) {
  Screen& screen = program.screen;
  int status = 0;
  std::optional<RecoveryWrite> kept;
  if (program.view.dirty) {
    bool answer = false;
    const PromptColours colours{Colour{15, 4}, Colour{14, 4}};
    if (AskYesNoOrEsc(screen, kSavePromptColumn, kSavePromptRow,
                      SavePrompt(program.bbs.label_file.name), FrameStyle::kDouble, colours,
                      answer) == QuestionEnd::kEsc) {
      return;
    }
    if (answer) {
      // A save that fails ends with its DOS error code, never 0, and keeps
      // the run's changes for the next start.
      DosError failure = DosError::kNone;
      (void)SaveLabelFile(screen, program.dos, program.bbs.label_file, program.labels, &failure);
      status = static_cast<int>(failure);
      if (failure != DosError::kNone) kept = KeepChanges(program);
    }
    // Saved, or let go by the user: the earlier runs' changes are done with.
    if (status == 0) RemoveRecoveryFiles(program.dos, program.recovered);
  }
  SetEndSignalAction(nullptr);
  program.labels.FreeLabelList();
  program.list.FreeDirectoryList();
  if (DosError error = program.dos.ChangeDriveAndDir(program.start_directory);
      error != DosError::kNone) {
    EndWithRunTimeError(error);
  }
  screen.Clear(Colour{7, 0});
  screen.EndFullScreen();
  screen.WriteLine("Thanks for using The VORRAND !");
  screen.WriteLine("");
  screen.WriteLine("Help on the keys, the configuration and the files: the manual page vorrand(1)");
  screen.WriteLine("and the README that comes with Vorrand, which also says how to report a");
  screen.WriteLine("problem.");
  if (kept) {
    const std::vector<std::string> lines = KeptLines(*kept);
    screen.WriteLine("");
    for (const std::string& line : lines) screen.WriteLine(line);
    if (!kept->kept) WriteToStandardError(lines);
  }
  EndProgram(status);
}

BrowserCommands MakeCommands(Program& program) {
  Screen& screen = program.screen;
  Dos& dos = program.dos;
  BrowserCommands commands;
  commands.edit_label = [&] { EditLabel(screen, program.labels, program.view); };
  commands.delete_files = [&] {
    return DeleteCommand(screen, dos, program.labels, program.view, program.list);
  };
  commands.copy_files = [&] {
    CopyCommand(screen, dos, program.labels, program.view, program.list);
  };
  commands.move_files = [&] {
    MoveCommand(screen, dos, program.labels, program.view, program.list);
  };
  commands.touch_files = [&] {
    TouchCommand(screen, dos, program.labels, program.view, program.list);
  };
  commands.send_files = [&] {
    SendCommand(screen, dos, program.bbs.post_target, program.send_options, program.view,
                program.list);
  };
  commands.quit = [&] {
    QuitProgram(program);
    return false;  // the user stays in the browser
  };
  return commands;
}

[[noreturn]] void MainFlow(Program& program) {
  Screen& screen = program.screen;
  Dos& dos = program.dos;

  DosResult<std::string> start = dos.CurrentDirectory();
  if (!start.ok()) EndWithRunTimeError(start.error);
  program.start_directory = start.value;

  // Without the file area there is nothing to browse.
  if (DosError error = dos.ChangeDriveAndDir(AreaDirectory(program.bbs.file_area));
      error != DosError::kNone) {
    EndWithRunTimeError(error);
  }
  program.view.current_path = program.bbs.file_area;

  const LabelFileSpec& label_file = program.bbs.label_file;
  LoadLabelFile(screen, dos, label_file, program.labels);
  SortLabelList(screen, program.labels);
  (void)PrepareLabelSave(screen, dos, label_file);
  const DosResult<HostFilePath> host = label_file.file.HostFile(dos);
  if (!host.ok()) EndWithRunTimeError(host.error);
  program.label_host = host.value;
  // From here on Ctrl-C, a hang-up or SIGTERM keeps the run's label
  // changes. The terminal may be gone: standard error says where.
  SetEndSignalAction([&program] {
    if (const std::optional<RecoveryWrite> kept = KeepChanges(program)) {
      WriteToStandardError(KeptLines(*kept));
    }
  });
  OfferRecovery(screen, dos, program.label_host, program.labels, program.recovered);
  if (!program.recovered.empty()) program.view.dirty = true;
  // The first screen shows as soon as its page is complete; the key loop
  // starts once every entry is.
  ScanDirectory(screen, dos, program.labels, program.view, program.list, [&] {
    DrawFixedScreen(screen);
    (void)DrawListTop(screen, program.view, program.list);
    screen.Refresh();
  });
  const BrowserCommands commands = MakeCommands(program);
  BrowseKeys(screen, dos, program.labels, program.view, program.list, commands);
  // The key loop never ends by itself: F10 ends the program in QuitProgram
  // or goes back to the loop. Should it end, the quit sequence still runs.
  for (;;) QuitProgram(program);
}

}  // namespace

int RunVorrand() {
  std::set_new_handler(EndOutOfMemory);

  // The start notice goes to standard output before the screen takes over,
  // so it follows whatever the terminal showed, or goes where output is
  // redirected.
  std::fputs("\nWait....\n", stdout);
  std::fflush(stdout);
  const bool notice_on_terminal = StandardOutputIsTerminal();

  std::string problem;
  std::unique_ptr<Screen> screen = OpenTerminalScreen(&problem);
  if (!screen) {
    std::fprintf(stderr, "vorrand: %s\n", problem.c_str());
    return 1;
  }
  if (notice_on_terminal) {
    screen->NoteLine("");
    screen->NoteLine("Wait....");
  }

  // Before the screen takes over, the configuration's warnings and errors are
  // plain lines on it.
  class ScreenReport final : public BbsReport {
   public:
    explicit ScreenReport(Screen& screen) : screen_(screen) {}
    void Line(std::string_view text) override { screen_.WriteLine(text); }

   private:
    Screen& screen_;
  };
  ScreenReport report(*screen);
  BbsFailure failure;
  const std::optional<Bbs> bbs = ReadBbs(report, &failure);
  if (!bbs) {
    if (failure.run_time_error != DosError::kNone) EndWithRunTimeError(failure.run_time_error);
    EndProgram(failure.status);
  }
  Dos dos(bbs->drives);

  Program program{*screen, dos, *bbs, {}, {}, {}, {}, {}, {}, {}};
  MainFlow(program);
}

}  // namespace vorrand
